#pragma once
// voice.ini: the reader's voice, rate, volume and capture time, and the rules
// that turn what is stored or typed into what the reader uses.
#include <string>
#include <string_view>
#include <vector>

namespace voice {

constexpr const char* kSectionCapture = "capture";
constexpr const char* kKeyHoverSeconds = "isecond";
constexpr const char* kSectionVoice = "voice";
constexpr const char* kKeyVoiceName = "name";
constexpr const char* kKeyRate = "iRate";
constexpr const char* kKeyVolume = "iVolume";

constexpr int kDefaultHoverSeconds = 5;
// Fewer seconds than this would grab whatever box the pointer merely crosses.
constexpr int kMinHoverSeconds = 3;
constexpr int kDefaultRate = 0;
constexpr int kMinRate = -10;
constexpr int kMaxRate = 10;
constexpr int kDefaultVolume = 85;
constexpr int kMinVolume = 0;
constexpr int kMaxVolume = 100;

// The settings file: beside the program when its folder is writable, else in
// the user's configuration folder (configDir, created when missing); empty
// when there is neither (the settings cannot be kept).
std::string ResolveVoiceIniPath(const std::string& programDir, const std::string& configDir);
// $XDG_CONFIG_HOME/Hexlore, else ~/.config/Hexlore, with the account's home
// from the password database when HOME is not set; empty when there is none.
std::string UserConfigDir();

// Sets the file that VoiceIniPath answers (done once at start).
void SetVoiceIniPath(std::string path);
const std::string& VoiceIniPath();

// Hover ticks as the reader uses them: a stored value below the minimum
// (hand-edited, or never written by the dialog) is raised to it.
int EffectiveHoverSeconds(int stored);
// Reads isecond of the given file with its default, raised as above.
int ReadHoverSeconds(const std::string& iniPath);

// The dialog's capture edit: blanks around it dropped, then a whole decimal
// number, else 0. Accepted when above 2.
int ParseCaptureText(std::string_view text);
bool CaptureSecondsAccepted(int seconds);

// The name the settings show and store for a voice of the speech library,
// whose own names are English; empty for a voice the program has no name for.
// Settings written with the library's name still choose the same voice.
std::string ChineseVoiceName(std::string_view libraryName);

// Index of the first name equal to `name` ignoring case (a library name read
// as its Chinese name), else 0; -1 when the list is empty.
int ChooseVoiceIndex(const std::vector<std::string>& voices, std::string_view name);

// Stored rate and volume brought into their ranges.
int ClampRate(int rate);
int ClampVolume(int volume);

}  // namespace voice
