#include "voice/PcmOut.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace voice {

namespace {
// ALSA prints its own diagnostics to stderr; a missing card is normal here
// and is reported through OpenError instead.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_t* asPcm(void* p) { return static_cast<snd_pcm_t*>(p); }

constexpr size_t kChunkFrames = 1024;  // ~46 ms at 22050 Hz: how soon a purge is heard
}  // namespace

std::vector<int16_t> MakeTone(int frequencyHz, int milliseconds, int sampleRate,
                              double amplitude) {
    const size_t n = static_cast<size_t>(std::max(0, milliseconds)) *
                     static_cast<size_t>(std::max(0, sampleRate)) / 1000;
    std::vector<int16_t> out(n);
    const size_t fade = std::min(n / 2, static_cast<size_t>(sampleRate / 200));  // 5 ms
    const double w = 2.0 * M_PI * frequencyHz / sampleRate;
    for (size_t i = 0; i < n; ++i) {
        double g = amplitude;
        if (fade > 0) {
            if (i < fade) g *= static_cast<double>(i) / fade;
            if (n - 1 - i < fade) g *= static_cast<double>(n - 1 - i) / fade;
        }
        out[i] = static_cast<int16_t>(std::lround(32767.0 * g * std::sin(w * i)));
    }
    return out;
}

PcmOut::PcmOut(int sampleRate) : rate_(sampleRate) {}

PcmOut::~PcmOut() {
    if (pcm_) {
        snd_pcm_drop(asPcm(pcm_));
        snd_pcm_close(asPcm(pcm_));
    }
}

std::string SoundDeviceError(int alsaCode) {
    std::string reason;
    switch (-alsaCode) {
        case ENOENT:
        case ENODEV:
        case ENXIO: reason = "电脑上找不到声音设备（没有声卡，或声音服务没有运行）"; break;
        case EBUSY:
        case EAGAIN: reason = "声音设备正被别的程序占用"; break;
        case EACCES:
        case EPERM: reason = "没有使用声音设备的权限"; break;
        case EINVAL: reason = "声音设备不支持朗读所用的声音格式"; break;
        case ENOMEM: reason = "内存不足"; break;
        default: reason = "错误码 " + std::to_string(alsaCode); break;
    }
    return "无法打开声音设备：" + reason;
}

std::string PcmOut::OpenError() const {
    std::lock_guard<std::mutex> lock(errMutex_);
    return openError_;
}

bool PcmOut::open() {
    if (pcm_) return true;
    if (tried_) return false;
    tried_ = true;
    snd_lib_error_set_handler(quietAlsa);
    snd_pcm_t* pcm = nullptr;
    // Non-blocking open, so a device held by another program fails at once
    // instead of hanging the speech thread.
    int rc = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc >= 0) rc = snd_pcm_nonblock(pcm, 0);
    if (rc >= 0)
        rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                static_cast<unsigned>(rate_), 1, 200000);
    if (rc < 0) {
        if (pcm) snd_pcm_close(pcm);
        std::lock_guard<std::mutex> lock(errMutex_);
        openError_ = SoundDeviceError(rc);
        return false;
    }
    pcm_ = pcm;
    return true;
}

bool PcmOut::Write(const int16_t* samples, size_t count, const std::atomic<bool>& cancel) {
    if (!open()) return !cancel;
    size_t done = 0;
    while (done < count) {
        if (cancel) return false;
        const size_t n = std::min(kChunkFrames, count - done);
        snd_pcm_sframes_t w = snd_pcm_writei(asPcm(pcm_), samples + done, n);
        if (w < 0) {
            if (snd_pcm_recover(asPcm(pcm_), static_cast<int>(w), 1) < 0) return !cancel;
            continue;
        }
        done += static_cast<size_t>(w);
    }
    return !cancel;
}

void PcmOut::Drain() {
    if (pcm_) {
        snd_pcm_drain(asPcm(pcm_));
        snd_pcm_prepare(asPcm(pcm_));
    }
}

void PcmOut::Drop() {
    if (pcm_) {
        snd_pcm_drop(asPcm(pcm_));
        snd_pcm_prepare(asPcm(pcm_));
    }
}

TonePlayer::TonePlayer(int sampleRate) : out_(sampleRate) {
    thread_ = std::thread([this] { run(); });
}

TonePlayer::~TonePlayer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void TonePlayer::Beep(int frequencyHz, int milliseconds) {
    auto tone = MakeTone(frequencyHz, milliseconds, out_.SampleRate());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(tone));
    }
    wake_.notify_one();
}

void TonePlayer::run() {
    for (;;) {
        std::vector<int16_t> tone;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            tone = std::move(queue_.front());
            queue_.pop_front();
        }
        if (out_.Write(tone.data(), tone.size(), stop_)) out_.Drain();
    }
}

}  // namespace voice
