/*
 * Checks the stroke-count table MStrokeLength, which gives each Chinese character a traditional
 * count or, when the flag is set, a simplified one, looked up from UTF-8 text or from a code
 * point. One test pins single characters, and the other walks every two-byte GBK code to show that
 * each ideograph has both counts.
 */
#include <gtest/gtest.h>

#include <string>

#include "casting/StrokeLength.h"
#include "common/TextUtil.h"

TEST(StrokeTable, KnownCounts) {
    const MStrokeLength strokes;
    struct Case {
        const char* ch;
        int traditional, simplified;
    };
    // With the flag set, 龙, 说, 张, 门 and 书 get their own smaller counts, while unflagged they get
    // the traditional counts. Only the first character of the text is read, and anything that is
    // not an ideograph, including the empty string, gives 0.
    const Case cases[] = {
        {"事", 8, 8}, {"亊", 8, 7}, {"一", 1, 1},  {"江", 7, 6},  // 氵 counts as 水
        {"龙", 16, 5}, {"龍", 16, 16}, {"说", 14, 9}, {"爻", 4, 4}, {"好", 6, 6},
        // A simplified character counts as its traditional form; 后 and 干 are their own.
        {"张", 11, 7}, {"门", 8, 3}, {"书", 10, 4}, {"后", 6, 6}, {"干", 3, 3},
        {"事情", 8, 8},  // only the first character counts
        {"A", 0, 0},   {"", 0, 0},    {"\xE3\x80\x80", 0, 0},  // ideographic blank
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strokes.GetStrokes(c.ch, false), c.traditional) << c.ch;
        EXPECT_EQ(strokes.GetStrokes(c.ch, true), c.simplified) << c.ch;
    }
    // U+F92C gives the same count whether it is passed as a code point or as its three UTF-8
    // bytes.
    EXPECT_EQ(strokes.GetStrokes(U'\uF92C', false), strokes.GetStrokes(std::string("\xEF\xA4\xAC"), false));
    EXPECT_GT(strokes.GetStrokes(U'\uF92C', false), 0);
    EXPECT_EQ(strokes.GetStrokes(U'\U00020000', false), 0);  // beyond GBK
}

TEST(StrokeTable, EveryGbkIdeographHasBothCounts) {
    const MStrokeLength strokes;
    size_t ideographs = 0;
    // Lead bytes 0x81 to 0xFE and trail bytes 0x40 to 0xFE, skipping 0x7F, cover the two-byte GBK
    // range. Only codes that decode to a single CJK unified or compatibility ideograph are counted
    // and checked.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            std::string utf8;
            if (!hex::gb18030ToUtf8(std::string_view(bytes, 2), utf8)) continue;
            const std::u32string cps = hex::toU32(utf8);
            if (cps.size() != 1) continue;
            const char32_t cp = cps[0];
            const bool unified = cp >= 0x4E00 && cp <= 0x9FA5;
            const bool compat = cp >= 0xF900 && cp <= 0xFAFF;
            if (!unified && !compat) continue;
            ++ideographs;
            EXPECT_GT(strokes.GetStrokes(cp, false), 0) << std::hex << static_cast<unsigned>(cp);
            EXPECT_GT(strokes.GetStrokes(cp, true), 0) << std::hex << static_cast<unsigned>(cp);
        }
    }
    // The number of ideographs found must reach a fixed floor, and the table must hold at least
    // that many entries.
    EXPECT_GE(ideographs, 20892u);
    EXPECT_GE(MStrokeLength::Count(), ideographs);
}
