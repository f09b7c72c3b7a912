/*
 * Converts between typed and stored years, turns the main window's entered date into a clock time
 * and a solar-time-corrected time, and goes from four pillar choices to pillar numbers and then to
 * a date that has those pillars. ResolvePillars produces the numbers that SearchPillars looks for.
 * SearchPillars steps through candidate years 60 at a time. With a correction, it passes each
 * candidate to ClockTimeOfSolarTime, which undoes the correction. All calendar work runs through
 * the MYiDateEx passed in.
 */
#include "casting/CastTime.h"

#include <cmath>

#include "calendar/YiDateEx.h"
#include "casting/Numbers.h"
#include "common/Constants.h"
#include "common/FloorMod.h"

namespace casting {

namespace {

bool InRange(int year) { return year >= kMinYear && year <= kMaxYear; }

// This is only a coarse field check: day 31 passes in any month. Whether the date really exists is
// left to LunarToSolar or IsValidDate below.
bool FieldsInRange(const MDateRec& d) {
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.hour >= 0 && d.hour <= 23 &&
           d.minute >= 0 && d.minute <= 59;
}

// The civil day of a date as a whole number (Julian day at noon).
long long DayOf(MYiDateEx& dates, const MDateRec& d) {
    // Julian days begin at noon, so the floor of the value at 12:00 gives one whole number for the
    // civil day. At an earlier hour the floor would drop to the previous day's number.
    MDateRec noon = d;
    noon.hour = 12;
    noon.minute = 0;
    return static_cast<long long>(std::floor(dates.ToJulianDay(noon)));
}

}  // namespace

// ---- years without a year 0 ----------------------------------------------------------

int ShownYear(int stored) { return stored >= 1 ? stored : stored - 1; }

bool StoredYearOfTyped(int typed, int& stored) {
    if (typed == 0) return false;
    stored = typed > 0 ? typed : typed + 1;
    return true;
}

bool ParseYearField(std::string_view text, int& stored) {
    const int typed = IntegerOr(text, 0);
    // Text that is not a number reads as 0 and is refused like a typed 0. Typed -4713 (4714 BC) is
    // stored as -4712, and typed -1 as 0.
    if (typed == 0 || typed < -4713 || typed > 9999) return false;
    return StoredYearOfTyped(typed, stored);
}

// ---- the main window's cast time ---------------------------------------------------

bool ComputeCastTime(MYiDateEx& dates, const CastInput& cast, int idate, int seconds, CastClock& clock,
                     CastClock& corrected, std::string& error) {
    const MDateRec d = cast.date;
    if (!InRange(d.year) || !FieldsInRange(d)) {
        error = "日期不正确：年份应在-4712到9999之间";
        return false;
    }
    MDateRec solar = d;
    if (cast.lunarInput) {
        if (!dates.LunarToSolar(d, solar, cast.leapMonth != 0, error)) return false;
        if (!InRange(solar.year)) {
            error = "日期不正确：年份应在-4712到9999之间";
            return false;
        }
    } else if (!dates.IsValidDate(d)) {
        error = "不存在这个公历日期！";
        return false;
    }
    MDateRec fixed = solar;
    if (idate > 0) dates.ToSolarTime(cast.longitude, fixed, idate);
    MDateRec check = fixed;
    // An hour-23 time is checked as the next day, so a corrected 23:xx on the last day of 9999 is
    // refused. The step is skipped for a year already out of range.
    if (check.hour == 23 && InRange(check.year)) dates.NextDay(check);
    if (!InRange(check.year)) {
        error = "校正后的时间超出范围：年份应在-4712到9999之间";
        return false;
    }
    // Both clocks are written only here, after every check has passed.
    clock.SetDate(solar);
    corrected.SetDate(fixed);
    clock.second = corrected.second = static_cast<int16_t>(seconds);
    error.clear();
    return true;
}

// ---- dates from four pillars ------------------------------------------------------------

int PillarNumber(int stem, int branch) {
    const int s = hex::floorMod(stem, 10), b = hex::floorMod(branch, 12);
    if ((s - b) % 2 != 0) return -1;
    // Worked: 壬 9 and 戌 11 give floorMod(-2, 12) = 10, half of that is 5, so 9 + 50 = 59. 甲 1 and
    // 戌 11 give floorMod(-10, 12) = 2, so 1 + 10 = 11.
    return s + 10 * (hex::floorMod(s - b, 12) / 2);
}

PillarChoices ChoicesOfPillars(const std::array<int, 4>& n) {
    // A stem number s (癸 0) is list index s - 1 (癸 9); a branch b (亥 0) is b - 1 (亥 11).
    auto stem = [](int v) { return hex::floorMod(hex::floorMod(v, 10) - 1, 10); };
    auto branch = [](int v) { return hex::floorMod(hex::floorMod(v, 12) - 1, 12); };
    PillarChoices c;
    c.yearStem = stem(n[0]);
    c.yearBranch = branch(n[0]);
    c.monthBranch = branch(n[1]);
    c.dayStem = stem(n[2]);
    c.dayBranch = branch(n[2]);
    c.hourBranch = branch(n[3]);
    return c;
}

bool ResolvePillars(const PillarChoices& c, std::array<int, 4>& numbers, std::string& error) {
    auto stemOf = [](int index) { return (index + 1) % 10; };
    auto branchOf = [](int index) { return (index + 1) % 12; };
    // 甲 and 己 years open with 丙寅, 乙 and 庚 with 戊寅 …; 甲 and 己 days with 甲子 ….
    auto reduced = [](int pillar) {
        // This folds the stem number 1..10 (癸 read as 10) to 1..5: 甲/己 give 1, 乙/庚 give 2, and so
        // on up to 戊/癸, which give 5.
        int s = hex::floorMod(pillar, 10);
        if (s == 0) s = 10;
        return s > 5 ? s - 5 : s;
    };
    const char* names[4] = {"年", "月", "日", "时"};
    int stems[4], branches[4];
    stems[0] = stemOf(c.yearStem);
    branches[0] = branchOf(c.yearBranch);
    stems[2] = stemOf(c.dayStem);
    branches[2] = branchOf(c.dayBranch);
    std::array<int, 4> out{};
    for (int k = 0; k < 4; ++k) {
        if (k == 1) {
            const int ys = reduced(out[0]);
            // Worked: a 甲 year (ys 1) with 寅 (index 2) gives 0 + 3 = 3, so 丙寅. Because 10 and 12
            // are even, this stem always has its branch's parity, and so does the hour stem below.
            // That means only the year or the day pillar can fail.
            stems[1] = ((c.monthBranch + 10) % 12 + (2 * ys + 1) % 10) % 10;
            branches[1] = branchOf(c.monthBranch);
        } else if (k == 3) {
            const int ds = reduced(out[2]);
            // Worked: a 甲 day (ds 1) with 子 (index 0) gives 1, so 甲子. A 戊 or 癸 day (ds 5) gives 9,
            // so 壬子.
            stems[3] = (c.hourBranch + (2 * ds - 1) % 10) % 10;
            branches[3] = branchOf(c.hourBranch);
        }
        out[k] = PillarNumber(stems[k], branches[k]);
        if (out[k] < 0) {
            error = std::string("不存在这个") + names[k] + "柱！";
            return false;
        }
    }
    numbers = out;
    error.clear();
    return true;
}

namespace {

bool SamePillars(const MPillarSet& p, const std::array<int, 4>& numbers) {
    return hex::floorMod(p.year, 60) == hex::floorMod(numbers[0], 60) &&
           hex::floorMod(p.month, 60) == hex::floorMod(numbers[1], 60) &&
           hex::floorMod(p.day, 60) == hex::floorMod(numbers[2], 60) &&
           hex::floorMod(p.hour, 60) == hex::floorMod(numbers[3], 60);
}

// The clock time whose corrected time lies in the double hour that opens at
// `opening`, and whose pillars, as the chart computes them, are `numbers`.
// The earliest such minute is taken: the inverse of the correction, or the
// month's opening term when the clock time would fall before it.
bool ClockTimeOfSolarTime(MYiDateEx& dates, const MDateRec& opening, const MDateRec& monthStart,
                          const SolarTimeSetting& c, const std::array<int, 4>& numbers, MDateRec& clock) {
    // Times are Julian days. The window [open, close) is the wanted double hour in corrected time,
    // and 1e-9 absorbs rounding.
    constexpr double kMinute = 1.0 / 1440;
    const double open = dates.ToJulianDay(opening);
    const double close = open + 120 * kMinute;
    const auto corrected = [&](const MDateRec& t, double& jd) {
        MDateRec w = t;
        dates.ToSolarTime(c.longitude, w, c.mode);
        if (!dates.LastError().empty()) return false;
        jd = dates.ToJulianDay(w);
        return true;
    };
    const auto fits = [&](const MDateRec& t) {
        double jw = 0;
        if (!corrected(t, jw) || jw < open - 1e-9 || jw >= close - 1e-9) return false;
        MDateRec w = t;
        dates.ToSolarTime(c.longitude, w, c.mode);
        MPillarSet p;
        return dates.FourPillars(t, w, p) && SamePillars(p, numbers);
    };
    double jw = 0;
    if (!corrected(opening, jw)) return false;
    MDateRec t;
    // The first guess subtracts the correction measured at the opening. For example, a +30-minute
    // correction at 06:00 starts t at 05:30.
    dates.FromJulianDay(open - (jw - open), t);
    // The correction changes by seconds within a day: a minute of rounding at most.
    for (int i = 0; i < 3; ++i) {
        double j = 0;
        if (!corrected(t, j)) return false;
        if (j >= open - 1e-9) break;
        dates.FromJulianDay(dates.ToJulianDay(t) + kMinute, t);
    }
    // The month's opening term is the fallback when t does not fit, for instance when t lies
    // before the term and so reads as the previous month.
    for (const MDateRec& candidate : {t, monthStart}) {
        if (fits(candidate)) {
            clock = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace

bool SearchPillars(MYiDateEx& dates, int startYear, const std::array<int, 4>& numbers, MDateRec& found,
                   std::vector<int>* tried, const SolarTimeSetting& correction) {
    const bool corrected = correction.mode == 1 || correction.mode == 2;
    if (!InRange(startYear)) return false;
    const int wantedYear = hex::floorMod(numbers[0], 60);
    const int monthBranch = hex::floorMod(numbers[1], 12);
    const int wantedDay = hex::floorMod(numbers[2], 60);
    const int hourIndex = hex::floorMod(hex::floorMod(numbers[3], 12) - 1, 12);  // 子 0 … 亥 11
    // The calendar month in which the month's sectional term falls: 寅 2 … 亥 11, 子 12, 丑 1 of the next year.
    int month = hex::floorMod(monthBranch - 1, 12);
    // Worked: 寅 (3) gives month 2, and 子 (1) gives 0, read as 12. 丑 (2) gives month 1, whose term
    // lies in the next year. 亥 (0) gives 11.
    if (month == 0) month = 12;

    // The loop starts at the first year at or after startYear with the wanted year pillar. For
    // example, a start pillar of 17 with 5 wanted adds floorMod(-12, 60) = 48 years.
    for (int y = startYear + hex::floorMod(wantedYear - hex::YearPillarOf(startYear), 60); y < 9999; y += 60) {
        if (tried) tried->push_back(y);
        const int termYear = month == 1 ? y + 1 : y;
        MDateRec t1, t2;
        if (!dates.TermTime(termYear, month, true, t1)) continue;
        if (!dates.TermTime(month == 12 ? termYear + 1 : termYear, month == 12 ? 1 : month + 1, true, t2)) continue;
        const long long span = DayOf(dates, t2) - DayOf(dates, t1);
        const int cycle = dates.DayCycleIndex(t1);
        if (cycle < 0) continue;
        // k is the number of days after the term day on which the wanted day pillar falls. Beyond
        // the day of t2 the month is over, so this year has no match.
        const int k = hex::floorMod(wantedDay - cycle, 60);
        if (k > span) continue;
        MDateRec candidate = t1;
        candidate.hour = 0;
        candidate.minute = 0;
        for (int i = 0; i < k; ++i) dates.NextDay(candidate);
        candidate.hour = static_cast<int16_t>(2 * hourIndex);
        if (corrected) {
            MDateRec clock;
            if (ClockTimeOfSolarTime(dates, candidate, t1, correction, numbers, clock)) {
                found = clock;
                return true;
            }
            continue;
        }
        const double jc = dates.ToJulianDay(candidate);
        // The candidate must lie between the two terms. On the term day, an hour before the term
        // time still belongs to the previous month.
        if (jc >= dates.ToJulianDay(t1) && jc < dates.ToJulianDay(t2)) {
            found = candidate;
            return true;
        }
    }
    return false;
}

std::string PillarSearchFoundText(const MDateRec& f) {
    return "符合四柱：\r\n" + std::to_string(ShownYear(f.year)) + "年 " + std::to_string(f.month) + "月 " +
           std::to_string(f.day) + "日 " + std::to_string(f.hour) + "时 " + std::to_string(f.minute) + "分" +
           "\r\n\r\n";
}

}  // namespace casting
