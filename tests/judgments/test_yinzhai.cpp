#include <gtest/gtest.h>

#include <string>

#include "TopicFixture.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topictest;

namespace {

const std::string kHeader = "阴宅预测：（世爻为坐山，应爻为案山，青龙左山，白虎右山，综合分析）\r\n\r\n";

std::string GraveSite(const std::string& lines, int month, int day) {
    CHexloreEx engine;
    EXPECT_TRUE(Cast(engine, lines, Pillars(month, day))) << lines << engine.LastError();
    std::string text = "previous memo text";
    JudgeYinZhai(engine, text);
    return text;
}

}  // namespace

// Worked out by hand from the chart rules: month 丙寅 (3), day 甲子 (1); void
// 戌亥; spirits from 青龙 on line 1 up to 玄武 on line 6.
TEST(YinZhai, FullTextGoldens) {
    struct Case {
        const char* lines;
        const char* text;
    };
    const Case cases[] = {
        // 乾为天, still: the world is the void outlet 戌 on line 6; one water
        // line (子, middle strength, no relation to the world).
        {"111111",
         "阴宅预测：（世爻为坐山，应爻为案山，青龙左山，白虎右山，综合分析）\r\n\r\n"
         "●世爻不旺，坐山乃平常山峰。\r\n\r\n●应爻不旺，案山乃平常山峰。\r\n\r\n"
         "●间爻(世应之间的二爻)安静，明堂积水成池。\r\n\r\n●应爻冲世爻，此山狭窄。\r\n\r\n"
         "●世爻为坐之山，临辰戌丑未，居平坦阔地。\r\n\r\n"
         "●应爻为案山，属土，为方山，高如御屏，低如横琴。\r\n\r\n"
         "●纯卦或者游魂卦，后人多离开家乡，外出谋生发展。\r\n\r\n"
         "☆上爻是水口，遇空亡，水口散漫，路无关锁。\r\n\r\n"
         "☆世居五爻六爻者，后人不生男孩，但生女孩。古人叫作“绝嗣无人，端为世居五六。”\r\n\r\n"},
        // 天地否 with the world line (卯木, strong, 勾陈) moving; the response
        // 戌 (void, 玄武) joins it; no water line, and the 玄武 line is void.
        {"111422",
         "阴宅预测：（世爻为坐山，应爻为案山，青龙左山，白虎右山，综合分析）\r\n\r\n"
         "●世爻生旺并且发动，坐山高大雄壮，有好穴地。\r\n\r\n●应爻不旺，案山乃平常山峰。\r\n\r\n"
         "●间爻(世应之间的二爻)安静，明堂积水成池。\r\n\r\n●世爻为坐之山，为木，山林茂盛。\r\n\r\n"
         "●应爻为案山，属土，为方山，高如御屏，低如横琴。\r\n\r\n"
         "●卦中无水爻可言无水，必须推究玄武，更值空亡，此地决然无水。\r\n\r\n"
         "★应爻生合世爻，亦主明堂开阔。\r\n\r\n★应爻与玄武共位，案山作回龙顾祖。\r\n\r\n"
         "★勾陈乃龙人之祖，临世爻，来龙必远，一起一伏，如活龙，亦主坐山高大。\r\n\r\n"
         "☆上爻是水口，遇空亡，水口散漫，路无关锁。\r\n\r\n☆卦中官鬼多见，坐下恐有旧坟。\r\n\r\n"
         "☆卦中动爻有气而旺，可断是墓地距离市区太近，喧闹不安。\r\n\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(GraveSite(c.lines, 3, 1), c.text) << c.lines;
}

// The outlet (line 6) against the hill behind: nothing when the world itself
// stands on line 6.
TEST(YinZhai, WaterOutletAgainstTheWorld) {
    const std::string closed = "★上爻是水口，与世爻相生合是为有情，临青龙或妻财、福神等，水口重关锁，必有奇峰秀岭于其所。";
    const std::string open = "☆上爻是水口，与世爻相冲，水口山直无情。";
    struct Case {
        const char* what;
        const char* lines;
        int day;
        bool closed, open;
    };
    const Case cases[] = {
        // 坤为地: the world is line 6 (酉, 子孙), which would otherwise close the outlet.
        {"坤为地, world on line 6", "222222", 1, false, false},
        // 天风姤 on a 丙 day: 青龙 on line 6 (戌), the world 丑 of the same element.
        {"天风姤, 青龙 outlet", "111112", 3, true, false},
        {"天风姤, 玄武 outlet", "111112", 1, false, false},
        // 火风鼎: the outlet 巳 clashes the world 亥.
        {"火风鼎, clash", "121112", 1, false, true},
    };
    for (const Case& c : cases) {
        const auto s = Sentences(GraveSite(c.lines, 3, c.day), kHeader);
        EXPECT_EQ(CountOf(s, closed), c.closed ? 1 : 0) << c.what;
        EXPECT_EQ(CountOf(s, open), c.open ? 1 : 0) << c.what;
    }
}

// Each trigram holds at most one water branch, so a chart has at most two
// water lines; both speak (a sentence they share is said once), and two say
// the waters are many.
TEST(YinZhai, WaterLines) {
    const std::string voidWater = "☆水爻空亡，过穴反跳。";
    const std::string many = "●水爻多见，河流、池塘多。";
    struct Case {
        const char* what;
        const char* lines;
        int voids;
        bool many;
    };
    const Case cases[] = {
        {"乾为天: 子 on line 1, not void", "111111", 0, false},
        {"天风姤: 亥 on line 2, void", "111112", 1, false},
        {"地风升: 亥 on lines 2 and 5, both void", "222112", 1, true},
    };
    for (const Case& c : cases) {
        const auto s = Sentences(GraveSite(c.lines, 3, 1), kHeader);
        EXPECT_EQ(CountOf(s, voidWater), c.voids) << c.what;
        EXPECT_EQ(CountOf(s, many), c.many ? 1 : 0) << c.what;
        EXPECT_EQ(CountOf(s, "●卦中无水爻，此地缺水。"), 0) << c.what;
    }
}
