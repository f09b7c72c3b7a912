#pragma once
// The cast time: years typed and shown without a year 0, the main window's
// clock and corrected cast time, and the search for a date from four pillars.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/DateRec.h"
#include "common/CaseRecord.h"

class MYiDateEx;

namespace casting {

// ---- years without a year 0 ----------------------------------------------------------
// Stored years are astronomical (0 = 1 BC); the user types and sees 1 BC as -1.

// The year shown for a stored year: y when y >= 1, else y - 1.
int ShownYear(int stored);
// The stored year of a typed year: t when t > 0, t + 1 when t < 0; false for 0.
bool StoredYearOfTyped(int typed, int& stored);
// A year field: its integer (0 when not a number) must not be 0 and must lie
// within -4713..9999. False when refused; `stored` then untouched.
bool ParseYearField(std::string_view text, int& stored);

// ---- the main window's cast time ---------------------------------------------------

// Year (astronomical), month, day, hour, minute, second.
struct CastClock {
    int16_t year = 2000;
    int16_t month = 1;
    int16_t day = 1;
    int16_t hour = 0;
    int16_t minute = 0;
    int16_t second = 0;

    MDateRec Date() const { return MDateRec{year, month, day, hour, minute}; }
    void SetDate(const MDateRec& d) {
        year = d.year;
        month = d.month;
        day = d.day;
        hour = d.hour;
        minute = d.minute;
    }
    bool operator==(const CastClock&) const = default;
};

// The entered time of a cast as a solar date (`clock`) and after the
// solar-time correction of `idate` (1 true solar time, 2 local mean time, 0
// none) at the cast's longitude (`corrected`), both with `seconds`. False with
// a reason when the lunar date does not exist, the solar date is invalid, or
// a year (the corrected one moved to the next day at hour 23 included) lies
// outside -4712..9999; nothing is written then.
bool ComputeCastTime(MYiDateEx& dates, const CastInput& cast, int idate, int seconds, CastClock& clock,
                     CastClock& corrected, std::string& error);

// ---- dates from four pillars ------------------------------------------------------------

// The sexagenary number (1 甲子 … 59 壬戌, 0 癸亥) of a stem (甲 1 … 壬 9, 癸 0)
// and a branch (子 1 … 戌 11, 亥 0); -1 when their parities differ.
int PillarNumber(int stem, int branch);

// The choices of the search window as list indices: stems 0..9 = 甲 … 癸,
// branches 0..11 = 子 … 亥.
struct PillarChoices {
    int yearStem = 9, yearBranch = 11;
    int monthBranch = 11;
    int dayStem = 9, dayBranch = 11;
    int hourBranch = 11;
};
// The preselection of remembered pillar numbers (year, month, day, hour).
PillarChoices ChoicesOfPillars(const std::array<int, 4>& numbers);
// The four pillar numbers of the choices; the month and hour stems follow from
// the year and day stems. False with "不存在这个年柱！" (…月/日/时) when a
// stem and a branch differ in parity.
bool ResolvePillars(const PillarChoices& choices, std::array<int, 4>& numbers, std::string& error);

// The solar-time correction a cast is charted with: `mode` as the idate
// setting (1 true solar time, 2 local mean time, anything else none) at
// `longitude` (degrees east).
struct SolarTimeSetting {
    float longitude = 120.0f;
    int mode = 0;
};

// The first date and hour from the astronomical `startYear` on, stepping 60
// years, whose year pillar, month branch, day pillar and hour branch are those
// of `numbers`; the hour is the even hour that opens the double hour. False
// when the start year lies outside -4712..9999 or nothing matches before 9999.
// `tried` (optional) receives the years searched.
// With a correction the found date is the clock time to enter: the chart
// takes the year and month from it and the day and hour from its corrected
// time, and both give the pillars asked for; the corrected time is the first
// minute of the double hour where it can be.
bool SearchPillars(MYiDateEx& dates, int startYear, const std::array<int, 4>& numbers, MDateRec& found,
                   std::vector<int>* tried = nullptr, const SolarTimeSetting& correction = {});
// The result texts of the search window.
std::string PillarSearchFoundText(const MDateRec& found);
inline constexpr std::string_view kPillarSearchNotFound = "没有符合的四柱，改变起始年反推，或许可以找到。\r\n\r\n";

}  // namespace casting
