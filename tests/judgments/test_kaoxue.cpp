#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TopicFixture.h"
#include "judgments/Topics.h"

using namespace topictest;

namespace {

const std::string kHeader = "考学预测：（关键在于父母、官鬼二爻）\r\n\r\n";

std::string Exams(const std::string& lines, int month, int day, int useGod = 2) {
    CHexloreEx engine;
    EXPECT_TRUE(Cast(engine, lines, Pillars(month, day), {}, useGod)) << lines << engine.LastError();
    std::string text = "previous memo text";
    JudgeKaoXue(engine, text);
    return text;
}

std::vector<std::string> ExamSentences(const std::string& lines, int month, int day, int useGod = 2) {
    return Sentences(Exams(lines, month, day, useGod), kHeader);
}

}  // namespace

// Worked out by hand from the rules.
TEST(KaoXue, FullTextGoldens) {
    struct Case {
        const char* lines;
        int month, day;
        const char* text;
    };
    const Case cases[] = {
        // 风火家人 (巽 palace, 木), still; month 丙寅, day 甲子 (void 戌亥). 官鬼 is
        // hidden: 酉 under line 3, so the field is that of 金.
        {"112121", 3, 1,
         "考学预测：（关键在于父母、官鬼二爻）\r\n\r\n"
         "● 3爻父母，亥水休于月令,帝旺于日辰,逢空亡,亥寅父母与月令六合。(1.5)"
         "父母爻主学习成绩，今父母爻平和，成绩平时一般。\r\n\r\n"
         "●鬼爻为金，学习专业是和金有关的，比如：金属、机械、银行、电器、钟表、刀具、车辆、运输、金融、证券、科技、武术等。\r\n\r\n"
         "●妻财乃克文书之神，求职功名见之，则有喜有忧。\r\n\r\n"
         "●如果是测职务，官父两衰，必在小单位又是普通职务。\r\n\r\n"
         "★子孙临岁君（五爻）：必志气远大，文才出众。\r\n\r\n"
         "☆官鬼不上卦，难以考上理想学校。可看伏神 3爻官鬼，酉金囚于月令,死于日辰。(桃花)(-0.1)"
         "官鬼爻主功名，今官鬼爻偏弱，成绩就算好，也难有好的学校或专业。\r\n\r\n"
         "☆朱雀主文印之神，占仕途文章，衰弱空破，文书必难成就，考卷必遭破损或有漏答之题。\r\n\r\n"},
        // 火地晋 (乾 palace, 金) with lines 3 and 6 moving; month 癸酉, day 丙午. Two
        // 父母 (未) and two 官鬼 (巳): the response line 1 and the moving line 6 are
        // taken; line 6 turns into 戌, the tomb of 火.
        {"321422", 10, 43,
         "考学预测：（关键在于父母、官鬼二爻）\r\n\r\n"
         "● 6爻官鬼，巳火囚于月令,帝旺于日辰,化泄气,化入墓。(日禄)(0.9)官鬼爻主功名，今官鬼爻平和，主平时一般。\r\n\r\n"
         "●鬼爻为火，学习专业是和火有关的，比如：灯饰、炉具、眼镜、电子、爆竹、电焊、煤炭、天然气、美容美发、加工、百货业等。\r\n\r\n"
         "●遇官鬼发动，则是寝食不安。\r\n\r\n"
         "●妻财乃克文书之神，求职功名见之，则有喜有忧。\r\n\r\n"
         "●如果是测职务，官父两衰，必在小单位又是普通职务。\r\n\r\n"
         "☆ 1爻父母，未土休于月令,胎于日辰,未午父母与日辰六合。(金舆)(1.9)"
         "父母爻主学习成绩，今父母爻偏弱，成绩不太好。\r\n\r\n"
         "☆参加考试，若中出两官两父，必遇难答之题，考不出好成绩。\r\n\r\n"
         "☆朱雀主文印之神，占仕途文章，衰弱空破，文书必难成就，考卷必遭破损或有漏答之题。\r\n\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Exams(c.lines, c.month, c.day), c.text) << c.lines;
}

// A missing 父母 is said once, at the head of its description, never on its own.
TEST(KaoXue, MissingParentOnlyHeadsItsDescription) {
    const std::string missing = "父母不上卦，学习成绩不太出众，或者考试时发挥不理想。";
    struct Case {
        const char* what;
        const char* lines;
        const char* head;  // the first sentence starts with it (after the mark)
    };
    const Case cases[] = {
        {"雷水解: no 父母, the hidden 子 under line 1", "221212",
         "父母不上卦，学习成绩不太出众，或者考试时发挥不理想。可看伏神 1爻父母，子水"},
        {"风火家人: 父母 on line 3", "112121", " 3爻父母，亥水"},
    };
    for (const Case& c : cases) {
        const auto s = ExamSentences(c.lines, 3, 1);
        ASSERT_FALSE(s.empty()) << c.what;
        // The class of the description follows its score; the mark is 3 bytes.
        EXPECT_EQ(s[0].compare(3, std::string(c.head).size(), c.head), 0) << c.what << ": " << s[0];
        for (const char* mark : {"●", "★", "☆"}) EXPECT_EQ(CountOf(s, mark + missing), 0) << c.what;
    }
}

// Many moving lines: rule "六爻乱动" and the six-clash sentence go together
// from three moving lines on; a six-clash hexagram changing into another one
// gives the six-clash sentence alone. 乾's world line is 戌: 死 in a 寅 month,
// 旺 in a 辰 month.
TEST(KaoXue, ManyMovingLinesAndSixClash) {
    const std::string weak = "●卦逢六冲变六冲，或六爻乱动，世衰定考劣等。";
    const std::string strong = "●卦逢六冲变六冲，或六爻乱动，世旺考平常。";
    const std::string chaos = "☆六爻乱动，空费纸墨。";
    struct Case {
        const char* what;
        const char* lines;
        int month;
        const char* clash;  // the six-clash sentence expected, or nullptr
        bool chaos;
    };
    const Case cases[] = {
        {"乾, three lines moving", "111333", 3, weak.c_str(), true},
        {"乾, three lines moving apart (to 既济)", "313131", 3, weak.c_str(), true},
        {"乾, all moving, 辰 month", "333333", 5, strong.c_str(), true},
        {"乾 into 大壮: six-clash into six-clash", "331111", 3, weak.c_str(), false},
        {"乾 into 遁: two moving", "111133", 3, nullptr, false},
        {"乾, still", "111111", 3, nullptr, false},
    };
    for (const Case& c : cases) {
        const auto s = ExamSentences(c.lines, c.month, 1);
        EXPECT_EQ(CountOf(s, weak) + CountOf(s, strong), c.clash ? 1 : 0) << c.what;
        if (c.clash) {
            EXPECT_EQ(CountOf(s, c.clash), 1) << c.what;
        }
        EXPECT_EQ(CountOf(s, chaos), c.chaos ? 1 : 0) << c.what;
    }
}

// 父母 turning into 官鬼 needs 父母 itself to move. 泽雷随 (震, 木) in a 亥
// month: 父母 亥 on line 4 is 旺.
TEST(KaoXue, ParentTurningIntoOfficer) {
    const std::string sentence = "★父母旺相，化官鬼回头生，可登科甲。";
    struct Case {
        const char* what;
        const char* lines;
        bool present;
    };
    const Case cases[] = {
        {"line 4 moving: 亥 into 申 官鬼", "213221", true},
        // Lines 5 and 6 move: the upper 兑 turns 离, whose Na Jia puts 酉 in
        // row 4, but line 4 stays still.
        {"line 4 still under a changed upper half", "431221", false},
        {"still chart", "211221", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountOf(ExamSentences(c.lines, 0, 1), sentence), c.present ? 1 : 0) << c.what;
}

// 官鬼, 父母 and the world line forming a triad: a 官 or 父 frame is enough for
// the first sentence; the second needs a frame of the palace's own element
// (兄弟) and the month or the day supporting 官鬼.
TEST(KaoXue, TriadFrames) {
    const std::string officerFrame = "★父母、官鬼、世爻合成官局、父局，金榜连捷。";
    const std::string brotherFrame = "★父母、官鬼、世爻合成兄弟局，遇日月生扶官星，定然得意。";
    struct Case {
        const char* what;
        const char* lines;
        int month, day;
        bool officer, brother;
    };
    const Case cases[] = {
        // 雷水解 (震, 木): 官鬼 申, hidden 父母 子, world 辰: water frame = 父局.
        {"雷水解, 子 day", "221212", 0, 1, true, false},
        {"雷水解, 辰 day supports 官鬼 金", "221212", 0, 41, true, false},
        // 坎为水 with line 2 moving: 官鬼 辰 (the moving one), 父母 申, world 子: a
        // water frame in the water palace.
        {"坎, 午 day feeds 官鬼 土", "212232", 0, 43, false, true},
        {"坎, 亥 month and 子 day do not", "212232", 0, 1, false, false},
        {"乾: no frame", "111111", 0, 43, false, false},
    };
    for (const Case& c : cases) {
        const auto s = ExamSentences(c.lines, c.month, c.day);
        EXPECT_EQ(CountOf(s, officerFrame), c.officer ? 1 : 0) << c.what;
        EXPECT_EQ(CountOf(s, brotherFrame), c.brother ? 1 : 0) << c.what;
    }
}

// The office reading: the first of four that holds, exactly one. 乾: 官鬼 午火,
// 父母 辰戌土.
TEST(KaoXue, OfficeReadingFirstThatHolds) {
    struct Case {
        int month;
        const char* sentence;
    };
    const Case cases[] = {
        {7, "★如果是测职务，父旺官旺，是在大部门、大机关中任高级职务。"},  // 午: 火 旺, 土 相
        {5, "★如果是测职务，父旺官衰，是在大部门、大机关中任普通职务。"},  // 辰: 火 休, 土 旺
        {3, "★如果是测职务，官旺父衰，单位小而职务高。"},                  // 寅: 火 相, 土 死
        {9, "●如果是测职务，官父两衰，必在小单位又是普通职务。"},          // 申: 火 囚, 土 休
    };
    for (const Case& c : cases) {
        const auto s = ExamSentences("111111", c.month, 1);
        int found = 0;
        for (const auto& x : s) found += x.find("如果是测职务") != std::string::npos ? 1 : 0;
        EXPECT_EQ(found, 1) << "month " << c.month;
        EXPECT_EQ(CountOf(s, c.sentence), 1) << "month " << c.month;
    }
}

// 朱雀 is the one sign that looks at the case's use god. 乾 on day 甲子 puts 朱雀
// on line 2, 寅 妻财: 旺 in a 寅 month, 死 in a 申 month.
TEST(KaoXue, VermilionBirdOnTheUseGod) {
    const std::string onUse = "★朱雀主文印之神，占仕途文章，朱雀要临用而旺，临旺则文章振发。";
    const std::string broken = "☆朱雀主文印之神，占仕途文章，衰弱空破，文书必难成就，考卷必遭破损或有漏答之题。";
    struct Case {
        int month, useGod;
        bool onUse, broken;
    };
    const Case cases[] = {
        {3, 2, true, false},   // the use god is 妻财
        {3, 4, false, false},  // 父母: 旺 and not void, so neither
        {9, 2, false, true},   // 死 and not strong
    };
    for (const Case& c : cases) {
        const auto s = ExamSentences("111111", c.month, 1, c.useGod);
        EXPECT_EQ(CountOf(s, onUse), c.onUse ? 1 : 0) << "month " << c.month << " use god " << c.useGod;
        EXPECT_EQ(CountOf(s, broken), c.broken ? 1 : 0) << "month " << c.month << " use god " << c.useGod;
    }
}
