#include <gtest/gtest.h>

#include <string>

#include "TopicFixture.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topictest;

namespace {

const std::string kHeader = "生意预测：（世为自己，应为他人，财为货物，当察三者，以断生意成败）\r\n\r\n";

std::string Business(const std::string& lines, int month, int day, const ChartSettings& s = {}) {
    CHexloreEx engine;
    EXPECT_TRUE(Cast(engine, lines, Pillars(month, day), s)) << lines << engine.LastError();
    std::string text = "previous memo text";
    JudgeShengYi(engine, text);
    return text;
}

}  // namespace

// Worked out by hand from the chart rules: month 丙寅 (3), day 甲子 (1).
TEST(ShengYi, FullTextGoldens) {
    struct Case {
        const char* lines;
        const char* text;
    };
    const Case cases[] = {
        // 乾为天, still: world 戌 and response 辰 clash; 妻财 寅木 strong.
        {"111111",
         "生意预测：（世为自己，应为他人，财为货物，当察三者，以断生意成败）\r\n\r\n●财爻旺，急急卖。\r\n\r\n"
         "★六爻安静，开业永立。\r\n\r\n☆世应相冲必有变，不同心。\r\n\r\n☆应爻冲克耗世爻，货物难卖。\r\n\r\n"},
        // 天地否 with the world line (妻财 卯木, 旺) moving into 申金: the void
        // response 戌 is its six-harmony partner; the lower half turns 坤 to 艮 (反吟).
        {"111422",
         "生意预测：（世为自己，应为他人，财为货物，当察三者，以断生意成败）\r\n\r\n"
         "●财爻旺，急急卖。\r\n\r\n●财动世动主易卖，财在内动宜本地。\r\n\r\n"
         "●反吟之卦，主事反复，开业又关，老店遇此必更迁。\r\n\r\n"
         "★相应相生合，双方同心。\r\n\r\n★财爻持世主财荣。\r\n\r\n★世爻财旺，近地可出。\r\n\r\n"
         "★卖货要应爻生合世爻，必易成。\r\n\r\n"
         "☆世财爻，应为兄父，必遭劫或受他人之累。\r\n\r\n☆世应空合，彼此定怀虚诈之心。\r\n\r\n"
         "☆应空开张不吉。\r\n\r\n"},
        // 乾 with line 1 moving (to 天风姤): the lower 乾 turns into 巽 (反吟); one
        // moving line gives neither sentence of the moving count.
        {"111113",
         "生意预测：（世为自己，应为他人，财为货物，当察三者，以断生意成败）\r\n\r\n●财爻旺，急急卖。\r\n\r\n"
         "●反吟之卦，主事反复，开业又关，老店遇此必更迁。\r\n\r\n"
         "☆世应相冲必有变，不同心。\r\n\r\n☆应爻冲克耗世爻，货物难卖。\r\n\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Business(c.lines, 3, 1), c.text) << c.lines;
}

// A moving yang 兄弟 that is 旺相 marks a short-lived shop; a still one does not.
// 乾's 兄弟 is 申金 on line 5, 旺 in a 申 month (壬申, 9).
TEST(ShengYi, MovingYangBrotherOnly) {
    const std::string sentence = "☆阳爻临兄，开张不满年。";
    struct Case {
        const char* lines;
        int month;
        bool present;
    };
    const Case cases[] = {
        {"131111", 9, true},   // moving yang, 旺
        {"111111", 9, false},  // still yang '1'
        {"131111", 3, false},  // moving but 囚 in a 寅 month
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountOf(Sentences(Business(c.lines, c.month, 1), kHeader), sentence), c.present ? 1 : 0)
            << c.lines << " month " << c.month;
}

TEST(ShengYi, MovingCountSentences) {
    struct Case {
        const char* lines;
        const char* good;
        const char* bad;
    };
    const Case cases[] = {
        {"111111", "★六爻安静，开业永立。", nullptr},
        {"111113", nullptr, nullptr},
        {"111133", nullptr, nullptr},
        {"111333", nullptr, "☆六爻乱动，定不顺。"},
    };
    for (const Case& c : cases) {
        const auto s = Sentences(Business(c.lines, 3, 1), kHeader);
        EXPECT_EQ(CountOf(s, "★六爻安静，开业永立。"), c.good ? 1 : 0) << c.lines;
        EXPECT_EQ(CountOf(s, "☆六爻乱动，定不顺。"), c.bad ? 1 : 0) << c.lines;
    }
}

TEST(ShengYi, SwitchedOffClassesDropTheirSentences) {
    struct Case {
        uint8_t neutral, good, bad;
    };
    const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const Case& c : cases) {
        ChartSettings s;
        s.bExplainNeutral = c.neutral;
        s.bExplainGood = c.good;
        s.bExplainBad = c.bad;
        const std::string text = Business("111422", 3, 1, s);
        ASSERT_EQ(text.rfind(kHeader, 0), 0u);
        EXPECT_EQ(text.find("●") != std::string::npos, c.neutral != 0);
        EXPECT_EQ(text.find("★") != std::string::npos, c.good != 0);
        EXPECT_EQ(text.find("☆") != std::string::npos, c.bad != 0);
        if (!c.neutral && !c.good && !c.bad) {
            EXPECT_EQ(text, kHeader);
        }
    }
}
