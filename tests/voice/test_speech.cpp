// The espeak-ng voice object, measured on its samples (nothing is played).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "voice/EspeakSpeech.h"
#include "voice/PcmOut.h"

namespace {

// One sentence serves every synthesis test, so lengths and peaks differ only by the rate or volume
// being set.
const char* kSentence = "今天天气很好，我们一起去公园散步吧。";

// Largest absolute sample. Each sample is widened to int before abs, because -32768 has no
// positive int16_t counterpart.
int peak(const std::vector<int16_t>& s) {
    int m = 0;
    for (int16_t v : s) m = std::max(m, std::abs(static_cast<int>(v)));
    return m;
}

// Polls done every 10 ms until it returns true or ms milliseconds have passed. The condition is
// checked before the deadline, so a condition already met returns true even when ms is 0.
bool waitFor(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

TEST(EspeakSpeech, OffersMandarinVoicesWithTheDefaultFirst) {
    voice::EspeakSpeech speech;
    ASSERT_TRUE(speech.Ready()) << speech.LastError();
    const auto voices = speech.VoiceDescriptions();
    ASSERT_FALSE(voices.empty());
    EXPECT_EQ(voices[0], "普通话（拉丁字母按英语读）");
    // The names are what the settings window shows: Chinese, no English.
    for (const auto& v : voices)
        EXPECT_TRUE(std::none_of(v.begin(), v.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
            << v;
    // An index equal to the count is one past the last voice, so selecting it must fail.
    EXPECT_FALSE(speech.SelectVoice(static_cast<int>(voices.size())));
}

TEST(PcmOut, TheReasonASoundDeviceFailsIsChinese) {
    const struct {
        int code;
        const char* reason;
    } kCases[] = {
        {-ENOENT, "找不到声音设备"}, {-ENODEV, "找不到声音设备"}, {-EBUSY, "别的程序占用"},
        {-EACCES, "权限"}, {-EINVAL, "声音格式"}, {-77777, "错误码 -77777"},
    };
    for (const auto& c : kCases) {
        const std::string text = voice::SoundDeviceError(c.code);
        // rfind from position 0 can only match at the start, so this checks that the text begins
        // with the prefix.
        EXPECT_EQ(text.rfind("无法打开声音设备：", 0), 0u) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        // With the bytes cast to unsigned char, isalpha in the default C locale flags only ASCII
        // letters. The Chinese text passes, and so do the digits and minus sign of the last case.
        EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); }))
            << text;
    }
}

TEST(EspeakSpeech, RateShortensTheSpeechAndVolumeZeroIsSilent) {
    voice::EspeakSpeech speech;
    ASSERT_TRUE(speech.Ready());
    std::vector<int16_t> s;
    std::vector<size_t> lengths;
    for (int rate : {-10, -5, 0, 5, 10}) {
        speech.SetRate(rate);
        ASSERT_TRUE(speech.Synthesize(kSentence, s)) << speech.LastError();
        lengths.push_back(s.size());
    }
    // Each faster rate must give strictly fewer samples than the one before it, from -10 up to 10.
    for (size_t i = 1; i < lengths.size(); ++i) EXPECT_LT(lengths[i], lengths[i - 1]) << i;
    // Rate 0 is about a second per three or four syllables, not noise.
    EXPECT_GT(lengths[2], static_cast<size_t>(speech.SampleRate()) * 2);

    // The rate is reset to 0 so that only the volume differs between the next three syntheses.
    speech.SetRate(0);
    speech.SetVolume(100);
    ASSERT_TRUE(speech.Synthesize(kSentence, s));
    const int loud = peak(s);
    speech.SetVolume(30);
    ASSERT_TRUE(speech.Synthesize(kSentence, s));
    EXPECT_LT(peak(s), loud);
    speech.SetVolume(0);
    ASSERT_TRUE(speech.Synthesize(kSentence, s));
    EXPECT_FALSE(s.empty());
    // Volume 0 still yields samples, all of them zero, so silence is not reported as an empty
    // result.
    EXPECT_EQ(peak(s), 0);
}

TEST(EspeakSpeech, RateMapsOntoWordsPerMinute) {
    // Normal speed times 3^(rate/10), within espeak-ng's 80..450.
    EXPECT_EQ(voice::EspeakSpeech::WordsPerMinute(0), 175);
    // The rate 5 gives 175 × √3 ≈ 303 and -5 gives 175 / √3 ≈ 101. Rates of ±10 would give 525 and
    // 58, which are clamped to 450 and 80.
    EXPECT_EQ(voice::EspeakSpeech::WordsPerMinute(5), 303);
    EXPECT_EQ(voice::EspeakSpeech::WordsPerMinute(-5), 101);
    EXPECT_EQ(voice::EspeakSpeech::WordsPerMinute(-10), 80);
    EXPECT_EQ(voice::EspeakSpeech::WordsPerMinute(10), 450);
    EXPECT_EQ(voice::EspeakSpeech::WordsPerMinute(99), 450);
}

TEST(EspeakSpeech, SpeaksAsynchronouslyAndTellsTheEndOfEachText) {
    voice::EspeakSpeech speech;
    ASSERT_TRUE(speech.Ready());
    std::atomic<int> ends{0};
    // The count is atomic because the handler is called while speech runs asynchronously to this
    // thread.
    speech.SetEndOfStreamHandler([&ends] { ++ends; });
    ASSERT_TRUE(speech.Speak("你好"));
    ASSERT_TRUE(speech.Speak("设置完毕"));
    // Played in real time on a sound card, dropped at once without one.
    EXPECT_TRUE(waitFor([&] { return ends == 2; }, 20000));
}

TEST(EspeakSpeech, PurgeDropsWhatIsQueued) {
    voice::EspeakSpeech speech;
    ASSERT_TRUE(speech.Ready());
    std::atomic<int> ends{0};
    speech.SetEndOfStreamHandler([&ends] { ++ends; });
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += kSentence;
    // Four long texts queue enough speech that the purge arrives while most of them are still
    // waiting.
    for (int i = 0; i < 4; ++i) speech.Speak(longText);
    speech.Purge();
    speech.Speak("好");
    // Only the text queued after the purge is sure to end; the purged ones may
    // at most have finished the one already under way.
    ASSERT_TRUE(waitFor([&] { return ends >= 1; }, 20000));
    // The pause lets any late end arrive before the upper bound of two is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(ends.load(), 2);
}

TEST(TonePlayer, BeepIsASineOfTheAskedPitchAndLength) {
    const auto tone = voice::MakeTone(750, 200, 22050);
    // 200 ms at 22050 Hz is 22050 × 0.2 = 4410 samples.
    ASSERT_EQ(tone.size(), 4410u);
    int crossings = 0;
    for (size_t i = 1; i < tone.size(); ++i)
        if ((tone[i - 1] < 0) != (tone[i] < 0)) ++crossings;
    // 750 Hz for 0.2 s: 150 periods, two crossings each.
    EXPECT_NEAR(crossings, 300, 3);
    // The sine starts at phase zero. Since 150 whole periods fill the length, the last sample also
    // lies near zero.
    EXPECT_EQ(tone.front(), 0);
    EXPECT_LT(std::abs(tone.back()), 200);
    // A peak above 10000, out of a range of 32767, rules out a near-silent tone.
    EXPECT_GT(peak(tone), 10000);
}
