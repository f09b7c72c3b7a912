#include <gtest/gtest.h>

#include <array>
#include <string>

#include "TopicFixture.h"
#include "judgments/RuleVocabulary.h"

using namespace topic;
using namespace topictest;

TEST(RuleVocabulary, ElementAndBranchArithmeticWrapsNegativeDifferences) {
    struct Case {
        const char* what;
        bool got;
        bool want;
    };
    const Case cases[] = {
        {"水 generates 木", Generates(kShui, kMu), true},
        {"金 generates 水", Generates(kJin, kShui), true},
        {"木 does not generate 水", Generates(kMu, kShui), false},
        {"水 controls 火", Controls(kShui, kHuo), true},
        {"木 controls 土 (negative difference)", Controls(kMu, kTu), true},
        {"金 controls 木", Controls(kJin, kMu), true},
        {"土 does not control 木", Controls(kTu, kMu), false},
        {"子 clashes 午", Clash(kZi, kWu), true},
        {"午 clashes 子", Clash(kWu, kZi), true},
        {"亥 clashes 巳", Clash(kHai, kSi), true},
        {"子 does not clash 丑", Clash(kZi, kChou), false},
        {"木 旺 in a 寅 month", ProsperousAgainstMonth(kMu, kYin), true},
        {"火 相 in a 寅 month", ProsperousAgainstMonth(kHuo, kYin), true},
        {"水 休 in a 寅 month", ProsperousAgainstMonth(kShui, kYin), false},
        {"金 相 in a 戌 month", ProsperousAgainstMonth(kJin, kXu), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    const int stems[5] = {9, 1, 3, 5, 7};  // 壬 甲 丙 戊 庚
    for (int e = 0; e < 5; ++e) EXPECT_EQ(YangStemOf(e), stems[e]) << e;
    EXPECT_EQ(HarmonyPartnerOf(kZi), kChou);
    EXPECT_EQ(HarmonyPartnerOf(kYin), kHai);
    EXPECT_EQ(Relation(kXu, kChen), 1);
    EXPECT_EQ(Relation(kMao, kXu), 2);
}

// 乾为天, month 丙寅, day 甲子.
TEST(RuleVocabulary, LinesRecordsAndChartOfTheQianHexagram) {
    CHexloreEx engine;
    ASSERT_TRUE(Cast(engine, "111113", Pillars(3, 1)));
    const ChartWords w(engine.Chart());
    // The line string is top line first; indexes count from the bottom.
    EXPECT_EQ(w.ValueAt(0), '3');
    EXPECT_EQ(w.ValueAt(5), '1');
    EXPECT_TRUE(w.MovingAt(0));
    EXPECT_FALSE(w.MovingAt(1));
    EXPECT_EQ(w.BranchAt(0), kZi);
    EXPECT_EQ(w.RelativeAt(0), kZiSun);
    EXPECT_EQ(w.ChangedBranchAt(0), kChou);
    EXPECT_EQ(w.ChangedRelativeAt(0), kFuMu);
    EXPECT_EQ(w.ChangedRelativeAt(3), kGuanGui);  // a still line keeps its own relative
    EXPECT_TRUE(w.Changes(kZiSun, kFuMu));
    EXPECT_FALSE(w.Changes(kGuanGui, kGuanGui));  // 官鬼 is still
    EXPECT_EQ(w.TrigramAt(2), kQian);
    EXPECT_EQ(w.ChangedTrigramAt(2), kXun);
    EXPECT_EQ(w.ChangedTrigramAt(3), kQian);
    EXPECT_EQ(w.W(), kFuMu);
    EXPECT_EQ(w.R(), kFuMu);
    EXPECT_TRUE(w.IsWorldLine(5));
    EXPECT_TRUE(w.IsResponseLine(2));
    EXPECT_EQ(w.MiddleLine(0), 3);
    EXPECT_EQ(w.MiddleLine(1), 4);
    EXPECT_EQ(w.MainYangCount(), 6);
    EXPECT_EQ(w.ChangedYangCount(), 5);
    EXPECT_TRUE(w.AllPairsAre(1));  // 乾为天 is a six-clash hexagram
    EXPECT_EQ(w.ShortName(), "乾");
    EXPECT_TRUE(w.IsVoidBranch(kXu));
    EXPECT_TRUE(w.IsVoidBranch(kHai));
    EXPECT_FALSE(w.IsVoidBranch(kZi));
    EXPECT_EQ(w.DayBranch(), kZi);
    EXPECT_EQ(w.MonthBranch(), kYin);
    EXPECT_EQ(w.RelativeOfBranch(kMao), kQiCai);
    EXPECT_EQ(w.RelativeOfBranch(kHai), kZiSun);
    // A 甲 day starts the spirits at 青龙 on line 1; 玄武 stands on line 6.
    EXPECT_EQ(w.LineOfSpirit(kQingLong), 0);
    EXPECT_EQ(w.LineOfSpirit(kXuanWu), 5);
    EXPECT_EQ(w.SpiritOf(w.Rel(kGuanGui)), kTengShe);
    EXPECT_EQ(LineNo(w.World()), 6);
    EXPECT_TRUE(OnLine(w.Response(), 3));

    // Strength (score) and season state are different words: 子孙 子水 is
    // 休 in a 寅 month yet of middle strength, held up by the day.
    const LineEval& offspring = w.Rel(kZiSun);
    EXPECT_TRUE(Middle(offspring));
    EXPECT_TRUE(NotWeak(offspring));
    EXPECT_TRUE(Declining(offspring));
    EXPECT_FALSE(Prosperous(offspring));
    const LineEval& wealth = w.Rel(kQiCai);
    EXPECT_TRUE(Strong(wealth));
    EXPECT_TRUE(Prosperous(wealth));
    EXPECT_TRUE(Void(w.World()));
}

// Without moving lines every changed relative reads 兄弟, whatever the line holds.
TEST(RuleVocabulary, StillChartReadsBrotherAsEveryChangedRelative) {
    CHexloreEx engine;
    ASSERT_TRUE(Cast(engine, "111111", Pillars(3, 1)));
    const ChartWords w(engine.Chart());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(w.ChangedRelativeAt(i), kXiongDi) << i;
    EXPECT_FALSE(w.AnyMoving());
    EXPECT_FALSE(w.Changes(kXiongDi, kXiongDi));  // still: nothing changes
}

// A relative missing from the chart is read at its hidden row, and its record
// carries the flying line's digit: "moving" holds, "present and moving" does not.
TEST(RuleVocabulary, HiddenRelativeMovesWithItsFlyingLine) {
    // 天风姤 (丑 亥 酉 午 申 戌) has no 木: 妻财 hides under line 2 (亥), which moves.
    CHexloreEx engine;
    ASSERT_TRUE(Cast(engine, "111132", Pillars(3, 1)));
    const ChartWords w(engine.Chart());
    const LineEval& wealth = w.Rel(kQiCai);
    EXPECT_TRUE(Absent(wealth));
    EXPECT_EQ(wealth.line, 1);
    EXPECT_EQ(wealth.branch, kYin);
    EXPECT_TRUE(Moving(wealth));
    EXPECT_FALSE(Present(wealth) && Moving(wealth));
    EXPECT_EQ(w.RelativeAt(wealth.line), kZiSun);  // the flying line itself
}

// What each line turns into. Only a moving line reads the changed hexagram; a
// still line keeps its own branch and relative even when its half turns into
// another trigram whose Na Jia would put another branch in its row, and with
// nothing moving every changed relative reads 兄弟. The changed hexagram's own
// branches stay available for the patterns of the hexagram as a whole.
TEST(RuleVocabulary, OnlyMovingLinesChange) {
    struct Row {
        int branch, relative;                // the main line
        int changedBranch, changedRelative;  // what the rules read
        int hexagramBranch;                  // the changed hexagram's own branch in that row
    };
    struct Case {
        const char* what;
        const char* lines;
        Row rows[6];  // line 1 first
    };
    const Case cases[] = {
        // 乾 palace (金): 子 子孙, 寅 妻财, 辰 父母, 午 官鬼, 申 兄弟, 戌 父母.
        // Line 2 moves and the lower half turns 离 (卯 丑 亥): 寅 changes into
        // 丑 (父母); lines 1 and 3 stay 子 子孙 and 辰 父母 where the changed
        // hexagram holds 卯 (妻财) and 亥 (子孙).
        {"乾为天, line 2 moving", "111131",
         {{kZi, kZiSun, kZi, kZiSun, kMao},
          {kYin, kQiCai, kChou, kFuMu, kChou},
          {kChen, kFuMu, kChen, kFuMu, kHai},
          {kWu, kGuanGui, kWu, kGuanGui, kWu},
          {kShen, kXiongDi, kShen, kXiongDi, kShen},
          {kXu, kFuMu, kXu, kFuMu, kXu}}},
        // 坤 palace (土): 未 兄弟, 巳 父母, 卯 官鬼, 丑 兄弟, 亥 妻财, 酉 子孙.
        // Line 2 moves and the lower half turns 坎 (寅 辰 午): 巳 changes into
        // 辰 (兄弟); line 1 stays 未 兄弟 where the changed hexagram holds
        // 寅 (官鬼), line 3 stays 卯 官鬼 where it holds 午 (父母).
        {"坤为地, line 2 moving", "222242",
         {{kWei, kXiongDi, kWei, kXiongDi, kYin},
          {kSi, kFuMu, kChen, kXiongDi, kChen},
          {kMao, kGuanGui, kMao, kGuanGui, kWu},
          {kChou, kXiongDi, kChou, kXiongDi, kChou},
          {kHai, kQiCai, kHai, kQiCai, kHai},
          {kYou, kZiSun, kYou, kZiSun, kYou}}},
        // Nothing moves: the branches stay, every changed relative reads 兄弟.
        {"坤为地, still", "222222",
         {{kWei, kXiongDi, kWei, kXiongDi, kWei},
          {kSi, kFuMu, kSi, kXiongDi, kSi},
          {kMao, kGuanGui, kMao, kXiongDi, kMao},
          {kChou, kXiongDi, kChou, kXiongDi, kChou},
          {kHai, kQiCai, kHai, kXiongDi, kHai},
          {kYou, kZiSun, kYou, kXiongDi, kYou}}},
    };
    for (const Case& c : cases) {
        CHexloreEx engine;
        ASSERT_TRUE(Cast(engine, c.lines, Pillars(3, 1))) << c.what;
        const ChartWords w(engine.Chart());
        for (int i = 0; i < 6; ++i) {
            const Row& r = c.rows[i];
            EXPECT_EQ(w.BranchAt(i), r.branch) << c.what << " line " << i + 1;
            EXPECT_EQ(w.RelativeAt(i), r.relative) << c.what << " line " << i + 1;
            EXPECT_EQ(w.ChangedBranchAt(i), r.changedBranch) << c.what << " line " << i + 1;
            EXPECT_EQ(w.ChangedRelativeAt(i), r.changedRelative) << c.what << " line " << i + 1;
            EXPECT_EQ(w.ChangedBranchOf(w.Line(i)), r.changedBranch) << c.what << " line " << i + 1;
            EXPECT_EQ(w.ChangedRelativeOf(w.Line(i)), r.changedRelative) << c.what << " line " << i + 1;
            EXPECT_EQ(w.ChangedHexagramBranches()[i], r.hexagramBranch) << c.what << " line " << i + 1;
        }
    }
    // "X changes into Y" needs X itself to move.
    CHexloreEx engine;
    ASSERT_TRUE(Cast(engine, "111131", Pillars(3, 1)));
    const ChartWords w(engine.Chart());
    EXPECT_TRUE(w.Changes(kQiCai, kFuMu));
    EXPECT_FALSE(w.Changes(kZiSun, kQiCai));
    EXPECT_FALSE(w.Changes(kZiSun, kZiSun));
    // The three pairs over the changed hexagram read its own branches:
    // 卯午 3 (木 generates 火), 丑申 3 (土 generates 金), 亥戌 4 (土 controls 水),
    // where the rows as the rules read them would give 子午, a clash.
    EXPECT_EQ(w.PairRelations(true), (std::array<int, 3>{3, 3, 4}));
    EXPECT_EQ(w.PairRelations(false), (std::array<int, 3>{1, 1, 1}));
}
