// The signs of the wealth, traveller, illness and lost-article readings that
// need a particular chart. Month 丙寅 (3) throughout; day 甲子 (1, void 戌亥)
// unless a case says otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TopicFixture.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topictest;

namespace {

using Topic = void (*)(CHexloreEx&, std::string&);

std::vector<std::string> Reading(Topic topic, int index, const std::string& lines, int month, int day,
                                 int useGod = 2) {
    CHexloreEx engine;
    EXPECT_TRUE(Cast(engine, lines, Pillars(month, day), {}, useGod)) << lines;
    std::string text;
    topic(engine, text);
    // The timing block ends the last sentence; keep it out of the comparison.
    const size_t timing = text.find("\r\n●定应期:");
    EXPECT_NE(timing, std::string::npos) << lines;
    return Sentences(text.substr(0, timing), TopicHeader(index));
}

std::vector<std::string> Wealth(const std::string& lines, int day = 1) { return Reading(&JudgeCaiYun, 0, lines, 3, day); }
std::vector<std::string> Traveller(const std::string& lines, int useGod) {
    return Reading(&JudgeXingRen, 1, lines, 3, 1, useGod);
}
std::vector<std::string> Illness(const std::string& lines, int month = 3, int day = 1, int useGod = 2) {
    return Reading(&JudgeJiBing, 3, lines, month, day, useGod);
}
std::vector<std::string> LostArticle(const std::string& lines) { return Reading(&JudgeShiWu, 8, lines, 3, 1); }

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

int CountStartingWith(const std::vector<std::string>& sentences, const std::string& prefix) {
    int n = 0;
    for (const auto& s : sentences) n += StartsWith(s, prefix) ? 1 : 0;
    return n;
}

}  // namespace

// A hidden 妻财 is introduced as such with its hidden line, and the moving
// sentence belongs to a 妻财 on the chart, never to the flying line above a hidden one.
TEST(Wealth, HiddenWealthOpeningAndMovingSentence) {
    struct Case {
        const char* lines;
        const char* opening;  // how the description sentence starts
        bool moving;
    };
    const Case cases[] = {
        {"111112", "★用神未上卦，求财较难。可看伏神 2爻妻财寅木", false},  // 天风姤, still
        {"111132", "★用神未上卦，求财较难。可看伏神 2爻妻财寅木", false},  // its flying line 2 moves
        {"111131", "★2爻妻财寅木", true},                              // 乾为天, 妻财 itself moves
        {"111111", "★2爻妻财寅木", false},
    };
    for (const Case& c : cases) {
        const auto s = Wealth(c.lines);
        EXPECT_EQ(CountStartingWith(s, c.opening), 1) << c.lines;
        EXPECT_EQ(CountOf(s, "★财为动爻，钱财来得迅速。"), c.moving ? 1 : 0) << c.lines;
    }
}

// No 妻财, the world line void (day 癸亥: void 子丑, 天风姤's world is 丑):
// the change of the hidden 妻财's row is told only when that line moves.
TEST(Wealth, ChangeOfTheHiddenWealthRowOnlyWhenItMoves) {
    struct Case {
        const char* lines;
        const char* sentence;
    };
    const Case cases[] = {
        // Still: every changed relative reads 兄弟, which is no change.
        {"111112", "●内外俱无财爻，更遇世、应空动，必是赌而赊欠。"},
        // Line 2 (亥 over the hidden 寅) moves into 午 官鬼.
        {"111132", "●内外俱无财爻，更遇世、应空动，必是赌而赊欠。财化兄鬼，先赢后输。"},
        // Line 3 moves; line 2 stays still although its changed relative reads 父母.
        {"111312", "●内外俱无财爻，更遇世、应空动，必是赌而赊欠。"},
    };
    for (const Case& c : cases) {
        const auto s = Wealth(c.lines, 0);
        EXPECT_EQ(CountStartingWith(s, "●内外俱无财爻"), 1) << c.lines;
        EXPECT_EQ(CountOf(s, c.sentence), 1) << c.lines;
    }
}

// 坎为水 holds 官鬼 twice (辰 and 戌, clashing each other); 坎 itself says nothing.
TEST(Illness, TwoClashingGhostsInKan) {
    const auto s = Illness("212212");
    EXPECT_EQ(CountOf(s, "☆鬼爻两现，不是身体多处有病，就是旧病复发。"), 1);
    EXPECT_EQ(CountOf(s, "☆卦有两鬼，定是日轻夜重。"), 1);
    EXPECT_EQ(CountOf(s, "●卦有两鬼，二鬼自冲，易感而易愈。"), 1);
    EXPECT_EQ(CountOf(s, "●鬼爻在外卦，夜轻而日重，出外染病。") + CountOf(s, "●鬼爻在内卦，有病必夜重，在家得病，内伤之症。"), 0);
    EXPECT_EQ(CountStartingWith(s, "●鬼在"), 1);  // only the body part of the line, no trigram sentence
}

// The trigram holding 官鬼: 兑 and 坎 say nothing, 震 only with 螣蛇 or 白虎.
TEST(Illness, TrigramOfTheGhost) {
    struct Case {
        const char* lines;
        int day;
        const char* sentence;  // nullptr: no trigram sentence
    };
    const Case cases[] = {
        {"111111", 1, "●鬼在乾宫，主头痛、头晕。"},
        {"321131", 1, "●鬼在离宫，防眼睛、心脏、高血压之症。"},     // 火天大有, 巳 on line 6
        {"221221", 1, "●鬼在震宫，临螣蛇或白虎，主病在足，防折伤之苦。"},  // 震为雷, 申 on line 5 under 白虎 (甲 day)
        {"221221", 3, nullptr},                                        // 丙 day: 玄武 on line 5
        {"222222", 1, "●鬼在坤宫，病在腹部。"},
        {"211211", 1, nullptr},  // 兑为泽, 巳 on line 1
        {"212212", 1, nullptr},  // 坎为水, 戌 on line 5
    };
    const char* all[] = {"●鬼在乾宫，主头痛、头晕。",
                         "●鬼在离宫，防眼睛、心脏、高血压之症。",
                         "●鬼在震宫，临螣蛇或白虎，主病在足，防折伤之苦。",
                         "●鬼在巽宫，肱股之疾。",
                         "●鬼在艮宫，主生毒疮。",
                         "●鬼在坤宫，病在腹部。"};
    for (const Case& c : cases) {
        const auto s = Illness(c.lines, 3, c.day);
        for (const char* x : all)
            EXPECT_EQ(CountOf(s, x), c.sentence && std::string(x) == c.sentence ? 1 : 0) << c.lines << " " << x;
    }
}

// The group of five compares the whole short name: 乾为天 is in it, 火天大有 (also 乾 palace) is not.
TEST(Illness, GroupOfFiveByShortName) {
    const std::string sentence = "☆丰、蛊、乾、大畜、同人，此五卦最忌财鬼皆动，凶兆。";
    EXPECT_EQ(CountOf(Illness("113131"), sentence), 1);  // 乾为天, 妻财 line 2 and 官鬼 line 4 moving
    EXPECT_EQ(CountOf(Illness("321131"), sentence), 0);  // 火天大有, 妻财 line 2 and 官鬼 line 6 moving
    EXPECT_EQ(CountOf(Illness("111131"), sentence), 0);  // 乾为天 with 官鬼 still
}

// The description counts against the querent: a strong 官鬼 is bad, a weak or middle one good.
TEST(Illness, DescriptionClassByStrength) {
    struct Case {
        const char* lines;
        int month, day;
        const char* opening;
    };
    const Case cases[] = {
        {"111111", 7, 3, "☆ 4爻官鬼午火旺于月令,长生于日辰"},  // 庚午 month, 丙寅 day: score 2
        {"111111", 3, 1, "★ 4爻官鬼午火相于月令,胎于日辰"},    // score 1
        {"221221", 3, 1, "★ 5爻官鬼申金囚于月令,死于日辰"},    // score 0
        {"112111", 3, 1, "★可看伏神 3爻官鬼酉金"},             // hidden, score 0
    };
    for (const Case& c : cases) EXPECT_EQ(CountStartingWith(Illness(c.lines, c.month, c.day), c.opening), 1) << c.lines;
}

// What the use god turns into is read only off a moving line.
TEST(Illness, CauseByChangeOnlyWhenTheUseGodMoves) {
    struct Case {
        const char* lines;
        int useGod;
        const char* sentence;  // nullptr: none of the three
    };
    const Case cases[] = {
        {"222222", 4, nullptr},  // 坤为地 still: the changed relatives all read 兄弟
        {"222242", 4, "●用神化他爻，得病之因：化兄弟，不因口舌呕气，就是食物导致。"},  // 父母 巳 into 辰
        {"111131", 2, "●用神化他爻，得病之因：化父母，在建筑之处，或劳累而伤。"},      // 妻财 寅 into 丑
        {"111131", 3, nullptr},  // the chosen 官鬼 stays still while line 2 moves
        {"112111", 2, nullptr},
    };
    for (const Case& c : cases) {
        const auto s = Illness(c.lines, 3, 1, c.useGod);
        EXPECT_EQ(CountStartingWith(s, "●用神化他爻"), c.sentence ? 1 : 0) << c.lines << " use god " << c.useGod;
        if (c.sentence) {
            EXPECT_EQ(CountOf(s, c.sentence), 1) << c.lines;
        }
    }
}

// Signs of the case's use god follow the choice; the description stays with 官鬼.
TEST(Illness, CaseUseGodSigns) {
    // 子孙 子 on the 子 day helps a wood or water use god only.
    const std::string cure = "★子孙爻临日辰，生扶用神，不药而愈。";
    struct Case {
        int useGod;
        bool cured;
    };
    const Case cases[] = {{2, true}, {1, true}, {3, false}, {4, false}, {0, false}};
    for (const Case& c : cases) {
        const auto s = Illness("111131", 3, 1, c.useGod);
        EXPECT_EQ(CountOf(s, cure), c.cured ? 1 : 0) << c.useGod;
        EXPECT_EQ(CountStartingWith(s, "★ 4爻官鬼午火"), 1) << c.useGod;
    }
}

// Without 官鬼 the article was mislaid, not stolen (风天小畜, world on line 1).
TEST(LostArticle, NoGhostMeansNoThief) {
    struct Case {
        const char* lines;
        bool worldMoves;
    };
    const Case cases[] = {{"112111", false}, {"112113", true}};
    for (const Case& c : cases) {
        const auto s = LostArticle(c.lines);
        EXPECT_EQ(CountOf(s, "●卦无官鬼，世爻发动，是自己丢失，不是被偷。"), c.worldMoves ? 1 : 0) << c.lines;
        EXPECT_EQ(CountOf(s, "★鬼不出现，多为自己遗忘，财物未丢失。"), 1) << c.lines;
        EXPECT_EQ(CountOf(s, "★鬼在空亡或无官鬼，自己遗失或忘记，非被盗窃。"), 1) << c.lines;
        EXPECT_EQ(CountStartingWith(s, "●鬼爻为阳") + CountStartingWith(s, "●鬼爻为阴"), 0) << c.lines;
    }
}

// The chosen use god: the description and the direction follow the chosen line,
// the signs the record of its relative (乾为天 with line 2 moving; the world
// line 6 and line 3 both hold 父母, and the record prefers the world line).
TEST(Traveller, ChosenUseGod) {
    struct Case {
        int useGod;
        const char* opening;
        const char* direction;
        bool setOut;      // rule 1
        bool atTheWorld;  // rule 23
    };
    const Case cases[] = {
        {2, "★2爻妻财寅木", "●行人由乾宫变到离宫，出门方向为先到西北方再到南方。", true, false},
        {5, "●6爻父母戌土", "●行人在乾宫，可到西北方去找。", false, true},
        {9, "●3爻父母辰土", "●行人由乾宫变到离宫，出门方向为先到西北方再到南方。", false, true},
        {4, "●6爻父母戌土", "●行人在乾宫，可到西北方去找。", false, true},
        {3, "●4爻官鬼午火", "●行人在乾宫，可到西北方去找。", false, false},
    };
    for (const Case& c : cases) {
        const auto s = Traveller("111131", c.useGod);
        EXPECT_EQ(CountStartingWith(s, c.opening), 1) << c.useGod;
        EXPECT_EQ(CountOf(s, c.direction), 1) << c.useGod;
        EXPECT_EQ(CountStartingWith(s, "●用爻发动行人已起身"), c.setOut ? 1 : 0) << c.useGod;
        EXPECT_EQ(CountOf(s, "●用爻临世，主速归。"), c.atTheWorld ? 1 : 0) << c.useGod;
        EXPECT_EQ(CountOf(s, "●用爻静，归来缓。") + CountOf(s, "●用爻动，归来急。"), 1) << c.useGod;
    }
}

// A hidden use god is read by the relative of the line above it.
TEST(Traveller, HiddenUseGodByTheFlyingLine) {
    struct Case {
        const char* lines;
        int useGod;
        const char* sentence;
    };
    const Case cases[] = {
        // 风天小畜: 官鬼 hidden under line 3 (辰 妻财).
        {"112111", 3, "●用伏财下，为经营买卖之故未归。"},
        // 天风姤: 妻财 hidden under line 2 (亥 子孙).
        {"111112", 2, "●用伏子孙下，必为游乐、酒色，即出去玩耍而不归。"},
        // 地天泰: 父母 hidden under line 2 (寅 官鬼), 朱雀 on a 甲 day.
        {"222111", 4, "☆用爻伏官鬼爻下，必为凶事所绊。临朱雀，必因官非口舌不归。"},
    };
    for (const Case& c : cases) {
        const auto s = Traveller(c.lines, c.useGod);
        EXPECT_EQ(CountOf(s, c.sentence), 1) << c.lines;
        EXPECT_EQ(CountStartingWith(s, "☆用神未上卦，要找之人难寻。可看伏神") +
                      CountStartingWith(s, "●用神未上卦，要找之人难寻。可看伏神") +
                      CountStartingWith(s, "★用神未上卦，要找之人难寻。可看伏神"),
                  1)
            << c.lines;
    }
}

// Signs that need a particular chart, each worked out from the chart: the
// sentence must appear exactly once.
TEST(TimingTopics, SignsOnParticularCharts) {
    struct Case {
        Topic topic;
        int index;
        const char* lines;
        int month, day, useGod;
        const char* sentence;
    };
    const Case cases[] = {
        // 山风蛊, line 1 (丑 妻财) moving: world 酉, 妻财 丑 and the hidden 子孙 巳 make the metal triad.
        {&JudgeCaiYun, 0, "122114", 3, 1, 2, "★世爻与财爻、子孙合局，生扶世爻，不论公私求财，必得万倍之大利。"},
        // 水泽节: 兄弟 子 moves and controls the world 巳, 官鬼 戌 moves (three of four).
        {&JudgeCaiYun, 0, "432211", 3, 1, 2, "☆兄弟、官鬼爻动而冲克世爻，谨防他方合谋骗我。"},
        // 水天需 on a 庚 day: 官鬼 寅 moves under 玄武 and clashes the world 申.
        {&JudgeCaiYun, 0, "212131", 3, 7, 2,
         "☆遇官鬼发动，玄武交重，必遇劫窃。再遇冲世，恐有凶灾奇祸。不如安分守已，再等良机。"},
        // 乾为天, line 5 (申 兄弟) moving between world and response.
        {&JudgeCaiYun, 0, "131111", 3, 1, 2, "●间爻见有兄弟发动，会有中间人分利。"},
        // 风泽中孚 without 妻财: the moving world 未 (兄弟) turns into 亥; the hidden 子's row stays still.
        {&JudgeCaiYun, 0, "314211", 3, 1, 2, "●内外俱无财爻，更遇世、应空动，必是赌而赊欠。兄弟化财，先输后赢。"},
        // 乾为天, line 6 戌 moving into 未: 退神.
        {&JudgeXingRen, 1, "311111", 3, 1, 2, "●动化退神，人虽回来，但还要走。"},
        // 火天大有: 父母 未 on line 5 moving into 戌, 进神.
        {&JudgeXingRen, 1, "343111", 3, 1, 2, "★占音信，父母化进，有喜信。"},
        // 天水讼: 官鬼 hidden under line 3 (午 兄弟), 白虎 on a 戊 day.
        {&JudgeXingRen, 1, "111212", 3, 5, 3, "●用伏兄下，必口舌是非之事而难返。临白虎为风波。"},
        // 天水讼 with the lower half moving: line 3 turns into 亥, 官鬼.
        {&JudgeXingRen, 1, "111434", 3, 1, 3, "●用伏兄下，必口舌是非之事而难返。化官鬼为失财。"},
        // 乾为天 into 离为火 (metal to fire): six-clash into six-clash, controlled.
        {&JudgeJiBing, 3, "131131", 3, 1, 2, "☆卦逢六冲变六冲，化回头克，病情加重。"},
        // 乾为天 into 雷天大壮 (metal to earth): generated.
        {&JudgeJiBing, 3, "331111", 3, 1, 2, "★卦逢六冲变六冲，化生助，疾病快好，服药而愈。"},
        // 天火同人: the world 亥 官鬼 moves into 辰, its tomb.
        {&JudgeJiBing, 3, "111321", 3, 1, 2,
         "☆测病遇鬼爻持世主不利，多为原有旧疾，主病难安、难愈、危险。鬼爻持世，如是化墓，凶上加凶。"},
        // 风雷益: 官鬼 酉 hidden under the world line 3 (辰 妻财).
        {&JudgeJiBing, 3, "112221", 3, 1, 2, "☆占病遇到鬼爻伏于世下，必是旧病复发。"},
        {&JudgeJiBing, 3, "112221", 3, 1, 2,
         "●官鬼爻若伏藏在财爻之下，其病为饮食所得，伤食、过饱、饮酒过量、食物中毒等疾。"},
        // 泽天夬 (坤 palace, 土), line 4 moving: of the two 妻财 lines (子 line 1,
        // 亥 line 4) the moving 亥 is taken; the upper half turns 坎 and 亥
        // changes into 申 (子孙): the changed branch is named.
        {&JudgeShiWu, 8, "213111", 3, 1, 2, "●财化子孙或子孙化财，物品丢失可能和属申的动物有关。"},
        // 坎为水 (水), line 1 moving: 子孙 寅 changes into 巳 (妻财) while the
        // still 妻财 午 keeps its own relative; the 子孙 branch is named.
        {&JudgeShiWu, 8, "212214", 3, 1, 2, "●财化子孙或子孙化财，物品丢失可能和属寅的动物有关。"},
        // 泽天夬 in a 亥 month: 妻财 亥 strong, 旺 and void.
        {&JudgeShiWu, 8, "211111", 0, 1, 2, "●旺相、空亡虽可寻回，但有折损。"},
        // 震为雷: 妻财 戌 on the world line 6 in its own palace.
        {&JudgeShiWu, 8, "221221", 3, 1, 2, "●财在六爻(上爻)又在本宫，所失之物在屋上。"},
        {&JudgeShiWu, 8, "221221", 3, 1, 2, "●戌土为火库，可在炉灶内外寻找，或埋于灰土内，高坡、冶炼、锅炉等处找。"},
        {&JudgeShiWu, 8, "221221", 3, 1, 2, "★财爻安静持世，其物易找到。"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountOf(Reading(c.topic, c.index, c.lines, c.month, c.day, c.useGod), c.sentence), 1)
            << c.lines << " " << c.sentence;
}
