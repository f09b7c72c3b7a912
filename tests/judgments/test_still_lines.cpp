// A line that does not move changes into nothing, even when its half of the
// hexagram turns into another trigram whose Na Jia would put another branch
// (and so another relative) in its row. Each case is a chart where reading the
// changed hexagram's row under a still line would give a sign, or withhold
// one; the charts are worked out by hand. Month 丙寅 (3), day 甲子 (1, void
// 戌亥), the case's use god 妻财.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TopicFixture.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topictest;

namespace {

using Topic = void (*)(CHexloreEx&, std::string&);

std::vector<std::string> Reading(Topic topic, int index, const std::string& lines) {
    CHexloreEx engine;
    EXPECT_TRUE(Cast(engine, lines, Pillars(3, 1))) << lines;
    std::string text;
    topic(engine, text);
    const size_t timing = text.find("\r\n●定应期:");
    return Sentences(text.substr(0, timing), TopicHeader(index));
}

}  // namespace

TEST(StillLines, ChangeNothingInATurnedHalf) {
    struct Case {
        Topic topic;
        int index;
        const char* lines;
        const char* sentence;
        int count;
    };
    const Case cases[] = {
        // Lawsuit. 乾为天, line 5 moving: the upper half turns 离 (酉 未 巳), but
        // the still world line 6 stays 戌 父母 instead of reading 巳 官鬼.
        {&JudgeGuanSong, 9, "131111", "☆世爻化鬼，恐因官事而丧命。", 0},
        // 地火明夷 (坎 palace, 水, world line 4 丑 官鬼), line 5 moving: the still
        // 官鬼 world does not turn into a 官鬼 either; it turns into nothing.
        {&JudgeGuanSong, 9, "242121", "☆世爻化鬼，恐因官事而丧命。", 0},
        // 风天小畜 (巽 palace, 木, response line 4 未 妻财), line 6 moving: the
        // upper half turns 坎, whose 申 (官鬼) is not the still response's.
        {&JudgeGuanSong, 9, "312111", "★应爻变鬼，他方因官司而丧命。", 0},
        // 火天大有 (乾 palace, 金, response line 6 巳 官鬼), line 5 moving: the
        // still 官鬼 response does not change, so nothing is said of a change.
        {&JudgeGuanSong, 9, "141111", "★应爻变鬼，他方因官司而丧命。", 0},
        // 风天小畜, lines 3 and 5 moving: world 子 and response 未 neither
        // generate nor harmonise, 子孙 巳 (line 5) moves in the upper half with
        // the response. The still world line 1 does not turn into 巳 子孙 with
        // its half (兑), so the peacemaker is the other party's.
        {&JudgeGuanSong, 9, "132311",
         "★世应虽不生合，而子孙发动者，必有劝和之人在中间劝解。与应爻同宫或应爻化出福德，是他方亲友在中间调解。", 1},

        // Marriage. 风泽中孚 (艮 palace, world line 4 未), lines 5 and 6 moving: the
        // upper half turns 坤, whose 丑 would clash the still world line.
        {&JudgeHunYun, 7, "332211", "☆世爻化退或化冲，婚后夫妻有二心。", 0},
        // 泽天夬 (坤 palace, 土), lines 5 and 6 moving: 妻财 亥 on line 4 (nearer
        // the world than 子 on line 1) is still, though the turned half (离)
        // holds 酉 子孙 in its row.
        {&JudgeHunYun, 7, "431111", "★财化子孙，定带儿女来。", 0},

        // Lost article: the same 泽天夬, and 风天小畜 with line 6 moving, where the
        // still 子孙 巳 on line 5 stands under 戌 (妻财) of the turned half and
        // 妻财 未 on the response line 4 under 申 (官鬼).
        {&JudgeShiWu, 8, "431111", "●财化子孙或子孙化财，物品丢失可能和属酉的动物有关。", 0},
        {&JudgeShiWu, 8, "312111", "●财化子孙或子孙化财，物品丢失可能和属巳的动物有关。", 0},

        // Wealth. 泽火革 (坎 palace, 水), no 妻财, the world 亥 void, line 6 moving:
        // the 兄弟 record is the world line 4 (亥), still, although the turned
        // upper half (乾) holds 午 妻财 there; the hidden 妻财 row (line 3)
        // does not move, so neither change is appended.
        {&JudgeCaiYun, 0, "411121", "●内外俱无财爻，更遇世、应空动，必是赌而赊欠。", 1},
        {&JudgeCaiYun, 0, "411121", "●内外俱无财爻，更遇世、应空动，必是赌而赊欠。兄弟化财，先输后赢。", 0},
        // 风天小畜, line 6 moving: no 官鬼 on the chart, and 妻财 未 stays 妻财.
        {&JudgeCaiYun, 0, "312111", "●鬼化财或财化鬼，有吉有凶。", 0},
        // 火天大有, line 4 moving: the upper half turns 艮 (戌 子 寅), but the
        // still 官鬼 巳 on line 6 does not turn into 寅 妻财.
        {&JudgeCaiYun, 0, "123111", "★官鬼化财生世爻，最利公家官方求财。", 0},
        {&JudgeCaiYun, 0, "123111", "●鬼化财或财化鬼，有吉有凶。", 0},
        // 水雷屯 (坎 palace, no 火), line 6 moving: the 官鬼 record is 戌 on the
        // response line 5, still, under 巳 妻财 of the turned half (巽).
        {&JudgeCaiYun, 0, "412221", "●卦中无财爻，而官爻化出财爻，此财利必经起诉后才可以获得。", 0},

        // Traveller. 泽火革, line 2 moving: 妻财 hides in row 3 under 亥 兄弟,
        // which is still although the lower half turns 乾 (辰 官鬼 in row 3);
        // row 3 holds 勾陈 on a 甲 day.
        {&JudgeXingRen, 1, "211141", "●用伏兄下，必口舌是非之事而难返。", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountOf(Reading(c.topic, c.index, c.lines), c.sentence), c.count) << c.lines << " " << c.sentence;
}
