/*
 * Tests for the topic framework: the topic table that ties names to button tags, the headers, the
 * ShowTopic dispatcher, FormatText and the frame each topic follows. Charts come from the
 * fixture's Cast and Pillars, and each reading is compared as exact text. WealthFrame replays one
 * topic's order of calls (BeginTopic, OpenUseGod, EndTopic, then AppendTiming) so the opening, the
 * sentence-class filter and the timing block can be checked apart from any one topic's rules.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TopicFixture.h"
#include "common/Constants.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topictest;

TEST(TopicFramework, TableFollowsTopicNamesAndButtonTags) {
    const auto& table = TopicTable();
    std::set<int> tags;
    for (int i = 0; i < kTopicCount; ++i) {
        EXPECT_EQ(table[i].name, hex::kTopics[i]) << i;
        // The tag of each row must lead back to that row's index, so two rows sharing a tag would
        // fail here as well as in the set compare below.
        EXPECT_EQ(TopicIndexOfTag(table[i].tag), i) << i;
        tags.insert(table[i].tag);
    }
    // Tags 2..12 are the topic buttons; Tag 1 is the explanation button.
    EXPECT_EQ(tags, (std::set<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // 1 and 13 are the tags just outside the topic range on each side.
    EXPECT_EQ(TopicIndexOfTag(1), -1);
    EXPECT_EQ(TopicIndexOfTag(13), -1);
    // The four topics that end with the timing block.
    for (int i = 0; i < kTopicCount; ++i) EXPECT_EQ(table[i].timing, i == 0 || i == 1 || i == 3 || i == 8) << i;
}

TEST(TopicFramework, Headers) {
    struct Case {
        int index;
        const char* header;
    };
    // Indices 11 and -1 lie just past each end of the table, and both give an empty header.
    const Case cases[] = {
        {0, "财运预测：（察看妻财、子孙，生旺有情就有财，反之无财）\r\n\r\n"},
        {1, "行人预测：\r\n\r\n"},
        {4, "天气预测：\r\n\r\n"},
        {6, "生意预测：（世为自己，应为他人，财为货物，当察三者，以断生意成败）\r\n\r\n"},
        {10, "阴宅预测：（世爻为坐山，应爻为案山，青龙左山，白虎右山，综合分析）\r\n\r\n"},
        {11, ""},
        {-1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TopicHeader(c.index), c.header) << c.index;
}

// Without a valid chart the dispatcher refuses and the caller's text stays.
TEST(TopicFramework, ShowTopicRefusesWithoutValidChart) {
    CHexloreEx engine;
    std::string text = "memo as it was";
    // Both refusals are checked: a real engine with the valid flag false, and a null engine with
    // the flag true.
    EXPECT_FALSE(ShowTopic(&engine, false, 4, text));
    EXPECT_EQ(text, "memo as it was");
    EXPECT_FALSE(ShowTopic(nullptr, true, 4, text));
    EXPECT_EQ(text, "memo as it was");
    EXPECT_EQ(kNoChartMessage, "请先起一个正确的卦");
    EXPECT_EQ(kNoChartCaption, "提示");
}

TEST(TopicFramework, ShowTopicReplacesTextWithTheReading) {
    CHexloreEx engine;
    ASSERT_TRUE(Cast(engine, "111111", Pillars(3, 1)));
    struct Case {
        int index;
        std::string expected;
    };
    std::string weather, business;
    JudgeTianQi(engine, weather);
    JudgeShengYi(engine, business);
    // Indices 4 and 6 must match a direct call to their judge, while 11, 12 and -1 still return
    // true and leave the text empty.
    const Case cases[] = {{4, weather}, {6, business}, {11, ""}, {12, ""}, {-1, ""}};
    for (const Case& c : cases) {
        std::string text = "old memo";
        EXPECT_TRUE(ShowTopic(&engine, true, c.index, text)) << c.index;
        EXPECT_EQ(text, c.expected) << c.index;
    }
}

// Every topic clears the filter first: nothing of the topic shown before leaks in.
TEST(TopicFramework, TopicsStartFromAnEmptyFilter) {
    CHexloreEx engine;
    // Running the business topic between two weather readings on one engine shows that it leaves
    // nothing behind that changes the second weather text.
    ASSERT_TRUE(Cast(engine, "111422", Pillars(3, 1)));
    std::string first, again;
    JudgeTianQi(engine, first);
    JudgeShengYi(engine, again);
    JudgeTianQi(engine, again);
    EXPECT_EQ(again, first);
}

TEST(TopicFramework, FormatTextFillsPlaceholdersInOrder) {
    struct Case {
        const char* pattern;
        std::initializer_list<std::string_view> args;
        const char* want;
    };
    const Case cases[] = {
        {"%d爻%s", {"3", "妻财"}, "3爻妻财"},
        {"可看伏神 %d爻妻财", {"2"}, "可看伏神 2爻妻财"},
        {"%s化%s天气先%s，后%s。", {"子孙", "父母", "晴明", "下雨"}, "子孙化父母天气先晴明，后下雨。"},
        {"%s and %s", {"one"}, "one and %s"},  // a missing argument leaves the placeholder
        {"100% sure", {}, "100% sure"},
    };
    // Each placeholder, %d or %s, takes the next argument as text. One with no argument left stays
    // as written, and a % not followed by d or s is copied unchanged.
    for (const Case& c : cases) EXPECT_EQ(FormatText(c.pattern, c.args), c.want) << c.pattern;
}

namespace {

// The frame as the wealth topic runs it: header, opening on 妻财, compose, timing.
std::string WealthFrame(CHexloreEx& engine) {
    TopicContext ctx(engine);
    std::string text = "caller's text";
    // BeginTopic replaces the caller's text with the header, since every expected reading starts
    // with the header alone.
    BeginTopic(ctx, 0, text);
    const Opening o = OpenUseGod(
        ctx, 2, "财爻",
        [](const TopicContext::UseLine& u) {
            const std::string n = std::to_string(u.line + 1);
            // A count of at least 1 means the use god is on the chart; otherwise the opening names
            // the hidden line instead.
            return u.count >= 1 ? FormatText("%d爻妻财", {n})
                                : "用神未上卦，求财较难。" + FormatText("可看伏神 %d爻妻财", {n});
        },
        {{{SentenceClass::Bad, "财爻偏弱，钱财少或较难得到。"},
          {SentenceClass::Neutral, "财爻不旺也不弱，钱财一般。"},
          {SentenceClass::Good, "财爻偏强，钱财多而称意或财物易得。"}}});
    EndTopic(ctx, text);
    // The timing block takes the count, score, line and branch that the opening found, so it must
    // come after OpenUseGod.
    AppendTiming(ctx, text, o.use.count, o.description.score, o.use.line, o.use.branch);
    return text;
}

}  // namespace

// 乾为天, month 丙寅, day 甲子: 妻财 寅木 on line 2, strong; the timing block
// closes the reading whatever the filter keeps.
TEST(TopicFramework, OpeningComposeAndTimingBlock) {
    const std::string header = "财运预测：（察看妻财、子孙，生旺有情就有财，反之无财）\r\n\r\n";
    const std::string timing = "\r\n●定应期:  ○应期可在秋、九十月之交，戌、亥年月之时，五金年月日时。";
    struct Case {
        const char* what;
        uint8_t neutral, good, bad;
        std::string want;
    };
    const Case cases[] = {
        {"all kept", 1, 1, 1,
         header + "★2爻妻财寅木旺于月令,沐浴于日辰。(驿马-日禄)(3.0)财爻偏强，钱财多而称意或财物易得。\r\n\r\n" + timing},
        {"all switched off", 0, 0, 0, header + timing},
    };
    for (const Case& c : cases) {
        ChartSettings s;
        s.bExplainNeutral = c.neutral;
        s.bExplainGood = c.good;
        s.bExplainBad = c.bad;
        CHexloreEx engine;
        ASSERT_TRUE(Cast(engine, "111111", Pillars(3, 1), s));
        EXPECT_EQ(WealthFrame(engine), c.want) << c.what;
    }
}

// 天风姤 has no 木: the opening reads the hidden 妻财 under line 2.
TEST(TopicFramework, OpeningOfAHiddenUseGod) {
    CHexloreEx engine;
    ASSERT_TRUE(Cast(engine, "111112", Pillars(3, 1)));
    const std::string text = WealthFrame(engine);
    const std::string header = "财运预测：（察看妻财、子孙，生旺有情就有财，反之无财）\r\n\r\n";
    // Position 0 means the hidden-use-god sentence comes straight after the header.
    EXPECT_EQ(text.find(header + "★用神未上卦，求财较难。可看伏神 2爻妻财寅木"), 0u) << text;
    EXPECT_NE(text.find("\r\n●定应期:  ○用神伏藏，要到出现之 寅年月日时"), std::string::npos) << text;
}
