/*
 * Converts calendar dates with a time of day to Julian days and back, applying the Gregorian
 * correction only from the switch onwards, and splits the day fraction into hours, minutes and
 * seconds.
 */
#include "calendar/JulianDate.h"

#include <cmath>
#include <limits>

int32_t FloorToInt(double x) {
    if (std::isnan(x)) return 0;
    const double f = std::floor(x);
    if (f >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (f <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(f);
}

double MJulianDate::DateToJD(int y, int m, double d) {
    // The calendar is decided on the date as given, before the month shift.
    const bool gregorian = 372.0 * y + 31.0 * m + std::floor(d) >= 588829.0;
    // January and February count as months 13 and 14 of the year before, so the leap day ends the
    // counted year.
    if (m <= 2) {
        m += 12;
        y -= 1;
    }
    int b = 0;
    if (gregorian) {
        const int a = y / 100;  // towards zero, as the rule says
        b = 2 - a + a / 4;
    }
    return std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + d + b - 1524.5;
}

// Example: jd 2451545.0 gives z 2451545, c 15, z 2451558 then 2453082, y 6715, z 429, m 14, d 1,
// so 2000-01-01 12:00:00.
void MJulianDate::JDToDate(double jd) {
    double z = std::floor(jd + 0.5);
    double f = jd + 0.5 - z;
    if (z >= 2299161) {
        const double c = std::floor((z - 1867216.25) / 36524.25);
        z += 1 + c - std::floor(c / 4);
    }
    z += 1524;
    double y = std::floor((z - 122.1) / 365.25);
    z -= std::floor(365.25 * y);
    double m = std::floor(z / 30.601);
    const double d = z - std::floor(30.601 * m);
    if (m <= 13) {
        m -= 1;
        y -= 4716;
    } else {
        m -= 13;
        y -= 4715;
    }
    year = FloorToInt(y);
    month = FloorToInt(m);
    day = FloorToInt(d);
    f *= 24;
    hour = FloorToInt(f);
    f -= hour;
    f *= 60;
    minute = FloorToInt(f);
    f -= minute;
    f *= 60;
    second = static_cast<int32_t>(std::trunc(f));
}

void MJulianDate::JDToDateRounded(double jd, MDateRec& out) {
    JDToDate(jd);
    // Over 30 s, dropping the seconds and adding 65 s lands 5 s into the next minute, clear of
    // flooring error; e.g. 12:03:45 becomes 12:04:05.
    if (second > 30) JDToDate(jd - second / 86400.0 + 65.0 / 86400.0);
    out.year = static_cast<int16_t>(year);
    out.month = static_cast<int16_t>(month);
    out.day = static_cast<int16_t>(day);
    out.hour = static_cast<int16_t>(hour);
    out.minute = static_cast<int16_t>(minute);
}

double MJulianDate::ToJD() const {
    return DateToJD(year, month, day + (hour + (minute + second / 60.0) / 60.0) / 24.0);
}
