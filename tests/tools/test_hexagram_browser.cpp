// The hexagram-text browser's content: palace lists, line figures from the
// names, and the classic's texts laid out with 用九 / 用六 once.
#include <gtest/gtest.h>

#include <string>

#include "casting/CastRules.h"
#include "chart/ClassicText.h"
#include "tools/HexagramBrowser.h"

using namespace tools;

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
}

std::string Memo(int k, const hex::TextStore& texts = hex::TextStore::Program()) {
    std::vector<std::string> items;
    LoadYiJingText(k, items, texts);
    return ZhouYiMemoText(items);
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(HexagramBrowser, PalacesAndFigures) {
    struct Case { int palace, index; const char* name; const char* lines; };
    const Case cases[] = {
        {0, 0, "乾为天", "111111"},   {0, 1, "天风姤", "111112"},   {7, 0, "坤为地", "222222"},
        {1, 7, "雷泽归妹", "221211"}, {4, 1, "风天小畜", "112111"}, {7, 7, "水地比", "212222"},
        {2, 0, "离为火", "121121"},   {5, 0, "坎为水", "212212"},
    };
    for (const Case& c : cases) {
        const auto names = ZhouYiPalaceNames(c.palace);
        ASSERT_EQ(names.size(), 8u);
        EXPECT_EQ(names[static_cast<size_t>(c.index)], c.name);
        std::string lines;
        ASSERT_TRUE(ZhouYiLines(c.palace, c.index, lines)) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
    // Every figure is the hexagram's own: the 64 are all different and agree
    // with the casting rules' table.
    for (int k = 0; k < 64; ++k) {
        std::string lines;
        ASSERT_TRUE(ZhouYiLines(k / 8, k % 8, lines));
        EXPECT_EQ(lines, casting::HexagramLines(k)) << k;
    }
    std::string untouched = "x";
    EXPECT_FALSE(ZhouYiLines(8, 0, untouched));
    EXPECT_FALSE(ZhouYiLines(0, -1, untouched));
    EXPECT_EQ(untouched, "x");
    EXPECT_TRUE(ZhouYiPalaceNames(8).empty());

    const auto gou = ZhouYiLineSymbols("111112");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(gou[static_cast<size_t>(i)], "━━━　");
    EXPECT_EQ(gou[5], "━　━　");
}

TEST(HexagramBrowser, MemoLayout) {
    const std::string qian = Memo(0);
    EXPECT_EQ(qian.rfind("※乾：元亨利贞。\r\n  ", 0), 0u) << qian.substr(0, 60);
    EXPECT_EQ(Count(qian, "★"), 7u);  // six lines and 用九
    EXPECT_TRUE(EndsWith(qian, "★用九：见群龙无首，吉。\r\n  象曰：用九，天德不可为首也。\r\n\r\n"));
    EXPECT_EQ(Count(qian, "用九：见群龙无首"), 1u);
    EXPECT_NE(qian.find("★初九：潜龙，勿用。\r\n  象曰：潜龙勿用，阳在下也。\r\n\r\n★九二"), std::string::npos);

    const std::string kun = Memo(56);
    EXPECT_EQ(Count(kun, "★"), 7u);
    EXPECT_TRUE(EndsWith(kun, "★用六：利永贞。\r\n  象曰：用六永贞，以大终也。\r\n\r\n"));
    EXPECT_EQ(Count(kun, "用六：利永贞"), 1u);

    // Every other hexagram: judgement, two commentaries, then six line pairs.
    for (int k = 1; k < 64; ++k) {
        if (k == 56) continue;
        const std::string t = Memo(k);
        EXPECT_EQ(t.rfind("※", 0), 0u) << k;
        EXPECT_EQ(Count(t, "★"), 6u) << k;
        EXPECT_EQ(Count(t, "用九"), 0u) << k;
        EXPECT_TRUE(EndsWith(t, "\r\n\r\n")) << k;
    }

    // Texts from a store of one's own: a hexagram whose texts are missing
    // gives an empty memo, not a broken one.
    hex::TextStore empty;
    EXPECT_EQ(Memo(3, empty), "");
}
