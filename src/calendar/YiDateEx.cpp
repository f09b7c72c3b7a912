#include "calendar/YiDateEx.h"

#include <cmath>
#include <cstdlib>

namespace {
const char* const kDigits[10] = {"○", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
}

double MYiDateEx::ToJulianDay(const MDateRec& d) {
    work_.year = d.year;
    work_.month = d.month;
    work_.day = d.day;
    work_.hour = d.hour;
    work_.minute = d.minute;
    work_.second = 1;
    return work_.ToJD();
}

void MYiDateEx::FromJulianDay(double jd, MDateRec& out) { work_.JDToDateRounded(jd, out); }

bool MYiDateEx::IsValidDate(const MDateRec& d) {
    if (d.year == 1582 && d.month == 10 && d.day >= 5 && d.day <= 14) return false;
    int day = d.day;
    if (d.year == 1582 && d.month == 10 && day > 14) day -= 10;
    MDateRec first{d.year, d.month, 1, 12, 1};
    MDateRec next = first;
    if (d.month >= 12) {
        next.year = static_cast<int16_t>(d.year + 1);
        next.month = 1;
    } else {
        next.month = static_cast<int16_t>(d.month + 1);
    }
    const double j1 = ToJulianDay(first);
    const double j2 = ToJulianDay(next);
    const int length = FloorToInt(j2 - j1);
    return day <= length;
}

void MYiDateEx::NextDay(MDateRec& d) {
    const int16_t hour = d.hour;
    const int16_t minute = d.minute;
    FromJulianDay(ToJulianDay(d) + 1, d);
    // Rounding to the minute cannot move the clock here (second 1), but keep
    // the time exactly as it was.
    d.hour = hour;
    d.minute = minute;
}

int MYiDateEx::WeekDay(const MDateRec& d) {
    MDateRec noon{d.year, d.month, d.day, 12, 0};
    const double jd = ToJulianDay(noon);
    const int n = FloorToInt(jd) + 1;
    return ((n % 7) + 7) % 7;
}

std::string MYiDateEx::NumeralText(int n) {
    if (n >= 1 && n <= 9) return kDigits[n];
    if (n == 10) return "十";
    if (n >= 11 && n <= 19) return std::string("十") + kDigits[n - 10];
    if (n == 20) return "二十";
    if (n >= 21 && n <= 29) return std::string("廿") + kDigits[n - 20];
    if (n == 30) return "三十";
    std::string out;
    int v = n;
    if (n < 0) {
        out = "前";
        v = -n;
        const std::string digits = std::to_string(v);
        for (char c : digits) out += kDigits[c - '0'];
        return out;
    }
    int width = v <= 99 ? 2 : v <= 999 ? 3 : 4;
    if (v == 0) width = 4;
    std::string digits = std::to_string(v);
    while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), '0');
    for (char c : digits) out += kDigits[c - '0'];
    return out;
}
