// Use-god analysis: the timing sentences, the pattern notes, the moving-line
// paragraph and the strength of 原神 / 忌神.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/ChartBuild.h"
#include "chart/LineEval.h"
#include "chart/UseGodAnalysis.h"
#include "chart/test_charttext_fixtures.h"

namespace {

// 亥 is 0, so the branch numbers written into ChartData follow this order; the trigram numbers
// follow 乾 to 坤.
enum Branch { 亥 = 0, 子, 丑, 寅, 卯, 辰, 巳, 午, 未, 申, 酉, 戌 };
enum Trigram { 乾 = 0, 兑, 离, 震, 巽, 坎, 艮, 坤 };

// What the timing reads: month and day branches, void branches, the main
// branches and line string, the changed branches and the two trigrams.
ChartData TimingChart() {
    ChartData c;
    c.pillars.month = 41;  // 甲辰
    c.pillars.day = 1;     // 甲子
    c.voidBranch = {戌, 亥};
    // The branch arrays are indexed from the bottom line, while the line strings are written top
    // first, so branch[i] belongs to character 5 - i.
    c.branch = {子, 寅, 辰, 午, 申, 戌};  // 乾为天
    c.changedBranch = c.branch;
    c.mainGua.lines = "111111";
    c.mainGua.upper = 乾;
    c.mainGua.lower = 坎;
    return c;
}

// Expected sentences embed program texts by number rather than quoting them.
std::string Text(int id) { return hex::TextStore::Program().String(id); }

}  // namespace

// The count is 0 for a hidden use god and the score is 1 for a weak one. The line is the flying
// line's index, whose branch is clashed for a hidden god, and the branch is the use god's own.
// Sentences come in a fixed order: hidden, weak, void, held, tomb, then a closing text. In these
// cases the closing text is 7215 where the line is 0 or 1 and 7210 otherwise.
TEST(UseGod, TimingSentences) {
    const std::string kHidden = "  ○用神伏藏，要到出现之 卯年月日时或冲飞神之 申年月日时，所测之事才会发生。";
    const std::string kWeak = "  ○用神不旺，要到生旺之年月日时，所测之事才会发生。";
    const std::string kVoid = "  ○用神逢空亡，要到出空之期或填实之戌、亥年月日时，所测之事才会应验。";
    struct Case {
        const char* why;
        void (*change)(ChartData&);
        int count, score, line, branch;
        std::string expected;
    };
    // In the tomb case, "113111" puts the moving line at character 2, which is branch index 3 (5 -
    // 3 = 2), so the change to 戌 on that line counts. The last two cases show that a hidden god is
    // checked against the flying line's own branch, not its changed branch.
    const Case cases[] = {
        {"hidden use god: its branch, then the clash of the flying spirit (寅 → 申)", nullptr, 0, 2, 1, 卯,
         kHidden + "\r\n  ○" + Text(7215)},
        {"weak", nullptr, 1, 1, 4, 申, kWeak + "\r\n  ○" + Text(7210)},
        {"void, strong", nullptr, 1, 2, 5, 戌, kVoid + "\r\n  ○" + Text(7210)},
        {"held by the month (辰 holds 酉): clashed by 卯", nullptr, 1, 2, 4, 酉,
         "  ○用神被月令合住，应期可发生在冲用神之 卯年月日时。\r\n  ○" + Text(7210)},
        {"held by the day (子 holds 丑): clashed by 未", nullptr, 1, 2, 0, 丑,
         "  ○用神被日辰合住，应期可发生在冲用神之 未年月日时。\r\n  ○" + Text(7215)},
        {"a moving 午 turning into 戌, the tomb of fire: clashed by 辰",
         [](ChartData& c) { c.mainGua.lines = "113111"; c.changedBranch[3] = 戌; }, 1, 2, 3, 午,
         "  ○用神化入墓库，要到冲库之 辰年月日时，所测之事才会应验。\r\n  ○" + Text(7210)},
        {"a still line whose changed-hexagram branch is the tomb does not turn into it",
         [](ChartData& c) { c.changedBranch[3] = 戌; }, 1, 2, 3, 午, "  ○" + Text(7210)},
        {"every sentence at once, in order", [](ChartData& c) { c.pillars.day = 2; /* 乙丑: 丑 holds 子 */ }, 0, 0, 1,
         子,
         "  ○用神伏藏，要到出现之 子年月日时或冲飞神之 申年月日时，所测之事才会发生。\r\n" + kWeak +
             "\r\n  ○用神被日辰合住，应期可发生在冲用神之 午年月日时。\r\n  ○" + Text(7215)},
        {"a hidden 申 (金) under a still 丑 line: the line stays 丑, the tomb of 金, so the tomb is due",
         [](ChartData& c) { c.branch[1] = 丑; c.changedBranch[1] = 丑; }, 0, 2, 1, 申,
         "  ○用神伏藏，要到出现之 申年月日时或冲飞神之 未年月日时，所测之事才会发生。\r\n"
         "  ○用神化入墓库，要到冲库之 未年月日时，所测之事才会应验。\r\n  ○" + Text(7215)},
        {"a hidden 申 under a still 寅 line whose changed-hexagram branch is 丑: no tomb",
         [](ChartData& c) { c.changedBranch[1] = 丑; }, 0, 2, 1, 申,
         "  ○用神伏藏，要到出现之 申年月日时或冲飞神之 申年月日时，所测之事才会发生。\r\n  ○" + Text(7215)},
    };
    for (const Case& c : cases) {
        ChartData chart = TimingChart();
        if (c.change) c.change(chart);
        EXPECT_EQ(JudgeYingQi(chart, c.count, c.score, c.line, c.branch), c.expected) << c.why;
    }
}

TEST(UseGod, PatternNotes) {
    struct Case {
        LineBytes branches;
        int useLine, outerEcho, innerEcho;
        std::string text;
    };
    const Case cases[] = {
        {{子, 寅, 辰, 午, 申, 戌}, 0, 0, 0, "主卦是六冲卦。"},          // 乾为天
        {{未, 巳, 卯, 午, 申, 戌}, 0, 0, 0, "主卦是六合卦。"},          // 天地否
        {{子, 寅, 辰, 午, 申, 戌}, 3, 2, 1, "主卦是六冲卦。用神在外卦伏吟。"},  // the outer echo counts
        {{丑, 亥, 酉, 午, 申, 戌}, 2, 2, 1, "用神在内卦反吟。"},
        {{丑, 亥, 酉, 午, 申, 戌}, 2, 1, 0, ""},
    };
    for (const Case& c : cases) {
        ChartData chart;
        chart.branch = c.branches;
        chart.useLine = static_cast<uint8_t>(c.useLine);
        chart.outerEcho = static_cast<uint8_t>(c.outerEcho);
        chart.innerEcho = static_cast<uint8_t>(c.innerEcho);
        EXPECT_EQ(WriteGuaPatternNotes(chart), c.text);
    }
}

TEST(UseGod, StrengthOfSourceAndFoe) {
    struct Case {
        std::vector<int> scores;
        int strength;
    };
    // Two lines share one verdict: scores 2 and 1 give 1 (平和).
    const Case cases[] = {{{}, -1}, {{0}, 0}, {{2}, 2}, {{2, 1}, 1}, {{1, 0}, 0}, {{2, 2}, 2}, {{1, 1}, 1}};
    // In every case the result is the lowest of the scores, and an empty list gives -1.
    for (const Case& c : cases) EXPECT_EQ(GodStrength(c.scores), c.strength) << c.scores.size();
}

TEST(UseGod, MovingLineParagraph) {
    // 乾为天 with 初爻 moving on a 癸 day (玄武 on 初爻): the moving line holds 子孙.
    struct Case {
        int useGod;
        bool described;  // the moving line gets its own sentence and relation
        const char* why;
    };
    const Case cases[] = {
        {1, false, "the moving line is the use line itself"},
        {2, true, "the use god 妻财 stands elsewhere"},
        {5, true, "the use god is the world line"},
    };
    // The string "111113" lists the top line first, so its last character is 初爻, the moving line.
    for (const Case& c : cases) {
        CastInput cast;
        cast.mainLines = "111113";
        cast.changedLines = "111112";
        cast.useGod = static_cast<uint8_t>(c.useGod);
        MPillarSet p;
        p.month = 3;   // 丙寅
        p.day = 50;    // 癸丑
        ChartTextInput in = charttext_fixture::Build(cast, ChartSettings{}, p);
        // The analysis reads its sentences through in.texts, which is set to the program's store
        // here.
        in.texts = &hex::TextStore::Program();
        hex::RichText out;
        WriteUseGodAnalysis(in, out);
        const std::string text = out.PlainText();
        const std::string relativeAndSpirit =
            "子孙发动，" + Text(6611) + "\n  ◇" + Text(6625);  // the text names the spirit itself
        EXPECT_NE(text.find(relativeAndSpirit), std::string::npos) << c.why;
        // The moving line gets its own sentence only when it is not the use line; the use-line
        // sentence appears only for use god 1, and the world-line sentence is absent only for use
        // god 5.
        EXPECT_EQ(text.find("\n  ◇动爻子孙子水") != std::string::npos, c.described) << c.why;
        EXPECT_EQ(text.find("\n  ◇用爻为动爻，事情发展快，吉凶易见且应验迅速。") != std::string::npos, c.useGod == 1)
            << c.why;
        EXPECT_EQ(text.find("\n  ◇世爻") != std::string::npos, c.useGod != 5) << c.why;
    }
}
