// Full readings of the four timing topics, worked out by hand from the chart
// rules: month 丙寅 (3), day 甲子 (1, void 戌亥), year 甲辰. For each topic one
// chart with a moving line and one whose use god is hidden.
#include <gtest/gtest.h>

#include <string>

#include "TopicFixture.h"
#include "judgments/Topics.h"

using namespace topictest;

namespace {

using Topic = void (*)(CHexloreEx&, std::string&);

struct Golden {
    Topic topic;
    const char* lines;
    int useGod;
    const char* text;
};

const Golden kGoldens[] = {
    // 乾为天, line 2 (妻财 寅, 旺, 沐浴 on the day) moving into 丑: the lower half turns 离.
    {&JudgeCaiYun, "111131", 2,
        "财运预测：（察看妻财、子孙，生旺有情就有财，反之无财）\r\n\r\n"
        "●财爻属木，钱财多与木材、家俱、纸业、纺织、图书、木竹手工艺等有关。\r\n\r\n"
        "●财爻为阳，多为正当行业、辛勤劳动所得之正财。\r\n\r\n"
        "●财爻入乾宫，寻财之地在西北方。\r\n\r\n"
        "●父母持世，为财来克我，财物易得。\r\n\r\n"
        "●原神：1爻子孙子水休于月令,帝旺于日辰。(太极-将星)(1.9)原神平和，财源正常。\r\n\r\n"
        "●忌神：5爻兄弟申金囚于月令,死于日辰,申寅兄弟与月令相冲。(-2.0)忌神偏弱，财爻有用，利于求财。\r\n\r\n"
        "★2爻妻财寅木旺于月令,沐浴于日辰,化耗气。(驿马-日禄)(3.0)财爻偏强，钱财多而称意或财物易得。\r\n\r\n"
        "★财为动爻，钱财来得迅速。\r\n\r\n"
        "★测求财，得财来克世，是财寻我，凡谋易成，是易得之象。\r\n\r\n"
        "★财福俱全，求财理想。\r\n\r\n"
        "\r\n●定应期:  ○应期可在秋、九十月之交，戌、亥年月之时，五金年月日时。"},
    // 天风姤 without 妻财: hidden under line 2 (亥 子孙, its six-harmony partner), which moves.
    {&JudgeCaiYun, "111132", 2,
        "财运预测：（察看妻财、子孙，生旺有情就有财，反之无财）\r\n\r\n"
        "●飞神和伏神相合，财爻不能出，须待冲飞神之日。\r\n\r\n"
        "●财爻属木，钱财多与木材、家俱、纸业、纺织、图书、木竹手工艺等有关。\r\n\r\n"
        "●财爻为阳，多为正当行业、辛勤劳动所得之正财。\r\n\r\n"
        "●财爻入巽宫，寻财之地在东南方。\r\n\r\n"
        "●父母持世，为财来克我，财物易得。\r\n\r\n"
        "●原神：2爻子孙亥水休于月令,帝旺于日辰,化耗气,逢空亡,亥寅子孙与月令六合。(1.5)原神平和，财源正常。\r\n\r\n"
        "●忌神：3爻兄弟酉金囚于月令,死于日辰。(桃花)(-0.1)忌神偏弱，财爻有用，利于求财。5爻兄弟申金囚于月令,死于日辰,申寅兄弟与月令相冲。(-2.0)忌神两现，求财阻力多。\r\n\r\n"
        "★用神未上卦，求财较难。可看伏神 2爻妻财寅木旺于月令,沐浴于日辰,化泄气。(驿马-日禄)(3.0)财爻偏强，钱财多而称意或财物易得。\r\n\r\n"
        "☆有福无财，财必不实。\r\n\r\n"
        "☆间爻动出兄弟、官鬼，多主争斗。\r\n\r\n"
        "\r\n●定应期:  ○用神伏藏，要到出现之 寅年月日时或冲飞神之 巳年月日时，所测之事才会发生。\r\n  ○应期可在春夏之交，辰、巳年月日时。"},
    // 乾为天, line 2 moving: 妻财 寅 turns into 丑 (父母). The lower half turns
    // 离, but the still 子孙 line 1 (子) does not change with it, so no line
    // turns 财 into 子孙 or 子孙 into 财 and the sign of the animal is not given.
    {&JudgeShiWu, "111131", 2,
        "失物预测：（不同的物品选择不同用神，主要看妻财爻）\r\n\r\n"
        "● 2爻妻财寅木旺于月令,沐浴于日辰,化耗气。(驿马-日禄)(3.0)财爻偏强，丢失财物较多，或者对自己比较重要。\r\n\r\n"
        "●财为动爻，失物不在原地，已经移动。\r\n\r\n"
        "●财爻属木，失物具有木的属性。\r\n\r\n"
        "●财爻入乾宫，失物可往西北方寻找。\r\n\r\n"
        "●财爻在内卦，物品丢失在家中。\r\n\r\n"
        "●鬼爻为阳，盗贼多为男性。\r\n\r\n"
        "●财在内卦，又属本宫，其物未出家门。\r\n\r\n"
        "★财爻为阳，失物在公开之地，容易看见，容易找回。\r\n\r\n"
        "★财爻得月令有气，或在生旺之地，其物未散，必然可寻。\r\n\r\n"
        "\r\n●定应期:  ○应期可在秋、九十月之交，戌、亥年月之时，五金年月日时。"},
    // 天风姤, 妻财 hidden under the moving line 2.
    {&JudgeShiWu, "111132", 2,
        "失物预测：（不同的物品选择不同用神，主要看妻财爻）\r\n\r\n"
        "●财爻未上卦，失物寻找比较困难。可看伏神 2爻妻财寅木旺于月令,沐浴于日辰,化泄气。(驿马-日禄)(3.0)财爻偏强，丢失财物较多，或者对自己比较重要。\r\n\r\n"
        "●飞神和伏神相合，财爻不能出，须待冲飞神之日，方能找到。\r\n\r\n"
        "●财爻属木，失物具有木的属性。\r\n\r\n"
        "●财爻入巽宫，失物可往东南方寻找。\r\n\r\n"
        "●财爻在内卦，物品丢失在家中。\r\n\r\n"
        "●鬼爻为阳，盗贼多为男性。\r\n\r\n"
        "●财爻虽在内卦，但不在本宫，其物在屋之外。\r\n\r\n"
        "★财爻为阳，失物在公开之地，容易看见，容易找回。\r\n\r\n"
        "★子孙爻动于卦中，财物未失。\r\n\r\n"
        "★世应相生合，财物不会丢。\r\n\r\n"
        "★财爻得月令有气，或在生旺之地，其物未散，必然可寻。\r\n\r\n"
        "\r\n●定应期:  ○用神伏藏，要到出现之 寅年月日时或冲飞神之 巳年月日时，所测之事才会发生。\r\n  ○应期可在春夏之交，辰、巳年月日时。"},
    // 乾为天, line 2 moving, the case's use god 妻财: the traveller has just set out.
    {&JudgeXingRen, "111131", 2,
        "行人预测：\r\n\r\n"
        "●行人由乾宫变到离宫，出门方向为先到西北方再到南方。\r\n\r\n"
        "●用爻发动行人已起身，再看其居何爻，便可以断出人在何处。初爻二爻，为刚刚起身。\r\n\r\n"
        "●用爻动，归来急。\r\n\r\n"
        "●卦有动爻化出父母，父母生合世爻，即是动爻所主之人送来消息。\r\n\r\n"
        "★2爻妻财寅木旺于月令,沐浴于日辰,化耗气。(驿马-日禄)(3.0)用神偏强，所测行人在外工作顺利，凡事和顺，凶祸不犯。\r\n\r\n"
        "☆遇父母爻衰静、空亡、伏藏或财爻动克，皆主无音信。\r\n\r\n"
        "\r\n●定应期:  ○应期可在秋、九十月之交，戌、亥年月之时，五金年月日时。"},
    // 风天小畜, still, the case's use god 官鬼 hidden under line 3 (辰 妻财).
    {&JudgeXingRen, "112111", 3,
        "行人预测：\r\n\r\n"
        "●行人在乾宫，可到西北方去找。\r\n\r\n"
        "●用爻不动，日辰动爻又无冲，其人安居异乡没有回来的想法，断归来迟。\r\n\r\n"
        "●用爻静，归来缓。\r\n\r\n"
        "●日辰生世、合世，人必归迟。\r\n\r\n"
        "●用爻生合世爻，人已有归来之念。\r\n\r\n"
        "●用伏财下，为经营买卖之故未归。\r\n\r\n"
        "☆用神未上卦，要找之人难寻。可看伏神 3爻官鬼酉金囚于月令,死于日辰。(桃花)(-0.1)用神偏弱，所测行人在外多处境不佳，做事不顺。\r\n\r\n"
        "\r\n●定应期:  ○用神伏藏，要到出现之 酉年月日时或冲飞神之 戌年月日时，所测之事才会发生。\r\n  ○用神不旺，要到生旺之年月日时，所测之事才会发生。\r\n  ○应期可在秋、九十月之交，戌、亥年月之时，五金年月日时。"},
    // 乾为天, line 2 moving: 官鬼 午 on line 4 clashed by the day.
    {&JudgeJiBing, "111131", 2,
        "疾病预测：（鬼爻为病患，测病当察此爻）\r\n\r\n"
        "●鬼爻为火主小肠、心脏、肩、血液、脸部、牙齿、腹部、舌等方面的病。\r\n\r\n"
        "●鬼在四爻腹部肚肠有病。\r\n\r\n"
        "●鬼在乾宫，主头痛、头晕。\r\n\r\n"
        "●螣蛇临鬼，主心惊，坐卧不安之状。\r\n\r\n"
        "●鬼爻在外卦，夜轻而日重，出外染病。\r\n\r\n"
        "●财临内卦发动，主泻。\r\n\r\n"
        "●用神化他爻，得病之因：化父母，在建筑之处，或劳累而伤。\r\n\r\n"
        "★ 4爻官鬼午火相于月令,胎于日辰,午子鬼爻与日辰相冲。(太极-灾煞)(1.0)鬼爻平和，一般小病，服药即好。\r\n\r\n"
        "★子孙爻临日辰，生扶用神，不药而愈。\r\n\r\n"
        "★鬼被日辰冲散，大吉。\r\n\r\n"
        "\r\n●定应期:  ○用神不旺，要到生旺之年月日时，所测之事才会发生。\r\n  ○应期可在秋、九十月之交，戌、亥年月之时，五金年月日时。"},
    // 风天小畜, still: 官鬼 hidden under line 3 (辰 妻财); no line changes, so no cause by change.
    {&JudgeJiBing, "112111", 2,
        "疾病预测：（鬼爻为病患，测病当察此爻）\r\n\r\n"
        "●鬼爻为金主大肠、肺、肚脐、大腿、气管、鼻子、皮肤、痔疮等方面的病。\r\n\r\n"
        "●鬼在三爻腰背常轻软。\r\n\r\n"
        "●鬼在乾宫，主头痛、头晕。\r\n\r\n"
        "●勾陈临鬼，腹满肿胀，脾胃不和。\r\n\r\n"
        "●鬼爻在内卦，有病必夜重，在家得病，内伤之症。\r\n\r\n"
        "●鬼不现，看伏神，鬼伏财下，必是因食伤，或因财而起病，因房事而病。\r\n\r\n"
        "●官鬼爻若伏藏在财爻之下，其病为饮食所得，伤食、过饱、饮酒过量、食物中毒等疾。\r\n\r\n"
        "★可看伏神 3爻官鬼酉金囚于月令,死于日辰。(桃花)(-0.1)鬼爻偏弱，疾病较轻，身体康复快。\r\n\r\n"
        "☆无官鬼上卦，其病因隐然，不易诊断何病。\r\n\r\n"
        "\r\n●定应期:  ○用神伏藏，要到出现之 酉年月日时或冲飞神之 戌年月日时，所测之事才会发生。\r\n  ○用神不旺，要到生旺之年月日时，所测之事才会发生。\r\n  ○应期可在秋、九十月之交，戌、亥年月之时，五金年月日时。"},
};

}  // namespace

TEST(TimingTopics, FullTextGoldens) {
    for (const Golden& g : kGoldens) {
        CHexloreEx engine;
        ASSERT_TRUE(Cast(engine, g.lines, Pillars(3, 1), {}, g.useGod)) << g.lines;
        std::string text = "previous memo text";
        g.topic(engine, text);
        EXPECT_EQ(text, g.text) << g.lines << " use god " << g.useGod;
    }
}

// With every sentence class switched off only the header and the timing remain.
TEST(TimingTopics, TimingStaysWhenAllClassesAreOff) {
    const std::string autumn = "  ○应期可在秋、九十月之交，戌、亥年月之时，五金年月日时。";
    struct Case {
        Topic topic;
        const char* header;
        std::string timing;
    };
    const Case cases[] = {
        {&JudgeCaiYun, "财运预测：（察看妻财、子孙，生旺有情就有财，反之无财）\r\n\r\n", autumn},
        {&JudgeXingRen, "行人预测：\r\n\r\n", autumn},
        {&JudgeJiBing, "疾病预测：（鬼爻为病患，测病当察此爻）\r\n\r\n",
         "  ○用神不旺，要到生旺之年月日时，所测之事才会发生。\r\n" + autumn},
        {&JudgeShiWu, "失物预测：（不同的物品选择不同用神，主要看妻财爻）\r\n\r\n", autumn},
    };
    ChartSettings off;
    off.bExplainNeutral = 0;
    off.bExplainGood = 0;
    off.bExplainBad = 0;
    for (const Case& c : cases) {
        CHexloreEx engine;
        ASSERT_TRUE(Cast(engine, "111131", Pillars(3, 1), off));
        std::string text = "previous memo text";
        c.topic(engine, text);
        EXPECT_EQ(text, c.header + std::string("\r\n●定应期:") + c.timing) << c.header;
    }
}
