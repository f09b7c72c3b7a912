#pragma once
// MLectorin: the reader's one speaker. It drives the voice object with the
// choices stored in voice.ini and remembers whether a text is on its way.
#include <string>
#include <vector>

namespace voice {

class SpeechService;

class MLectorin {
public:
    // Remembers the voice object, then applies the stored settings.
    void Attach(SpeechService* voice);
    SpeechService* Voice() const { return voice_; }

    // Voice, rate and volume from voice.ini. False when the voice object
    // failed; LastError tells why.
    bool ApplySettings();
    // Descriptions of the voices offered, in the service's order.
    void GetVoiceNames(std::vector<std::string>& names) const;
    bool Speak(const std::string& text);
    void Stop();
    void SetSpeaking(bool speaking) { speaking_ = speaking; }
    bool Speaking() const { return speaking_; }
    std::string LastError() const;

private:
    SpeechService* voice_ = nullptr;
    bool speaking_ = false;
};

}  // namespace voice
