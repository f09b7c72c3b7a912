#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "chart/ChartBuild.h"
#include "chart/LineEval.h"
#include "common/Constants.h"

using namespace hex;

namespace {

enum Branch { 亥 = 0, 子, 丑, 寅, 卯, 辰, 巳, 午, 未, 申, 酉, 戌 };
enum Trigram { 乾 = 0, 兑, 离, 震, 巽, 坎, 艮, 坤 };

// A chart that holds only what the evaluation reads: month and day pillars
// (the sexagenary number equal to the branch has that branch), the void
// branches of the day, and line 0 moving into `changedAtLine0`.
ChartData Frame(int monthBranch, int dayPillar, int movingCount = 0, int changedAtLine0 = -1) {
    ChartData c;
    c.mainGua.lines = movingCount > 0 ? "111114" : "111111";
    c.pillars.month = static_cast<int16_t>(monthBranch);
    c.pillars.day = static_cast<int16_t>(dayPillar);
    c.voidBranch = VoidBranches(dayPillar);
    c.movingCount = static_cast<uint8_t>(movingCount);
    if (changedAtLine0 >= 0) c.changedBranch[0] = static_cast<uint8_t>(changedAtLine0);
    return c;
}

std::string ChangedOf(std::string s) {
    for (char& ch : s) ch = ch == '3' ? '2' : ch == '4' ? '1' : ch;
    return s;
}

ChartData Evaluated(const std::string& mainLines, int monthPillar, int dayPillar) {
    CastInput in;
    in.mainLines = mainLines;
    in.changedLines = ChangedOf(mainLines);
    MPillarSet p;
    p.month = static_cast<int16_t>(monthPillar);
    p.day = static_cast<int16_t>(dayPillar);
    ChartData chart;
    std::string error;
    EXPECT_TRUE(ComputeChart(in, ChartSettings{}, p, chart, error)) << error;
    EvaluateLines(chart, NaJiaStarts(0));
    return chart;
}

}  // namespace

TEST(LineEval, TripleBranchKindInEveryArgumentOrder) {
    struct Case {
        std::array<int, 3> b;
        int kind;
    };
    const Case cases[] = {
        {{亥, 卯, 未}, 1},  {{子, 辰, 申}, 0},  {{丑, 巳, 酉}, 4},  {{寅, 午, 戌}, 2},
        {{亥, 子, 丑}, 10}, {{寅, 卯, 辰}, 11}, {{巳, 午, 未}, 12}, {{申, 酉, 戌}, 14},
        {{丑, 戌, 未}, 21}, {{寅, 巳, 申}, 22},
        // Near misses: a triad with one branch off, three equal branches, 亥 read as 0.
        {{亥, 卯, 申}, -1}, {{子, 丑, 寅}, -1}, {{亥, 亥, 亥}, -1}, {{午, 午, 午}, -1}, {{子, 卯, 午}, -1},
    };
    for (const Case& c : cases) {
        std::array<int, 3> b = c.b;
        std::sort(b.begin(), b.end());
        do {
            EXPECT_EQ(TripleBranchKind(b[0], b[1], b[2]), c.kind)
                << kBranches[b[0]] << kBranches[b[1]] << kBranches[b[2]];
        } while (std::next_permutation(b.begin(), b.end()));
    }
}

TEST(LineEval, ChangeCodeOfALine) {
    struct Case {
        int branch, changed, code;
        const char* why;
    };
    const Case cases[] = {
        {戌, 丑, 10, "戌 to 丑 closes the earth circle: 进神"},
        {丑, 戌, 20, "丑 to 戌 goes back: 退神"},
        {丑, 未, 5, "both earth, but a clash"},
        {辰, 未, 10, "earth advances by three"},
        {未, 辰, 7, "going back into 辰 is the tomb of earth"},
        {丑, 辰, 7, ""},
        {戌, 未, 20, ""},
        {亥, 子, 10, "water advances by one"},
        {子, 亥, 20, ""},
        {申, 酉, 10, ""},
        {酉, 申, 20, ""},
        {子, 子, 0, "a still line"},
        {午, 午, 0, ""},
        {辰, 辰, 7, "a still 辰 line is its own tomb"},
        {子, 寅, 1, "the line generates its change"},
        {子, 巳, 2, "the line controls its change"},
        {子, 未, 3, "回头克"},
        {子, 申, 4, "回头生"},
        {子, 午, 5, "化冲 over 回头克"},
        {子, 丑, 6, "化合 over 回头克"},
        {寅, 亥, 6, "化合 over 回头生"},
        {子, 辰, 7, "water into its tomb"},
        {卯, 未, 7, "wood into its tomb"},
        {戌, 辰, 7, "clash and tomb at once: the tomb is tested last"},
    };
    for (const Case& c : cases) {
        const ChartData chart = Frame(寅, 1, 1, c.changed);
        int score = -1, code = -1;
        // The first line moves in these charts.
        ScoreLine(chart, 0, c.branch, score, code);
        EXPECT_EQ(code, c.code) << kBranches[c.branch] << "->" << kBranches[c.changed] << " " << c.why;
    }
}

TEST(LineEval, ScoreAgainstMonthAndDay) {
    struct Case {
        int month, day, branch, state, score;
    };
    const Case cases[] = {
        {寅, 亥, 寅, 0, 2},  // 旺, and 长生 on the day
        {寅, 子, 巳, 1, 1},  // 相, 胎 on the day
        {寅, 子, 子, 2, 1},  // 休, 帝旺 on the day
        {寅, 子, 申, 3, 0},  // 囚, 死 on the day
        {申, 未, 寅, 4, 1},  // 死, and the day is wood's tomb
        {午, 酉, 申, 4, 1},  // 死, 帝旺
        {午, 戌, 辰, 1, 2},  // 相, 冠带
        {子, 酉, 午, 4, 0},  // 死, and 死 on the day
        {子, 午, 午, 4, 1},  // 死, 帝旺
    };
    for (const Case& c : cases) {
        const ChartData chart = Frame(c.month, c.day, 0, c.branch);
        int score = -1, code = -1;
        ScoreLine(chart, 0, c.branch, score, code);
        EXPECT_EQ(SeasonState(kBranchElement[c.branch], c.month), c.state) << kBranches[c.branch];
        EXPECT_EQ(score, c.score) << kBranches[c.branch] << " month " << kBranches[c.month] << " day "
                                  << kBranches[c.day];
    }
}

TEST(LineEval, VoidBranchesOfADay) {
    struct Case {
        int day;
        std::array<uint8_t, 2> voids;
    };
    const Case cases[] = {
        {1, {戌, 亥}},   // 甲子
        {10, {戌, 亥}},  // 癸酉, last day of the decade
        {11, {申, 酉}},  // 甲戌
        {21, {午, 未}},  // 甲申
        {41, {寅, 卯}},  // 甲辰
        {51, {子, 丑}},  // 甲寅
        {59, {子, 丑}},  // 壬戌
        {0, {子, 丑}},   // 癸亥, the sixtieth
    };
    for (const Case& c : cases) EXPECT_EQ(VoidBranches(c.day), c.voids) << c.day;
}

TEST(LineEval, StrengthTablesKeepTheirShape) {
    const StrengthTable& month = MonthStrengthTable();
    const StrengthTable& day = DayStrengthTable();
    for (int row = 0; row < 12; ++row) {
        const int rowBranch = (row + 3) % 12;  // rows from 寅
        for (int col = 0; col < 12; ++col) {
            const int colBranch = (col + 1) % 12;  // columns from 子
            if (rowBranch == colBranch) {
                EXPECT_EQ(month[row][col], 20) << row;
                EXPECT_EQ(day[row][col], 20) << row;
            }
            const bool clash = floorMod(rowBranch - colBranch, 12) == 6;
            EXPECT_EQ(day[row][col] == kDayClashMark, clash) << row << "," << col;
            EXPECT_NE(month[row][col], kDayClashMark);
        }
    }
}

TEST(LineEval, StrengthScoreReadsTheRightCells) {
    struct Case {
        int month, day, branch, value;
    };
    const Case cases[] = {
        {寅, 寅, 寅, 40},  // both diagonals
        {寅, 酉, 卯, 10},  // the day clashes 卯: month term alone
        {戌, 未, 丑, 10},
        {辰, 寅, 酉, 20},   // 辰酉: 20 in the month table, 0 in the day table
        {辰, 辰, 戌, -20},  // day clash dropped, month term -20
        {寅, 亥, 亥, 25},
        {卯, 寅, 戌, -15},
        {申, 午, 寅, -20},
        {丑, 丑, 子, -15},
    };
    for (const Case& c : cases) {
        const ChartData chart = Frame(c.month, c.day);
        EXPECT_EQ(StrengthScore(chart, c.branch), c.value)
            << kBranches[c.branch] << " month " << kBranches[c.month] << " day " << kBranches[c.day];
    }
}

TEST(LineEval, BranchRelationPunishmentAndStage) {
    struct Rel {
        int a, b, rel;
    };
    const Rel rels[] = {
        {子, 午, 1}, {午, 子, 1}, {丑, 未, 1}, {子, 丑, 2}, {寅, 亥, 2}, {卯, 戌, 2},
        {子, 亥, 3}, {子, 寅, 3}, {子, 巳, 4}, {巳, 子, 4}, {申, 子, 3}, {子, 申, 5},
        {寅, 子, 5}, {辰, 子, 4}, {酉, 辰, 2},
    };
    for (const Rel& r : rels) EXPECT_EQ(BranchRelation(r.a, r.b), r.rel) << kBranches[r.a] << kBranches[r.b];

    struct Pun {
        int a, b, index;
    };
    const Pun puns[] = {{子, 卯, 1}, {卯, 子, 1}, {丑, 戌, 2}, {戌, 丑, 2}, {戌, 未, 3}, {未, 戌, 3},
                        {未, 丑, 4}, {丑, 未, 4}, {寅, 巳, 0}, {子, 子, 0}, {亥, 卯, 0}};
    for (const Pun& p : puns) EXPECT_EQ(PunishPairIndex(p.a, p.b), p.index) << kBranches[p.a] << kBranches[p.b];

    struct Stage {
        int stem, branch, stage;
    };
    // Yang stems count forward from their 长生, yin stems backward.
    const Stage stages[] = {
        {1, 亥, 0}, {1, 午, 7}, {1, 未, 8},   // 甲
        {2, 午, 0}, {2, 巳, 1}, {2, 戌, 8},   // 乙
        {0, 卯, 0}, {0, 寅, 1}, {0, 未, 8},   // 癸
        {9, 申, 0}, {9, 辰, 8}, {7, 丑, 8},   // 壬, 庚
        {8, 子, 0}, {8, 辰, 8},               // 辛
    };
    for (const Stage& s : stages)
        EXPECT_EQ(StageIndex(s.stem, s.branch), s.stage) << kStems[s.stem] << kBranches[s.branch];
}

TEST(LineEval, ClashHarmonyKindOfLinePairs) {
    struct Case {
        std::array<uint8_t, 6> b;
        int kind;
    };
    const Case cases[] = {
        {{子, 寅, 辰, 午, 申, 戌}, 2},  // 乾为天: 六冲
        {{未, 巳, 卯, 午, 申, 戌}, 1},  // 天地否: 六合
        {{亥, 子, 丑, 卯, 辰, 巳}, 3},  // every pair within a triad
        {{亥, 子, 丑, 亥, 辰, 巳}, 0},  // a pair of equal branches is no triad pair
        {{子, 寅, 辰, 午, 申, 酉}, 0},  // two clashes only
        {{子, 寅, 卯, 丑, 亥, 戌}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(ClashHarmonyKind(c.b), c.kind);
}

TEST(LineEval, TrigramSeasonStrengthInTheFirstMonth) {
    struct Case {
        int trigram, score;
        const char* text;
    };
    const Case cases[] = {{震, 100, "旺于月令。"}, {巽, 100, "旺于月令。"}, {离, 80, "相于月令。"},
                          {坎, 60, "休于月令。"},  {乾, 50, "囚于月令。"},  {坤, 35, "死于月令。"}};
    const ChartData chart = Frame(寅, 1);
    for (const Case& c : cases) {
        int score = 0;
        std::string text;
        TrigramSeasonStrength(chart, c.trigram, score, text);
        EXPECT_EQ(score, c.score) << kTrigrams[c.trigram];
        EXPECT_EQ(text, c.text) << kTrigrams[c.trigram];
    }
}

// Sentences worked out by hand from the rules: state, stage, change, void,
// relations with month and day, the triple pattern, stars and strength.
TEST(LineEval, DescribeLineSentences) {
    struct Case {
        const char* label;
        int month, day, moving, branch, changed;
        int score, code;  // code 99: left untouched
        const char* text;
    };
    const Case cases[] = {
        // No moving line: "," after the stage, the code stays; 甲子 puts 太极 and 将星 on 子.
        {"世爻", 寅, 1, 0, 子, 子, 1, 99, "子水休于月令,帝旺于日辰。(太极-将星)(1.9)"},
        // The fire triad keeps its full-width "，"; a still line of a moving chart reads 化比和.
        {"用神", 午, 11, 1, 寅, 寅, 0, 0,
         "寅木休于月令,养于日辰,化比和,寅午戌用神与月令与日辰三合火局，(日禄)(-0.1)"},
        // 进神, void on 戊辰, clashed by the day: the day term is dropped.
        {"世爻", 寅, 5, 1, 戌, 丑, 1, 10, "戌土死于月令,墓于日辰,化进神,逢空亡,戌辰世爻与日辰相冲。(太极)(-1.0)"},
        // Clash and tomb at once: both sentences, the tomb's code.
        {"动爻", 寅, 5, 1, 戌, 辰, 1, 7,
         "戌土死于月令,墓于日辰,化退神,化六冲,化入墓,逢空亡,戌辰动爻与日辰相冲。(太极)(-1.0)"},
        // Day clash with a month term of 10 reads (1.0); the punishment triple closes with "。".
        {"世爻", 戌, 8, 0, 丑, 丑, 1, 99, "丑土旺于月令,养于日辰,丑未世爻与日辰相冲,丑戌未世爻与月令与日辰恃势之刑。(1.0)"},
        // Self-punishment with both month and day.
        {"应爻", 午, 7, 0, 午, 午, 2, 99, "午火旺于月令,帝旺于日辰,午午应爻与月令自刑,午午应爻与日辰自刑。(贵人-将星)(4.0)"},
    };
    for (const Case& c : cases) {
        const ChartData chart = Frame(c.month, c.day, c.moving, c.changed);
        int score = -1, code = 99;
        std::string text;
        DescribeLine(chart, c.label, 0, c.branch, score, code, text);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(score, c.score) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }
}

TEST(LineEval, EchoFlags) {
    struct Case {
        const char* lines;
        int outer, inner;
    };
    const Case cases[] = {
        {"111111", 0, 0},
        {"113111", 1, 0},  // upper 乾 into 巽: 反吟
        {"111113", 0, 1},  // lower 乾 into 巽
        {"331111", 2, 0},  // upper 乾 into 震: same middle branch 申, 伏吟
        {"111331", 0, 2},  // lower 乾 into 震: same middle branch 寅
        {"343121", 1, 0},  // upper 离 into 坎
        {"333333", 0, 0},  // 乾 into 坤 is neither
    };
    for (const Case& c : cases) {
        const ChartData chart = Evaluated(c.lines, 3, 1);
        EXPECT_EQ(chart.outerEcho, c.outer) << c.lines;
        EXPECT_EQ(chart.innerEcho, c.inner) << c.lines;
    }
}

TEST(LineEval, DarkMovingNeedsStrengthAndTheDayClash) {
    // 乾为天 in a 午 month: 午 is 旺, 辰 and 戌 are 相, the rest weak.
    struct Case {
        int day;
        std::array<int, 6> dark;
    };
    const Case cases[] = {
        {1, {0, 0, 0, 1, 0, 0}},   // 甲子 clashes 午
        {5, {0, 0, 0, 0, 0, 1}},   // 戊辰 clashes 戌
        {11, {0, 0, 1, 0, 0, 0}},  // 甲戌 clashes 辰
        {7, {0, 0, 0, 0, 0, 0}},   // 庚午 clashes the weak 子
        {3, {0, 0, 0, 0, 0, 0}},   // 丙寅 clashes the weak 申
    };
    for (const Case& c : cases) {
        const ChartData chart = Evaluated("111111", 7, c.day);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(chart.lineEvals[k].darkMoving, c.dark[k]) << c.day << " line " << k;
    }
}

// 天风姤 with its first and fifth lines moving turns into 火天大有: both
// trigrams change, so every line of the changed hexagram has a new branch, but
// the four still lines do not change.
TEST(LineEval, StillLinesOfAChangedTrigramDoNotChange) {
    const ChartData chart = Evaluated("131114", 9, 13);
    ASSERT_EQ(chart.changedBranch, (LineBytes{子, 寅, 辰, 酉, 未, 巳}));
    const int codes[6] = {6, 0, 0, 0, 4, 0};  // 丑 into its partner 子; 申 generated by 未
    for (int k = 0; k < 6; ++k) EXPECT_EQ(chart.lineEvals[k].changeCode, codes[k]) << k;

    int score = 0, code = 99;
    std::string text;
    // A still line has no change to describe, and its change code is left alone.
    DescribeLine(chart, "应爻", 5, chart.branch[5], score, code, text);
    EXPECT_EQ(text, "戌土休于月令,帝旺于日辰。(-0.1)");
    EXPECT_EQ(code, 99);
    DescribeLine(chart, "世爻", 0, chart.branch[0], score, code, text);
    EXPECT_EQ(text, "丑土休于月令,帝旺于日辰,化耗气,化六合,丑子世爻与日辰六合。(-0.1)");
    EXPECT_EQ(code, 6);
}
