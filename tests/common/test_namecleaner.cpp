/*
 * Runs SanitizeName over a table of inputs and limits, checking both the returned flag and the
 * rewritten string.
 */
#include <gtest/gtest.h>

#include "common/NameCleaner.h"
#include "common/TextUtil.h"

using namespace hex;

TEST(NameCleaner, RemovesTheSetCutsByCharactersAndReportsRemovalsOnly) {
    std::string gbk5c, gbk7c;
    ASSERT_TRUE(gb18030ToUtf8("\x81\x5c", gbk5c));  // trail byte is the backslash code
    ASSERT_TRUE(gb18030ToUtf8("\x81\x7c", gbk7c));  // trail byte is the bar code
    // The cases show that max counts characters (an emoji is one) and 0 means no limit. The flag
    // is true only when a character was removed or an empty input was replaced, so a plain cut
    // such as "abc" to "ab" reports false.
    struct Case { std::string in; int max; std::string out; bool changed; };
    const Case cases[] = {
        {"", 10, "甲", true},
        {"", 0, "甲", true},
        {"a*b?c", 10, "abc", true},
        {"abc", 2, "ab", false},
        {"** **", 10, "", true},               // only removable characters: empty, not 甲
        {"a   b", 0, "ab", true},
        {"\"*<>?\\/|:' x", 0, "x", true},
        {"甲乙丙丁戊己庚辛壬癸子", 10, "甲乙丙丁戊己庚辛壬癸", false},
        {"甲乙丙丁戊abcde", 10, "甲乙丙丁戊abcde", false},
        {"张 三:李?四王五赵六钱七", 5, "张三李四王", true},
        {gbk5c + gbk7c + "\\", 10, gbk5c + gbk7c, true},
        {gbk5c + gbk7c, 10, gbk5c + gbk7c, false},
        {"财运😀\t", 3, "财运😀", false},
        {"..", 0, "..", false},
    };
    for (const Case& c : cases) {
        std::string t = c.in;
        EXPECT_EQ(SanitizeName(t, c.max), c.changed) << c.in;
        EXPECT_EQ(t, c.out) << c.in;
    }
}
