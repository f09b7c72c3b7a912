#include <gtest/gtest.h>

#include <string>

#include "TopicFixture.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topictest;

namespace {

const std::string kHeader = "官讼预测：（凡遇讼事打官司，世为自己，应为他人）\r\n\r\n";

std::string Lawsuit(const std::string& lines, int month, int day, int year = 41, const ChartSettings& s = {}) {
    CHexloreEx engine;
    EXPECT_TRUE(Cast(engine, lines, Pillars(month, day, year), s)) << lines << engine.LastError();
    std::string text = "previous memo text";
    JudgeGuanSong(engine, text);
    return text;
}

}  // namespace

// Worked out by hand from the chart rules: year 甲辰 (41), month 丙寅 (3), day
// 甲子 (1); void 戌亥.
TEST(GuanSong, FullTextGoldens) {
    struct Case {
        const char* lines;
        const char* text;
    };
    const Case cases[] = {
        // 乾为天, still: world 戌 (父母, void) and response 辰 (父母) both score 1;
        // the file 戌 is clashed by the year 辰 and controlled by the month 寅.
        // The still file gives no change sentence, although its changed
        // relative reads 兄弟.
        {"111111",
         "官讼预测：（凡遇讼事打官司，世为自己，应为他人）\r\n\r\n"
         "●世爻平和，不利、有利因素各半。\r\n\r\n●世应比和，官司打得难解难分。\r\n\r\n"
         "●父母爻持世或者发动，为我告对方。\r\n\r\n"
         "☆父母爻为案卷，被月建、太岁冲克，上司必要驳回。\r\n\r\n"},
        // 天地否 with the world line (妻财 卯木, strong) moving into 申金: it
        // controls the response 戌土 and is its six-harmony partner; month,
        // day and the moving line itself help it; 官鬼 巳午 twice; no 子孙.
        {"111422",
         "官讼预测：（凡遇讼事打官司，世为自己，应为他人）\r\n\r\n"
         "●世爻发动，我方谋划多种方案。\r\n\r\n●父母爻不临世或者静止，对方告我。\r\n\r\n"
         "●占讼以财爻为理，世临财爻，我有理。\r\n\r\n"
         "●卦无子孙或子孙空亡，中间无人劝和，即无人从中调解。\r\n\r\n"
         "★世爻偏强，比较容易赢得官司。\r\n\r\n★世比应强，容易赢得官司。\r\n\r\n★世克应，我方压制对方。\r\n\r\n"
         "★世爻得日、月、动爻生扶，必得贵人之力而取胜。\r\n\r\n★世爻临财，我方有理。\r\n\r\n"
         "★世应六合，双方有和解之意。\r\n\r\n"
         "☆内外有官，事必两处，权不归一，主事情反复折腾。\r\n\r\n"
         "☆父母爻为案卷，被月建、太岁冲克，上司必要驳回。\r\n\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Lawsuit(c.lines, 3, 1), c.text) << c.lines;
}

// Being in the right is said twice, once good or bad and once neutral.
TEST(GuanSong, WealthOnWorldOrResponseFiresBothRules) {
    struct Case {
        const char* what;
        const char* lines;
        bool world, response;
    };
    const Case cases[] = {
        {"天地否: world 卯 妻财", "111422", true, false},
        {"地泽临: response 亥 妻财", "222211", false, true},
        {"震为雷: world 戌 and response 辰 both 妻财", "221221", true, true},
        {"乾为天: both 父母", "111111", false, false},
    };
    for (const Case& c : cases) {
        const auto s = Sentences(Lawsuit(c.lines, 3, 1), kHeader);
        EXPECT_EQ(CountOf(s, "★世爻临财，我方有理。"), c.world ? 1 : 0) << c.what;
        EXPECT_EQ(CountOf(s, "●占讼以财爻为理，世临财爻，我有理。"), c.world ? 1 : 0) << c.what;
        EXPECT_EQ(CountOf(s, "☆应爻临财，对方有理。"), c.response ? 1 : 0) << c.what;
        EXPECT_EQ(CountOf(s, "●占讼以财爻为理，应临财爻，他有理。"), c.response ? 1 : 0) << c.what;
    }
}

// The case file changing: into 妻财 a flaw, into 兄弟 or its tomb a weak file;
// a file that does not move says nothing of a change.
TEST(GuanSong, CaseFileChangeOnlyWhenTheFileMoves) {
    const std::string flaw = "☆父母爻为案卷，化财为有破绽。";
    const std::string weak = "☆父母爻为案卷，化兄、化墓，皆为文书不强。";
    struct Case {
        const char* what;
        const char* lines;
        int expected;  // 0 none, 1 flaw, 2 weak
    };
    const Case cases[] = {
        {"震为雷, 父母 子 moves into 未 (妻财)", "221223", 1},
        {"坤为地, 父母 巳 moves into 辰 (兄弟)", "222242", 2},
        {"兑为泽, 父母 丑 moves into 辰, its tomb", "211411", 2},
        {"乾为天, nothing moves: every changed relative reads 兄弟", "111111", 0},
        {"火天大有, still 父母 辰 (its own tomb) beside a moving line 1", "121113", 0},
    };
    for (const Case& c : cases) {
        const auto s = Sentences(Lawsuit(c.lines, 3, 1), kHeader);
        EXPECT_EQ(CountOf(s, flaw), c.expected == 1 ? 1 : 0) << c.what;
        EXPECT_EQ(CountOf(s, weak), c.expected == 2 ? 1 : 0) << c.what;
    }
}

// The pardon sentence gathers its parts in a fixed order behind one lead.
TEST(GuanSong, PardonSentence) {
    struct Case {
        const char* what;
        const char* lines;
        int month, day, year;
        const char* sentence;  // nullptr: nothing of it
    };
    const Case cases[] = {
        {"乾为天, world 戌 met by nothing", "111111", 3, 1, 41, nullptr},
        {"乾为天 on a 卯 day", "111111", 3, 4, 41, "★若是服刑期间卜卦，日辰生合，从轻发落。"},
        {"天地否, the file 戌 moving and joining the world 卯", "311222", 3, 1, 41,
         "★若是服刑期间卜卦，父母发动生合，申诉后获免。"},
        {"天地否, year, month and day 戌 and the moving file", "311222", 47, 11, 59,
         "★若是服刑期间卜卦，喜见太岁生合世爻，主有天恩赦免。月建生合，上司审出。日辰生合，从轻发落。"
         "父母发动生合，申诉后获免。"},
    };
    for (const Case& c : cases) {
        const auto s = Sentences(Lawsuit(c.lines, c.month, c.day, c.year), kHeader);
        int found = 0;
        for (const auto& x : s) found += x.find("若是服刑期间卜卦，") != std::string::npos ? 1 : 0;
        EXPECT_EQ(found, c.sentence ? 1 : 0) << c.what;
        if (c.sentence) EXPECT_EQ(CountOf(s, c.sentence), 1) << c.what;
    }
}

TEST(GuanSong, SwitchedOffClassesLeaveTheHeader) {
    ChartSettings s;
    s.bExplainNeutral = 0;
    s.bExplainGood = 0;
    s.bExplainBad = 0;
    EXPECT_EQ(Lawsuit("111422", 3, 1, 41, s), kHeader);
}
