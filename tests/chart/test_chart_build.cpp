#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/ChartBuild.h"
#include "common/Constants.h"
#include "common/TextUtil.h"

using namespace hex;

namespace {

// Branch and stem numbers used in the expectations.
enum Branch { 亥 = 0, 子, 丑, 寅, 卯, 辰, 巳, 午, 未, 申, 酉, 戌 };

// The changed string of a main string: moving lines flip.
std::string ChangedOf(std::string s) {
    for (char& c : s) c = c == '3' ? '2' : c == '4' ? '1' : c;
    return s;
}

CastInput Cast(const std::string& mainLines, int useGod = 0) {
    CastInput in;
    in.mainLines = mainLines;
    in.changedLines = ChangedOf(mainLines);
    in.useGod = static_cast<uint8_t>(useGod);
    return in;
}

ChartData Build(const std::string& mainLines, int useGod = 0, int qiangua = 0, int fushen = 0, int day = 1) {
    ChartSettings set;
    set.qiangua = static_cast<uint8_t>(qiangua);
    set.fushen = static_cast<uint8_t>(fushen);
    MPillarSet pillars;
    pillars.day = static_cast<int16_t>(day);
    ChartData chart;
    std::string error;
    EXPECT_TRUE(ComputeChart(Cast(mainLines, useGod), set, pillars, chart, error)) << mainLines << error;
    return chart;
}

// Line string of a hexagram taken from its name alone: "X为Y" is trigram X
// doubled, otherwise the first two characters are the nature images of the
// upper and lower trigram.
std::string LinesFromName(std::string_view name) {
    static const std::u32string images = U"天泽火雷风水山地";
    static const std::u32string trigramNames = U"乾兑离震巽坎艮坤";
    const std::u32string n = toU32(name);
    int upper, lower;
    if (n[1] == U'为') {
        upper = lower = static_cast<int>(trigramNames.find(n[0]));
    } else {
        upper = static_cast<int>(images.find(n[0]));
        lower = static_cast<int>(images.find(n[1]));
    }
    return TrigramLines(upper) + TrigramLines(lower);
}

LineBytes Bytes(std::initializer_list<int> v) {
    LineBytes b{};
    int i = 0;
    for (int x : v) b[i++] = static_cast<uint8_t>(x);
    return b;
}

}  // namespace

// Palace, generation and world of every hexagram, expected from its place in
// the name table (palace order) and the classical world line of each generation.
TEST(ChartBuild, PalaceOfAllHexagramsFromTheirNames) {
    const int worldByGeneration[9] = {-1, 5, 0, 1, 2, 3, 4, 3, 2};
    for (int n = 0; n < 64; ++n) {
        std::string lines = LinesFromName(kHexagramNames[n]);
        int generation = 0, world = 0;
        EXPECT_EQ(FindPalace(lines, generation, world), n / 8) << kHexagramNames[n];
        EXPECT_EQ(generation, n % 8 + 1) << kHexagramNames[n];
        EXPECT_EQ(world, worldByGeneration[n % 8 + 1]) << kHexagramNames[n];

        GuaInfo gua;
        ASSERT_TRUE(FillGuaInfo(LinesFromName(kHexagramNames[n]), gua));
        EXPECT_EQ(gua.Number(), n);
        EXPECT_EQ(gua.response, (gua.world + 3) % 6);
        EXPECT_EQ(gua.palaceElement, kTrigramElement[n / 8]);
    }
}

TEST(ChartBuild, MovingDigitsDoNotChangeThePalace) {
    for (int n : {0, 6, 19, 38, 56, 63}) {
        const std::string still = LinesFromName(kHexagramNames[n]);
        for (int mask = 0; mask < 64; ++mask) {
            std::string lines = still;
            for (int i = 0; i < 6; ++i)
                if (mask & (1 << i)) lines[i] = static_cast<char>(lines[i] + 2);
            GuaInfo gua;
            ASSERT_TRUE(FillGuaInfo(lines, gua)) << lines;
            EXPECT_EQ(gua.Number(), n) << lines;
            EXPECT_EQ(gua.lines, lines);  // the main copy keeps its moving digits
            EXPECT_EQ(gua.upper, TrigramOfLines(still.substr(0, 3)));
            EXPECT_EQ(gua.lower, TrigramOfLines(still.substr(3, 3)));
        }
    }
}

TEST(ChartBuild, FindPalaceRefusesStringsThatAreNoLineStrings) {
    for (const char* bad : {"111511", "511111", "111115", "11111", "1111111", "", "abcdef", "000000", "1112 2"}) {
        std::string s = bad;
        int generation = -7, world = -7;
        EXPECT_EQ(FindPalace(s, generation, world), -1) << bad;
        EXPECT_EQ(generation, -7) << bad;
        EXPECT_EQ(world, -7) << bad;
    }
    // The caller's string is normalised in place.
    std::string s = "343434";
    int g = 0, w = 0;
    EXPECT_EQ(FindPalace(s, g, w), 2);  // 火水未济 in 离
    EXPECT_EQ(s, "121212");
}

TEST(ChartBuild, NaJiaBranchesAndStems) {
    struct Case {
        const char* lines;
        int qiangua;
        LineBytes branch, stem;
    };
    const Case cases[] = {
        // 乾为天 and 坤为地
        {"111111", 0, Bytes({子, 寅, 辰, 午, 申, 戌}), Bytes({1, 1, 1, 9, 9, 9})},
        {"222222", 0, Bytes({未, 巳, 卯, 丑, 亥, 酉}), Bytes({2, 2, 2, 0, 0, 0})},
        // 乾 from 午
        {"111111", 1, Bytes({午, 申, 戌, 子, 寅, 辰}), Bytes({1, 1, 1, 9, 9, 9})},
        // 天风姤: 辛丑 辛亥 辛酉 壬午 壬申 壬戌
        {"111112", 0, Bytes({丑, 亥, 酉, 午, 申, 戌}), Bytes({8, 8, 8, 9, 9, 9})},
        // 泽天夬: 甲子 甲寅 甲辰 丁亥 丁酉 丁未
        {"211111", 0, Bytes({子, 寅, 辰, 亥, 酉, 未}), Bytes({1, 1, 1, 4, 4, 4})},
        // 水火既济: 己卯 己丑 己亥 戊申 戊戌 戊子
        {"212121", 0, Bytes({卯, 丑, 亥, 申, 戌, 子}), Bytes({6, 6, 6, 5, 5, 5})},
        // 山雷颐 (moving digits read as still): 庚子 庚寅 庚辰 丙戌 丙子 丙寅
        {"342241", 0, Bytes({子, 寅, 辰, 戌, 子, 寅}), Bytes({7, 7, 7, 3, 3, 3})},
    };
    for (const Case& c : cases) {
        const ChartData chart = Build(c.lines, 0, c.qiangua);
        EXPECT_EQ(chart.branch, c.branch) << c.lines << " qiangua " << c.qiangua;
        EXPECT_EQ(chart.stem, c.stem) << c.lines;
    }
}

TEST(ChartBuild, HexagramFiguresOfPureAndSoulHexagrams) {
    struct Case {
        const char* lines;
        int palace, generation, world, response, guaShen;
    };
    const Case cases[] = {
        {"111111", 0, 1, 5, 2, 巳},  // 乾为天: yang world on 上爻
        {"222222", 7, 1, 5, 2, 亥},  // 坤为地: yin world on 上爻
        {"121222", 0, 7, 3, 0, 卯},  // 火地晋, 游魂: yang world on 四爻
        {"121111", 0, 8, 2, 5, 寅},  // 火天大有, 归魂
        {"122222", 0, 6, 4, 1, 戌},  // 山地剥: yin world on 五爻
        {"112111", 4, 2, 0, 3, 子},  // 风天小畜: yang world on 初爻
    };
    for (const Case& c : cases) {
        const ChartData chart = Build(c.lines);
        EXPECT_EQ(chart.mainGua.palace, c.palace) << c.lines;
        EXPECT_EQ(chart.mainGua.generation, c.generation) << c.lines;
        EXPECT_EQ(chart.mainGua.world, c.world) << c.lines;
        EXPECT_EQ(chart.mainGua.response, c.response) << c.lines;
        EXPECT_EQ(chart.guaShen, c.guaShen) << c.lines;
    }
}

TEST(ChartBuild, RelativesOfMainAndChangedLinesAgainstTheMainPalace) {
    // 乾为天 with the top line moving turns into 泽天夬 of the 坤 palace; the
    // changed lines are still reckoned against 乾's metal.
    const ChartData chart = Build("311111");
    EXPECT_EQ(chart.movingCount, 1);
    EXPECT_EQ(chart.relative, Bytes({1, 2, 4, 3, 0, 4}));  // 子孙 妻财 父母 官鬼 兄弟 父母
    EXPECT_EQ(chart.changedBranch, Bytes({子, 寅, 辰, 亥, 酉, 未}));
    EXPECT_EQ(chart.changedRelative, Bytes({1, 2, 4, 1, 0, 4}));
    EXPECT_EQ(chart.changedStem, Bytes({1, 1, 1, 4, 4, 4}));
    EXPECT_EQ(chart.changedGua.palace, 7);
    EXPECT_EQ(chart.changedGua.generation, 6);
    EXPECT_EQ(chart.changedGua.lines, "211111");
    EXPECT_EQ(chart.mainGua.lines, "311111");

    // Without a moving line the changed hexagram repeats the main one and its
    // relatives stay zero.
    const ChartData still = Build("111112");
    EXPECT_EQ(still.movingCount, 0);
    EXPECT_EQ(still.changedGua, still.mainGua);
    EXPECT_EQ(still.changedBranch, still.branch);
    EXPECT_EQ(still.changedStem, still.stem);
    EXPECT_EQ(still.changedRelative, LineBytes{});
}

TEST(ChartBuild, DerivedHexagrams) {
    struct Case {
        const char* lines;
        int mutual, opposite, reversed;  // hexagram numbers
    };
    const Case cases[] = {
        {"111112", 0, 57, 61},   // 天风姤: 互 乾, 错 复, 综 夬
        {"121212", 43, 43, 43},  // 火水未济: 互错综 all 既济
        {"222122", 26, 53, 25},  // 地山谦: 互 解, 错 履, 综 豫
        {"342432", 57, 44, 42},  // 山水蒙 with moving digits: 互 复, 错 革, 综 屯
    };
    for (const Case& c : cases) {
        const ChartData chart = Build(c.lines);
        EXPECT_EQ(chart.mutualGua.Number(), c.mutual) << c.lines;
        EXPECT_EQ(chart.oppositeGua.Number(), c.opposite) << c.lines;
        EXPECT_EQ(chart.reversedGua.Number(), c.reversed) << c.lines;
        for (const GuaInfo* g : {&chart.mutualGua, &chart.oppositeGua, &chart.reversedGua}) {
            EXPECT_EQ(g->lines.find_first_of("34"), std::string::npos) << c.lines;
            EXPECT_EQ(g->response, (g->world + 3) % 6);
        }
    }
}

TEST(ChartBuild, SixSpiritsFollowTheDayStem) {
    // Day pillars whose stems run 癸 甲 … 壬; the bottom line's spirit.
    const int bottom[10] = {0, 1, 1, 2, 2, 3, 4, 5, 5, 0};  // 玄武 青龙 青龙 朱雀 朱雀 勾陈 螣蛇 白虎 白虎 玄武
    for (int stem = 0; stem < 10; ++stem) {
        const int day = 10 + stem;  // 癸酉, 甲戌, …, 壬午
        const ChartData chart = Build("111111", 0, 0, 0, day);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(chart.spirit[k], (bottom[stem] + k) % 6) << SexagenaryName(day);
    }
    EXPECT_EQ(kSpirits[Build("111111", 0, 0, 0, 5).spirit[0]], "勾陈");  // 戊辰
    EXPECT_EQ(kSpirits[Build("111111", 0, 0, 0, 6).spirit[0]], "螣蛇");  // 己巳
    EXPECT_EQ(kSpirits[Build("111111", 0, 0, 0, 6).spirit[2]], "玄武");  // 白虎 is followed by 玄武
}

TEST(ChartBuild, HiddenSpirits) {
    const HiddenSpirit none{};
    // 天风姤 lacks 妻财: only it is hidden, under 九二 of 乾为天 (row 5, 寅).
    {
        const ChartData c = Build("111112");
        EXPECT_EQ(c.hasHidden, 1);
        EXPECT_EQ(c.hidden[0], (HiddenSpirit{5, 寅}));
        for (int i = 1; i < 6; ++i) EXPECT_EQ(c.hidden[i], none);
    }
    // With `fushen` every line of the pure hexagram is listed, grouped by relative.
    {
        const ChartData c = Build("111112", 0, 0, 1);
        const std::array<HiddenSpirit, 6> expected = {
            {{2, 申}, {6, 子}, {5, 寅}, {3, 午}, {4, 辰}, {1, 戌}}};
        EXPECT_EQ(c.hidden, expected);
        EXPECT_EQ(c.hasHidden, 1);
    }
    // From 午, 姤 lacks 官鬼 instead, found on the bottom line of the pure hexagram.
    {
        const ChartData c = Build("111112", 0, 1);
        EXPECT_EQ(c.hidden[0], (HiddenSpirit{6, 午}));
        EXPECT_EQ(c.hidden[1], none);
    }
    // A chart holding all five relatives has none.
    {
        const ChartData c = Build("111111");
        EXPECT_EQ(c.hasHidden, 0);
        for (const HiddenSpirit& h : c.hidden) EXPECT_EQ(h, none);
    }
}

TEST(ChartBuild, UseLineChoice) {
    struct Case {
        const char* lines;
        int selector, qiangua;
        int line, count, branch;
        const char* why;
    };
    const Case cases[] = {
        {"111111", 5, 0, 5, 1, 戌, "world"},
        {"111111", 6, 0, 2, 1, 辰, "response"},
        {"111111", 7, 0, 0, 1, 子, "line 初"},
        {"111111", 12, 0, 5, 1, 戌, "line 上"},
        {"111111", 2, 0, 1, 1, 寅, "one line"},
        // 天地否 (world 2, response 5): 官鬼 on 巳 (1) and 午 (3), equally far from the world.
        {"111222", 3, 0, 1, 2, 巳, "equal distance: lower"},
        {"113222", 3, 0, 3, 2, 午, "only the upper moves"},
        {"111242", 3, 0, 1, 2, 巳, "only the lower moves"},
        {"113242", 3, 0, 1, 2, 巳, "both move: equal distance"},
        // 父母 on 未 (0) and 戌 (5): the response line wins over the nearer line.
        {"111222", 4, 0, 5, 2, 戌, "response"},
        // 风地观 (world 3, response 0): 父母 on 0 and 3, 官鬼 on 1 and 4.
        {"112222", 4, 0, 3, 2, 未, "world over response"},
        {"112222", 3, 0, 4, 2, 巳, "nearer to the world"},
        // 乾为天: 父母 on 辰 (response) and 戌 (world).
        {"111111", 4, 0, 5, 2, 戌, "world tested before response"},
        // Missing relatives come from the palace's pure hexagram.
        {"111112", 2, 0, 1, 0, 寅, "hidden 妻财"},
        {"111112", 3, 1, 0, 0, 午, "hidden 官鬼 from 午"},
    };
    for (const Case& c : cases) {
        const NaJiaStartTable starts = NaJiaStarts(c.qiangua);
        const ChartData chart = Build(c.lines, 0, c.qiangua);
        int line = -1, count = -1, branch = -1;
        ASSERT_TRUE(SelectUseLine(chart, starts, c.selector, line, count, branch)) << c.why;
        EXPECT_EQ(line, c.line) << c.lines << " " << c.why;
        EXPECT_EQ(count, c.count) << c.lines << " " << c.why;
        EXPECT_EQ(branch, c.branch) << c.lines << " " << c.why;
    }
    const ChartData chart = Build("111111");
    int line = 0, count = 0, branch = 0;
    EXPECT_FALSE(SelectUseLine(chart, NaJiaStarts(0), 13, line, count, branch));
    EXPECT_FALSE(SelectUseLine(chart, NaJiaStarts(0), -1, line, count, branch));
}

TEST(ChartBuild, UseGodsAndTheirFourGods) {
    // 乾为天, use god 妻财: 寅 wood on 九二; 原神 water, 忌神 metal.
    ChartData c = Build("111111", 2);
    EXPECT_EQ(c.useLine, 1);
    EXPECT_EQ(c.useCount, 1);
    EXPECT_EQ(c.useBranch, 寅);
    EXPECT_EQ(c.useElement, 1);
    EXPECT_EQ(c.useRelative, 2);
    EXPECT_EQ(c.useRelative2, 2);
    EXPECT_EQ(c.useElements, (std::array<uint8_t, 4>{0, 4, 3, 2}));
    EXPECT_EQ(c.useRelatives, (std::array<uint8_t, 4>{1, 0, 4, 3}));

    // A missing relative: count 0, line and branch from the pure hexagram.
    c = Build("111112", 2);
    EXPECT_EQ(c.useCount, 0);
    EXPECT_EQ(c.useLine, 1);
    EXPECT_EQ(c.useBranch, 寅);
    EXPECT_EQ(c.useRelative, 2);

    // The world of 乾为天 is 戌 earth: 父母.
    c = Build("111111", 5);
    EXPECT_EQ(c.useLine, 5);
    EXPECT_EQ(c.useRelative, 4);
}

TEST(ChartBuild, MiddleLinesAndBirthPillar) {
    struct Case {
        const char* lines;
        uint8_t lo, hi;
    };
    const Case cases[] = {{"111111", 3, 4}, {"111112", 1, 2}, {"121222", 1, 2}, {"121111", 3, 4}};
    for (const Case& c : cases) {
        const ChartData chart = Build(c.lines);
        EXPECT_EQ(FindMiddleLines(chart), (std::array<uint8_t, 2>{c.lo, c.hi})) << c.lines;
    }
    EXPECT_EQ(Build("111111").birthPillar, 57);  // birth year not given: 庚申
}
