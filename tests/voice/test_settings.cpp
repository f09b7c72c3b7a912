// voice.ini: where it lives, what the dialog accepts, and how MLectorin
// applies it to the voice object.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RecordingSpeech.h"
#include "voice/Lectorin.h"
#include "voice/VoiceSettings.h"

namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/voicetestXXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string path(const std::string& rel = "") const { return path_ + "/" + rel; }
    void write(const std::string& rel, const std::string& text) const {
        std::ofstream(path(rel)) << text;
    }

private:
    std::string path_;
};

}  // namespace

TEST(VoiceSettings, CaptureTimeTable) {
    struct Case {
        const char* typed;
        int value;
        bool accepted;
    };
    const Case cases[] = {
        {"2", 2, false}, {"1", 1, false}, {"0", 0, false},  {"x", 0, false},
        {"", 0, false},  {"-5", -5, false}, {"3", 3, true}, {"99", 99, true},
        {" 7 ", 7, true}, {"7x", 0, false},
    };
    for (const auto& c : cases) {
        const int v = voice::ParseCaptureText(c.typed);
        EXPECT_EQ(v, c.value) << c.typed;
        EXPECT_EQ(voice::CaptureSecondsAccepted(v), c.accepted) << c.typed;
    }
}

TEST(VoiceSettings, StoredHoverSecondsBelowThreeAreRaised) {
    TempDir dir;
    struct Case {
        const char* ini;
        int seconds;
    };
    const Case cases[] = {
        {"", 5},
        {"[capture]\nisecond=7\n", 7},
        {"[capture]\nisecond=3\n", 3},
        {"[capture]\nisecond=2\n", 3},
        {"[capture]\nisecond=0\n", 3},
        {"[capture]\nisecond=-4\n", 3},
        {"[Capture]\nISECOND=12\n", 12},
    };
    for (const auto& c : cases) {
        dir.write("voice.ini", c.ini);
        EXPECT_EQ(voice::ReadHoverSeconds(dir.path("voice.ini")), c.seconds) << c.ini;
    }
}

TEST(VoiceSettings, IniBesideTheProgramElseInTheConfigFolder) {
    TempDir dir;
    EXPECT_EQ(voice::ResolveVoiceIniPath(dir.path("").substr(0, dir.path("").size() - 1),
                                         dir.path("cfg")),
              dir.path("voice.ini"));
    // A program folder that cannot be written (here: one that is not there).
    const std::string cfg = dir.path("cfg/Hexlore");
    EXPECT_EQ(voice::ResolveVoiceIniPath(dir.path("missing"), cfg), cfg + "/voice.ini");
    EXPECT_TRUE(fs::is_directory(cfg));
}

// Without HOME the settings go to the account's own home, never to a folder
// of the shared temporary folder that another account could make first.
TEST(VoiceSettings, ConfigFolderIsTheAccountsOwnWhenHomeIsUnset) {
    struct Saved {
        const char* name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v != nullptr, v ? v : ""});
    }
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    const std::string home = me->pw_dir;

    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    const std::string noHome = voice::UserConfigDir();
    ::setenv("HOME", "", 1);
    const std::string emptyHome = voice::UserConfigDir();
    ::setenv("HOME", "/home/elsewhere", 1);
    const std::string fromHome = voice::UserConfigDir();
    ::setenv("XDG_CONFIG_HOME", "/cfg/x", 1);
    const std::string fromXdg = voice::UserConfigDir();
    for (const Saved& s : saved)
        if (s.had)
            ::setenv(s.name, s.value.c_str(), 1);
        else
            ::unsetenv(s.name);

    const std::string expected = (home.back() == '/' ? home : home + "/") + ".config/Hexlore";
    EXPECT_EQ(noHome, expected);
    EXPECT_EQ(emptyHome, expected);
    EXPECT_EQ(fromHome, "/home/elsewhere/.config/Hexlore");
    EXPECT_EQ(fromXdg, "/cfg/x/Hexlore");

    // Neither a writable program folder nor a configuration folder: no file,
    // and nothing made anywhere.
    TempDir dir;
    EXPECT_EQ(voice::ResolveVoiceIniPath(dir.path("missing"), ""), "");
    EXPECT_FALSE(fs::exists(dir.path("missing")));
}

TEST(VoiceSettings, ChooseVoiceIgnoresCaseAndFallsBackToTheFirst) {
    const std::vector<std::string> voices = {"Chinese (Mandarin, latin as English)",
                                             "Chinese (Mandarin, latin as Pinyin)"};
    EXPECT_EQ(voice::ChooseVoiceIndex(voices, "chinese (MANDARIN, latin as pinyin)"), 1);
    EXPECT_EQ(voice::ChooseVoiceIndex(voices, "Microsoft Huihui"), 0);
    EXPECT_EQ(voice::ChooseVoiceIndex(voices, ""), 0);
    EXPECT_EQ(voice::ChooseVoiceIndex({}, "anything"), -1);
}

// The settings show Chinese names; a voice.ini written with the speech
// library's English name still picks the same voice.
TEST(VoiceSettings, VoicesHaveChineseNamesAndOldSettingsStillChoose) {
    const struct {
        const char* library;
        const char* chinese;
    } kNames[] = {
        {"Chinese (Mandarin, latin as English)", "普通话（拉丁字母按英语读）"},
        {"Chinese (Mandarin, latin as Pinyin)", "普通话（拉丁字母按拼音读）"},
        {"chinese (mandarin, LATIN AS PINYIN)", "普通话（拉丁字母按拼音读）"},
        {"Klingon", ""},
    };
    for (const auto& n : kNames) EXPECT_EQ(voice::ChineseVoiceName(n.library), n.chinese) << n.library;
    const std::vector<std::string> shown = {"普通话（拉丁字母按英语读）", "普通话（拉丁字母按拼音读）"};
    const struct {
        const char* stored;
        int chosen;
    } kStored[] = {
        {"Chinese (Mandarin, latin as Pinyin)", 1},  // written before the names were Chinese
        {"Chinese (Mandarin, latin as English)", 0},
        {"普通话（拉丁字母按拼音读）", 1},
        {"", 0},
    };
    for (const auto& c : kStored) EXPECT_EQ(voice::ChooseVoiceIndex(shown, c.stored), c.chosen) << c.stored;
}

TEST(Lectorin, ApplySettingsHandsVoiceRateAndVolumeToTheVoiceObject) {
    TempDir dir;
    voice::SetVoiceIniPath(dir.path("voice.ini"));
    struct Case {
        const char* ini;
        std::vector<std::string> voices;
        int selected, rate, volume;
    };
    const std::vector<std::string> two = {"Mandarin A", "Mandarin B"};
    const Case cases[] = {
        // Nothing stored: the first voice, rate 0, volume 85.
        {"", two, 0, 0, 85},
        {"[voice]\nname=mandarin b\niRate=-3\niVolume=40\n", two, 1, -3, 40},
        // A voice that is gone: the first one.
        {"[voice]\nname=Gone Voice\niRate=10\niVolume=0\n", two, 0, 10, 0},
        // Out of range values are brought into range.
        {"[voice]\niRate=25\niVolume=300\n", two, 0, 10, 100},
        // No Chinese voice at all: none is chosen, rate and volume still apply.
        {"[voice]\nname=Mandarin A\niRate=4\niVolume=60\n", {}, -1, 4, 60},
    };
    for (const auto& c : cases) {
        dir.write("voice.ini", c.ini);
        voicetest::RecordingSpeech speech(c.voices);
        voice::MLectorin lectorin;
        lectorin.Attach(&speech);
        lectorin.Speak("x");
        EXPECT_TRUE(lectorin.Speaking());
        EXPECT_TRUE(lectorin.ApplySettings()) << c.ini;
        EXPECT_FALSE(lectorin.Speaking());
        EXPECT_EQ(speech.selected, c.selected) << c.ini;
        EXPECT_EQ(speech.rate, c.rate) << c.ini;
        EXPECT_EQ(speech.volume, c.volume) << c.ini;
    }
    voice::SetVoiceIniPath("");
}
