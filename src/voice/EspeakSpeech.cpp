#include "voice/EspeakSpeech.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "voice/VoiceSettings.h"

namespace voice {

namespace {

std::mutex& libraryLock() {
    static std::mutex m;
    return m;
}

// Sample rate after a successful start, or -1.
int initLibrary() {
    static int rate = [] {
        // Synchronous mode: samples come back to us, and we decide where
        // they go (the sound device, or a test's buffer).
        return espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, 0);
    }();
    return rate;
}

// What one synthesis call does with its samples.
struct SynthSink {
    std::function<bool(const short*, int)> take;  // false: stop the synthesis
};

int synthCallback(short* wav, int count, espeak_EVENT* events) {
    SynthSink* sink = events ? static_cast<SynthSink*>(events->user_data) : nullptr;
    if (!sink) return 0;
    if (wav && count > 0 && !sink->take(wav, count)) return 1;
    return 0;
}

// The voice's languages: a list of (priority byte, name, NUL), ending in a 0 byte.
bool speaksMandarin(const espeak_VOICE* v) {
    for (const char* p = v->languages; p && *p; p += std::strlen(p + 1) + 2) {
        const char* lang = p + 1;
        if (std::strcmp(lang, "cmn") == 0 || std::strcmp(lang, "zh-cmn") == 0) return true;
    }
    return false;
}

std::string errorText(espeak_ERROR e) {
    switch (e) {
        case EE_OK: return {};
        case EE_BUFFER_FULL: return "语音合成缓冲区已满";
        case EE_NOT_FOUND: return "找不到语音数据";
        default: return "语音合成失败（错误码 " + std::to_string(static_cast<int>(e)) + "）";
    }
}

}  // namespace

int EspeakSpeech::WordsPerMinute(int rate) {
    const double wpm = espeakRATE_NORMAL * std::pow(3.0, ClampRate(rate) / 10.0);
    return std::clamp(static_cast<int>(std::lround(wpm)), espeakRATE_MINIMUM, espeakRATE_MAXIMUM);
}

EspeakSpeech::EspeakSpeech() {
    std::lock_guard<std::mutex> lock(libraryLock());
    const int rate = initLibrary();
    if (rate <= 0) {
        error_ = "无法启动语音引擎 espeak-ng（找不到它的语音数据）";
        return;
    }
    sampleRate_ = rate;
    espeak_SetSynthCallback(synthCallback);
    espeak_VOICE spec{};
    spec.languages = "zh";
    const espeak_VOICE** list = espeak_ListVoices(&spec);
    int unnamed = 0;
    // The library orders the voices by how well they match; voices that need
    // the separate MBROLA synthesiser are left out, it is not a dependency.
    for (int i = 0; list && list[i]; ++i) {
        const espeak_VOICE* v = list[i];
        if (!v->name || !v->identifier || std::strncmp(v->identifier, "mb/", 3) == 0) continue;
        if (!speaksMandarin(v)) continue;
        std::string shown = ChineseVoiceName(v->name);
        if (shown.empty()) shown = "普通话语音" + std::to_string(++unnamed);
        voices_.push_back({shown, v->identifier});
    }
    if (!voices_.empty()) voiceIndex_ = 0;
    out_ = std::make_unique<PcmOut>(sampleRate_);
    ready_ = true;
    thread_ = std::thread([this] { run(); });
}

EspeakSpeech::~EspeakSpeech() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        queue_.clear();
        endHandler_ = nullptr;
    }
    cancel_ = true;
    wake_.notify_all();
    thread_.join();
}

std::vector<std::string> EspeakSpeech::VoiceDescriptions() const {
    std::vector<std::string> out;
    for (const auto& v : voices_) out.push_back(v.description);
    return out;
}

bool EspeakSpeech::SelectVoice(int index) {
    if (index < 0 || index >= static_cast<int>(voices_.size())) {
        setError("没有这个语音");
        return false;
    }
    voiceIndex_ = index;
    return true;
}

void EspeakSpeech::SetRate(int rate) { rate_ = ClampRate(rate); }
void EspeakSpeech::SetVolume(int volume) { volume_ = ClampVolume(volume); }

std::string EspeakSpeech::LastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

void EspeakSpeech::setError(std::string e) {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = std::move(e);
}

void EspeakSpeech::SetEndOfStreamHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    endHandler_ = std::move(handler);
}

bool EspeakSpeech::Speak(const std::string& text) {
    if (!ready_) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back({text, generation_.load()});
    }
    wake_.notify_one();
    return true;
}

void EspeakSpeech::Purge() {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    ++generation_;
    cancel_ = true;  // the worker clears it when it takes the next text
}

bool EspeakSpeech::applyParameters() {
    const int index = voiceIndex_;
    if (index >= 0 && index < static_cast<int>(voices_.size())) {
        if (espeak_SetVoiceByName(voices_[index].identifier.c_str()) != EE_OK) {
            setError("无法选用语音“" + voices_[index].description + "”");
            return false;
        }
    }
    espeak_SetParameter(espeakRATE, WordsPerMinute(rate_), 0);
    espeak_SetParameter(espeakVOLUME, ClampVolume(volume_), 0);
    return true;
}

bool EspeakSpeech::Synthesize(const std::string& text, std::vector<int16_t>& samples) {
    samples.clear();
    if (!ready_) return false;
    std::lock_guard<std::mutex> lock(libraryLock());
    if (!applyParameters()) return false;
    SynthSink sink{[&samples](const short* w, int n) {
        samples.insert(samples.end(), w, w + n);
        return true;
    }};
    const espeak_ERROR e = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                        espeakCHARS_UTF8, nullptr, &sink);
    if (e != EE_OK) {
        setError(errorText(e));
        return false;
    }
    return true;
}

void EspeakSpeech::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            if (job.generation != generation_) continue;
            cancel_ = false;
        }
        bool finished = false;
        {
            std::lock_guard<std::mutex> lock(libraryLock());
            if (applyParameters()) {
                SynthSink sink{[this](const short* w, int n) {
                    return out_->Write(reinterpret_cast<const int16_t*>(w),
                                       static_cast<size_t>(n), cancel_);
                }};
                const espeak_ERROR e =
                    espeak_Synth(job.text.c_str(), job.text.size() + 1, 0, POS_CHARACTER, 0,
                                 espeakCHARS_UTF8, nullptr, &sink);
                if (e != EE_OK) setError(errorText(e));
            }
            // A text that failed still ends its stream, so the reader's
            // "朗读" does not wait for it forever.
            finished = !cancel_;
        }
        if (finished) {
            out_->Drain();
        } else {
            out_->Drop();
        }
        std::function<void()> handler;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (finished && !cancel_ && job.generation == generation_) handler = endHandler_;
        }
        // Outside the lock: the handler may well call Speak or Purge.
        if (handler) handler();
    }
}

}  // namespace voice
