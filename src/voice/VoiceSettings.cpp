#include "voice/VoiceSettings.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "common/IniFile.h"
#include "common/TextUtil.h"

namespace voice {

namespace {
std::string& iniPathRef() {
    static std::string path;
    return path;
}

std::string withSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}
}  // namespace

std::string UserConfigDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return withSlash(xdg) + "Hexlore";
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return withSlash(home) + ".config/Hexlore";
    // No HOME (started by a service, or with a cleared environment): the
    // account's own home. Never a shared folder, where another account could
    // make the folder first and so read or replace the settings.
    std::vector<char> buf(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return withSlash(found->pw_dir) + ".config/Hexlore";
    return {};
}

std::string ResolveVoiceIniPath(const std::string& programDir, const std::string& configDir) {
    const std::string dir = withSlash(programDir);
    // The file is rewritten through a temporary file and a rename, so the
    // folder itself must be writable, not just the file.
    if (::access(dir.c_str(), W_OK) == 0) return dir + "voice.ini";
    if (configDir.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(configDir, ec);
    return withSlash(configDir) + "voice.ini";
}

void SetVoiceIniPath(std::string path) { iniPathRef() = std::move(path); }
const std::string& VoiceIniPath() { return iniPathRef(); }

int EffectiveHoverSeconds(int stored) { return std::max(stored, kMinHoverSeconds); }

int ReadHoverSeconds(const std::string& iniPath) {
    hex::IniFile ini(iniPath);
    return EffectiveHoverSeconds(
        ini.ReadInteger(kSectionCapture, kKeyHoverSeconds, kDefaultHoverSeconds));
}

int ParseCaptureText(std::string_view text) {
    const std::string t = hex::trim(text);
    if (t.empty()) return 0;
    size_t i = 0;
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        i = 1;
    }
    if (i == t.size()) return 0;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return 0;
        v = v * 10 + (t[i] - '0');
        if (v > std::numeric_limits<int>::max()) return 0;
    }
    return static_cast<int>(negative ? -v : v);
}

bool CaptureSecondsAccepted(int seconds) { return seconds > 2; }

std::string ChineseVoiceName(std::string_view libraryName) {
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"Chinese (Mandarin, latin as English)", "普通话（拉丁字母按英语读）"},
        {"Chinese (Mandarin, latin as Pinyin)", "普通话（拉丁字母按拼音读）"},
    };
    for (const auto& [library, chinese] : kNames)
        if (hex::equalsNoCase(library, libraryName)) return std::string(chinese);
    return {};
}

int ChooseVoiceIndex(const std::vector<std::string>& voices, std::string_view name) {
    if (voices.empty()) return -1;
    const std::string chinese = ChineseVoiceName(name);
    const std::string_view wanted = chinese.empty() ? name : std::string_view(chinese);
    for (size_t i = 0; i < voices.size(); ++i)
        if (hex::equalsNoCase(voices[i], wanted) || hex::equalsNoCase(voices[i], name)) return static_cast<int>(i);
    return 0;
}

int ClampRate(int rate) { return std::clamp(rate, kMinRate, kMaxRate); }
int ClampVolume(int volume) { return std::clamp(volume, kMinVolume, kMaxVolume); }

}  // namespace voice
