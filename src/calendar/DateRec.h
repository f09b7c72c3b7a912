#pragma once
// The date and time records the whole system passes around.
#include <cstdint>

// A date and time, solar (civil, Beijing time) or lunar. Years are
// astronomical: 0 is 1 BC. Before 1582-10-15 a solar date is Julian.
// A lunar date travels with a separate leap-month flag.
struct MDateRec {
    int16_t year = 2000;
    int16_t month = 1;
    int16_t day = 1;
    int16_t hour = 0;
    int16_t minute = 0;

    bool operator==(const MDateRec&) const = default;
};

// Sexagenary numbers of the year, month, day, hour and ke (ten-minute) pillars:
// 1 = 甲子 … 59 = 壬戌, 0 = 癸亥.
struct MPillarSet {
    int16_t year = 0;
    int16_t month = 0;
    int16_t day = 0;
    int16_t hour = 0;
    int16_t ke = 0;

    bool operator==(const MPillarSet&) const = default;
};

// One solar term of a year's list: its Beijing date and time rounded to the
// minute, and its number (0 = 小寒 … 23 = 冬至).
struct MTermEntry {
    MDateRec date;
    int16_t term = 0;
};

// Years the system works with.
inline constexpr int kMinYear = -4712;
inline constexpr int kMaxYear = 9999;
