/*
 * Checks how a cast time is built and used. ComputeCastTime turns a typed solar or lunar date into
 * a clock time and a corrected time. ComputeTimeCastInfo derives the pillars, branches, month,
 * lunar day and hint from both times, and the line builders turn that info into main and changed
 * strings. The tests also cover the added-number, number, character and three-number casts, the
 * search for dates with given four pillars, and MFastGua, which reads its style from an INI file
 * and writes the cast into an attached record and its parameters. Refusals are checked to leave
 * their outputs unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestTempDir.h"
#include "calendar/YiDateEx.h"
#include "casting/CastTime.h"
#include "chart/HexloreEx.h"
#include "casting/FastGua.h"
#include "casting/StrokeLength.h"
#include "casting/TimeCast.h"
#include "common/Constants.h"
#include "common/IniFile.h"
#include "common/Random.h"

using namespace casting;

namespace {

// Seconds default to 0, so a clock built without seconds compares equal only to a time whose
// seconds are 0.
CastClock Clock(int y, int mo, int d, int h, int mi, int s = 0) {
    return CastClock{static_cast<int16_t>(y),  static_cast<int16_t>(mo), static_cast<int16_t>(d),
                     static_cast<int16_t>(h),  static_cast<int16_t>(mi), static_cast<int16_t>(s)};
}

// Builds a solar-date cast whose longitude defaults to 120; lunar cases set lunarInput and
// leapMonth themselves.
CastInput SolarCast(int y, int mo, int d, int h, int mi, float longitude = 120.0f) {
    CastInput c;
    c.date = MDateRec{static_cast<int16_t>(y), static_cast<int16_t>(mo), static_cast<int16_t>(d),
                      static_cast<int16_t>(h), static_cast<int16_t>(mi)};
    c.longitude = longitude;
    return c;
}

}  // namespace

TEST(CastTime, CorrectionsAndRangeCheck) {
    MYiDateEx dates;
    CastClock clock = Clock(1, 1, 1, 0, 0), corrected = clock;
    std::string error;
    // Local mean time at 116.4 degrees: 12:00 becomes 11:46.
    ASSERT_TRUE(ComputeCastTime(dates, SolarCast(2024, 5, 20, 12, 0, 116.4f), 2, 37, clock, corrected, error));
    EXPECT_EQ(clock, Clock(2024, 5, 20, 12, 0, 37));
    EXPECT_EQ(corrected, Clock(2024, 5, 20, 11, 46, 37));
    // No correction asked: both the same.
    ASSERT_TRUE(ComputeCastTime(dates, SolarCast(2024, 5, 20, 12, 0, 116.4f), 0, 5, clock, corrected, error));
    EXPECT_EQ(corrected, Clock(2024, 5, 20, 12, 0, 5));
    // Lunar input: 2023 leap month 2, day 1 is 2023-03-22.
    CastInput lunar = SolarCast(2023, 2, 1, 8, 30);
    // lunarInput 1 reads the date as lunar, and leapMonth 1 makes month 2 the leap second month.
    lunar.lunarInput = 1;
    lunar.leapMonth = 1;
    ASSERT_TRUE(ComputeCastTime(dates, lunar, 0, 0, clock, corrected, error));
    EXPECT_EQ(clock, Clock(2023, 3, 22, 8, 30));

    const CastClock before = clock;
    struct Bad {
        CastInput cast;
        int idate;
    };
    CastInput noLunar = SolarCast(2023, 3, 30, 0, 0);
    noLunar.lunarInput = 1;
    // Each bad input must fail with a message and leave clock untouched, even though earlier calls
    // succeeded with the same output variables.
    const Bad bad[] = {
        {SolarCast(9999, 12, 31, 23, 0), 0},  // hour 23 reaches year 10000
        {SolarCast(2023, 2, 30, 0, 0), 0},    // no such day
        {SolarCast(1582, 10, 10, 0, 0), 0},   // the ten missing days
        {noLunar, 0},                         // a 29-day lunar month
        {SolarCast(10000, 1, 1, 0, 0), 0},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(ComputeCastTime(dates, b.cast, b.idate, 0, clock, corrected, error)) << b.cast.date.year;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(clock, before);  // nothing committed
    }
}

TEST(CastTime, CorrectedTimeDrivesTheTimeCast) {
    // End to end: the corrected time shows in the hint and gives the day, hour and ke pillars.
    MYiDateEx dates;
    CastClock clock, corrected;
    std::string error;
    // Mode 2 at 116.4 again, so the hint and the day, hour and ke pillars must follow 11:46, not
    // 12:00.
    ASSERT_TRUE(ComputeCastTime(dates, SolarCast(2024, 5, 20, 12, 0, 116.4f), 2, 0, clock, corrected, error));
    TimeCastInfo info;
    ASSERT_TRUE(ComputeTimeCastInfo(dates, clock, corrected, 0, info, error));
    EXPECT_EQ(info.hint.rfind("公:2024-5-20_11:46:0，农:", 0), 0u) << info.hint;
    MPillarSet expected;
    // FourPillars takes the clock date first and the corrected date second, and the info must
    // match that pairing; the ke pillar must also differ from the one 12:00 gives.
    ASSERT_TRUE(dates.FourPillars(clock.Date(), corrected.Date(), expected));
    EXPECT_EQ(info.kePillar, expected.ke);
    EXPECT_EQ(info.hourPillar, expected.hour);
    MPillarSet uncorrected;
    ASSERT_TRUE(dates.FourPillars(clock.Date(), clock.Date(), uncorrected));
    EXPECT_NE(info.kePillar, uncorrected.ke);  // 11:46 and 12:00 lie in different ke

    // Just after midnight the correction moves the day back.
    ASSERT_TRUE(ComputeCastTime(dates, SolarCast(2024, 5, 20, 0, 5, 116.4f), 2, 0, clock, corrected, error));
    // 00:05 minus about 14 minutes crosses midnight to 23:51 of the day before. The day pillar
    // follows the corrected date, and 23:51 already falls in the 子 hour, numbered 1.
    EXPECT_EQ(corrected, Clock(2024, 5, 19, 23, 51));
    ASSERT_TRUE(ComputeTimeCastInfo(dates, clock, corrected, 0, info, error));
    ASSERT_TRUE(dates.FourPillars(clock.Date(), corrected.Date(), expected));
    EXPECT_EQ(info.dayPillar, expected.day);
    EXPECT_EQ(info.hourBranch, 1);  // 子
}

TEST(TimeCast, InfoMonthAndLunarDay) {
    MYiDateEx dates;
    TimeCastInfo info;
    std::string error;
    // 2024-02-06: after 立春 (02-04), before the lunar new year (02-10).
    const CastClock c = Clock(2024, 2, 6, 12, 0, 9);
    ASSERT_TRUE(ComputeTimeCastInfo(dates, c, c, 0, info, error));
    // Month style 0 counts months from 立春, so 6 February is month 1, while style 1 gives lunar
    // month 12. Stems and branches are numbered from 1, so 甲 is 1 and 辰 is 5.
    EXPECT_EQ(info.month, 1);
    EXPECT_EQ(info.yearPillar, 41);  // 甲辰, already the new year
    EXPECT_EQ(info.yearBranch, 5);
    EXPECT_EQ(info.yearStem, 1);
    EXPECT_EQ(info.lunarDay, 27);  // 腊月二十七
    EXPECT_EQ(info.hint, "公:2024-2-6_12:0:9，农:甲辰年1月27日午时午刻");
    ASSERT_TRUE(ComputeTimeCastInfo(dates, c, c, 1, info, error));
    EXPECT_EQ(info.month, 12);  // the lunar month
    // The extra false argument drops the ke part from the hint.
    ASSERT_TRUE(ComputeTimeCastInfo(dates, c, c, 0, info, error, false));
    EXPECT_EQ(info.hint, "公:2024-2-6_12:0:9，农:甲辰年1月27日午时");
    // Hour 23 takes the next lunar day and the 子 hour.
    const CastClock late = Clock(2024, 2, 6, 23, 30);
    ASSERT_TRUE(ComputeTimeCastInfo(dates, late, late, 0, info, error));
    EXPECT_EQ(info.lunarDay, 28);
    EXPECT_EQ(info.hourBranch, 1);
    const CastClock end = Clock(9999, 12, 31, 23, 0);
    // Hour 23 of 9999-12-31 belongs to the next day, which is past the range, so the call fails.
    EXPECT_FALSE(ComputeTimeCastInfo(dates, end, end, 0, info, error));
}

TEST(TimeCast, LinesByDateStyle) {
    TimeCastInfo info;
    // The year, month, day and hour branches are all 1, the ke branch is 2, the year stem is 3,
    // and the corrected time is 12:00:30, so each style's sums can be traced by hand.
    info.yearBranch = info.month = info.lunarDay = info.hourBranch = 1;
    info.keBranch = 2;
    info.yearStem = 3;
    info.corrected = Clock(2024, 1, 1, 12, 0, 30);
    struct Golden {
        int style, added;
        std::string main, changed;
    };
    // Builds the expected strings from trigram indices: upper over lower, then the moving line at
    // index 6 - moving turns '1' into '3' or '2' into '4', with the opposite plain line in the
    // changed string.
    auto lines = [](int upper, int lower, int moving) {
        std::string m = hex::TrigramLines(upper) + hex::TrigramLines(lower), c = m;
        const size_t i = static_cast<size_t>(6 - moving);
        c[i] = m[i] == '1' ? '2' : '1';
        m[i] = m[i] == '1' ? '3' : '4';
        return std::make_pair(m, c);
    };
    const Golden goldens[] = {
        {0, 0, "123221", "122221"},
        {2, 0, "421222", "121222"},
        // Style 1: upper 1+1+1+1 = 4 震, lower 4 + K 2 = 6 坎, T 6 -> line 6.
        {1, 0, lines(3, 5, 6).first, lines(3, 5, 6).second},
        // Style 3: upper minute 0 坤, lower second 30 -> 30 mod 8 = 6 坎, T 30 -> line 6.
        {3, 0, lines(7, 5, 6).first, lines(7, 5, 6).second},
        // An added number moves only the lower trigram and the line: 4 + 4 = 8 坤, line 2.
        {0, 4, lines(2, 7, 2).first, lines(2, 7, 2).second},
    };
    for (const Golden& g : goldens) {
        std::string m, c;
        ASSERT_TRUE(TimeCastLines(info, g.style, g.added, m, c));
        EXPECT_EQ(m, g.main) << g.style << "+" << g.added;
        EXPECT_EQ(c, g.changed) << g.style << "+" << g.added;
    }
    std::string m = "kept", c = "kept";
    // Style 4 is refused, and the outputs keep their text.
    EXPECT_FALSE(TimeCastLines(info, 4, 0, m, c));
    EXPECT_EQ(m, "kept");
    // Lifetime: the year stem 3 (丙) + 1 + 1 = 5 巽 over 5 + 1 = 6 坎, line 6; by branch like style 0.
    ASSERT_TRUE(LifetimeCastLines(info, 0, m, c));
    EXPECT_EQ(m, lines(4, 5, 6).first);
    ASSERT_TRUE(LifetimeCastLines(info, 1, m, c));
    EXPECT_EQ(m, "123221");
}

TEST(TimeCast, AddedNumberChecks) {
    const MStrokeLength strokes;
    struct Case {
        int kind;
        const char* text;
        bool ok;
        int added;
        AddedRefusal refusal;
        std::string error;
    };
    // Kind 0 adds nothing and ignores the text, kind 2 takes a number from 1 to 999, and kind 1
    // takes the strokes of exactly one character. Each case pins which refusal it gets, so callers
    // can tell a plain bad input, an invalid character and a character with no stroke count apart.
    const Case cases[] = {
        {0, "abc", true, 0, AddedRefusal::None, ""},
        {2, "12", true, 12, AddedRefusal::None, ""},
        {2, "0", false, 0, AddedRefusal::Plain, "请输入1至999之间的数"},
        {2, "abc", false, 0, AddedRefusal::Plain, "请输入1至999之间的数"},
        {1, "爻", true, 4, AddedRefusal::None, ""},
        {1, "a", false, 0, AddedRefusal::Plain, "请输入一个汉字。"},
        {1, "ab", false, 0, AddedRefusal::InvalidCharacter, "请输入一个汉字。"},
        {1, "爻爻", false, 0, AddedRefusal::Plain, "请输入一个汉字。"},
        {1, "\xF0\xA0\x80\x80", false, 0, AddedRefusal::InvalidCharacter, "请输入一个汉字。"},  // no GBK form
        {1, "\xE3\x80\x81", false, 0, AddedRefusal::NotFound, "找不到“、”这个汉字的笔划"},
    };
    for (const Case& c : cases) {
        int added = -1;
        std::string error;
        AddedRefusal refusal = AddedRefusal::None;
        EXPECT_EQ(CheckAddedNumber(c.kind, c.text, strokes, added, error, refusal), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(added, c.added) << c.text;
        }
        EXPECT_EQ(refusal, c.refusal) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // The quick cast refuses nothing.
    EXPECT_EQ(QuickAddedNumber(2, "abc", strokes), 0);
    EXPECT_EQ(QuickAddedNumber(2, "7", strokes), 7);
    EXPECT_EQ(QuickAddedNumber(1, "爻", strokes), 4);
    EXPECT_EQ(QuickAddedNumber(1, "x", strokes), 0);
}

TEST(NumberCast, NumbersAndTheirChecks) {
    struct Check {
        const char* text;
        std::string error;
    };
    // Number text must hold 2 to 40 digits after trimming. A single digit or empty text gets the
    // length message, and any non-digit gets the digits message.
    const Check checks[] = {{"7", "请输入大于或等于0的数字，2位数到40位数。"},
                            {"12a", "应该输入数字！"},
                            {"a", "应该输入数字！"},
                            {" 123 ", ""},
                            {"", "请输入大于或等于0的数字，2位数到40位数。"}};
    for (const Check& c : checks) {
        std::string error;
        EXPECT_EQ(CheckNumberText(c.text, error), c.error.empty()) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    CastInput cast;
    std::string error;
    NumberCastParams one{0, "123", "", 2};
    ASSERT_TRUE(CastByNumbers(one, 12, cast, error));
    EXPECT_EQ(cast.upperNumber, 1);
    EXPECT_EQ(cast.lowerNumber, 5);
    EXPECT_EQ(cast.totalNumber, 6);
    EXPECT_EQ(cast.mainLines, "311112");  // 乾 over 巽, line 6
    EXPECT_EQ(cast.castText, "123");
    NumberCastParams two{1, "2017", "6688", 0};
    ASSERT_TRUE(CastByNumbers(two, 12, cast, error));
    // Two texts are joined with a full-width comma in the cast text.
    EXPECT_EQ(cast.castText, "2017，6688");
    const CastInput before = cast;
    NumberCastParams bad{0, "12a", "", 0};
    EXPECT_FALSE(CastByNumbers(bad, 12, cast, error));
    // A refused cast leaves the whole CastInput as it was.
    EXPECT_EQ(cast, before);
}

TEST(CharacterCast, LinesAndChecks) {
    const MStrokeLength strokes;
    struct Check {
        const char* text;
        std::string error;
    };
    // At least two characters are needed, and a failed stroke lookup names the first character
    // that has no count.
    const Check checks[] = {{"预测", ""},
                            {"预", "请输入至少两个汉字！"},
                            {"预a", "请输入至少两个汉字！"},
                            {"ab", "请输入至少两个汉字！"},
                            {"预、", "找不到 、 这个汉字的笔画数！"},
                            {"ab预测", "找不到 a 这个汉字的笔画数！"}};
    for (const Check& c : checks) {
        std::string error;
        EXPECT_EQ(CheckCharacterLine(c.text, strokes, error), c.error.empty()) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // One line of three characters: the first goes to the upper sum.
    const int a = strokes.GetStrokes("天", false), b = strokes.GetStrokes("地", false),
              c = strokes.GetStrokes("人", false);
    CastInput cast;
    std::string error;
    HanZiCastParams one{0, "天地人", "", 2, 0};
    ASSERT_TRUE(CastByCharacters(one, 12, strokes, cast, error));
    EXPECT_EQ(cast.upperNumber, a);
    EXPECT_EQ(cast.lowerNumber, b + c);
    EXPECT_EQ(cast.totalNumber, a + b + c);
    EXPECT_EQ(cast.castText, "天地人");
    // The hour number is 1 at 23:30 and 12 at 22:59: with method 1 it alone moves the line.
    HanZiCastParams byHour{1, "预测", "运气", 1, 1};
    ASSERT_TRUE(CastByCharacters(byHour, 23, strokes, cast, error));
    EXPECT_TRUE(cast.mainLines[5] == '3' || cast.mainLines[5] == '4') << cast.mainLines;
    EXPECT_EQ(cast.castText, "预测，运气");
    EXPECT_EQ(cast.upperNumber, strokes.GetStrokes("预", true) + strokes.GetStrokes("测", true));
    ASSERT_TRUE(CastByCharacters(byHour, 22, strokes, cast, error));
    EXPECT_TRUE(cast.mainLines[0] == '3' || cast.mainLines[0] == '4') << cast.mainLines;
}

TEST(ThreeNumberCast, ChecksAndLines) {
    const MStrokeLength strokes;
    ThreeNumParams params;
    std::string m, c, error;
    int focus = 9;
    ASSERT_TRUE(CheckThreeNumbers({"7", "8", "6"}, 0, strokes, params, m, c, error, focus));
    EXPECT_EQ(m, "322222");  // 艮 over 坤, line 6
    EXPECT_EQ(c, "222222");
    EXPECT_EQ(ThreeNumbersText(params), "数字：7、8、6");
    EXPECT_EQ(params.numbers, (std::array<uint8_t, 3>{7, 8, 6}));

    // Characters are turned into stroke counts, which the summary text shows in brackets, and
    // params.kind stays 0.
    ASSERT_TRUE(CheckThreeNumbers({"天", "地", "人"}, 0, strokes, params, m, c, error, focus));
    EXPECT_EQ(params.kind, 0);
    EXPECT_EQ(ThreeNumbersText(params), "汉字：天(4)、地(6)、人(2)");

    struct Bad {
        std::array<std::string, 3> texts;
        std::string error;
        int focus;
    };
    // focus is the index of the empty field to select, or -1 when no single field is at fault.
    const Bad bad[] = {
        {{"1", "2", "好"}, "请输入三个数字，或者三个汉字，不能数字、汉字混杂！", -1},
        {{"1", " ", "3"}, "请输入起卦数字或者汉字！", 1},
        {{"1", "0", "3"}, "请输入大于0的数字！", -1},
        {{"天", "、", "人"}, "找不到这个字的笔画：、", -1},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(CheckThreeNumbers(b.texts, 0, strokes, params, m, c, error, focus)) << b.texts[2];
        EXPECT_EQ(error, b.error);
        EXPECT_EQ(focus, b.focus);
    }
}

TEST(PillarSearch, ResolvesChoices) {
    // ResolvePillars takes 0-based stems and branches and gives sexagenary numbers, with 甲子 as 1.
    // A stem and branch of unlike parity, such as 甲 with 丑, form no pillar.
    std::array<int, 4> n{};
    std::string error;
    PillarChoices c;
    c.yearStem = 0;    // 甲
    c.yearBranch = 1;  // 丑
    EXPECT_FALSE(ResolvePillars(c, n, error));
    EXPECT_EQ(error, "不存在这个年柱！");
    c = PillarChoices{};
    c.yearStem = 0, c.yearBranch = 0;    // 甲子
    c.monthBranch = 2;                   // 寅: 甲 years open with 丙寅
    c.dayStem = 0, c.dayBranch = 0;      // 甲子
    c.hourBranch = 0;                    // 子: 甲 days start with 甲子
    ASSERT_TRUE(ResolvePillars(c, n, error));
    // The four numbers come out as year 1, month 3, day 1 and hour 1.
    EXPECT_EQ(n, (std::array<int, 4>{1, 3, 1, 1}));
    c.dayStem = 1, c.dayBranch = 1;  // 乙丑
    ASSERT_TRUE(ResolvePillars(c, n, error));
    EXPECT_EQ(n[3], hex::SexagenaryOf(3, 1));  // 丙子
    c.dayBranch = 2;
    EXPECT_FALSE(ResolvePillars(c, n, error));
    EXPECT_EQ(error, "不存在这个日柱！");
    // The remembered numbers preselect the same choices; 0 is 癸亥.
    const PillarChoices back = ChoicesOfPillars({1, 3, hex::SexagenaryOf(2, 2), 1});
    EXPECT_EQ(back.yearStem, 0);
    EXPECT_EQ(back.monthBranch, 2);
    EXPECT_EQ(back.dayStem, 1);
    EXPECT_EQ(back.dayBranch, 1);
    const PillarChoices zero = ChoicesOfPillars({0, 0, 0, 0});
    EXPECT_EQ(zero.yearStem, 9);
    EXPECT_EQ(zero.yearBranch, 11);
    // PillarNumber takes 1-based stems and branches: (1, 11) gives 11, a pair of unlike parity
    // gives -1, and (0, 0) gives 0.
    EXPECT_EQ(PillarNumber(0, 0), 0);
    EXPECT_EQ(PillarNumber(1, 11), 11);  // 甲戌
    EXPECT_EQ(PillarNumber(1, 2), -1);
}

TEST(PillarSearch, StepsSixtyYearsFromTheStart) {
    MYiDateEx dates;
    std::vector<int> tried;
    MDateRec found;
    // 甲子 year, 子 month, 甲子 day, 子 hour from 1950: 1984, 2044, 2104 …
    std::array<int, 4> numbers{};
    std::string error;
    PillarChoices c;
    c.yearStem = 0, c.yearBranch = 0, c.monthBranch = 0, c.dayStem = 0, c.dayBranch = 0, c.hourBranch = 0;
    ASSERT_TRUE(ResolvePillars(c, numbers, error));
    // The years tried all share the wanted year pillar, so they lie 60 apart, starting from the
    // earliest such year not before the start.
    ASSERT_TRUE(SearchPillars(dates, 1950, numbers, found, &tried));
    ASSERT_FALSE(tried.empty());
    for (size_t i = 0; i < tried.size(); ++i) EXPECT_EQ(tried[i], 1984 + 60 * static_cast<int>(i));
    EXPECT_EQ(found.hour, 0);  // the 子 hour as 0时
    MPillarSet p;
    ASSERT_TRUE(dates.FourPillars(found, found, p));
    EXPECT_EQ(p.year, 1);
    EXPECT_EQ(p.day, 1);
    // The start year itself counts when its pillar is wanted.
    tried.clear();
    SearchPillars(dates, 1984, numbers, found, &tried);
    EXPECT_EQ(tried.front(), 1984);
    // Nothing before 9999, and a start year out of range.
    tried.clear();
    std::array<int, 4> last = numbers;
    last[0] = hex::YearPillarOf(9999);
    // From 9998 with the year pillar of 9999, the search fails without trying any year, and a
    // start of 10000 is refused.
    EXPECT_FALSE(SearchPillars(dates, 9998, last, found, &tried));
    EXPECT_TRUE(tried.empty());
    EXPECT_FALSE(SearchPillars(dates, 10000, numbers, found));
    // The found text shows the year as typed, so a stored -119 appears as -120.
    EXPECT_EQ(PillarSearchFoundText(MDateRec{-119, 3, 5, 2, 0}), "符合四柱：\r\n-120年 3月 5日 2时 0分\r\n\r\n");
}

TEST(PillarSearch, FoundDatesHaveThePillarsAsked) {
    MYiDateEx dates;
    hex::Random rng(99);
    int found = 0;
    const int rounds = 24;
    for (int i = 0; i < rounds; ++i) {
        PillarChoices c;
        // The random year and day pillars are turned into 0-based choices through floorMod,
        // because StemOf and BranchOf count from 1; the month and hour branches are drawn
        // directly.
        const int year = rng.Below(60), day = rng.Below(60);
        c.yearStem = hex::floorMod(hex::StemOf(year) - 1, 10);
        c.yearBranch = hex::floorMod(hex::BranchOf(year) - 1, 12);
        c.dayStem = hex::floorMod(hex::StemOf(day) - 1, 10);
        c.dayBranch = hex::floorMod(hex::BranchOf(day) - 1, 12);
        c.monthBranch = rng.Below(12);
        c.hourBranch = rng.Below(12);
        std::array<int, 4> n{};
        std::string error;
        ASSERT_TRUE(ResolvePillars(c, n, error));
        const int start = 1000 + rng.Below(2000);
        MDateRec date;
        // A search may find nothing, but at least three quarters of the 24 rounds must succeed.
        // Each date found must lie at or after the start and carry exactly the four pillars asked.
        if (!SearchPillars(dates, start, n, date)) continue;
        ++found;
        EXPECT_GE(date.year, start);
        MPillarSet p;
        ASSERT_TRUE(dates.FourPillars(date, date, p));
        EXPECT_EQ(p.year, n[0]) << i;
        EXPECT_EQ(p.month, n[1]) << i;
        EXPECT_EQ(p.day, n[2]) << i;
        EXPECT_EQ(p.hour, n[3]) << i;
    }
    EXPECT_GE(found, rounds * 3 / 4);
}

TEST(PillarSearch, WithASolarTimeCorrectionTheChartShowsThePillarsAsked) {
    // The found clock time, charted as the chart engine charts it (year and
    // month from the clock, day and hour from the corrected time).
    MYiDateEx dates;
    const struct {
        float longitude;
        int mode;
    } places[] = {{75.9f, 1}, {75.9f, 2}, {87.6f, 1}, {134.5f, 1}, {-73.5f, 2}};
    // Each place and mode restarts the same seed, so every place is searched with the same
    // choices.
    for (const auto& place : places) {
        SCOPED_TRACE(std::to_string(place.longitude) + " mode " + std::to_string(place.mode));
        hex::Random rng(7);
        int found = 0, firstMinute = 0;
        const int rounds = 16;
        for (int i = 0; i < rounds; ++i) {
            PillarChoices c;
            const int year = rng.Below(60), day = rng.Below(60);
            c.yearStem = hex::floorMod(hex::StemOf(year) - 1, 10);
            c.yearBranch = hex::floorMod(hex::BranchOf(year) - 1, 12);
            c.dayStem = hex::floorMod(hex::StemOf(day) - 1, 10);
            c.dayBranch = hex::floorMod(hex::BranchOf(day) - 1, 12);
            c.monthBranch = rng.Below(12);
            c.hourBranch = i == 0 ? 0 : rng.Below(12);  // the 子 hour at least once
            std::array<int, 4> n{};
            std::string error;
            ASSERT_TRUE(ResolvePillars(c, n, error));
            MDateRec clock;
            // The place's longitude and mode go into the search, so the clock time it returns must
            // give the asked pillars once the chart applies its correction.
            if (!SearchPillars(dates, 1900 + rng.Below(200), n, clock, nullptr, {place.longitude, place.mode}))
                continue;
            ++found;
            CastInput cast;
            cast.date = clock;
            cast.longitude = place.longitude;
            ChartSettings settings;
            settings.idate = place.mode;
            CastDates d;
            // CheckCastDate and CastPillars chart the found time the same way a cast is charted.
            ASSERT_TRUE(CheckCastDate(cast, settings, dates, d, error)) << error;
            MPillarSet p;
            ASSERT_TRUE(CastPillars(dates, d, p, error)) << error;
            EXPECT_EQ(p.year, n[0]) << i;
            EXPECT_EQ(p.month, n[1]) << i;
            EXPECT_EQ(p.day, n[2]) << i;
            EXPECT_EQ(p.hour, n[3]) << i;
            // workingDate is the time the hour pillar comes from. For 子, branch number 1, (1 - 1)
            // mod 12 = 0, so the hour must be 0 or 1.
            EXPECT_EQ(d.workingDate.hour / 2, hex::floorMod(n[3] % 12 - 1, 12)) << i;  // within the double hour
            // Counts found times that fall in the first two minutes of their double hour; most
            // must, but not all.
            firstMinute += d.workingDate.minute <= 1;
        }
        EXPECT_GE(found, rounds * 3 / 4);
        EXPECT_GE(firstMinute, found * 3 / 4);  // the double hour's first minute, but near a term
    }
}

class FastGuaTest : public testing::Test {
protected:
    // Each test starts with no settings file and with a record whose cast text and longitude are
    // known, attached to the fixture's parameters.
    void SetUp() override {
        path_ = testsupport::ProgramTempDir().Path("fastgua_set.ini");
        std::filesystem::remove(path_);
        record_.cast.castText = "旧文本";
        record_.cast.longitude = 120.0f;
        fast_.Attach(nullptr, &record_, &params_);
    }
    // Writes the style into the "set" section and returns that IniFile, so later writes go to the
    // same file.
    hex::IniFile Settings(int style) {
        hex::IniFile ini(path_);
        ini.WriteInteger("set", "fastGua_Style", style);
        return ini;
    }
    std::string path_;
    TRecordData record_;
    TimeCastParams params_;
    MFastGua fast_;
    MStrokeLength strokes_;
    hex::Random rng_{5};
};

TEST_F(FastGuaTest, StyleZeroCastsNothing) {
    const TRecordData before = record_;
    EXPECT_FALSE(fast_.Cast(Clock(2024, 2, 6, 12, 0), Settings(0), rng_, strokes_));
    EXPECT_EQ(record_, before);
}

TEST_F(FastGuaTest, RandomCastKeepsTheCastText) {
    // With no style saved, the random cast is used: method 6, one code from a fresh stock, the old
    // cast text kept and the date taken from the clock.
    ASSERT_TRUE(fast_.Cast(Clock(2024, 2, 6, 12, 0), hex::IniFile(path_), rng_, strokes_));  // default style 1
    EXPECT_EQ(fast_.GetMethod(), 6);
    EXPECT_EQ(record_.cast.method, 6);
    EXPECT_EQ(record_.cast.castText, "旧文本");
    EXPECT_EQ(record_.cast.date, (MDateRec{2024, 2, 6, 12, 0}));
    EXPECT_EQ(record_.cast.mainLines.size(), 6u);
    EXPECT_EQ(fast_.Stock().Codes().size(), 99u);
    ASSERT_TRUE(fast_.Cast(Clock(2024, 2, 6, 12, 1), hex::IniFile(path_), rng_, strokes_));
    EXPECT_EQ(fast_.Stock().Codes().size(), 98u);
    // Attach drops the stock, so the next random cast refills it.
    fast_.Attach(nullptr, &record_, &params_);  // attaching starts a new stock
    EXPECT_TRUE(fast_.Stock().Codes().empty());
}

TEST_F(FastGuaTest, TimeCastWritesANewHint) {
    hex::IniFile ini = Settings(2);
    // Style 2 runs the time cast with date style 2 and added kind 2; "abc" is no number, yet the
    // fast cast takes it as 0 instead of failing.
    params_.dateStyle = 2;
    params_.addedKind = 2;
    params_.addedText = "abc";  // adds 0, refused nowhere
    record_.cast.lunarInput = 1;
    ASSERT_TRUE(fast_.Cast(Clock(2024, 2, 6, 12, 0, 9), ini, rng_, strokes_));
    EXPECT_EQ(fast_.GetMethod(), 1);
    EXPECT_EQ(record_.cast.method, 1);
    // The time cast clears lunarInput, writes its hint into both the cast text and
    // params_.hintText, and copies the date style into timeStyle.
    EXPECT_EQ(record_.cast.lunarInput, 0);
    EXPECT_EQ(record_.cast.castText, "公:2024-2-6_12:0:9，农:甲辰年1月27日午时午刻");
    EXPECT_EQ(params_.hintText, record_.cast.castText);
    EXPECT_EQ(record_.cast.timeStyle, 2);
    EXPECT_EQ(record_.cast.mainLines, "421222");
    EXPECT_EQ(record_.cast.changedLines, "121222");

    // With local mean time the hint shows the corrected clock.
    ini.WriteInteger("set", "idate", 2);
    record_.cast.longitude = 116.4f;
    ASSERT_TRUE(fast_.Cast(Clock(2024, 2, 6, 12, 0), ini, rng_, strokes_));
    EXPECT_EQ(record_.cast.castText.rfind("公:2024-2-6_11:46:0", 0), 0u) << record_.cast.castText;
}
