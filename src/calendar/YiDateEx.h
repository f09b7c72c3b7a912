#pragma once
// The date service. Each user owns its own instance: it keeps the work record
// of the last conversion (and the lunar layout of the last year converted).
#include <string>

#include "calendar/DateRec.h"
#include "calendar/JulianDate.h"

class MYiDateEx {
public:
    MYiDateEx() = default;
    virtual ~MYiDateEx() = default;

    // ---- operations without astronomy -----------------------------------
    // Julian day of the date with second 1; every comparison of a date with a
    // term or new-moon time is made on this value.
    double ToJulianDay(const MDateRec& date);
    // The date of a Julian day rounded to the minute.
    void FromJulianDay(double jd, MDateRec& out);
    // Only the day's upper bound is checked (and the ten missing days of 1582).
    bool IsValidDate(const MDateRec& date);
    // Advances the date by one day in place; hour and minute stay.
    void NextDay(MDateRec& date);
    // 0 = Sunday … 6 = Saturday.
    int WeekDay(const MDateRec& date);
    // Chinese numeral text of lunar days, months and years (十五, 廿一, 二○二四, 前五).
    static std::string NumeralText(int n);

    // The reason of the last failure, in Chinese.
    const std::string& LastError() const { return error_; }

protected:
    MJulianDate work_;
    std::string error_;
};
