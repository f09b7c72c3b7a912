/*
 * Tests three groups of chart rules: the auspicious and baleful stars (ShenSha) worked out from a
 * day-pillar number, the filter that gathers neutral, favourable and unfavourable explanation
 * sentences and composes them under chart options, and the rules that turn numbers into hexagram
 * line strings. The star and number rules are checked both as free functions and through a
 * CHexloreEx engine. Engine refusals must leave every output argument as it was and set LastError.
 * Line strings in these tests read top line first, with 1 and 2 for still lines and 3 and 4 for
 * moving ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "chart/ExplainFilter.h"
#include "chart/HexloreEx.h"
#include "chart/NumberRules.h"
#include "chart/ShenSha.h"
#include "common/Constants.h"

using hex::kBranches;

namespace {
// Branch number by name.
int B(std::string_view name) {
    // Linear scan of the twelve branch names. An unknown name gives -1, which no star lookup in
    // these tests expects.
    for (int b = 0; b < 12; ++b)
        if (kBranches[b] == name) return b;
    return -1;
}
}  // namespace

// ---- Shen Sha -------------------------------------------------------------

TEST(ShenSha, BlockOfDayJiaZi) {
    // The first row ends right after 太极 with CRLF, while the second row keeps a full-width space
    // before its CRLF. The anchored searches in the tests below depend on this layout.
    EXPECT_EQ(ShenShaBlock(1),
              "神煞：驿马-寅　桃花-酉　日禄-寅　贵人-丑、未　太极-子、午\r\n"
              "　　　羊刃-卯　华盖-辰　将星-子　劫煞-巳　灾煞-午　金舆-辰　\r\n");
    // WriteShenSha must append a single block that carries the format already set on the text,
    // with the same characters as ShenShaBlock.
    hex::RichText text;
    hex::TextFormat bold;
    bold.bold = true;
    text.SetFormat(bold);
    WriteShenSha(1, text);
    ASSERT_EQ(text.Blocks().size(), 1u);
    EXPECT_EQ(text.Blocks()[0].format, bold);
    EXPECT_EQ(text.PlainText(), ShenShaBlock(1));
}

TEST(ShenSha, StarsByDayStem) {
    struct Case {
        int day;
        const char *lu, *ren, *yu, *noble, *taiji;
    };
    // Day pillars 10..19 carry the stems 癸 甲 … 壬 in turn.
    const Case cases[] = {
        {10, "子", "丑", "寅", "卯、巳", "巳、申"}, {11, "寅", "卯", "辰", "丑、未", "子、午"},
        {12, "卯", "辰", "巳", "子、申", "子、午"}, {13, "巳", "午", "未", "亥、酉", "卯、酉"},
        {14, "午", "未", "申", "亥、酉", "卯、酉"}, {15, "巳", "午", "未", "丑、未", "丑、辰、未、戌"},
        {16, "午", "未", "申", "子、申", "丑、辰、未、戌"}, {17, "申", "酉", "戌", "寅、午", "寅、亥"},
        {18, "酉", "戌", "亥", "寅、午", "寅、亥"}, {19, "亥", "子", "丑", "卯、巳", "巳、申"},
        {0, "子", "丑", "寅", "卯、巳", "巳、申"},  // 癸亥, the sixtieth
    };
    for (const Case& c : cases) {
        const std::string block = ShenShaBlock(c.day);
        // The trailing characters pin each star to its place in the block. 金舆 closes the second
        // row with a space and CRLF, and 太极 closes the first row with a bare CRLF.
        EXPECT_NE(block.find(std::string("日禄-") + c.lu + "　"), std::string::npos) << c.day;
        EXPECT_NE(block.find(std::string("羊刃-") + c.ren + "　"), std::string::npos) << c.day;
        EXPECT_NE(block.find(std::string("金舆-") + c.yu + "　\r\n"), std::string::npos) << c.day;
        EXPECT_NE(block.find(std::string("贵人-") + c.noble + "　"), std::string::npos) << c.day;
        EXPECT_NE(block.find(std::string("太极-") + c.taiji + "\r\n"), std::string::npos) << c.day;
    }
}

TEST(ShenSha, StarsByDayBranchGroup) {
    struct Case {
        int day;
        const char *horse, *peach, *canopy, *general, *robbery, *disaster;
    };
    // One day from each of the four three-branch groups, so every group's horse, peach, canopy,
    // general, robbery and disaster branches are covered.
    const Case cases[] = {
        {12, "巳", "子", "未", "卯", "申", "酉"},  // 乙亥: 亥卯未
        {1, "寅", "酉", "辰", "子", "巳", "午"},   // 甲子: 申子辰
        {2, "亥", "午", "丑", "酉", "寅", "卯"},   // 乙丑: 巳酉丑
        {3, "申", "卯", "戌", "午", "亥", "子"},   // 丙寅: 寅午戌
    };
    for (const Case& c : cases) {
        const std::string block = ShenShaBlock(c.day);
        // Every star in this set sits mid-row, so each one is followed by a full-width space.
        for (auto [star, b] : {std::pair{"驿马-", c.horse}, {"桃花-", c.peach}, {"华盖-", c.canopy},
                               {"将星-", c.general}, {"劫煞-", c.robbery}, {"灾煞-", c.disaster}})
            EXPECT_NE(block.find(std::string(star) + b + "　"), std::string::npos) << c.day << star;
    }
}

TEST(ShenSha, StarsOnOneBranch) {
    struct Case {
        int day;
        const char* branch;
        const char* stars;
    };
    // ShenShaOf joins, in block order, the labels of every star that falls on the branch, and
    // gives an empty string when none does. For day 1, 寅 carries 驿马 and 日禄, matching the block
    // checked above.
    const Case cases[] = {
        {1, "寅", "驿马-日禄-"},
        {1, "子", "太极-将星-"},
        {1, "辰", "华盖-金舆-"},
        {1, "亥", ""},
        {1, "申", ""},
        {0, "巳", "驿马-贵人-太极-"},
        {0, "卯", "贵人-将星-"},
        {5, "戌", "太极-"},  // 戊辰
    };
    for (const Case& c : cases) EXPECT_EQ(ShenShaOf(c.day, B(c.branch)), c.stars) << c.day << c.branch;

    // ComputeChart needs SetInput first. With every pillar set to 1, the engine's lookup must
    // agree with ShenShaOf(1, ...).
    CHexloreEx engine;
    CastInput in;
    in.mainLines = in.changedLines = "111111";
    ASSERT_TRUE(engine.SetInput(in));
    ASSERT_TRUE(engine.ComputeChart(MPillarSet{1, 1, 1, 1, 1}));
    EXPECT_EQ(engine.ShenShaOf(B("寅")), "驿马-日禄-");
}

// ---- explanation filter -----------------------------------------------------

TEST(ExplainFilter, BeforeOptionsEverythingIsKeptWithMarks) {
    // With no options set, all three kinds are kept and marked (● neutral, ★ good, ☆ bad). They
    // come out neutral first, then good, then bad, whatever the order they were added in, and each
    // is followed by the default CRLF.
    MExplainFilter f;
    f.AddBad("凶");
    f.AddGood("吉");
    f.AddNeutral("平");
    EXPECT_EQ(f.Compose(), "●平\r\n★吉\r\n☆凶\r\n");
}

TEST(ExplainFilter, OptionsDecideWhatIsKept) {
    struct Case {
        bool mark, neutral, good, bad;
        const char* composed;
    };
    // The mark flag only toggles the symbols. Each of the other three flags keeps or drops its
    // kind, and the separator follows every kept sentence, the last one included.
    const Case cases[] = {
        {true, true, true, true, "●n1||●n2||★g1||☆b1||"},
        {false, true, true, true, "n1||n2||g1||b1||"},
        {true, false, true, false, "★g1||"},
        {true, true, false, true, "●n1||●n2||☆b1||"},
        {true, false, false, false, ""},
    };
    for (const Case& c : cases) {
        ChartSettings s;
        s.bPreSymbol = c.mark;
        s.bExplainNeutral = c.neutral;
        s.bExplainGood = c.good;
        s.bExplainBad = c.bad;
        MExplainFilter f;
        f.SetOptions(s);
        f.SetSeparator("||");
        // Favourable and unfavourable sentences added first still follow the neutral ones.
        f.AddBad("b1");
        f.AddGood("g1");
        f.AddNeutral("n1");
        f.AddNeutral("n2");
        EXPECT_EQ(f.Compose(), c.composed);
        EXPECT_EQ(f.Compose(), c.composed);  // composing does not empty the lists
    }
}

TEST(ExplainFilter, SeparatorAndClear) {
    MExplainFilter f;
    f.SetSeparator("\r\n\r\n");
    f.SetOptions(ChartSettings{});  // resets the separator
    EXPECT_EQ(f.Separator(), "\r\n");
    f.SetSeparator("\r\n\r\n");
    f.AddGood("甲");
    EXPECT_EQ(f.Compose(), "★甲\r\n\r\n");
    f.Clear();
    EXPECT_EQ(f.Compose(), "");
    f.AddNeutral("乙");
    EXPECT_EQ(f.Compose(), "●乙\r\n\r\n");  // options and separator survive Clear
}

// ---- numbers to hexagrams ---------------------------------------------------

TEST(NumberRules, TrigramToLines) {
    // Bit k of t turns the k-th character from '1' into '2'. For example, t = 5 (binary 101) gives
    // "212".
    const char* expected[8] = {"111", "211", "121", "221", "112", "212", "122", "222"};
    for (int t = 0; t < 8; ++t) {
        std::string out;
        ASSERT_TRUE(TrigramToLines(t, out));
        EXPECT_EQ(out, expected[t]);
    }
    // Out-of-range trigrams return false and leave the output string untouched.
    for (int t : {-1, 8, 100}) {
        std::string out = "keep";
        EXPECT_FALSE(TrigramToLines(t, out)) << t;
        EXPECT_EQ(out, "keep");
    }
}

TEST(NumberRules, NumberToGua) {
    struct Case {
        int code;
        const char *main, *changed;
    };
    const Case cases[] = {
        {111, "111113", "111112"},  // 乾为天, bottom line moving
        {886, "422222", "122222"},  // 坤为地, top line moving
        {0, "422222", "122222"},    // zeros read as 8, 8 and 6
        {123, "111411", "111111"},  // 乾 over 兑, third line moving
        {574, "114122", "111122"},  // 巽 over 艮, fourth line moving
    };
    for (const Case& c : cases) {
        std::string main, changed, error;
        ASSERT_TRUE(NumberToGua(c.code, main, changed, error)) << c.code;
        EXPECT_EQ(main, c.main) << c.code;
        EXPECT_EQ(changed, c.changed) << c.code;
    }
    CHexloreEx engine;
    // These cover a 9 in a trigram place, a third digit of 7, four digits and negative codes.
    for (int code : {911, 999, 191, 117, 1000, -1, -111}) {
        std::string main = "m", changed = "c";
        EXPECT_FALSE(engine.NumberToGua(code, main, changed)) << code;
        EXPECT_EQ(main, "m") << code;
        EXPECT_EQ(changed, "c") << code;
        EXPECT_FALSE(engine.LastError().empty()) << code;
    }
}

TEST(NumberRules, HourNumber) {
    // Each number covers an odd hour and the even hour after it, so both 23 and 0 give 1.
    const int expected[24] = {1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 1};
    for (int h = 0; h < 24; ++h) EXPECT_EQ(HourNumber(h), expected[h]) << h;
}

TEST(NumberRules, NumbersToGua) {
    struct Case {
        uint8_t mode;
        const char *first, *second;
        uint8_t method;
        int hour;
        int upper, lower;
        const char *main, *changed;
    };
    // Mode 0 splits one digit string so that the upper part gets the shorter half. Each sum is
    // reduced mod 8 with 0 read as 8. Method 2 moves the line given by the total mod 6, method 0
    // adds the hour number to the total first, and method 1 uses the hour number alone.
    const Case cases[] = {
        // "12345": 1+2 = 3 离 over 3+4+5 = 12 震; 15 moves line 3.
        {0, "12345", "", 2, 0, 3, 12, "121421", "121121"},
        // "123": 1 乾 over 5 巽; a total of 6 moves the top line.
        {0, "123", "", 2, 0, 1, 5, "311112", "211112"},
        // "2017" at 10 o'clock: 2 兑 over 8 坤 (a multiple of 8); 2 + 8 + 6 moves line 4.
        {0, "2017", "", 0, 10, 2, 8, "213222", "212222"},
        // Hour number alone: 亥 hour gives 12, a multiple of 6, the top line.
        {0, "2017", "", 1, 21, 2, 8, "411222", "111222"},
        // Two numbers: 10 兑 over 28 震; 38 moves line 2.
        {1, "2017", "6688", 2, 0, 10, 28, "211241", "211211"},
        // One digit: the upper half is empty and its sum 0 gives 坤.
        {0, "7", "", 2, 0, 0, 7, "222124", "222121"},
    };
    for (const Case& c : cases) {
        NumberCastParams p{c.mode, c.first, c.second, c.method};
        CastInput cast;
        std::string error;
        ASSERT_TRUE(NumbersToGua(p, c.hour, cast, error)) << c.first << error;
        EXPECT_EQ(cast.upperNumber, c.upper) << c.first;
        EXPECT_EQ(cast.lowerNumber, c.lower) << c.first;
        // For method 2 the total picks the line. In the first case 3 + 12 = 15, and 15 mod 6 = 3.
        EXPECT_EQ(cast.totalNumber, c.upper + c.lower) << c.first;
        EXPECT_EQ(cast.mainLines, c.main) << c.first;
        EXPECT_EQ(cast.changedLines, c.changed) << c.first;
    }
}

TEST(NumberRules, NumbersToGuaRefusals) {
    struct Case {
        NumberCastParams p;
        int hour;
        const char* error;
    };
    // A minus sign or a space counts as a non-digit and gets the digit message. A method of 3, an
    // hour outside 0..23 and oversized sums are only required to fail with some message.
    const Case cases[] = {
        {{0, "12a", "", 0}, 0, "应该输入数字！"},
        {{0, "-12", "", 0}, 0, "应该输入数字！"},
        {{1, "12", "3 4", 0}, 0, "应该输入数字！"},
        {{0, "12", "", 3}, 0, nullptr},
        {{0, "12", "", 0}, 24, nullptr},
        {{0, "12", "", 0}, -1, nullptr},
        {{0, std::string(8000, '9'), "", 0}, 0, nullptr},  // sums beyond the 16-bit fields
    };
    for (const Case& c : cases) {
        CastInput cast;
        // These sentinels show that a refused cast writes nothing into the output.
        cast.mainLines = "keep";
        cast.upperNumber = 77;
        CHexloreEx engine;
        EXPECT_FALSE(engine.NumbersToGua(c.p, c.hour, cast)) << c.p.first;
        EXPECT_EQ(cast.mainLines, "keep");
        EXPECT_EQ(cast.upperNumber, 77);
        EXPECT_FALSE(engine.LastError().empty());
        if (c.error) {
            EXPECT_EQ(engine.LastError(), c.error);
        }
    }
    // A non-digit in the ignored second string of a one-number cast is no fault.
    CastInput cast;
    std::string error;
    // Mode 0 reads only the first string.
    EXPECT_TRUE(NumbersToGua({0, "12", "x", 0}, 0, cast, error));
}
