/*
 * Checks MJulianDate and the calendar helpers of MYiDateEx against fixed tables. The cases cover
 * date to Julian day and back across the October 1582 switch and the range ends, FloorToInt
 * clamping, minute rounding, date validity, month lengths, day stepping, weekdays and numeral
 * text. Each failure message streams the case's inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calendar/JulianDate.h"
#include "calendar/YiDateEx.h"

TEST(JulianDate, DateToJD) {
    struct Case { int y, m; double d, jd; };
    const Case cases[] = {
        {2000, 1, 1.5, 2451545.0}, {1582, 10, 4.5, 2299160.0}, {1582, 10, 15.5, 2299161.0},
        {-4712, 1, 1.5, 0.0},      {1, 1, 1.5, 1721424.0},    {1858, 11, 17.0, 2400000.5},
    };
    // The day is fractional, so day 1.5 is noon: 2000-01-01.5 gives 2451545.0. The cases
    // 1582-10-04.5 and 1582-10-15.5 land on consecutive Julian days.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(MJulianDate::DateToJD(c.y, c.m, c.d), c.jd) << c.y;
}

TEST(JulianDate, RoundTripAtTheEnds) {
    struct Case { int y, m, d; };
    const Case cases[] = {{-4712, 1, 1}, {-4712, 12, 31}, {9999, 12, 31}, {-4, 2, 29}, {0, 2, 29}, {1582, 10, 4},
                          {1582, 10, 15}, {1900, 2, 28}, {2000, 2, 29}};
    for (const Case& c : cases) {
        MJulianDate w;
        // The extra 0.25 day puts the time at 06:00, far from midnight, so rounding cannot push
        // the date onto a neighbour; hence hour 6 is expected.
        w.JDToDate(MJulianDate::DateToJD(c.y, c.m, c.d + 0.25));
        EXPECT_EQ(w.year, c.y);
        EXPECT_EQ(w.month, c.m);
        EXPECT_EQ(w.day, c.d);
        EXPECT_EQ(w.hour, 6);
    }
}

TEST(JulianDate, FloorToIntIsTotal) {
    // FloorToInt is total: NaN gives 0, and huge or infinite values clamp to the int32 limits
    // instead of overflowing.
    EXPECT_EQ(FloorToInt(-0.5), -1);
    EXPECT_EQ(FloorToInt(2.999), 2);
    EXPECT_EQ(FloorToInt(std::nan("")), 0);
    EXPECT_EQ(FloorToInt(1e300), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(FloorToInt(-1e300), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(FloorToInt(INFINITY), std::numeric_limits<int32_t>::max());
}

TEST(YiDateEx, FromJulianDayRoundsToTheMinute) {
    struct Case { int y, m, d, h, mi, s; MDateRec want; };
    // Exactly 30 seconds rounds down and 45 rounds up. The 23:59:45 case carries the rounding
    // through day, month and year.
    const Case cases[] = {
        {2024, 5, 6, 10, 20, 20, {2024, 5, 6, 10, 20}},
        {2024, 5, 6, 10, 20, 45, {2024, 5, 6, 10, 21}},
        {2024, 5, 6, 10, 20, 30, {2024, 5, 6, 10, 20}},
        {1999, 12, 31, 23, 59, 45, {2000, 1, 1, 0, 0}},
    };
    MYiDateEx ds;
    for (const Case& c : cases) {
        MJulianDate w{c.y, c.m, c.d, c.h, c.mi, c.s};
        // Add a hair so the seconds survive floating-point truncation.
        MDateRec out;
        ds.FromJulianDay(w.ToJD() + 1e-7, out);
        EXPECT_EQ(out, c.want) << c.y << "-" << c.m << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
    }
}

TEST(YiDateEx, IsValidDate) {
    struct Case { int16_t y, m, d; bool valid; };
    // 1500-02-29 is valid under the Julian rule and 1700-02-29 invalid under the Gregorian one.
    // 1582-10-10 falls in the ten dropped days.
    const Case cases[] = {
        {1900, 2, 29, false}, {2000, 2, 29, true},  {1500, 2, 29, true}, {1582, 10, 10, false},
        {1582, 10, 31, true}, {2023, 4, 31, false}, {2023, 4, 30, true}, {1582, 10, 4, true},
        {1582, 10, 15, true}, {2024, 12, 31, true}, {9999, 12, 31, true}, {-4712, 1, 1, true},
        {2023, 2, 29, false}, {1700, 2, 29, false},
    };
    MYiDateEx ds;
    for (const Case& c : cases)
        EXPECT_EQ(ds.IsValidDate({c.y, c.m, c.d, 0, 0}), c.valid) << c.y << "-" << c.m << "-" << c.d;
}

TEST(YiDateEx, MonthLength) {
    // Gregorian and Julian leap rules, the shortened October 1582, and the
    // ends of the year range (December 9999 looks at January 10000).
    struct Case { int y, m, days; };
    // October 1582 has 31 − 10 = 21 days. Years 0 and -4712 are divisible by 4, so Julian leap
    // years, while -1 is not.
    const Case cases[] = {
        {1900, 2, 28}, {2000, 2, 29}, {1500, 2, 29}, {1700, 2, 28}, {1582, 10, 21}, {1582, 9, 30},
        {1582, 11, 30}, {2023, 4, 30}, {2024, 12, 31}, {9999, 12, 31}, {-4712, 1, 31}, {-4712, 2, 29},
        {0, 2, 29}, {-1, 2, 28},
    };
    MYiDateEx ds;
    for (const Case& c : cases) EXPECT_EQ(ds.MonthLength(c.y, c.m), c.days) << c.y << "-" << c.m;
}

TEST(YiDateEx, NextDayAndWeekDay) {
    MYiDateEx ds;
    // NextDay skips from 1582-10-04 straight to 10-15 and leaves hour and minute as they were.
    MDateRec a{1582, 10, 4, 10, 30};
    ds.NextDay(a);
    EXPECT_EQ(a, (MDateRec{1582, 10, 15, 10, 30}));
    MDateRec b{1999, 12, 31, 23, 59};
    ds.NextDay(b);
    EXPECT_EQ(b, (MDateRec{2000, 1, 1, 23, 59}));
    struct Case { MDateRec d; int wd; };
    // 2000-01-01 gives 6 and 2026-12-14 gives 1. 1582-10-04 and 10-15 give 4 and 5, so the weekday
    // runs on across the dropped dates.
    const Case cases[] = {{{2000, 1, 1, 0, 0}, 6}, {{1582, 10, 15, 0, 0}, 5},
                          {{1582, 10, 4, 0, 0}, 4}, {{2026, 12, 14, 0, 0}, 1}};
    for (const Case& c : cases) EXPECT_EQ(ds.WeekDay(c.d), c.wd) << c.d.year;
}

TEST(YiDateEx, NumeralText) {
    struct Case { int n; const char* text; };
    // 21–29 use 廿, but 31 and numbers from 100 up are written digit by digit with ○ for zero. 0
    // gives four ○ and a negative number is prefixed 前.
    const Case cases[] = {
        {1, "一"}, {9, "九"}, {10, "十"}, {15, "十五"}, {20, "二十"}, {21, "廿一"},
        {29, "廿九"}, {30, "三十"}, {31, "三一"}, {2024, "二○二四"}, {100, "一○○"},
        {0, "○○○○"}, {-5, "前五"}, {-221, "前二二一"}, {9999, "九九九九"},
    };
    for (const Case& c : cases) EXPECT_EQ(MYiDateEx::NumeralText(c.n), c.text) << c.n;
}
