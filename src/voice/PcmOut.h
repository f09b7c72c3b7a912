#pragma once
// Sound output of 16-bit mono samples through ALSA's default device, and the
// beep the capture watch gives. Without a sound device nothing is played and
// nothing waits: the samples are dropped and the reason is kept.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace voice {

// A sine tone with short fades (no click at either end).
std::vector<int16_t> MakeTone(int frequencyHz, int milliseconds, int sampleRate,
                              double amplitude = 0.5);

// The reason the sound device could not be opened, in Chinese, for an ALSA
// error code (a negative errno).
std::string SoundDeviceError(int alsaCode);

class PcmOut {
public:
    explicit PcmOut(int sampleRate);
    ~PcmOut();
    PcmOut(const PcmOut&) = delete;
    PcmOut& operator=(const PcmOut&) = delete;

    // Plays the samples, returning when they are queued in the device; stops
    // early (false) once `cancel` is set. Opens the device on first use.
    bool Write(const int16_t* samples, size_t count, const std::atomic<bool>& cancel);
    // Waits until everything written has been heard.
    void Drain();
    // Throws away what the device still holds.
    void Drop();

    int SampleRate() const { return rate_; }
    // Why the device could not be opened (empty when it was, or not yet tried).
    std::string OpenError() const;

private:
    bool open();

    int rate_;
    void* pcm_ = nullptr;  // snd_pcm_t
    bool tried_ = false;
    std::string openError_;
    mutable std::mutex errMutex_;
};

// Plays beeps one after another on a thread of its own.
class TonePlayer {
public:
    explicit TonePlayer(int sampleRate = 22050);
    ~TonePlayer();
    void Beep(int frequencyHz, int milliseconds);

private:
    void run();

    PcmOut out_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::vector<int16_t>> queue_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace voice
