#pragma once
// Calendar dates and Julian days (a continuous day count of Beijing civil time).
#include <cstdint>

#include "calendar/DateRec.h"

// The largest integer not above x as a 32-bit integer. NaN gives 0 and values
// beyond the 32-bit range saturate, so no caller can hit undefined behaviour.
int32_t FloorToInt(double x);

// The date service's work record: a date with seconds.
struct MJulianDate {
    int32_t year = 2000;
    int32_t month = 1;
    int32_t day = 1;
    int32_t hour = 12;
    int32_t minute = 0;
    int32_t second = 0;

    // Julian day of a calendar date; `day` carries the time as a fraction.
    static double DateToJD(int year, int month, double day);
    // Fills the six fields from a Julian day.
    void JDToDate(double jd);
    // Date and time of a Julian day rounded to the minute (0..30 s down, 31..59 s up).
    void JDToDateRounded(double jd, MDateRec& out);
    // Julian day of the record's six fields.
    double ToJD() const;
};
