// The lunar-year calculator: era branches, midnight margins, the leap rule,
// the ancient calendars, and whole-range checks against published month tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calendar/Eph.h"
#include "calendar/JulianDate.h"
#include "calendar/Lunar.h"
#include "calendar/YiDateEx.h"

namespace {

constexpr int kJ2000 = 2451545;

SSQ_class MakeCalculator() {
    SSQ_class c;
    c.InitCalculator();
    return c;
}

int DayNumber(int y, int m, int d) { return FloorToInt(MJulianDate::DateToJD(y, m, d + 0.5)) - kJ2000; }

std::string DateText(int dayNumber) {
    MJulianDate w;
    w.JDToDate(dayNumber + kJ2000);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d", w.year, w.month, w.day);
    return buf;
}

// Index of the month holding day d in the current layout.
int MonthOf(const SSQ_class& c, int d) {
    int k = 0;
    while (k < 13 && c.newMoons[k + 1] <= d) ++k;
    return k;
}

}  // namespace

TEST(Lunar, LeapMonthOf2023IsTheSecond) {
    SSQ_class c = MakeCalculator();
    c.LayoutLunarYear(DayNumber(2023, 1, 22));
    ASSERT_GT(c.leapIndex, 0);
    EXPECT_EQ(c.monthNumbers[c.leapIndex - 1], 2);
    EXPECT_EQ(c.monthNumbers[c.leapIndex], 2);
    EXPECT_EQ(c.newMoons[c.leapIndex], DayNumber(2023, 3, 22));
    // The month after the leap month goes on with 3.
    EXPECT_EQ(c.monthNumbers[c.leapIndex + 1], 3);
    // Month lengths are the gaps between new moons, always 29 or 30 days.
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(c.monthLengths[i], c.newMoons[i + 1] - c.newMoons[i]);
        EXPECT_TRUE(c.monthLengths[i] == 29 || c.monthLengths[i] == 30) << i;
    }
    // The opening solstice and the next one bracket the 24 terms.
    EXPECT_EQ(c.terms[0], DayNumber(2022, 12, 22));
    EXPECT_EQ(c.terms[24], DayNumber(2023, 12, 22));
}

TEST(Lunar, MeanFitPatchOfOneNewMoon) {
    SSQ_class c = MakeCalculator();
    EXPECT_EQ(c.NearestTermOrNewMoon(1683460 - kJ2000, "朔"), 1683461 - kJ2000);
    // Its neighbours come straight from the fit, one lunation either side.
    EXPECT_EQ(c.NearestTermOrNewMoon(1683460 - 29.5 - kJ2000, "朔"), 1683431 - kJ2000);
    EXPECT_EQ(c.NearestTermOrNewMoon(1683460 + 29.5 - kJ2000, "朔"), 1683490 - kJ2000);
}

TEST(Lunar, FastSolverNearMidnightIsRefined) {
    // Terms whose fast estimate lies within 20 minutes of midnight on the
    // wrong side of it: the full series moves them across.
    SSQ_class c = MakeCalculator();
    const MEphemeris& e = Ephemeris();
    struct Case { int m; int day; const char* when; };
    const Case terms[] = {
        {-484, DayNumber(1979, 1, 20) - 1, "fast 00:01:36, full 23:59:56 the day before"},
        {220, DayNumber(2008, 5, 21) - 1, "fast 23:59:49, full 00:00:53 of the next day"},
    };
    for (const Case& t : terms) {
        const double W = t.m * kPi / 12;
        EXPECT_EQ(FloorToInt(c.TermHigh(W) + 0.5), t.day + 1) << t.when;
        const double fast = e.TimeOfSunLongitudeFast(W) * 36525;
        EXPECT_NE(FloorToInt(fast - DeltaTDays(fast) + 1.0 / 3 + 0.5), t.day + 1) << t.when;
        // The same day through the era dispatcher.
        EXPECT_EQ(c.NearestTermOrNewMoon(t.day + 1, "气"), t.day + 1) << t.when;
    }

    // At 00:23 a term keeps its fast estimate (20-minute margin); a new moon
    // at 00:20 is refined (30-minute margin).
    const double Wt = -994 * kPi / 12;
    const double fast = e.TimeOfSunLongitudeFast(Wt) * 36525;
    EXPECT_DOUBLE_EQ(c.TermHigh(Wt), fast - DeltaTDays(fast) + 1.0 / 3);
    const double Wm = -521 * kPi2;
    const double fastM = e.TimeOfElongationFast(Wm) * 36525;
    const double dM = fastM - DeltaTDays(fastM) + 1.0 / 3;
    EXPECT_DOUBLE_EQ(c.NewMoonHigh(Wm), e.TimeOfElongation(Wm) * 36525 - DeltaTDays(dM) + 1.0 / 3);
    EXPECT_NE(c.NewMoonHigh(Wm), dM);
}

TEST(Lunar, EraBranchFollowsTheInputDay) {
    SSQ_class c = MakeCalculator();
    struct Case { double J; bool term; const char* branch; };
    // Branch by the day handed in: the low formula with its digit just before
    // 1960-01-01, the ephemeris from it; before the first historical fit the
    // ephemeris again, from it the mean fit.
    const Case cases[] = {
        {2436934, false, "low"},  {2436935, false, "high"}, {2436934, true, "low"},
        {2436935, true, "high"},  {1457684.2, false, "high"}, {1457684.231017, false, "fit"},
        {1640643.47, true, "high"}, {1640643.479938, true, "fit"},
    };
    for (const Case& k : cases) {
        const double jd = k.J - kJ2000;
        int want;
        const std::string branch = k.branch;
        if (k.term) {
            const double W = FloorToInt((k.J + 7 - 2451259) / 365.2422 * 24) * kPi / 12;
            if (branch == "high") {
                want = FloorToInt(c.TermHigh(W) + 0.5);
            } else if (branch == "low") {
                want = FloorToInt(SSQ_class::TermLow(W) + 0.5);
                const char d = c.TermCorrection(FloorToInt((k.J - (SSQ_class::MeanTermFitEnd - 7)) / 365.2422 * 24));
                want += d == '1' ? 1 : d == '2' ? -1 : 0;
            } else {
                const MeanFitPair& p = SSQ_class::MeanTermFit[0];
                want = FloorToInt(p.start + p.period * std::floor((k.J + 7 - p.start) / p.period) + 0.5) - kJ2000;
            }
            EXPECT_EQ(c.NearestTermOrNewMoon(jd, "气"), want) << k.J << " " << branch;
        } else {
            const double W = FloorToInt((k.J + 14 - 2451551) / 29.5306) * kPi2;
            if (branch == "high") {
                want = FloorToInt(c.NewMoonHigh(W) + 0.5);
            } else if (branch == "low") {
                want = FloorToInt(SSQ_class::NewMoonLow(W) + 0.5);
                const char d = c.NewMoonCorrection(FloorToInt((k.J - (SSQ_class::MeanNewMoonFitEnd - 14)) / 29.5306));
                want += d == '1' ? 1 : d == '2' ? -1 : 0;
            } else {
                const MeanFitPair& p = SSQ_class::MeanNewMoonFit[0];
                want = FloorToInt(p.start + p.period * std::floor((k.J + 14 - p.start) / p.period) + 0.5) - kJ2000;
            }
            EXPECT_EQ(c.NearestTermOrNewMoon(jd, "朔"), want) << k.J << " " << branch;
        }
    }
    // At the start of the fits the two branches give different days, so the
    // answer changes with the input day alone.
    EXPECT_EQ(c.NearestTermOrNewMoon(1457684.2 - kJ2000, "朔"), 1457669 - kJ2000);
    EXPECT_EQ(c.NearestTermOrNewMoon(1457684.231017 - kJ2000, "朔"), 1457698 - kJ2000);
    EXPECT_EQ(c.NearestTermOrNewMoon(1640643.47 - kJ2000, "气"), 1640652 - kJ2000);
    EXPECT_EQ(c.NearestTermOrNewMoon(1640643.479938 - kJ2000, "气"), 1640650 - kJ2000);
}

TEST(Lunar, CorrectionDigitsAreBoundsChecked) {
    SSQ_class c = MakeCalculator();
    const long long nm = static_cast<long long>(NewMoonCorrectionDigits().size());
    const long long tm = static_cast<long long>(TermCorrectionDigits().size());
    // The tables reach 1960 and no further.
    EXPECT_EQ(nm, FloorToInt((2436935 - (SSQ_class::MeanNewMoonFitEnd - 14)) / 29.5306) + 1);
    EXPECT_EQ(tm, FloorToInt((2436935 - (SSQ_class::MeanTermFitEnd - 7)) / 365.2422 * 24) + 1);
    for (long long i : {-1LL, nm, nm + 1000000LL}) EXPECT_EQ(c.NewMoonCorrection(i), '0') << i;
    for (long long i : {-1LL, tm, -1000000LL}) EXPECT_EQ(c.TermCorrection(i), '0') << i;
    for (char d : NewMoonCorrectionDigits()) ASSERT_TRUE(d == '0' || d == '1' || d == '2');
    for (char d : TermCorrectionDigits()) ASSERT_TRUE(d == '0' || d == '1' || d == '2');
}

TEST(Lunar, AncientYearsTakeTheAncientRules) {
    // YY -721..-104: months counted from anchors, never a leap index; the
    // years just outside follow the modern leap rule.
    SSQ_class c = MakeCalculator();
    struct Case {
        int year;
        bool ancient;
        int leapIndex;            // -1: any
        std::vector<int> numbers; // empty: not checked
    };
    const Case cases[] = {
        {-723, false, 9, {11, 12, 1, 2, 3, 4, 5, 6, 7, 7, 8, 9, 10, 11}},
        {-722, false, 0, {11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        // The first calendar counts its year from the solstice month.
        {-721, true, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2}},
        {-720, true, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 1}},
        // The third rule: the year opens with month 10 and a thirteenth
        // month is numbered 10 again.
        {-220, true, 0, {11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 11}},
        {-104, true, 0, {11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 11}},
        {-103, false, 0, {11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const Case& k : cases) {
        c.LayoutLunarYear(DayNumber(k.year, 6, 1));
        const int YY = FloorToInt((c.terms[0] + 190) / 365.2422) + 2000;
        ASSERT_EQ(YY, k.year);
        if (k.leapIndex >= 0) EXPECT_EQ(c.leapIndex, k.leapIndex) << k.year;
        if (!k.numbers.empty())
            EXPECT_EQ(std::vector<int>(c.monthNumbers, c.monthNumbers + 14), k.numbers) << k.year;
    }
    // No ancient year ever gets a leap index; every month has a number.
    for (int y = -721; y <= -104; ++y) {
        c.LayoutLunarYear(DayNumber(y, 6, 1));
        EXPECT_EQ(c.leapIndex, 0) << y;
        for (int i = 0; i < 14; ++i) EXPECT_TRUE(c.monthNumbers[i] >= 1 && c.monthNumbers[i] <= 13) << y;
    }
}

TEST(Lunar, ModernReformsRenumberMonths) {
    SSQ_class c = MakeCalculator();
    struct Case { int y, m, d; int number; const char* why; };
    const Case cases[] = {
        // 新: the 丑 month opens the year.
        {15, 1, 10, 1, "新 (建丑)"},
        // 武周 689-700: the 子 month is 正月 and the 寅 month is numbered 1 too.
        {695, 1, 21, 1, "武周 寅 month"},
        {693, 12, 15, 1, "武周 子 month"},
        {694, 1, 15, 12, "武周 丑 month"},
        // 761-762: the 子 month opens the year.
        {762, 1, 1, 2, "761 reform"},
        {700, 12, 15, 11, "back to normal after 700"},
    };
    for (const Case& k : cases) {
        const int d = DayNumber(k.y, k.m, k.d);
        c.LayoutLunarYear(d);
        EXPECT_EQ(c.monthNumbers[MonthOf(c, d)], k.number) << k.why;
    }
}

// Every month start of the orthodox calendars 619-1912 from the published
// table (tests/fixtures/lunar_history_619_1912.csv, see datagen/lunar).
TEST(Lunar, HistoricalMonthsAgreeWithThePublishedTable) {
    std::ifstream in(HEX_FIXTURES_DIR "/lunar_history_619_1912.csv");
    ASSERT_TRUE(in) << "missing fixture";
    std::string line;
    std::getline(in, line);
    // Lunar years (by the Julian day of their first month) where the system
    // differs from the table, and why.
    // Before 1645 the terms come from the mean-term fit, which no digit
    // corrects; where its principal term lands a day away from the Tang
    // calendar's, the leap month moves.
    const std::map<int, const char*> expected = {
        {1968725, "678: the table has a leap 10th month, the mean terms a leap 11th"},
        {1982605, "716: the table has a leap 12th month, the mean terms a leap 11th"},
        {1985529, "724: the table has a leap 12th month, the mean terms a leap 1st month in 725"},
        {1985913, "725: (the same leap month seen from 725)"},
        {2016565, "809: the table has a leap 2nd month, the mean terms a leap 3rd"},
        // From mid-1522 to early 1524 the table's month starts lie one and
        // two days after the computed new moons, a shift no single-day digit
        // can follow without months of 28 or 31 days: the formula stands.
        {2276996, "1522: month starts one or two days later in the table"},
        {2277351, "1523: month starts one or two days later in the table"},
        {2277734, "1524: the first month starts a day later in the table"},
    };
    MYiDateEx ds;
    std::set<int> differing;
    int years = 0;
    while (std::getline(in, line)) {
        int jd = 0, leap = 0;
        char lengths[32] = {};
        if (std::sscanf(line.c_str(), "%d,%31[01],%d", &jd, lengths, &leap) != 3) continue;
        ++years;
        int start = jd, number = 0;
        for (int i = 0; lengths[i]; ++i) {
            const bool isLeap = leap == i + 1;
            if (!isLeap) ++number;
            MDateRec solar, lunar;
            ds.FromJulianDay(start, solar);
            const bool gotLeap = ds.SolarToLunar(solar, lunar);
            if (lunar.day != 1 || lunar.month != number || gotLeap != isLeap) differing.insert(jd);
            start += lengths[i] == '1' ? 30 : 29;
        }
    }
    EXPECT_GT(years, 1200);
    for (int jd : differing)
        EXPECT_TRUE(expected.count(jd)) << "unexpected difference in the lunar year from " << DateText(jd - kJ2000)
                                        << " (JD " << jd << ")";
    for (const auto& [jd, why] : expected) EXPECT_TRUE(differing.count(jd)) << "now agrees: " << why;
}

// Every day 1900-01-31..2099-12-31 against python3-lunardate
// (tests/fixtures/lunardate_months_1900_2099.csv: one line per month start).
TEST(Lunar, EveryDay1900To2099AgreesWithLunardate) {
    std::ifstream in(HEX_FIXTURES_DIR "/lunardate_months_1900_2099.csv");
    ASSERT_TRUE(in) << "missing fixture";
    struct Month { int day; int year, month; bool leap; };
    std::vector<Month> months;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        int y, m, d, ly, lm, lp;
        if (std::sscanf(line.c_str(), "%d-%d-%d,%d,%d,%d", &y, &m, &d, &ly, &lm, &lp) != 6) continue;
        months.push_back({DayNumber(y, m, d), ly, lm, lp != 0});
    }
    ASSERT_GT(months.size(), 2400u);

    // Days on which the system and lunardate differ, with the reason.
    struct Diff { int from, to; const char* why; };
    const Diff expected[] = {
        {DayNumber(1978, 9, 2), DayNumber(1978, 10, 1),
         "the new moon fell at 1978-09-03 00:09 Beijing time, minutes after midnight; the published "
         "calendar of that year has 09-02"},
    };
    MYiDateEx ds;
    const int last = DayNumber(2099, 12, 31);
    size_t k = 0;
    int checked = 0;
    std::vector<std::string> unexpected;
    for (int d = months.front().day; d <= last; ++d) {
        while (k + 1 < months.size() && months[k + 1].day <= d) ++k;
        MDateRec solar, lunar;
        ds.FromJulianDay(d + kJ2000, solar);
        const bool leap = ds.SolarToLunar(solar, lunar);
        ++checked;
        const bool same = lunar.year == months[k].year && lunar.month == months[k].month &&
                          lunar.day == d - months[k].day + 1 && leap == months[k].leap;
        bool listed = false;
        for (const Diff& x : expected) listed = listed || (d >= x.from && d <= x.to);
        if (same == listed) unexpected.push_back(DateText(d) + (same ? " now agrees" : " differs"));
    }
    EXPECT_EQ(checked, last - DayNumber(1900, 1, 31) + 1);
    EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " days, first " << unexpected.front();
}
