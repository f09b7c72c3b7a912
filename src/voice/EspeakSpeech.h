#pragma once
// The reader's voice object on the espeak-ng library: Mandarin voices,
// rate and volume, a queue of texts spoken one after another on a thread of
// its own and played through PcmOut, purge, and the end-of-text notice.
//
// espeak-ng keeps one synthesiser per process, so every call into it goes
// through one lock, and each text is spoken with the voice, rate and volume
// its own object had chosen when the text's turn came.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "voice/PcmOut.h"
#include "voice/SpeechService.h"

namespace voice {

struct VoiceEntry {
    std::string description;  // what the settings show and store
    std::string identifier;   // espeak-ng's voice file
};

class EspeakSpeech : public SpeechService {
public:
    EspeakSpeech();
    ~EspeakSpeech() override;

    bool Ready() const override { return ready_; }
    std::vector<std::string> VoiceDescriptions() const override;
    bool SelectVoice(int index) override;
    void SetRate(int rate) override;
    void SetVolume(int volume) override;
    bool Speak(const std::string& text) override;
    void Purge() override;
    void SetEndOfStreamHandler(std::function<void()> handler) override;
    std::string LastError() const override;

    std::string OutputError() const override { return out_ ? out_->OpenError() : std::string(); }

    // Synthesises the text with the current voice, rate and volume into
    // samples (mono, SampleRate() per second) without playing them.
    bool Synthesize(const std::string& text, std::vector<int16_t>& samples);
    int SampleRate() const { return sampleRate_; }

    // espeak-ng's words per minute for a rate of -10..10: normal speed times
    // 3 to the power rate/10, within what the synthesiser accepts.
    static int WordsPerMinute(int rate);

private:
    struct Job {
        std::string text;
        uint64_t generation;
    };
    void run();
    void setError(std::string e);
    // Applies this object's voice, rate and volume; call with the library lock held.
    bool applyParameters();

    bool ready_ = false;
    int sampleRate_ = 22050;
    std::vector<VoiceEntry> voices_;
    std::atomic<int> voiceIndex_{-1};
    std::atomic<int> rate_{0};
    std::atomic<int> volume_{85};

    mutable std::mutex mutex_;  // queue, handler, error
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::function<void()> endHandler_;
    std::string error_;
    std::atomic<uint64_t> generation_{0};
    std::atomic<bool> cancel_{false};
    bool stop_ = false;
    std::unique_ptr<PcmOut> out_;
    std::thread thread_;
};

}  // namespace voice
