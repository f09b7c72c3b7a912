#pragma once
// The perpetual calendar's month: which days a civil month shows and where,
// each day's lunar date and solar term, the month's terms, the four pillars
// and era names of a date, and the picture of the month grid. The calendar
// window only feeds the selected date in and paints the result; everything
// here runs without a display, on the window's own date service.
//
// Years are astronomical throughout (0 = 1 BC); the window converts to the
// shown year without a year 0 (casting::ShownYear).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "calendar/DateRec.h"

class MYiDateEx;
class obb_class;
class MImagePlus;

namespace tools {

// Background of the window and the grid: light yellow (0x00BBGGRR).
inline constexpr uint32_t kWnlBackground = 0xC8FFFF;
// Day of a term slot that holds no term.
inline constexpr int kWnlNoTerm = -100;
// A civil month holds at most three terms (two normally; a third only in the
// far past, where the Julian calendar has drifted).
inline constexpr int kWnlTermSlots = 3;
// The grid: a header row of weekdays and six week rows, seven columns.
inline constexpr int kWnlGridColumns = 7;
inline constexpr int kWnlGridRows = 7;

// The number of days the calendar shows for the month of `date` (its length,
// 21 for October 1582), or 0 when the date does not exist: a day beyond the
// month or one of 1582-10-05..14.
int WnlShownDays(MYiDateEx& dates, const MDateRec& date);

// The civil day at place d (1-based) of the month's shown days: d itself, but
// from the fifth place of October 1582 on, d + 10.
int WnlCivilDay(int year, int month, int d);

// The lunar date as the grid writes it: "闰" for a leap month, 正月 or the
// numeral and 月, then 初一 … 初十, 十一 … 二十, 廿一 … 三十.
std::string WnlLunarText(int month, int day, bool leap);

// The solar terms of one year, as the window keeps them between paints.
struct WnlYearTerms {
    int year = 0;
    bool loaded = false;
    std::vector<MTermEntry> list;
};
// YearTerms of the (astronomical) year into `out`; false (out unchanged) for a
// year outside -4712..9999.
bool WnlLoadYearTerms(MYiDateEx& dates, int year, WnlYearTerms& out);

// One day of the grid.
struct WnlDay {
    int civilDay = 0;
    int column = 0;    // 0 = Monday … 6 = Sunday
    int row = 1;       // 1..6 (row 0 holds the weekday names)
    int term = -1;     // the term (0 = 小寒 … 23 = 冬至) that falls on the day, -1 when none
    bool selected = false;
    std::string upper; // "%d月" on the first day, else the day; " 立春" on a term day
    std::string lower; // the lunar date
};

struct WnlMonth {
    MDateRec selected{};  // astronomical year; the day is a civil day
    int shownDays = 0;
    int firstColumn = 0;  // column of the 1st (Monday = 0)
    // The month's terms in order; the slots after the last carry day kWnlNoTerm.
    std::array<MTermEntry, kWnlTermSlots> terms{};
    // "立春:4日16时27分\r\n\r\n" per term, as the terms memo shows them.
    std::string termText;
    std::vector<WnlDay> days;
};

// The month of `selected`, whose day is the one framed. The year's terms are
// (re)loaded into `terms` when they belong to another year. False, with the
// reason in `error` and `out` unchanged, for a year outside -4712..9999 or a
// date that does not exist ("不存在这个日期，请重新输入！").
bool BuildWnlMonth(MYiDateEx& dates, WnlYearTerms& terms, const MDateRec& selected, WnlMonth& out,
                   std::string& error);

// Paints the month on the surface's whole canvas with the grid font at
// `baseSize` points: the weekday header, every day with its lunar date (terms
// in red, other days in blue) and a red frame round the selected day. False
// when the surface cannot bind to its canvas.
bool PaintWnlMonth(MImagePlus& surface, const WnlMonth& month, int baseSize);

// The civil day a press at (x, y) of a width × height picture selects; 0 when
// it falls outside the month's days (the header, the cells before the 1st or
// after the last day, or outside the picture).
int WnlDayAt(const WnlMonth& month, int x, int y, int width, int height);

// What the window shows beside the grid for the selected date and time.
struct WnlPillarTexts {
    MPillarSet pillars{};
    int pillarYear = 0;  // the year that begins at 立春 (astronomical)
    std::string label;   // "2024年2月" (shown year)
    std::string title;   // era names, then "  【龙年】"
    std::string ganZhi;  // "甲辰年\r\n丙寅月\r\n…日\r\n…时"
};
// The pillars of the selected date taken as both clock and working time (no
// solar-time correction; hour 23 belongs to the next day). False with the
// reason in `error` for a year outside -4712..9999.
bool WnlPillars(MYiDateEx& dates, const obb_class& eras, const MDateRec& selected, WnlPillarTexts& out,
                std::string& error);

// One month back (step -1) or forward (+1) across the year's end; year 0 is
// 1 BC, so shown year -1 follows shown year 1. False, with nothing changed,
// at January -4712 going back and at December 9999 going forward.
bool WnlStepMonth(int& year, int& month, int step);

}  // namespace tools
