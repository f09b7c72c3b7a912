#pragma once
// The date service. Each user owns its own instance: it keeps the work record
// of the last conversion (and the lunar layout of the last year converted).
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "calendar/DateRec.h"
#include "calendar/JulianDate.h"
#include "calendar/Lunar.h"

// Every operation that can fail leaves its output untouched and the reason in
// LastError(); a successful call clears LastError(). Years run -4712..9999.
class MYiDateEx {
public:
    MYiDateEx();

    // ---- operations without astronomy -----------------------------------
    // Julian day of the date with second 1; every comparison of a date with a
    // term or new-moon time is made on this value.
    double ToJulianDay(const MDateRec& date);
    // The date of a Julian day rounded to the minute.
    void FromJulianDay(double jd, MDateRec& out);
    // Only the day's upper bound is checked (and the ten missing days of 1582).
    bool IsValidDate(const MDateRec& date);
    // Days from the 1st of a civil month to the 1st of the next: 28..31, and
    // 21 for 1582-10, whose days 5..14 were dropped.
    int MonthLength(int year, int month);
    // Advances the date by one day in place; hour and minute stay.
    void NextDay(MDateRec& date);
    // 0 = Sunday … 6 = Saturday.
    int WeekDay(const MDateRec& date);
    // Chinese numeral text of lunar days, months and years (十五, 廿一, 二○二四, 前五).
    static std::string NumeralText(int n);

    // ---- the lunar calendar and the pillars ------------------------------
    // The lunar date of a solar date (hour and minute copied); returns the
    // leap-month flag. Out of range: false, `lunar` unchanged, LastError set.
    bool SolarToLunar(const MDateRec& solar, MDateRec& lunar);
    // The solar date of a lunar date (lunar years -4713..9999: the first days
    // of -4712 belong to lunar year -4713); false with `message` (and
    // LastError) set to the reason when no such lunar date exists.
    bool LunarToSolar(const MDateRec& lunar, MDateRec& solar, bool leap, std::string& message);
    // Beijing time of the sectional (or principal) term of a Gregorian month:
    // month 1 小寒/大寒, 2 立春/雨水 … 12 大雪/冬至, rounded to the minute.
    bool TermTime(int year, int month, bool sectional, MDateRec& out);
    // The month bracket of a date: out[0] the sectional term that opens its
    // month, out[1] the principal term within, out[2] the next sectional term.
    // Returns the month branch (0 = 亥, 1 = 子, 2 = 丑, 3 = 寅 …), -1 on failure.
    int MonthBracket(const MDateRec& date, std::array<MDateRec, 3>& out);
    // The solar terms of a year in order (24, in the far past sometimes 25);
    // returns their number, -1 on failure.
    int YearTerms(int year, std::vector<MTermEntry>& list);
    // Sexagenary number of a stem (1..9, 0 = 癸) and a branch of equal parity.
    static int CycleIndex(int stem, int branch);
    // Sexagenary number of the date's day (2000-01-01 is 55, 戊午); -1 on failure.
    int DayCycleIndex(const MDateRec& date);
    // The five pillars of a cast: `calendar` is the clock time as entered,
    // `working` the same moment after any solar-time correction.
    bool FourPillars(const MDateRec& calendar, const MDateRec& working, MPillarSet& out);
    // Equation of time in seconds at a Beijing date and time.
    double EquationOfTimeSeconds(const MDateRec& date);
    // Moves a Beijing clock time to true (mode 1) or mean (mode 2) local solar
    // time at the longitude (degrees east); any other mode leaves the date.
    // Returns the equation-of-time seconds used (0 in mode 2 and on failure).
    int ToSolarTime(float longitude, MDateRec& date, int mode);

    // The calculator with the layout of the last converted lunar year.
    const SSQ_class& Calculator() const { return ssq_; }
    // Day number (days from 2000-01-01) of the last converted date.
    int LastDayNumber() const { return dayNumber_; }

    // The reason of the last failure, in Chinese.
    const std::string& LastError() const { return error_; }

private:
    bool CheckYear(int year);
    // Day number of the date's civil day.
    int DayNumber(const MDateRec& date);
    // LayoutLunarYear(d), skipped when d falls in the year already laid out
    // (the layout depends only on the winter solstice it opens with).
    void Layout(int d);
    // Lunar year, month, day and leap flag of a day number (steps of SolarToLunar).
    void LunarOfDay(int d, int& year, int& month, int& day, bool& leap);
    // Unrounded Beijing Julian day of the term at `degrees` of the year's turn
    // (285 = 小寒, 315 = 立春, …).
    double TermJD(int year, double degrees) const;
    // The same from the closed-form solver (a few minutes off).
    double TermJDFast(int year, double degrees) const;
    // Month branch of Julian day J (calendar year and month given) from the
    // closed-form terms; -1 when J lies near a bracketing term (kNearTerm).
    int FastMonthBranch(int year, int month, double J);
    // TermJDFast of a whole number of degrees, kept per instance.
    double CachedTermJDFast(int year, int degrees);
    // TermJD of a whole number of degrees, kept per instance: a sweep over
    // days meets every term of a year several times.
    double CachedTermJD(int year, int degrees);
    // Julian day (second 1) of the minute that term rounds to, kept per
    // instance: the pillars turn at that minute.
    double TermMinuteJD(int year, int degrees);
    // Month branch (0 = 亥 …) opened by the sectional term at `degrees`.
    static int BranchOfTerm(int degrees);

    SSQ_class ssq_;
    MJulianDate work_;
    int dayNumber_ = 0;
    std::string error_;

    // Caches that change no result: the solstice guess of the last layout
    // and its term, the opening value of the laid-out year, and the years laid
    // out before (a layout depends on its opening value alone).
    double guessW_ = 0;
    int guessTerm_ = 0;
    bool haveGuess_ = false;
    double layoutW_ = 0;
    bool haveLayout_ = false;
    std::unordered_map<double, int> guesses_;
    std::unordered_map<double, SSQ_class> layouts_;
    std::unordered_map<long long, double> fastTerms_;
    std::unordered_map<long long, double> terms_;
    std::unordered_map<long long, double> termMinutes_;
    // The last month bracket: its year and opening longitude, the unrounded
    // limits and the rounded terms.
    int bracketYear_ = 0;
    double bracketA_ = 0, bracketB_ = 0;
    int bracketG_ = 0;
    std::array<MDateRec, 3> bracketOut_{};
    bool haveBracket_ = false;
    // The same from the closed-form solver, for FourPillars.
    int fastYear_ = 0;
    int fastG_ = 0;
    double fastA_ = 0, fastB_ = 0;
    bool haveFastBracket_ = false;
};
