#pragma once
// The voice object the reader drives: Chinese voices by description, rate,
// volume, asynchronous speaking with a queue, purge, and a notice at the end
// of each spoken text. EspeakSpeech is the product's; tests may record.
#include <functional>
#include <string>
#include <vector>

namespace voice {

class SpeechService {
public:
    virtual ~SpeechService() = default;

    // False when the service could not start; LastError tells why.
    virtual bool Ready() const = 0;
    // Descriptions of the Mandarin voices, the preferred one first.
    virtual std::vector<std::string> VoiceDescriptions() const = 0;
    virtual bool SelectVoice(int index) = 0;
    // Rate -10..10 (0 normal, each step about 1.1 times faster), volume 0..100.
    virtual void SetRate(int rate) = 0;
    virtual void SetVolume(int volume) = 0;
    // Queues the text and returns at once.
    virtual bool Speak(const std::string& text) = 0;
    // Drops everything queued and stops the text being spoken.
    virtual void Purge() = 0;
    // Called once for every text spoken to its end (not for purged ones), on
    // a thread of the service: the receiver must hand it to its own thread.
    virtual void SetEndOfStreamHandler(std::function<void()> handler) = 0;
    // Reason of the last failure, Chinese.
    virtual std::string LastError() const = 0;
    // Why speech could not be heard although it was made (no sound device).
    virtual std::string OutputError() const { return {}; }
};

}  // namespace voice
