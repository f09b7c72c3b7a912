// The date service: lunar conversions, terms, month brackets, the pillars,
// and the solar-time correction.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "calendar/JulianDate.h"
#include "calendar/YiDateEx.h"

namespace {

constexpr int kJ2000 = 2451545;

// Sexagenary number (1 = 甲子 … 59 = 壬戌, 0 = 癸亥) of a stem (甲 = 1 … 癸 = 10)
// and a branch (子 = 1 … 亥 = 12), found by search rather than by formula.
int Sexagenary(int stem, int branch) {
    for (int n = 1; n <= 60; ++n)
        if ((n - 1) % 10 + 1 == stem && (n - 1) % 12 + 1 == branch) return n % 60;
    return -1;
}

// Civil day count of a date by the Fliegel–Van Flandern rule (Gregorian from
// 1582-10-15, Julian before), independent of the calendar code under test.
long long DayCount(int y, int m, int d) {
    const bool gregorian = y > 1582 || (y == 1582 && (m > 10 || (m == 10 && d >= 15)));
    const long long a = (14 - m) / 12;
    const long long yy = y + 4800 - a;
    const long long mm = m + 12 * a - 3;
    if (gregorian) return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - 32083;
}

std::string Text(const MDateRec& d) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d", d.year, d.month, d.day, d.hour, d.minute);
    return buf;
}

MDateRec Rec(int y, int m, int d, int h = 0, int mi = 0) {
    return MDateRec{static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(d), static_cast<int16_t>(h),
                    static_cast<int16_t>(mi)};
}

MDateRec AddMinutes(MYiDateEx& ds, const MDateRec& d, int minutes) {
    MDateRec out;
    ds.FromJulianDay(ds.ToJulianDay(d) + minutes / 1440.0, out);
    return out;
}

}  // namespace

TEST(DateService, SolarToLunar) {
    struct Case { MDateRec solar; MDateRec lunar; bool leap; };
    const Case cases[] = {
        {Rec(2023, 1, 22, 8, 5), Rec(2023, 1, 1, 8, 5), false},
        {Rec(2023, 3, 22), Rec(2023, 2, 1), true},
        {Rec(2023, 1, 21, 23, 59), Rec(2022, 12, 30, 23, 59), false},
        {Rec(2023, 4, 20), Rec(2023, 3, 1), false},
        {Rec(1984, 2, 2), Rec(1984, 1, 1), false},
        {Rec(2033, 12, 22), Rec(2033, 11, 1), true},  // the leap 11th month of 2033
        {Rec(2000, 1, 1), Rec(1999, 11, 25), false},
    };
    MYiDateEx ds;
    for (const Case& c : cases) {
        MDateRec lunar;
        EXPECT_EQ(ds.SolarToLunar(c.solar, lunar), c.leap) << Text(c.solar);
        EXPECT_EQ(lunar, c.lunar) << Text(c.solar) << " gave " << Text(lunar);
        EXPECT_TRUE(ds.LastError().empty());
    }
}

TEST(DateService, LunarToSolar) {
    struct Case { MDateRec lunar; bool leap; bool ok; MDateRec solar; };
    const Case cases[] = {
        {Rec(2023, 2, 1, 9, 30), true, true, Rec(2023, 3, 22, 9, 30)},
        {Rec(2023, 2, 1), false, true, Rec(2023, 2, 20)},
        {Rec(2023, 1, 1), false, true, Rec(2023, 1, 22)},
        {Rec(2022, 12, 30), false, true, Rec(2023, 1, 21)},
        {Rec(2023, 3, 30), false, false, {}},  // the third month of 2023 has 29 days
        {Rec(2023, 4, 1), true, false, {}},    // no leap 4th month in 2023
        {Rec(2024, 2, 30), false, true, Rec(2024, 4, 8)},
    };
    MYiDateEx ds;
    for (const Case& c : cases) {
        const MDateRec sentinel = Rec(1111, 1, 1, 1, 1);
        MDateRec solar = sentinel;
        std::string message;
        EXPECT_EQ(ds.LunarToSolar(c.lunar, solar, c.leap, message), c.ok) << Text(c.lunar);
        if (c.ok) {
            EXPECT_EQ(solar, c.solar) << Text(c.lunar) << " gave " << Text(solar);
            EXPECT_TRUE(ds.LastError().empty());
        } else {
            EXPECT_EQ(message, "不存在这个农历日期，无法转换到公历！");
            EXPECT_EQ(ds.LastError(), message);
            EXPECT_EQ(solar, sentinel) << "output must stay unchanged on failure";
        }
    }
}

TEST(DateService, LunarRoundTripOfRandomDays) {
    MYiDateEx ds;
    std::mt19937 rng(20231);
    const MDateRec ranges[][2] = {
        {Rec(1900, 3, 1), Rec(2099, 11, 30)},
        {Rec(1650, 1, 1), Rec(1899, 12, 31)},  // corrected low-precision era
        {Rec(700, 1, 1), Rec(1600, 12, 31)},   // historical fits
        {Rec(-3000, 1, 1), Rec(-800, 12, 31)}, // full ephemeris in the far past
    };
    for (const auto& r : ranges) {
        const int a = FloorToInt(ds.ToJulianDay(r[0])), b = FloorToInt(ds.ToJulianDay(r[1]));
        for (int i = 0; i < 150; ++i) {
            const int jd = a + static_cast<int>(rng() % static_cast<unsigned>(b - a));
            MDateRec solar, lunar, back;
            ds.FromJulianDay(jd + 0.25, solar);  // 18:00
            const bool leap = ds.SolarToLunar(solar, lunar);
            std::string message;
            ASSERT_TRUE(ds.LunarToSolar(lunar, back, leap, message)) << Text(solar) << " " << message;
            EXPECT_EQ(back, solar) << Text(lunar) << (leap ? " leap" : "");
        }
    }
}

TEST(DateService, OutOfRangeFailsCleanly) {
    MYiDateEx ds;
    const MDateRec sentinel = Rec(1111, 1, 1, 1, 1);
    for (int year : {-4713, 10000, int{std::numeric_limits<int16_t>::min()}}) {
        const MDateRec bad = Rec(year, 6, 1, 12, 0);
        MDateRec out = sentinel;
        EXPECT_FALSE(ds.SolarToLunar(bad, out));
        EXPECT_EQ(out, sentinel);
        EXPECT_FALSE(ds.LastError().empty());
        std::string message;
        EXPECT_FALSE(ds.LunarToSolar(bad, out, false, message));
        EXPECT_EQ(out, sentinel);
        EXPECT_FALSE(message.empty());
        EXPECT_FALSE(ds.TermTime(year, 2, true, out));
        EXPECT_EQ(out, sentinel);
        std::array<MDateRec, 3> bracket{sentinel, sentinel, sentinel};
        EXPECT_EQ(ds.MonthBracket(bad, bracket), -1);
        EXPECT_EQ(bracket[0], sentinel);
        std::vector<MTermEntry> terms(3);
        EXPECT_EQ(ds.YearTerms(year, terms), -1);
        EXPECT_EQ(terms.size(), 3u);
        EXPECT_EQ(ds.DayCycleIndex(bad), -1);
        MPillarSet p{1, 2, 3, 4, 5};
        EXPECT_FALSE(ds.FourPillars(bad, bad, p));
        EXPECT_EQ(p, (MPillarSet{1, 2, 3, 4, 5}));
        out = bad;
        EXPECT_EQ(ds.ToSolarTime(116.4f, out, 1), 0);
        EXPECT_EQ(out, bad);
    }
    // The range ends themselves convert.
    MDateRec lunar;
    ds.SolarToLunar(Rec(-4712, 1, 1), lunar);
    EXPECT_TRUE(ds.LastError().empty());
    ds.SolarToLunar(Rec(9999, 12, 31), lunar);
    EXPECT_TRUE(ds.LastError().empty());
    EXPECT_EQ(lunar.year, 9999);
}

TEST(DateService, NonFiniteLongitudeLeavesTheDate) {
    MYiDateEx ds;
    const MDateRec d = Rec(2024, 5, 6, 12, 0);
    for (float lon : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        for (int mode : {1, 2}) {
            MDateRec x = d;
            EXPECT_EQ(ds.ToSolarTime(lon, x, mode), 0);
            EXPECT_EQ(x, d);
            EXPECT_FALSE(ds.LastError().empty());
        }
    }
}

TEST(DateService, ToSolarTime) {
    MYiDateEx ds;
    struct Case { float lon; int mode; MDateRec in; MDateRec out; };
    const Case cases[] = {
        {120.0f, 2, Rec(2024, 5, 6, 12, 0), Rec(2024, 5, 6, 12, 0)},
        // 12:00:01 − 863 s = 11:45:38, rounded up (the float 116.4 is a hair above).
        {116.4f, 2, Rec(2024, 5, 6, 12, 0), Rec(2024, 5, 6, 11, 46)},
        {87.6f, 2, Rec(2024, 1, 1, 1, 0), Rec(2023, 12, 31, 22, 50)},
        {116.4f, 0, Rec(2024, 5, 6, 12, 0), Rec(2024, 5, 6, 12, 0)},  // Beijing time: untouched
    };
    for (const Case& c : cases) {
        MDateRec d = c.in;
        EXPECT_EQ(ds.ToSolarTime(c.lon, d, c.mode), 0);
        EXPECT_EQ(d, c.out) << c.lon << " gave " << Text(d);
    }
    // True solar time: the equation of time is about −14 min 14 s in mid
    // February and +16 min 25 s early in November.
    struct Eot { MDateRec in; int seconds; MDateRec out; };
    const Eot eots[] = {
        {Rec(2024, 2, 11, 12, 0), -854, Rec(2024, 2, 11, 11, 46)},
        {Rec(2024, 11, 3, 12, 0), 985, Rec(2024, 11, 3, 12, 16)},
    };
    for (const Eot& c : eots) {
        MDateRec d = c.in;
        const int e = ds.ToSolarTime(120.0f, d, 1);
        EXPECT_NEAR(e, c.seconds, 4);
        EXPECT_EQ(e, static_cast<int>(std::trunc(ds.EquationOfTimeSeconds(c.in))));
        EXPECT_EQ(d, c.out) << Text(d);
    }
}

TEST(DateService, TermTimeAndYearTerms) {
    MYiDateEx ds;
    MDateRec t;
    ASSERT_TRUE(ds.TermTime(2024, 2, true, t));
    EXPECT_EQ(t, Rec(2024, 2, 4, 16, 27));
    ASSERT_TRUE(ds.TermTime(2000, 12, false, t));
    EXPECT_EQ(t, Rec(2000, 12, 21, 21, 37));

    std::vector<MTermEntry> terms;
    ASSERT_EQ(ds.YearTerms(2000, terms), 24);
    EXPECT_EQ(terms.front().term, 0);
    EXPECT_EQ(Rec(terms.front().date.year, terms.front().date.month, terms.front().date.day), Rec(2000, 1, 6));
    EXPECT_EQ(terms.back().term, 23);
    EXPECT_EQ(Rec(terms.back().date.year, terms.back().date.month, terms.back().date.day), Rec(2000, 12, 21));
    for (size_t i = 0; i < terms.size(); ++i) EXPECT_EQ(terms[i].term, static_cast<int>(i));
    EXPECT_EQ(terms[2].date, Rec(2000, 2, 4, 20, 40));

    // Far in the past the Julian year drifts against the terms and a year
    // can hold 25 of them (and its neighbour 23).
    ASSERT_EQ(ds.YearTerms(-3448, terms), 25);
    EXPECT_EQ(terms.front().term, 22);
    EXPECT_EQ(terms.back().term, 22);
    EXPECT_EQ(ds.YearTerms(-3447, terms), 23);
    // At the ends of the range.
    EXPECT_GE(ds.YearTerms(-4712, terms), 23);
    EXPECT_EQ(terms.front().date.year, -4712);
    EXPECT_EQ(ds.YearTerms(9999, terms), 24);
}

TEST(DateService, MonthBracket) {
    MYiDateEx ds;
    std::array<MDateRec, 3> b;
    // 立春 2024 is at 16:27: on its day before the minute the month is 丑.
    EXPECT_EQ(ds.MonthBracket(Rec(2024, 2, 4, 16, 0), b), 2);
    EXPECT_EQ(b[0], Rec(2024, 1, 6, 4, 49));   // 小寒
    EXPECT_EQ(b[1], Rec(2024, 1, 20, 22, 7));  // 大寒
    EXPECT_EQ(b[2], Rec(2024, 2, 4, 16, 27));  // 立春
    EXPECT_EQ(ds.MonthBracket(Rec(2024, 2, 4, 16, 30), b), 3);
    EXPECT_EQ(b[0], Rec(2024, 2, 4, 16, 27));
    struct Case { MDateRec d; int branch; };
    const Case cases[] = {
        {Rec(2024, 1, 1), 1},    {Rec(2024, 1, 6, 5, 0), 2}, {Rec(2024, 3, 5, 12, 0), 4},
        {Rec(2024, 12, 6, 12, 0), 0}, {Rec(2024, 12, 7, 0, 0), 1}, {Rec(2024, 8, 15), 9},
    };
    for (const Case& c : cases) EXPECT_EQ(ds.MonthBracket(c.d, b), c.branch) << Text(c.d);
}

TEST(DateService, CycleAndDayIndex) {
    struct Pair { int stem, branch, n; };
    const Pair pairs[] = {{1, 1, 1}, {2, 2, 2}, {0, 0, 0}, {9, 11, 59}, {1, 11, 11}, {3, 3, 3}, {5, 7, 55}};
    for (const Pair& p : pairs) EXPECT_EQ(MYiDateEx::CycleIndex(p.stem, p.branch), p.n) << p.stem << "/" << p.branch;

    MYiDateEx ds;
    EXPECT_EQ(ds.DayCycleIndex(Rec(2000, 1, 1)), 55);
    EXPECT_EQ(ds.DayCycleIndex(Rec(2000, 1, 1, 23, 59)), 55);
    EXPECT_EQ(ds.DayCycleIndex(Rec(1582, 10, 15)), (ds.DayCycleIndex(Rec(1582, 10, 4)) + 1) % 60);

    // Random days over the whole range against the Julian-day rule.
    std::mt19937 rng(4712);
    for (int i = 0; i < 3000; ++i) {
        const int y = -4712 + static_cast<int>(rng() % (9999 + 4713));
        const int m = 1 + static_cast<int>(rng() % 12);
        const int d = 1 + static_cast<int>(rng() % 28);
        if (y == 1582 && m == 10 && d >= 5 && d <= 14) continue;
        const long long jdn = DayCount(y, m, d);
        const int want = static_cast<int>(((jdn + 49) % 60 + 60) % 60) + 1;
        EXPECT_EQ(ds.DayCycleIndex(Rec(y, m, d)), want % 60) << y << "-" << m << "-" << d;
    }
}

TEST(DateService, PillarsAroundSpringBeginning) {
    MYiDateEx ds;
    struct Case { MDateRec at; int year, month; const char* why; };
    const Case cases[] = {
        // 立春 2024 at 16:26:53, rounded to 16:27.
        {Rec(2024, 2, 4, 16, 26), 40, Sexagenary(2, 2), "癸卯 year, 乙丑 month"},
        {Rec(2024, 2, 4, 16, 27), 41, Sexagenary(3, 3), "甲辰 year, 丙寅 month"},
        // 立春 2004 at 19:56:12, rounded down to 19:56: at 19:56 the year is
        // already 甲申 and so is the month's stem (丙寅, never 丁丑).
        {Rec(2004, 2, 4, 19, 55), 20, Sexagenary(2, 2), "癸未 year, 乙丑 month"},
        {Rec(2004, 2, 4, 19, 56), 21, Sexagenary(3, 3), "甲申 year, 丙寅 month"},
        // 立春 2014 at 06:03:14, also rounded down.
        {Rec(2014, 2, 4, 6, 3), 31, Sexagenary(3, 3), "甲午 year, 丙寅 month"},
        {Rec(2014, 2, 4, 6, 2), 30, Sexagenary(2, 2), "癸巳 year, 乙丑 month"},
        // 1984: 甲子 year from 立春 (02-04 23:19), 丙寅 until 惊蛰 (03-05 17:25).
        {Rec(1984, 2, 4, 23, 19), 1, Sexagenary(3, 3), "1984 立春 minute"},
        {Rec(1984, 2, 20, 12, 0), 1, Sexagenary(3, 3), "1984 雨水"},
        {Rec(1984, 3, 5, 17, 24), 1, Sexagenary(3, 3), "1984 惊蛰 minus one minute"},
        {Rec(1984, 3, 5, 17, 25), 1, Sexagenary(4, 4), "1984 惊蛰: 丁卯"},
        {Rec(1984, 2, 4, 23, 18), 0, Sexagenary(2, 2), "癸亥 year, 乙丑 month"},
    };
    for (const Case& c : cases) {
        MPillarSet p;
        ASSERT_TRUE(ds.FourPillars(c.at, c.at, p));
        EXPECT_EQ(p.year, c.year) << c.why;
        EXPECT_EQ(p.month, c.month) << c.why;
    }
}

TEST(DateService, PillarsOfDayHourAndKe) {
    MYiDateEx ds;
    // 2000-01-01 is 戊午 (55), 2000-01-02 己未 (56).
    struct Case { MDateRec at; int day, hour, ke; const char* why; };
    const Case cases[] = {
        // 23:30 belongs to the next day: 己未 day, 子 hour of a 己 day = 甲子.
        {Rec(2000, 1, 1, 23, 30), 56, Sexagenary(1, 1), Sexagenary(4, 4), "23:30 (ke 丁卯)"},
        // 22:59: 亥 hour of 戊午 day = 癸亥.
        {Rec(2000, 1, 1, 22, 59), 55, 0, Sexagenary(10, 12), "22:59"},
        // 00:10 of 戊午 day: 子 hour of 戊 = 壬子; ke 00:10 is 未.
        {Rec(2000, 1, 1, 0, 10), 55, Sexagenary(9, 1), Sexagenary(4, 8), "00:10"},
        // 23:00 and 23:10: the first two ke of the 子 hour.
        {Rec(2000, 1, 1, 23, 0), 56, Sexagenary(1, 1), Sexagenary(1, 1), "23:00 ke 子"},
        {Rec(2000, 1, 1, 23, 10), 56, Sexagenary(1, 1), Sexagenary(2, 2), "23:10 ke 丑"},
        {Rec(2000, 1, 1, 12, 0), 55, Sexagenary(5, 7), Sexagenary(5, 7), "noon of a 戊 day: 戊午 hour, 戊午 ke"},
    };
    for (const Case& c : cases) {
        MPillarSet p;
        ASSERT_TRUE(ds.FourPillars(c.at, c.at, p));
        EXPECT_EQ(p.day, c.day) << c.why;
        EXPECT_EQ(p.hour, c.hour) << c.why;
        EXPECT_EQ(p.ke, c.ke) << c.why;
    }
    // The day, hour and ke follow the working (solar) time, the year and
    // month the calendar time.
    MPillarSet p;
    ASSERT_TRUE(ds.FourPillars(Rec(2024, 2, 4, 16, 30), Rec(2024, 2, 4, 23, 5), p));
    EXPECT_EQ(p.year, 41);
    EXPECT_EQ(p.day, (ds.DayCycleIndex(Rec(2024, 2, 4)) + 1) % 60);
}

// Year and month pillars 1900-2100 against the solar terms of an independent
// ephemeris (tests/fixtures/terms_1900_2100.csv): two minutes either side of
// every sectional term.
TEST(DateService, YearAndMonthPillarsFollowTheTerms) {
    std::ifstream in(HEX_FIXTURES_DIR "/terms_1900_2100.csv");
    ASSERT_TRUE(in) << "missing fixture";
    std::string line;
    std::getline(in, line);
    MYiDateEx ds;
    int checked = 0;
    while (std::getline(in, line)) {
        int year, term;
        double jd, dt;
        if (std::sscanf(line.c_str(), "%d,%d,%lf,%lf", &year, &term, &jd, &dt) != 4 || term % 2) continue;
        MDateRec at;
        ds.FromJulianDay(jd, at);
        if (at.year < 1900 || at.year > 2100) continue;
        for (int side : {-1, 1}) {
            const MDateRec probe = AddMinutes(ds, at, 2 * side);
            // The Chinese year starts at 立春 (term 2); months 子 and 丑 before it
            // still belong to the year before.
            const int y = (term < 2 || (term == 2 && side < 0)) ? year - 1 : year;
            const int yearPillar = ((y - 1984) % 60 + 60) % 60 + 1;
            // Sectional term n opens branch 丑 (n = 0), 寅 (2) … 子 (22);
            // before it the previous branch holds. Branch numbers 子 = 1 … 亥 = 12.
            int branch = (term / 2 + 1) % 12 + 1;
            if (side < 0) branch = (branch + 10) % 12 + 1;
            // 五虎遁: the 寅 month of a 甲 or 己 year is 丙寅, and so on.
            const int yearStem = (yearPillar - 1) % 10 + 1;
            const int tigerStem = (yearStem % 5) * 2 + 1;
            const int offset = (branch - 3 + 12) % 12;
            const int monthStem = (tigerStem - 1 + offset) % 10 + 1;
            MPillarSet p;
            ASSERT_TRUE(ds.FourPillars(probe, probe, p));
            EXPECT_EQ(p.year, yearPillar % 60) << Text(probe) << " term " << term;
            EXPECT_EQ(p.month, Sexagenary(monthStem, branch)) << Text(probe) << " term " << term;
            ++checked;
        }
    }
    EXPECT_GT(checked, 4800);
}

// Dates far from any term are decided from the closed-form term estimates;
// over the whole range of years that must give what the full series give.
TEST(DateService, PillarShortcutChangesNothing) {
    MYiDateEx ds, ref;
    std::mt19937 rng(9999);
    int nearBoundary = 0;
    for (int i = 0; i < 4000; ++i) {
        const int y = -4712 + static_cast<int>(rng() % (9999 + 4713));
        MDateRec d = Rec(y, 1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28),
                         static_cast<int>(rng() % 24), static_cast<int>(rng() % 60));
        if (i % 4 == 0) {
            // Close to a sectional term: a few minutes either side.
            MDateRec t;
            ASSERT_TRUE(ref.TermTime(y, 1 + static_cast<int>(rng() % 12), true, t));
            d = AddMinutes(ref, t, static_cast<int>(rng() % 7) - 3);
            if (d.year != y) continue;
            ++nearBoundary;
        }
        if (d.year == 1582 && d.month == 10 && d.day >= 5 && d.day <= 14) continue;
        MPillarSet p;
        ASSERT_TRUE(ds.FourPillars(d, d, p)) << Text(d);

        MDateRec spring;
        ref.TermTime(d.year, 2, true, spring);
        const int Y = ref.ToJulianDay(d) < ref.ToJulianDay(spring) ? d.year - 1 : d.year;
        std::array<MDateRec, 3> b;
        int branch = ref.MonthBracket(d, b);
        if (ref.ToJulianDay(d) >= ref.ToJulianDay(b[2])) branch = (branch + 1) % 12;
        const int yearPillar = ((Y + 6897) % 60 + 60) % 60;
        // 寅 month stem from the year stem (五虎遁), counted on to the branch.
        const int yearStem = (yearPillar + 9) % 10 + 1;
        const int tigerStem = (yearStem % 5) * 2 + 1;
        const int offset = (branch - 3 + 12) % 12;
        const int stem = (tigerStem - 1 + offset) % 10 + 1;
        EXPECT_EQ(p.year, yearPillar) << Text(d);
        EXPECT_EQ(p.month, Sexagenary(stem, branch == 0 ? 12 : branch)) << Text(d);
    }
    EXPECT_GT(nearBoundary, 500);
}

// Every 1999th day of the whole range: a sane lunar date that converts back.
// Where a calendar reform gave two months of one year the same number (the
// ancient calendars' thirteenth month, 新, 魏, 武周, 761-762) a lunar date
// names two days and the way back finds the earlier one.
TEST(DateService, WholeRangeRoundTrip) {
    MYiDateEx ds, back;
    const auto renumbered = [](int y) {
        return (y >= -722 && y <= -103) || (y >= 8 && y <= 24) || (y >= 236 && y <= 240) ||
               (y >= 689 && y <= 701) || (y >= 761 && y <= 762);
    };
    int checked = 0, roundTrips = 0;
    for (double jd = ds.ToJulianDay(Rec(-4712, 1, 1, 6, 0)); jd < ds.ToJulianDay(Rec(9999, 12, 31, 6, 0)); jd += 1999) {
        MDateRec solar, lunar;
        ds.FromJulianDay(jd, solar);
        const bool leap = ds.SolarToLunar(solar, lunar);
        ASSERT_TRUE(ds.LastError().empty()) << Text(solar);
        ASSERT_TRUE(lunar.day >= 1 && lunar.day <= 30) << Text(solar);
        ASSERT_TRUE(lunar.month >= 1 && lunar.month <= 13) << Text(solar);
        // The ancient calendars open their year with the solstice month.
        ASSERT_TRUE(std::abs(lunar.year - solar.year) <= 1) << Text(solar);
        ++checked;
        if (renumbered(solar.year)) continue;
        MDateRec again;
        std::string message;
        ASSERT_TRUE(back.LunarToSolar(lunar, again, leap, message)) << Text(solar) << " " << message;
        EXPECT_EQ(again, solar) << Text(lunar) << (leap ? " leap" : "");
        ++roundTrips;
    }
    EXPECT_GT(checked, 2680);
    EXPECT_GT(roundTrips, 2500);
    // The lunar year -4713 holds the first days of the range.
    MDateRec lunar, solar;
    const bool leap = ds.SolarToLunar(Rec(-4712, 1, 3), lunar);
    EXPECT_EQ(lunar.year, -4713);
    std::string message;
    ASSERT_TRUE(back.LunarToSolar(lunar, solar, leap, message)) << message;
    EXPECT_EQ(solar, Rec(-4712, 1, 3));
    // A lunar date of that year before the range fails cleanly.
    EXPECT_FALSE(back.LunarToSolar(Rec(-4713, 3, 1), solar, false, message));
    EXPECT_EQ(solar, Rec(-4712, 1, 3));
}

// An instance keeps the years it has laid out and the term estimates it has
// made; a long-lived instance must answer exactly as a fresh one.
TEST(DateService, KeptYearsChangeNothing) {
    MYiDateEx kept;
    std::mt19937 rng(1645);
    for (int i = 0; i < 300; ++i) {
        // Few years, many revisits, in no order; some dates near a term.
        const int y = 1640 + static_cast<int>(rng() % 12) * 37;
        MDateRec d = Rec(y, 1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28),
                         static_cast<int>(rng() % 24), static_cast<int>(rng() % 60));
        if (i % 3 == 0) {
            MDateRec t;
            ASSERT_TRUE(kept.TermTime(y, 1 + static_cast<int>(rng() % 12), true, t));
            d = AddMinutes(kept, t, static_cast<int>(rng() % 5) - 2);
        }
        MYiDateEx fresh;
        MDateRec a, b;
        EXPECT_EQ(kept.SolarToLunar(d, a), fresh.SolarToLunar(d, b)) << Text(d);
        EXPECT_EQ(a, b) << Text(d);
        MPillarSet p, q;
        ASSERT_TRUE(kept.FourPillars(d, d, p));
        ASSERT_TRUE(MYiDateEx().FourPillars(d, d, q));
        EXPECT_EQ(p, q) << Text(d);
        std::array<MDateRec, 3> x, z;
        EXPECT_EQ(kept.MonthBracket(d, x), MYiDateEx().MonthBracket(d, z)) << Text(d);
        EXPECT_EQ(x, z) << Text(d);
    }
}

// Year and month pillars as the rule states them, from the rounded sectional
// terms that TermTime solves afresh each time: the latest term at or before
// the minute decides the month, 立春 the year.
class TermReference {
public:
    explicit TermReference(MYiDateEx& ds) : ds_(ds) {}
    // Year and month pillar of a date.
    std::pair<int, int> Pillars(const MDateRec& d) {
        const double J = ds_.ToJulianDay(d);
        const int Y = J < Term(d.year, 2) ? d.year - 1 : d.year;
        // Sectional term of Gregorian month m opens branch m % 12 + 1 (子 = 1).
        int branch = 0;
        for (int y = d.year; y >= d.year - 1 && branch == 0; --y)
            for (int m = 12; m >= 1; --m)
                if (Term(y, m) <= J) {
                    branch = m % 12 + 1;
                    break;
                }
        const int yearPillar = ((Y + 6897) % 60 + 60) % 60;
        const int yearStem = (yearPillar + 9) % 10 + 1;
        const int tigerStem = (yearStem % 5) * 2 + 1;
        const int stem = (tigerStem - 1 + (branch - 3 + 12) % 12) % 10 + 1;
        return {yearPillar, Sexagenary(stem, branch)};
    }
    // Julian day (second 1) of the rounded sectional term of a month.
    double Term(int year, int month) {
        const long long key = year * 16LL + month;
        auto it = terms_.find(key);
        if (it != terms_.end()) return it->second;
        MDateRec t;
        EXPECT_TRUE(ds_.TermTime(year, month, true, t));
        return terms_[key] = ds_.ToJulianDay(t);
    }

private:
    MYiDateEx& ds_;
    std::map<long long, double> terms_;
};

// One instance through every day 1900-2099 (two times a day) and through the
// minutes either side of every sectional term of a sample of years: it keeps
// the terms it has solved, and must answer to the minute as the rule does.
TEST(DateService, PillarsOfEveryDayAndTermMinuteFollowTheRule) {
    MYiDateEx ds, ref;
    TermReference rule(ref);
    int days = 0;
    for (MDateRec d = Rec(1900, 1, 1, 0, 30); d.year < 2100; ds.NextDay(d)) {
        for (int hour : {0, 13}) {
            MDateRec at = d;
            at.hour = static_cast<int16_t>(hour);
            MPillarSet p;
            ASSERT_TRUE(ds.FourPillars(at, at, p));
            const auto [year, month] = rule.Pillars(at);
            ASSERT_EQ(p.year, year) << Text(at);
            ASSERT_EQ(p.month, month) << Text(at);
        }
        ++days;
    }
    EXPECT_EQ(days, 73049);
    int minutes = 0;
    for (int y = -1000; y <= 3000; y += 50)
        for (int m = 1; m <= 12; ++m) {
            MDateRec t;
            ASSERT_TRUE(ref.TermTime(y, m, true, t));
            for (int step = -1; step <= 1; ++step) {
                const MDateRec at = AddMinutes(ref, t, step);
                if (at.year != y) continue;
                MPillarSet p;
                ASSERT_TRUE(ds.FourPillars(at, at, p));
                const auto [year, month] = rule.Pillars(at);
                EXPECT_EQ(p.year, year) << Text(at);
                EXPECT_EQ(p.month, month) << Text(at);
                ++minutes;
            }
        }
    EXPECT_GT(minutes, 2800);
}
