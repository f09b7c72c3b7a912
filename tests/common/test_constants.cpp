#include <gtest/gtest.h>

#include "common/Constants.h"

using namespace hex;

TEST(Constants, SexagenaryNumbering) {
    struct Case { int n; const char* name; const char* nayin; };
    const Case cases[] = {
        {0, "癸亥", "大海水"}, {1, "甲子", "海中金"}, {2, "乙丑", "海中金"},
        {59, "壬戌", "大海水"}, {3, "丙寅", "炉中火"}, {60, "癸亥", "大海水"},
        {31, "甲午", "沙中金"}, {58, "辛酉", "石榴木"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SexagenaryName(c.n), c.name) << c.n;
        EXPECT_EQ(kNaYin[NaYinIndex(c.n)], c.nayin) << c.n;
    }
    EXPECT_EQ(SexagenaryOf(1, 1), 1);
    EXPECT_EQ(SexagenaryOf(0, 0), 0);
    EXPECT_EQ(SexagenaryOf(9, 11), 59);
    EXPECT_EQ(SexagenaryOf(1, 2), -1);  // 甲丑 does not exist
    // Year pillar: 1984 is 甲子, 2024 is 甲辰, 1 BC (year 0) is 庚申.
    EXPECT_EQ(SexagenaryName(YearPillarOf(1984)), "甲子");
    EXPECT_EQ(SexagenaryName(YearPillarOf(2024)), "甲辰");
    EXPECT_EQ(SexagenaryName(YearPillarOf(0)), "庚申");
}

TEST(Constants, TrigramStrings) {
    const char* expected[8] = {"111", "211", "121", "221", "112", "212", "122", "222"};
    for (int t = 0; t < 8; ++t) EXPECT_EQ(TrigramLines(t), expected[t]) << kTrigrams[t];
    EXPECT_EQ(NaJiaStem(0, true), 9);   // 乾 outer 壬
    EXPECT_EQ(NaJiaStem(0, false), 1);  // 乾 inner 甲
    EXPECT_EQ(NaJiaStem(7, false), 2);  // 坤 inner 乙
    EXPECT_EQ(NaJiaStem(3, false), 7);  // 震 keeps 庚
}

TEST(Constants, HexagramNamesInPalaceOrder) {
    struct Case { int n; const char* name; const char* shortName; };
    const Case cases[] = {
        {0, "乾为天", "乾"}, {7, "火天大有", "大有"}, {15, "雷泽归妹", "归妹"},
        {56, "坤为地", "坤"}, {63, "水地比", "比"},   {34, "风火家人", "家人"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kHexagramNames[c.n], c.name);
        EXPECT_EQ(kHexagramShortNames[c.n], c.shortName);
    }
    // The pure hexagram of each palace is named after the palace trigram.
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(kHexagramNames[p * 8].substr(0, 3), kTrigrams[p]);
    // Every long name ends with its short name.
    for (int n = 0; n < 64; ++n) {
        const auto l = kHexagramNames[n];
        const auto s = kHexagramShortNames[n];
        if (n % 8 != 0) EXPECT_EQ(l.substr(l.size() - s.size()), s) << n;
    }
}

TEST(Constants, RuleTablesAgree) {
    for (int b = 0; b < 12; ++b) EXPECT_EQ(kBranchElementPolarity[b] / 2, kBranchElement[b]) << b;
    for (int s = 0; s < 10; ++s) EXPECT_EQ(kStemElementPolarity[s] / 2, kStemElement[s]) << s;
    // Relatives: same element 兄弟, palace generates the line 子孙, controls it 妻财.
    EXPECT_EQ(RelativeOf(4, 4), 0);
    EXPECT_EQ(RelativeOf(0, 4), 1);
    EXPECT_EQ(RelativeOf(1, 4), 2);
    EXPECT_EQ(RelativeOf(2, 4), 3);
    EXPECT_EQ(RelativeOf(3, 4), 4);
    EXPECT_EQ(kProvinces[0], "福建省");
    EXPECT_EQ(kProvinces[kUnknownProvince], "未知地");
    EXPECT_EQ(kBase64Alphabet.size(), 64u);
}
