/*
 * Each override stores its argument or counts its call in a public field that the tests read back.
 * The ready flag drives both Speak's result and LastError, so clearing it makes Speak fail while
 * it still logs the text.
 */
#pragma once
// A voice object that records what it is asked to do, for the tests of the
// reader's logic and windows.
#include <functional>
#include <string>
#include <vector>

#include "voice/SpeechService.h"

namespace voicetest {

class RecordingSpeech : public voice::SpeechService {
public:
    explicit RecordingSpeech(std::vector<std::string> voices = {}) : voices(std::move(voices)) {}

    bool Ready() const override { return ready; }
    std::vector<std::string> VoiceDescriptions() const override { return voices; }
    bool SelectVoice(int index) override {
        selected = index;
        return true;
    }
    void SetRate(int r) override { rate = r; }
    void SetVolume(int v) override { volume = v; }
    bool Speak(const std::string& text) override {
        spoken.push_back(text);
        return ready;
    }
    void Purge() override { ++purges; }
    void SetEndOfStreamHandler(std::function<void()> h) override { endOfStream = std::move(h); }
    std::string LastError() const override { return ready ? "" : "引擎不可用"; }

    bool ready = true;
    std::vector<std::string> voices;
    // The start values -1 and -99 lie outside what the settings code passes in, so a value left
    // unchanged shows that the call never came.
    int selected = -1;
    int rate = -99;
    int volume = -99;
    int purges = 0;
    std::vector<std::string> spoken;
    std::function<void()> endOfStream;
};

}  // namespace voicetest
