#include <gtest/gtest.h>

#include <string>

#include "TopicFixture.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topictest;

namespace {

const std::string kHeader = "天气预测：\r\n\r\n";

std::string Weather(const std::string& lines, int month, int day, const ChartSettings& s = {}) {
    CHexloreEx engine;
    EXPECT_TRUE(Cast(engine, lines, Pillars(month, day), s)) << lines << engine.LastError();
    std::string text = "previous memo text";
    JudgeTianQi(engine, text);
    return text;
}

}  // namespace

// Worked out by hand from the chart rules: month 丙寅 (3), day 甲子 (1).
TEST(TianQi, FullTextGoldens) {
    struct Case {
        const char* lines;
        const char* text;
    };
    const Case cases[] = {
        // 乾为天, nothing moves: the world line speaks; 纯阳 still.
        {"111111",
         "天气预测：\r\n\r\n●主卦无动爻，可看世爻论断。父母爻持世主下雨，也有可能带有冰雹，冬天时主降雪、霜。\r\n\r\n"
         "●世爻戌土死于月令,帝旺于日辰,逢空亡。(-1.0)力量中平，所主像的天气状况如实出现。\r\n\r\n"
         "●纯阳卦安静，占雨不雨，占晴必晴。\r\n\r\n"},
        // 乾 with line 1 moving (to 天风姤): 子孙 子水 changes into 父母 丑土.
        {"111113",
         "天气预测：\r\n\r\n●子孙为太阳，今发动主天气晴明。\r\n\r\n"
         "●子孙子水休于月令,帝旺于日辰,化回头克,化六合。(太极-将星)(1.9)力量中平，所主像的天气状况如实出现。\r\n\r\n"
         "●子孙化父母天气先晴明，后下雨、雪、霜或有冰雹。\r\n\r\n"
         "●纯阳卦动则主雨。\r\n\r\n"},
        // 天地否 with the world line (line 3, 妻财 卯木) moving; the response 戌 is void.
        {"111422",
         "天气预测：\r\n\r\n●妻财发动天气晴朗，偶有浮云。\r\n\r\n"
         "●妻财卯木旺于月令,沐浴于日辰,化回头克,卯子妻财与日辰无礼之刑。(羊刃)(2.0)力量偏强，所主像的天气状况有较强的表现。\r\n\r\n"
         "●妻财化兄弟天气先晴朗偶有浮云，后风起云涌。\r\n\r\n"
         "●应爻是太虚，逢空亡，是下雨还是天晴难以判定。\r\n\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Weather(c.lines, 3, 1), c.text) << c.lines;
}

// Three moving lines give their groups bottom line first; lines whose changed
// line keeps the relative give no change sentence (乾 to 雷泽归妹 keeps all three).
// The two 父母 lines share their text, which is said once.
TEST(TianQi, MovingGroupsBottomFirstWithoutChangeSentenceWhenRelativeKept) {
    const auto s = Sentences(Weather("331311", 3, 1), kHeader);
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0], "●父母爻发动主下雨，也有可能带有冰雹，冬天时主降雪、霜。");
    EXPECT_EQ(s[1].rfind("●父母辰土", 0), 0u) << s[1];
    EXPECT_EQ(s[2], "●兄弟发动主风云，有云行风起之像。");
    EXPECT_EQ(s[3].rfind("●兄弟申金", 0), 0u) << s[3];
    EXPECT_EQ(s[4].rfind("●父母戌土", 0), 0u) << s[4];
    for (const auto& x : s) EXPECT_EQ(x.find("天气先"), std::string::npos) << x;
}

// The signs that need particular charts.
TEST(TianQi, Signs) {
    struct Case {
        const char* what;
        const char* lines;
        int month;
        int day;
        const char* sentence;
        bool present;
    };
    const Case cases[] = {
        // 坤为地 still: 纯阴.
        {"pure yin still", "222222", 3, 1, "●纯阴卦安静，占晴不晴，占雨必雨。", true},
        // 坤 with line 1 moving: five yin lines remain in the changed hexagram.
        {"pure yin moving", "222224", 3, 1, "●纯阴卦动则主晴。", true},
        // 天地否 still: 3 + 3 yang lines; 乾 with its lower half moving: 6 + 3.
        {"half yang", "111222", 3, 1, "●得阴阳各半之卦，必然有雨。", true},
        {"nine yang", "111333", 3, 1, "●得阴阳各半之卦，必然有雨。", false},
        // 乾 with lines 5 and 6 moving (upper becomes 震): the changed hexagram has four yang lines.
        {"pure yang needs five changed yang", "331111", 3, 1, "●纯阳卦动则主雨。", false},
        // 巽为风 in a 子 month with line 6 moving: upper 巽 "112" becomes 坎 "212".
        {"winter 巽 to 坎", "312112", 1, 1, "●冬月卜卦，遇巽化坎或坎化巽，有风雪飘扬之象。", true},
        {"巽 to 坎 outside winter", "312112", 3, 1, "●冬月卜卦，遇巽化坎或坎化巽，有风雪飘扬之象。", false},
        // 乾 with line 4 (午火 官鬼, 螣蛇 on a 甲 day) moving: fire does not control the
        // world's earth; the moving 官鬼 under 螣蛇 in the 乾 half gives the drum.
        {"moving fire against earth world", "113111", 3, 1, "●世爻为万物之主，受动爻克害，天气变化比较激烈。",
         false},
        {"officer with 螣蛇 in 乾", "113111", 3, 1, "●官鬼发动临螣蛇，在乾宫，天上有擂鼓的声音。", true},
        // 地火明夷 (坎 palace, 游魂): the world line 4 is 丑土 官鬼, moving.
        {"earth officer world moving", "224121", 3, 1, "●世爻临土鬼，并且发动，黄沙散漫于大地。", true},
        // 坤 (world 酉金 at line 6) with line 2 (巳火) moving: fire controls metal.
        {"moving fire against metal world", "222242", 3, 1, "●世爻为万物之主，受动爻克害，天气变化比较激烈。", true},
    };
    for (const Case& c : cases) {
        const auto s = Sentences(Weather(c.lines, c.month, c.day), kHeader);
        EXPECT_EQ(CountOf(s, c.sentence), c.present ? 1 : 0) << c.what;
    }
}

TEST(TianQi, NeutralSwitchedOffLeavesHeaderOnly) {
    ChartSettings s;
    s.bExplainNeutral = 0;
    for (const char* lines : {"111111", "111422", "331311"}) EXPECT_EQ(Weather(lines, 3, 1, s), kHeader) << lines;
}

TEST(TianQi, WithoutMarksSentencesStandBare) {
    ChartSettings s;
    s.bPreSymbol = 0;
    EXPECT_EQ(Weather("111111", 3, 1, s),
              "天气预测：\r\n\r\n主卦无动爻，可看世爻论断。父母爻持世主下雨，也有可能带有冰雹，冬天时主降雪、霜。\r\n\r\n"
              "世爻戌土死于月令,帝旺于日辰,逢空亡。(-1.0)力量中平，所主像的天气状况如实出现。\r\n\r\n"
              "纯阳卦安静，占雨不雨，占晴必晴。\r\n\r\n");
}
