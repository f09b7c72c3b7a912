#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TopicFixture.h"
#include "judgments/Topics.h"

using namespace topictest;

namespace {

const std::string kHeader = "住宅预测：\r\n\r\n";

std::string Residence(const std::string& lines, int month, int day, int useGod = 2) {
    CHexloreEx engine;
    EXPECT_TRUE(Cast(engine, lines, Pillars(month, day), {}, useGod)) << lines << engine.LastError();
    std::string text = "previous memo text";
    JudgeFangWu(engine, text);
    return text;
}

// An engine whose chart a test may edit after the cast, for states no real
// cast reaches.
class EditableEngine : public CHexloreEx {
public:
    ChartData& Mutable() { return chart_; }
};

// Branch numbers.
constexpr int kChou = 2, kYou = 10;

}  // namespace

// Worked out by hand from the rules.
TEST(FangWu, FullTextGoldens) {
    struct Case {
        const char* lines;
        int month, day;
        const char* text;
    };
    const Case cases[] = {
        // 风火家人 (巽 palace, 木), still; month 丙寅, day 甲子 (void 戌亥). Two 卯
        // lines give one 卯 sentence; 官鬼 is hidden (酉 under line 3); 父母 亥 is void.
        {"112121", 3, 1,
         "住宅预测：\r\n\r\n"
         "●世爻妻财丑土死于月令,帝旺于日辰,丑子世爻与日辰六合。(贵人)(-1.0)世爻平和，此房一般或主人为普通人。\r\n\r\n"
         "●2爻平和，在房屋上表现为宅舍、灶半新半旧，在人口上表现为妻子为普通的正常人。\r\n\r\n"
         "●3爻平和，在房屋上表现为门、床半新半旧，在人口上表现为兄弟为普通的正常人。\r\n\r\n"
         "●4爻平和，在房屋上表现为房间、窗户半新半旧，在人口上表现为母亲为普通的正常人。\r\n\r\n"
         "●5爻平和，在房屋上表现为屋旁马路半新半旧，在人口上表现为父亲为普通的正常人。\r\n\r\n"
         "●初爻临木，则井边有树。\r\n\r\n"
         "●卦中现卯木，必有篱笆，或有铁栏杆、围墙之类。\r\n\r\n"
         "●测宅，卦中木多，则人清秀。\r\n\r\n"
         "●测宅，卦中无金，家资贫而人不居。\r\n\r\n"
         "★1爻偏强，在房屋上表现为宅基、井崭新而坚固，在人口上表现为小孩体健聪明或福气佳。\r\n\r\n"
         "★6爻偏强，在房屋上表现为栋梁、墙壁崭新而坚固，在人口上表现为祖上体健聪明或福气佳。\r\n\r\n"
         "★五爻子孙居之，人福口安。\r\n\r\n"
         "★六爻俱静人宅安。\r\n\r\n"
         "★世应相生合吉利。\r\n\r\n"
         "☆父母空亡，宅必危。\r\n\r\n"
         "☆有财无鬼多耗散。\r\n\r\n"
         "☆白虎临子孙，长房不安。\r\n\r\n"
         "☆占房吉凶，官鬼爻为屋宇房厅，官鬼不上卦反而不好，为无厅之象。\r\n\r\n"},
        // 火地晋 (乾 palace 游魂) with line 3 (卯 妻财, void) and line 6 (巳 官鬼, into
        // 戌, its tomb) moving to 雷山小过; month 癸酉, day 丙午 (void 寅卯, 桃花 卯).
        // Line 1 does not move, so its 土 stays 土; 卯 is clashed by the month.
        {"321422", 10, 43,
         "住宅预测：\r\n\r\n"
         "●卦遇游魂，住不安稳，多动之像。\r\n\r\n"
         "●2爻平和，在房屋上表现为宅舍、灶半新半旧，在人口上表现为妻子为普通的正常人。\r\n\r\n"
         "●6爻平和，在房屋上表现为栋梁、墙壁半新半旧，在人口上表现为祖上为普通的正常人。\r\n\r\n"
         "●初爻临土，则井水混浊。\r\n\r\n"
         "●二爻临世并日辰，或官鬼居二爻，主他人之屋，或租借之屋。\r\n\r\n"
         "●日月冲克三爻，其家出入不走正门走旁门。\r\n\r\n"
         "●三爻为大门，如被年、月、日冲破，临妻财，厨房破。\r\n\r\n"
         "●卦中上爻看动静，官动灾祸难言。\r\n\r\n"
         "●卦中现卯木，必有篱笆，或有铁栏杆、围墙之类。\r\n\r\n"
         "●测宅，卦中无水，沟流不通。\r\n\r\n"
         "★世爻兄弟酉金旺于月令,沐浴于日辰,酉酉世爻与月令自刑。(贵人-太极)(1.0)"
         "世爻偏强，房屋高大而辉煌或宅主事业兴旺发达。\r\n\r\n"
         "★4爻偏强，在房屋上表现为房间、窗户崭新而坚固，在人口上表现为母亲体健聪明或福气佳。\r\n\r\n"
         "★世应相生合吉利。\r\n\r\n"
         "☆1爻偏弱，在房屋上表现为宅基、井较为破旧，在人口上表现为小孩身体不好或命运较差。\r\n\r\n"
         "☆3爻偏弱，在房屋上表现为门、床较为破旧，在人口上表现为兄弟身体不好或命运较差。\r\n\r\n"
         "☆5爻偏弱，在房屋上表现为屋旁马路较为破旧，在人口上表现为父亲身体不好或命运较差。\r\n\r\n"
         "☆初爻土化土，为坟之基。\r\n\r\n"
         "☆若四爻冲克三爻，家中门门相对，此为穿心不利。\r\n\r\n"
         "☆卦有父母无子孙者，其家虚耗，多烦恼。\r\n\r\n"
         "☆鬼化入墓，此屋不吉利。\r\n\r\n"
         "☆财宜静不宜动，动则有耗损，而且妻有疾病，有后悔之事。\r\n\r\n"
         "☆子孙为福神，卦无子孙财无源，必耗散，鬼无制，官灾是非多，为平常之屋。\r\n\r\n"
         "☆门庭爻发动逢桃花，此宅中女人在风情场所谋生，或淫乱败名。\r\n\r\n"
         "☆螣蛇主出怪异奇特之事，再逢木爻临宅，必有是非纠缠，精神烦恼。又临死绝无气、主人抑郁、精神失常。\r\n\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Residence(c.lines, c.month, c.day), c.text) << c.lines;
}

// The reading has no use god: whatever the case chose, the text is the same.
TEST(FangWu, UseGodOfTheCaseChangesNothing) {
    for (const char* lines : {"112121", "321422"}) {
        const std::string reference = Residence(lines, 10, 43, 2);
        for (int useGod = 0; useGod <= 12; ++useGod)
            EXPECT_EQ(Residence(lines, 10, 43, useGod), reference) << lines << " use god " << useGod;
    }
}

// Line 1 as the foundation: 土 staying 土 is a grave's base, 土 and 金 turning
// into each other a new one. Line 1 never holds 金 on a real chart, so the two
// metal rows edit the chart by hand.
TEST(FangWu, LineOneEarthAndMetal) {
    const std::string grave = "☆初爻土化土，为坟之基。";
    const std::string fresh = "★初爻土化金、金化土，为新开之基。";
    struct Case {
        const char* what;
        const char* lines;
        int branch;         // line 1's branch after the edit, -1: as cast
        int changedBranch;  // the changed branch in row 1, -1: as cast
        bool grave, fresh;
    };
    const Case cases[] = {
        {"坤为地, still 未", "222222", -1, -1, true, false},
        {"艮为山, still 辰", "122122", -1, -1, true, false},
        {"乾为天, still 子", "111111", -1, -1, false, false},
        {"坤, moving 未 into 子", "222224", -1, -1, false, false},
        // Line 2 moving turns the lower 坤 into 坎, whose Na Jia puts 寅 in row 1;
        // line 1 itself does not move and stays 土.
        {"坤, line 2 moving, still 未", "222242", -1, -1, true, false},
        {"坤, moving 未 into 酉 (hand-built)", "222224", -1, kYou, false, true},
        {"moving 酉 into 丑 (hand-built)", "222224", kYou, kChou, false, true},
        {"moving 酉 into 酉 (hand-built)", "222224", kYou, kYou, false, false},
    };
    for (const Case& c : cases) {
        EditableEngine engine;
        ASSERT_TRUE(Cast(engine, c.lines, Pillars(3, 1))) << c.what;
        if (c.branch >= 0) engine.Mutable().branch[0] = static_cast<uint8_t>(c.branch);
        if (c.changedBranch >= 0) engine.Mutable().changedBranch[0] = static_cast<uint8_t>(c.changedBranch);
        std::string text;
        JudgeFangWu(engine, text);
        const auto s = Sentences(text, kHeader);
        EXPECT_EQ(CountOf(s, grave), c.grave ? 1 : 0) << c.what;
        EXPECT_EQ(CountOf(s, fresh), c.fresh ? 1 : 0) << c.what;
    }
}

// Line 3 父母 "changing" into 父母: a still line 3 qualifies once anything
// moves, even when its half changes; a moving one needs a changed 父母.
// 风火家人's line 3 is 亥 父母.
TEST(FangWu, ParentDoorChangingIntoParent) {
    const std::string sentence = "●三爻父化父，有两扇门。";
    struct Case {
        const char* what;
        const char* lines;
        bool present;
    };
    const Case cases[] = {
        {"still chart", "112121", false},
        {"lines 2 and 5 moving (the lower 离 turns 乾)", "132141", true},
        {"line 5 moving", "132121", true},
        {"line 3 moving into 辰 妻财", "112321", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountOf(Sentences(Residence(c.lines, 3, 1), kHeader), sentence), c.present ? 1 : 0) << c.what;
}

// Signs that look at every line still speak once per chart.
TEST(FangWu, WholeChartSignsAtMostOnce) {
    const std::string mao = "●卦中现卯木，必有篱笆，或有铁栏杆、围墙之类。";
    const std::string wood = "★木爻旺相发动，其屋建造宏丽。";
    struct Case {
        const char* what;
        const char* lines;
        int month;
        int mao, wood;
    };
    const Case cases[] = {
        {"风火家人: 卯 on lines 1 and 6", "112121", 3, 1, 0},
        {"坤为地: 卯 on line 3", "222222", 3, 1, 0},
        {"乾为天: no 卯", "111111", 3, 0, 0},
        // Both 卯 lines move: the wood sign wants a 水 or 木 month.
        {"家人, lines 1 and 6 moving, 寅 month", "312123", 3, 1, 1},
        {"家人, lines 1 and 6 moving, 子 month", "312123", 1, 1, 1},
        {"家人, lines 1 and 6 moving, 酉 month", "312123", 10, 1, 0},
    };
    for (const Case& c : cases) {
        const auto s = Sentences(Residence(c.lines, c.month, 1), kHeader);
        EXPECT_EQ(CountOf(s, mao), c.mao) << c.what;
        EXPECT_EQ(CountOf(s, wood), c.wood) << c.what;
    }
}

// The balance of elements: every missing element speaks, and every element
// tied for the largest count speaks when the month favours it.
// 山天大畜 holds 子寅辰戌子寅: 水 2, 木 2, 土 2, 火 and 金 none.
TEST(FangWu, ElementBalanceTies) {
    struct Case {
        int month;
        std::vector<std::string> sentences;  // in order
    };
    const std::string water = "●测宅，卦中水多，则女人旺。";
    const std::string wood = "●测宅，卦中木多，则人清秀。";
    const std::string earth = "●测宅，卦中土多，则财帛盛。";
    const std::string noFire = "●测宅，卦中无火，香火冷而灶失修。";
    const std::string noMetal = "●测宅，卦中无金，家资贫而人不居。";
    const Case cases[] = {
        {0, {water, wood, noFire, noMetal}},   // 亥: 水 and the 木 it generates
        {3, {wood, noFire, noMetal}},          // 寅: 木 and 火
        {9, {water, noFire, noMetal}},         // 申: 金 (none on the chart) and 水
        {5, {noFire, earth, noMetal}},         // 辰: 土 and 金
    };
    for (const Case& c : cases) {
        const auto s = Sentences(Residence("122111", c.month, 1), kHeader);
        std::vector<std::string> got;
        for (const auto& x : s)
            if (x.find("测宅，卦中") != std::string::npos) got.push_back(x);
        EXPECT_EQ(got, c.sentences) << "month " << c.month;
    }
}

// Line 3 is the door: a moving door line under the day's 桃花 is a bad sign.
// Day 丙午 puts 桃花 on 卯, day 甲子 on 酉; 火地晋's line 3 is 卯.
TEST(FangWu, PeachBlossomOnTheDoor) {
    const std::string sentence = "☆门庭爻发动逢桃花，此宅中女人在风情场所谋生，或淫乱败名。";
    struct Case {
        const char* lines;
        int day;
        bool present;
    };
    const Case cases[] = {
        {"121422", 43, true},   // line 3 moving, 桃花 卯
        {"121222", 43, false},  // line 3 still
        {"121422", 1, false},   // 桃花 on 酉
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountOf(Sentences(Residence(c.lines, 10, c.day), kHeader), sentence), c.present ? 1 : 0)
            << c.lines << " day " << c.day;
}

// Rules that append a second sentence add the whole once, never the first
// part on its own as well.
TEST(FangWu, AppendedSentencesAreAddedWhole) {
    struct Case {
        const char* what;
        const char* lines;
        int month, day;
        const char* whole;
        const char* first;  // the first part, which must not stand alone unless it is the whole
    };
    const Case cases[] = {
        // 地火明夷 (坎, 水): 官鬼 丑 on line 4, yin, under 螣蛇 on a 甲 day.
        {"明夷, still", "222121", 0, 1, "●螣蛇临阴鬼，多做怪梦。", "●螣蛇临阴鬼，多做怪梦。"},
        {"明夷, line 4 moving", "224121", 0, 1, "●螣蛇临阴鬼，多做怪梦。外动防锉墙穿壁之贼。",
         "●螣蛇临阴鬼，多做怪梦。"},
        // 水泽节 (坎): 官鬼 丑 on line 3 moving, 螣蛇 on a 丙 day.
        {"节, line 3 moving", "212411", 0, 43, "●螣蛇临阴鬼，多做怪梦。内动奴婢、小儿走失。",
         "●螣蛇临阴鬼，多做怪梦。"},
        // 勾陈 on a moving 官鬼 that is the month branch: inner or outer.
        {"天火同人, 亥 官鬼 on line 3, 亥 month", "111321", 0, 1, "☆勾陈临月建逢鬼，内动宅神不安。", nullptr},
        {"明夷, 丑 官鬼 on line 4, 丑 month, 癸 day", "224121", 2, 20, "☆勾陈临月建逢鬼，外动谋事多迟滞。", nullptr},
        // 白虎 on line 1 (庚 day), 巳 moving, void on day 庚子, 死 in a 亥 month.
        {"天泽履: 巳 父母", "111213", 0, 37,
         "☆白虎爻发动，若再临旬空、休囚死绝无生助，可断为旧宅危房。临父母是堂宇破旧。",
         "☆白虎爻发动，若再临旬空、休囚死绝无生助，可断为旧宅危房。"},
        {"兑为泽: 巳 官鬼", "211213", 0, 37,
         "☆白虎爻发动，若再临旬空、休囚死绝无生助，可断为旧宅危房。临官鬼是台阶损坏。",
         "☆白虎爻发动，若再临旬空、休囚死绝无生助，可断为旧宅危房。"},
        // 兑为泽: 螣蛇 on line 4, 亥, the month branch, controlling both 未 (world)
        // and 丑 (response).
        {"兑为泽, 亥 month: world", "211211", 0, 1, "☆螣蛇临月建，主有牵连之事，克世临世，宅主夜梦不安。", nullptr},
        {"兑为泽, 亥 month: response", "211211", 0, 1, "☆螣蛇临月建，主有牵连之事，克应，宅母夜梦不宁。", nullptr},
    };
    for (const Case& c : cases) {
        const auto s = Sentences(Residence(c.lines, c.month, c.day), kHeader);
        EXPECT_EQ(CountOf(s, c.whole), 1) << c.what;
        if (c.first && std::string(c.first) != c.whole) {
            EXPECT_EQ(CountOf(s, c.first), 0) << c.what;
        }
    }
}

// Line 3 holding 子孙 on 卯 needs a 坤 lower half in the 坎 palace, which no
// hexagram has: hand-built on 乾为天 (line 3 under 勾陈 on a 甲 day).
TEST(FangWu, DoorBedSentenceHandBuilt) {
    const std::string first = "三爻临卯木财福，床帐新鲜。";
    const std::string second = "三爻临卯木财福，会螣蛇，主妇女在床有意外惊虚。";
    constexpr int kMao = 4, kZiSun = 1, kGouChen = 3, kTengShe = 4;
    struct Case {
        int spirit;
        std::string sentence;
    };
    const Case cases[] = {{kGouChen, "●" + first}, {kTengShe, "●" + first + second}};
    for (const Case& c : cases) {
        EditableEngine engine;
        ASSERT_TRUE(Cast(engine, "111111", Pillars(3, 1)));
        engine.Mutable().relative[2] = kZiSun;
        engine.Mutable().branch[2] = kMao;
        engine.Mutable().spirit[2] = static_cast<uint8_t>(c.spirit);
        std::string text;
        JudgeFangWu(engine, text);
        const auto s = Sentences(text, kHeader);
        EXPECT_EQ(CountOf(s, c.sentence), 1) << c.spirit;
        int doorBed = 0;
        for (const auto& x : s) doorBed += x.find("三爻临卯木财福") != std::string::npos ? 1 : 0;
        EXPECT_EQ(doorBed, 1) << c.spirit;
    }
}
