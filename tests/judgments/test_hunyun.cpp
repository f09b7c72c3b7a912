#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TopicFixture.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topictest;

namespace {

const std::string kHeader = "婚姻预测：（男看妻财，女看官鬼，配合世应）\r\n\r\n";
const std::string kManDivider = "=============男测婚姻========\r\n";
const std::string kWomanDivider = "=============女测婚姻========\r\n";

std::string Marriage(const std::string& lines, int month, int day, const ChartSettings& s = {}) {
    CHexloreEx engine;
    EXPECT_TRUE(Cast(engine, lines, Pillars(month, day), s)) << lines << engine.LastError();
    std::string text = "previous memo text";
    JudgeHunYun(engine, text);
    return text;
}

// The sentences of the first block (both parties), before the first divider.
std::vector<std::string> FirstBlock(const std::string& text) {
    const size_t end = text.find(kManDivider);
    return Sentences(end == std::string::npos ? text : text.substr(0, end), kHeader);
}

}  // namespace

// Worked out by hand from the chart rules: month 丙寅 (3), day 甲子 (1); void 戌亥.
TEST(HunYun, FullTextGoldens) {
    struct Case {
        const char* lines;
        const char* text;
    };
    const Case cases[] = {
        // 乾为天, still: world 戌 (void) clashes response 辰; the go-between is
        // 午 (相) rather than the nearer 申 (囚); 妻财 寅木 strong, 官鬼 午火 middle.
        {"111111",
         "婚姻预测：（男看妻财，女看官鬼，配合世应）\r\n\r\n"
         "●世空自己不实。\r\n\r\n"
         "●父母为主婚之人，若不上卦或空亡，必是自由恋爱，未经媒人介绍。\r\n\r\n"
         "●测媒人看间爻，为男性，青年人。\r\n\r\n"
         "★测婚应爻宜安静，必定应诺。\r\n\r\n★六爻安静家和睦。\r\n\r\n"
         "☆测婚忌逢六冲，冲之婚姻难成。\r\n\r\n☆卦遇纯阳纯阴，婚姻不顺。\r\n\r\n☆世应相冲，夫妻反目。\r\n\r\n"
         "=============男测婚姻========\r\n"
         "●占测女方相貌，需看财爻。遇月令旺者，必然体胖而健壮。日辰衰弱，貌必丑。\r\n\r\n"
         "★ 2爻妻财寅木旺于月令,沐浴于日辰。(驿马-日禄)(3.0)财爻偏强，主妻貌美，或聪明能干。\r\n\r\n"
         "★男才女貌看用神，木为用神，身高秀丽。\r\n\r\n★财爻不空，且旺相，吉利。\r\n\r\n"
         "=============女测婚姻========\r\n"
         "● 4爻官鬼午火相于月令,胎于日辰,午子官鬼与日辰相冲。(太极-灾煞)(1.0)官爻平和，主夫一般。\r\n\r\n"
         "●占测男方相貌，需看官爻。遇月令旺者，必然体胖而健壮。日辰衰弱，貌必丑。\r\n\r\n"
         "★男才女貌看用神，火为用神，旺而红润，但发少面黄赤。\r\n\r\n★官爻不空，且旺相，吉利。\r\n\r\n"},
        // 天地否 with the world line (妻财 卯木) moving into 申金: all three pairs
        // are six-harmony pairs; the response 戌 is void; 官鬼 巳午 twice (巳,
        // nearer the world, is described); the world yin, the response yang.
        {"111422",
         "婚姻预测：（男看妻财，女看官鬼，配合世应）\r\n\r\n"
         "●应空对方不实。\r\n\r\n"
         "●父母为主婚之人，若不上卦或空亡，必是自由恋爱，未经媒人介绍。\r\n\r\n"
         "●测媒人看间爻，为男性，青年人。\r\n\r\n"
         "★世应相生合，婚姻易成而吉利。\r\n\r\n★测婚之事，卦逢六合，为大吉之象。\r\n\r\n"
         "★测婚应爻宜安静，必定应诺。\r\n\r\n"
         "☆财动公婆不和。\r\n\r\n"
         "=============男测婚姻========\r\n"
         "●财爻持世，妻夺夫权。\r\n\r\n"
         "●占测女方相貌，需看财爻。遇月令旺者，必然体胖而健壮。日辰衰弱，貌必丑。\r\n\r\n"
         "●妻财临勾陈，可断嫁妆为楼房。\r\n\r\n"
         "★ 3爻妻财卯木旺于月令,沐浴于日辰,化回头克,卯子妻财与日辰无礼之刑。(羊刃)(2.0)"
         "财爻偏强，主妻貌美，或聪明能干。\r\n\r\n"
         "★男才女貌看用神，木为用神，身高秀丽。\r\n\r\n★财爻不空，且旺相，吉利。\r\n\r\n"
         "=============女测婚姻========\r\n"
         "● 2爻官鬼巳火相于月令,胎于日辰,巳寅官鬼与月令相害。(劫煞)(0.0)官爻平和，主夫一般。\r\n\r\n"
         "●占测男方相貌，需看官爻。遇月令旺者，必然体胖而健壮。日辰衰弱，貌必丑。\r\n\r\n"
         "★男才女貌看用神，火为用神，旺而红润，但发少面黄赤。\r\n\r\n★官爻不空，且旺相，吉利。\r\n\r\n"
         "★女测男，世宜阴，应宜阳，此为阴阳得位，夫妻之道。\r\n\r\n"
         "☆卦中两官，多婚之象。\r\n\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Marriage(c.lines, 3, 1), c.text) << c.lines;
}

// With every class switched off the three blocks compose to nothing, and the
// two divider lines still stand between them.
TEST(HunYun, DividersWithEveryClassOff) {
    ChartSettings s;
    s.bExplainNeutral = 0;
    s.bExplainGood = 0;
    s.bExplainBad = 0;
    for (const char* lines : {"111111", "111422"})
        EXPECT_EQ(Marriage(lines, 3, 1, s), kHeader + kManDivider + kWomanDivider) << lines;
}

// 风地观 (未/未) and 地风升 (丑/丑) have equal world and response branches.
// Rule 14 also wants 官鬼 and 妻财 in one half, rule 15 the day joining the world.
TEST(HunYun, EqualWorldAndResponseBranches) {
    const std::string kin = "★世应比和，官鬼妻财又同为一宫，亲上加亲。";
    const std::string matchmaker = "★世应比和，得日辰合世，得媒人之力。";
    struct Case {
        const char* what;
        const char* lines;
        int day;
        bool kin, matchmaker;
    };
    const Case cases[] = {
        // Still 风地观: 官鬼 on line 5 (nearer the world) and 妻财 on line 3.
        {"风地观 still, 午 day", "112222", 31, false, true},
        // Moving 妻财 on line 6 joins 官鬼 in the upper half.
        {"风地观 line 6 moving, 午 day", "312222", 31, true, true},
        {"风地观 line 6 moving, 子 day", "312222", 1, true, false},
        // 地风升: 官鬼 酉 on line 6 moving, 妻财 丑 on the world line 4.
        {"地风升 line 6 moving, 子 day", "422112", 1, true, true},
        {"地风升 still, 子 day", "222112", 1, false, true},
        {"乾为天: 戌 and 辰", "111111", 1, false, false},
    };
    for (const Case& c : cases) {
        const auto s = FirstBlock(Marriage(c.lines, 3, c.day));
        EXPECT_EQ(CountOf(s, kin), c.kin ? 1 : 0) << c.what;
        EXPECT_EQ(CountOf(s, matchmaker), c.matchmaker ? 1 : 0) << c.what;
    }
}

// The go-between: the moving middle line when exactly one moves, else the
// better season state, else the line nearer the world.
TEST(HunYun, GoBetween) {
    struct Case {
        const char* what;
        const char* lines;
        const char* sentence;
    };
    const Case cases[] = {
        // 雷水解: world line 2; middle lines 3 (午, yin) and 4 (午, yang) tie.
        {"tie, both still: line 3, nearer the world", "221212", "●测媒人看间爻，为女性，青年人。"},
        {"tie, both moving: line 3", "223412", "●测媒人看间爻，为女性，年长之人。"},
        {"only line 4 moves", "223212", "●测媒人看间爻，为男性，年长之人。"},
        {"only line 3 moves", "221412", "●测媒人看间爻，为女性，年长之人。"},
        // 乾为天: 午 (相, line 4) before the nearer 申 (囚, line 5, which would read 老年人).
        {"season state decides", "111111", "●测媒人看间爻，为男性，青年人。"},
    };
    for (const Case& c : cases) {
        const auto s = FirstBlock(Marriage(c.lines, 3, 1));
        int found = 0;
        for (const auto& x : s) found += x.rfind("●测媒人看间爻，", 0) == 0 ? 1 : 0;
        EXPECT_EQ(found, 1) << c.what;
        EXPECT_EQ(CountOf(s, c.sentence), 1) << c.what;
    }
}

// Two marriage hosts: a moving 父母 counts one, and one more when it changes
// into 父母.
TEST(HunYun, TwoHosts) {
    const std::string hosts = "●卦中父母两重动或父化父，为有两个主婚。";
    struct Case {
        const char* what;
        const char* lines;
        bool present;
    };
    const Case cases[] = {
        {"乾, 父母 戌 moves into 未", "311111", true},
        {"坤, 父母 巳 moves into 辰 (兄弟)", "222242", false},
        {"乾, 子孙 and 妻财 move", "111133", false},
        {"乾, still", "111111", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountOf(FirstBlock(Marriage(c.lines, 3, 1)), hosts), c.present ? 1 : 0) << c.what;
}

// One quarrel sentence per moving line by its relative, bottom first; none
// for a chart at rest, which is peaceful instead.
TEST(HunYun, QuarrelsPerMovingLine) {
    struct Case {
        const char* lines;
        std::vector<std::string> quarrels;
        bool peaceful;
    };
    const Case cases[] = {
        {"111111", {}, true},
        // 乾 lines 1..6: 子孙 子, 妻财 寅, 父母 辰, 官鬼 午, 兄弟 申, 父母 戌.
        // The two 父母 lines share their sentence, which is said once.
        {"333333", {"☆财动公婆不和。", "☆父动子侄不和。", "☆鬼动妯娌不和。", "☆兄动夫妻不和。"}, false},
        {"111113", {}, false},
    };
    for (const Case& c : cases) {
        const auto s = FirstBlock(Marriage(c.lines, 3, 1));
        std::vector<std::string> got;
        for (const auto& x : s)
            if (x.find("不和。") != std::string::npos) got.push_back(x);
        EXPECT_EQ(got, c.quarrels) << c.lines;
        EXPECT_EQ(CountOf(s, "★六爻安静家和睦。"), c.peaceful ? 1 : 0) << c.lines;
    }
}
