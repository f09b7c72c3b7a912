/*
 * Checks the FloorMod and TextUtil helpers against fixed values. These cover floor division and
 * modulo, cutting and padding by display width, UTF-8 validation, GB18030 conversion with fallback
 * decoding, and line splitting and trimming.
 */
#include <gtest/gtest.h>

#include "common/FloorMod.h"
#include "common/TextUtil.h"

using namespace hex;

TEST(FloorMod, NegativeValuesWrapToTheDivisorSign) {
    struct Case { int a, m, mod, div; };
    // Unlike C++ %, the remainder takes the divisor's sign and the quotient rounds toward minus
    // infinity. For example, 7 mod -5 is -3 with quotient -2, since -2*-5 + -3 = 7, and -13 mod 12
    // is 11 with quotient -2.
    const Case cases[] = {
        {-1, 12, 11, -1}, {-12, 12, 0, -1}, {-13, 12, 11, -2}, {13, 12, 1, 1},
        {0, 5, 0, 0},     {-7, 5, 3, -2},   {7, -5, -3, -2},   {-4712 + 6897, 60, 25, 36},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(floorMod(c.a, c.m), c.mod) << c.a << " mod " << c.m;
        EXPECT_EQ(floorDiv(c.a, c.m), c.div) << c.a << " div " << c.m;
    }
    EXPECT_DOUBLE_EQ(floorModD(-30.0, 360.0), 330.0);
    EXPECT_DOUBLE_EQ(floorModD(725.0, 360.0), 5.0);
}

TEST(TextUtil, WidthCutAndPad) {
    struct Case { const char* text; int width; const char* cut; int fullWidth; };
    // Per the cases, a CJK character is two columns wide and ASCII is one. So "a甲b" is 4 wide, and
    // a width of 2 keeps only "a".
    const Case cases[] = {
        {"abc", 2, "ab", 3},
        {"甲乙丙", 4, "甲乙", 6},
        {"甲乙丙", 5, "甲乙", 6},   // never half a character
        {"a甲b", 2, "a", 4},
        {"", 3, "", 0},
        {"张三ab", 100, "张三ab", 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cutToWidth(c.text, c.width), c.cut) << c.text;
        EXPECT_EQ(displayWidth(c.text), c.fullWidth) << c.text;
    }
    EXPECT_EQ(cutToChars("甲乙丙丁", 2), "甲乙");
    EXPECT_EQ(lastChars("甲乙丙丁", 2), "丙丁");
    EXPECT_EQ(charCount("甲a乙"), 3u);
    // Padding fills display columns: 甲 takes two, so two spaces reach width 4. Text already wider
    // than the target is returned unchanged.
    EXPECT_EQ(padRight("甲", 4), "甲  ");
    EXPECT_EQ(padLeft("甲", 4), "  甲");
    EXPECT_EQ(padRight("甲乙丙", 4), "甲乙丙");
}

TEST(TextUtil, Utf8Validation) {
    EXPECT_TRUE(isValidUtf8("六爻"));
    EXPECT_TRUE(isValidUtf8("😀"));
    EXPECT_FALSE(isValidUtf8("\xC1\xBF"));          // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(isValidUtf8("\xE5\x85"));          // truncated
    EXPECT_FALSE(isValidUtf8("\xC1\xF9\xD8\xB3"));  // 六爻 in GBK
}

TEST(TextUtil, Gb18030RoundTripAndFallbackDecoding) {
    const std::string gbk = "\xC1\xF9\xD8\xB3";  // 六爻
    std::string u8;
    ASSERT_TRUE(gb18030ToUtf8(gbk, u8));
    EXPECT_EQ(u8, "六爻");
    std::string back;
    ASSERT_TRUE(utf8ToGb18030(u8, back));
    EXPECT_EQ(back, gbk);
    EXPECT_EQ(decodeText(gbk), "六爻");
    // Bytes that are not valid UTF-8 go through the GB18030 fallback. The second call expects its
    // leading three bytes to be dropped.
    EXPECT_EQ(decodeText("\xEF\xBB\xBF六爻"), "六爻");
    // GBK 0x81 0x5C and 0x81 0x7C: trail bytes that look like '\' and '|'.
    EXPECT_EQ(decodeText("\x81\x5C\x81\x7C"), "乗亅" );
    // gbkBytesOf returns an empty string for characters that have no GBK form.
    EXPECT_EQ(gbkBytesOf(U'六'), "\xC1\xF9");
    EXPECT_EQ(gbkBytesOf(U'😀'), "");
    // A stray byte costs one replacement character, not the rest of the text.
    EXPECT_EQ(decodeText("\xC1\xF9\xFF" "a"), "六\xEF\xBF\xBD" "a");
}

TEST(TextUtil, SplitLinesAndTrim) {
    EXPECT_EQ(splitLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(splitLines("a\n"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(trim("  x y \r"), "x y");
    EXPECT_TRUE(equalsNoCase("Set", "sET"));
    EXPECT_FALSE(equalsNoCase("甲", "乙"));
}
