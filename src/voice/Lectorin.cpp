#include "voice/Lectorin.h"

#include "common/IniFile.h"
#include "voice/SpeechService.h"
#include "voice/VoiceSettings.h"

namespace voice {

void MLectorin::Attach(SpeechService* voice) {
    voice_ = voice;
    ApplySettings();
}

bool MLectorin::ApplySettings() {
    if (!voice_ || !voice_->Ready()) return false;
    // Read afresh: the dialog may just have written it.
    const hex::IniFile ini(VoiceIniPath());
    const std::vector<std::string> voices = voice_->VoiceDescriptions();
    const int index = ChooseVoiceIndex(voices, ini.ReadString(kSectionVoice, kKeyVoiceName, ""));
    bool ok = true;
    if (index >= 0) ok = voice_->SelectVoice(index);
    voice_->SetRate(ClampRate(ini.ReadInteger(kSectionVoice, kKeyRate, kDefaultRate)));
    voice_->SetVolume(ClampVolume(ini.ReadInteger(kSectionVoice, kKeyVolume, kDefaultVolume)));
    speaking_ = false;
    return ok;
}

void MLectorin::GetVoiceNames(std::vector<std::string>& names) const {
    names.clear();
    if (voice_ && voice_->Ready()) names = voice_->VoiceDescriptions();
}

bool MLectorin::Speak(const std::string& text) {
    if (!voice_ || !voice_->Speak(text)) return false;
    speaking_ = true;
    return true;
}

void MLectorin::Stop() {
    if (voice_) voice_->Purge();
    speaking_ = false;
}

std::string MLectorin::LastError() const {
    if (!voice_) return "没有语音引擎";
    return voice_->LastError();
}

}  // namespace voice
