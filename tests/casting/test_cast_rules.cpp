/*
 * Checks the casting rules that turn each kind of input into six-character line strings. The first
 * character is the top line and the last is the bottom line. '1' and '2' are plain lines, and '3'
 * and '4' mark moving ones. The cases cover coin tosses, the name grid, trigram picks, the random
 * code stock, paired hexagram names and the saved default method, and they pin what each function
 * leaves untouched when it refuses input.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "TestTempDir.h"
#include "casting/CastRules.h"
#include "chart/NumberRules.h"
#include "common/Constants.h"
#include "common/IniFile.h"
#include "common/Random.h"

using namespace casting;

// ChangedLines flips only the moving marks: '3' becomes '2' and '4' becomes '1', so "431212" gives
// "121212", while strings with no moving line come back unchanged.
TEST(LineStrings, ChangedStringTurnsOnlyMovingLines) {
    struct Case {
        const char* main;
        const char* changed;
    };
    const Case cases[] = {{"222131", "222121"}, {"431212", "121212"}, {"111111", "111111"}, {"343434", "212121"}};
    for (const Case& c : cases) EXPECT_EQ(ChangedLines(c.main), c.changed) << c.main;
}

TEST(LineStrings, TrigramsAndSums) {
    EXPECT_EQ(hex::TrigramLines(7), "222");
    EXPECT_EQ(hex::TrigramLines(0) + hex::TrigramLines(7), "111222");  // 乾 over 坤
    struct Case {
        long long sum;
        int trigram;
    };
    // Remainder 1 乾 … 7 艮, 0 坤.
    const Case cases[] = {{1, 0}, {7, 6}, {8, 7}, {9, 0}, {16, 7}, {0, 7}};
    // The expected values match (sum - 1) taken modulo 8 with a non-negative result: 9 gives 0, 16
    // gives 7, and 0 also gives 7.
    for (const Case& c : cases) EXPECT_EQ(TrigramOfSum(c.sum), c.trigram) << c.sum;
    EXPECT_EQ(MovingLineOfTotal(12), 6);
    EXPECT_EQ(MovingLineOfTotal(4), 4);
}

TEST(LineStrings, MarkMovingLineRefusesBadInput) {
    std::string m = "111222", c = m;
    // Line numbers run from 1 at the bottom to 6 at the top, so 0 and 7 are refused.
    EXPECT_FALSE(MarkMovingLine(m, c, 0));
    EXPECT_FALSE(MarkMovingLine(m, c, 7));
    EXPECT_TRUE(MarkMovingLine(m, c, 1));
    EXPECT_EQ(m, "111224");
    EXPECT_EQ(c, "111221");
    EXPECT_FALSE(MarkMovingLine(m, c, 1));  // already moving
    std::string shortMain = "1112", shortChanged = "1112";
    // Strings shorter than six characters are refused and left as they were.
    EXPECT_FALSE(MarkMovingLine(shortMain, shortChanged, 1));
    EXPECT_EQ(shortMain, "1112");
}

TEST(Methods, NamesAndDefaultMethod) {
    EXPECT_EQ(CastMethodName(0), "铜钱摇卦");
    EXPECT_EQ(CastMethodName(8), "三数起卦");
    // Only methods 0 to 8 have names; any other value gives an empty string.
    EXPECT_EQ(CastMethodName(9), "");
    EXPECT_EQ(CastMethodName(-1), "");
    EXPECT_EQ(MethodPickerCaption(6), "\u3000随\u3000机\u3000起\u3000卦");
    struct Case {
        int stored, used;
    };
    // A stored -1 survives as "no default" and 0 to 8 are kept, while any other stored value falls
    // back to method 0.
    const Case cases[] = {{-1, -1}, {0, 0}, {8, 8}, {12, 0}, {-5, 0}, {9, 0}};
    for (const Case& c : cases) EXPECT_EQ(ResolveDefaultMethod(c.stored), c.used) << c.stored;

    const std::string path = testsupport::ProgramTempDir().Path("cast_rules_set.ini");
    // Removes a file left by an earlier run, so that the first read finds no saved value.
    std::filesystem::remove(path);
    hex::IniFile ini(path);
    EXPECT_EQ(ReadDefaultMethod(ini), -1);
    // Clicking method 3 with the box ticked stores 3, and clicking with it unticked stores -1,
    // which clears the default. Each read opens a new IniFile on the path, so each value must have
    // reached the file.
    EXPECT_TRUE(WriteDefaultMethod(ini, DefaultMethodAfterClick(3, true)));
    EXPECT_EQ(ReadDefaultMethod(hex::IniFile(path)), 3);
    EXPECT_TRUE(WriteDefaultMethod(ini, DefaultMethodAfterClick(3, false)));
    EXPECT_EQ(ReadDefaultMethod(hex::IniFile(path)), -1);
}

TEST(Coins, ItemsToLines) {
    std::string m, c;
    ASSERT_TRUE(CoinLines({0, 0, 0, 0, 0, 0}, m, c));  // accepting at once
    EXPECT_EQ(m, "111111");
    EXPECT_EQ(c, "111111");
    // A toss of three fronts is item 3: moving yin.
    EXPECT_EQ(CoinItemOfBacks(0), 3);
    EXPECT_EQ(CoinItemOfBacks(1), 0);
    EXPECT_EQ(CoinItemOfBacks(3), 2);
    // Each item k maps to the character '1' + k, so items 0, 1, 2, 0, 0, 3 yield "123114"; the
    // first array entry is the top line.
    std::array<int, 6> items{0, 1, 2, 0, 0, CoinItemOfBacks(0)};
    ASSERT_TRUE(CoinLines(items, m, c));
    EXPECT_EQ(m, "123114");
    EXPECT_EQ(c, "122111");
    // Item 4 is out of range, so the cast is refused and the earlier strings stay.
    EXPECT_FALSE(CoinLines({0, 0, 4, 0, 0, 0}, m, c));
    EXPECT_EQ(m, "123114");
    // The first toss sets the bottom group, the sixth the top one.
    EXPECT_EQ(CoinGroupOfToss(1), 5);
    EXPECT_EQ(CoinGroupOfToss(6), 0);
    EXPECT_EQ(CoinGroupOfToss(7), -1);
    EXPECT_EQ(CoinTossCaption(0), "第1次摇");
    EXPECT_EQ(CoinTossCaption(5), "第6次摇");
    // After six tosses the caption turns into the text for laying out the cast.
    EXPECT_EQ(CoinTossCaption(6), "布卦");
}

TEST(Coins, TossesReachEveryReading) {
    // Every reading, old yin and old yang included, must come up.
    hex::Random rng(12345);
    std::array<int, 4> seen{};
    // Makes 400 tosses with a fixed seed; each of the four items must come up more than 20 times.
    for (int i = 0; i < 400; ++i) {
        const auto f = TossCoins(rng);
        seen[static_cast<size_t>(CoinItemOfBacks(f[0] + f[1] + f[2]))]++;
    }
    for (int n : seen) EXPECT_GT(n, 20);
}

TEST(NameGrid, CellsAndMovingBoxes) {
    // Row 0 of the grid holds palace headers, which name no hexagram, so NameGridHexagram gives -1
    // there.
    EXPECT_EQ(NameGridText(0, 0), "  乾宫");
    EXPECT_EQ(NameGridText(7, 8), "水地比  ");
    EXPECT_EQ(NameGridHexagram(0, 0), -1);
    EXPECT_EQ(NameGridHexagram(3, 2), 25);
    struct Case {
        int column, row;
        unsigned boxes;
        const char* main;
        const char* changed;
    };
    const Case cases[] = {
        {0, 1, 0, "111111", "111111"},       // 乾为天
        {0, 1, 1u << 0, "111113", "111112"},  // Chk0: the bottom line turns into yin
        {7, 1, 1u << 5, "422222", "122222"},  // 坤为地, top line
        {7, 4, 0, "222111", "222111"},       // 地天泰
        {0, 2, (1u << 0) | (1u << 3), "113114", "112111"},  // 天风姤
    };
    for (const Case& c : cases) {
        std::string m, ch, error;
        ASSERT_TRUE(NameGridLines(c.column, c.row, c.boxes, m, ch, error)) << c.column << "," << c.row;
        EXPECT_EQ(m, c.main) << c.column << "," << c.row;
        EXPECT_EQ(ch, c.changed) << c.column << "," << c.row;
    }
    std::string m = "x", ch = "x", error;
    // The header cell (0, 0) names no hexagram, so the call fails and both outputs keep "x".
    EXPECT_FALSE(NameGridLines(0, 0, 0, m, ch, error));
    EXPECT_EQ(m, "x");
}

TEST(NameGrid, EveryNameMatchesItsTrigrams) {
    // Palace order: each palace's first hexagram doubles its trigram.
    std::set<std::string> all;
    // All 64 hexagram strings must be six characters long and all must differ from one another.
    for (int h = 0; h < 64; ++h) {
        const std::string lines = HexagramLines(h);
        ASSERT_EQ(lines.size(), 6u) << h;
        all.insert(lines);
    }
    EXPECT_EQ(all.size(), 64u);
    for (int p = 0; p < 8; ++p) EXPECT_EQ(HexagramLines(p * 8), hex::TrigramLines(p) + hex::TrigramLines(p));
    std::string lines = "kept";
    EXPECT_FALSE(HexagramLinesOfName("天X姤", false, lines));  // an unknown nature word
    EXPECT_EQ(lines, "kept");
}

TEST(TrigramPicker, ListAndLines) {
    EXPECT_EQ(TrigramListItem(0), "乾 天 1");
    EXPECT_EQ(TrigramListItem(7), "坤 地 8");
    std::string m, c;
    // Upper trigram 7 over lower trigram 0, with bit 5 set, marks the top line, whose '2' becomes
    // '4'.
    ASSERT_TRUE(TrigramPairLines(7, 0, 1u << 5, m, c));  // 坤 over 乾, top line
    EXPECT_EQ(m, "422111");
    EXPECT_EQ(c, "122111");
    // Trigram indices run from 0 to 7, so 8 is refused.
    EXPECT_FALSE(TrigramPairLines(8, 0, 0, m, c));
}

TEST(RandomStock, HundredDistinctCodesThenRefill) {
    hex::Random rng(2024);
    RandomCodeStock stock;
    std::set<int> used;
    // Each code has three digits: the hundreds and tens digits lie in 1 to 8, and the units digit
    // lies in 1 to 6. The first Take fills the stock and takes one code, leaving 99, and each
    // later Take removes one more.
    for (int i = 0; i < 100; ++i) {
        const int code = stock.Take(rng);
        EXPECT_GE(code / 100, 1);
        EXPECT_LE(code / 100, 8);
        EXPECT_GE(code / 10 % 10, 1);
        EXPECT_LE(code / 10 % 10, 8);
        EXPECT_GE(code % 10, 1);
        EXPECT_LE(code % 10, 6);
        used.insert(code);
        EXPECT_EQ(stock.Codes().size(), 99u - static_cast<size_t>(i));
    }
    EXPECT_EQ(used.size(), 100u);
    EXPECT_TRUE(stock.Codes().empty());
    // Taking from an empty stock refills it before taking, so 99 codes are left again.
    stock.Take(rng);  // the 101st cast refills
    EXPECT_EQ(stock.Codes().size(), 99u);
}

TEST(RandomStock, TakesTheLastCodeAndTwoStocksAreSeparate) {
    hex::Random a(7), b(7);
    RandomCodeStock one, two;
    one.FillRandomCodes(a);
    // NextCast uses the last code of the stock, so its lines must equal what NumberToGua gives for
    // that code.
    const int last = one.Codes().back();
    std::string m, c;
    one.NextCast(a, m, c);
    std::string em, ec, error;
    ASSERT_TRUE(NumberToGua(last, em, ec, error));
    EXPECT_EQ(m, em);
    EXPECT_EQ(c, ec);
    // Two stocks with the same seed fill the same way but share no state, so the first Take from
    // two leaves one untouched.
    EXPECT_EQ(two.Take(b), last);  // same seed, its own stock
    EXPECT_EQ(one.Codes().size(), 99u);
}

TEST(PairCast, ListEntries) {
    EXPECT_EQ(PairListEntry(0), "------【乾宫】------");
    EXPECT_EQ(PairListEntry(1), "乾为天");
    EXPECT_EQ(PairListEntry(71), "水地比");
    EXPECT_EQ(PairListShortName(0), "");
    EXPECT_EQ(PairListShortName(1), "乾");
    EXPECT_EQ(PairListShortName(2), "姤");   // 天风姤
    EXPECT_EQ(PairListShortName(8), "大有");  // 火天大有
    // Every picked entry gives a short name that the parser knows.
    for (int e = 0; e < kPairListSize; ++e) {
        if (e % 9 == 0) continue;
        std::string m, c, error;
        EXPECT_TRUE(ParsePairCast(PairEditText(PairListShortName(e), "乾"), m, c, error)) << e;
    }
}

TEST(PairCast, ParsesAndRefuses) {
    const std::string general = "请输入正确的主变卦名简称！例如：泰 师";
    struct Case {
        const char* text;
        bool ok;
        const char* main;
        const char* changed;
        std::string error;
    };
    // The main string marks as moving each line where the two hexagrams differ. 泰 "222111" and 师
    // "222212" differ at indices 3 and 5, so 泰 becomes "222313". 乾 and 坤 differ everywhere, giving
    // "333333". Text with no space between the names is refused with the general message, and a
    // bad name gets a prefix saying which name is wrong.
    const Case cases[] = {
        {"泰 师", true, "222313", "222212", ""},
        {"  泰   师 ", true, "222313", "222212", ""},
        {"乾 乾", true, "111111", "111111", ""},
        {"乾 坤", true, "333333", "222222", ""},
        {"泰师", false, "", "", general},
        {"泰", false, "", "", general},
        {"泰 xx", false, "", "", "变卦名不对！" + general},
        {"天 师", false, "", "", "主卦名不对！" + general},
    };
    for (const Case& c : cases) {
        std::string m = "kept", ch = "kept", error;
        EXPECT_EQ(ParsePairCast(c.text, m, ch, error), c.ok) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(m, c.ok ? c.main : "kept") << c.text;
        EXPECT_EQ(ch, c.ok ? c.changed : "kept") << c.text;
    }
}
