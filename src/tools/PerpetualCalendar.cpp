/*
 * Builds, paints and hit-tests the perpetual calendar's month. BuildWnlMonth checks the date and
 * reloads the cached WnlYearTerms when they belong to another year. It then lays the shown days
 * into a seven-column grid with civil day, term and lunar text. PaintWnlMonth draws that WnlMonth,
 * and WnlDayAt maps a press back through the same cell arithmetic. October 1582 runs through all
 * of these as grid places mapped to civil days with a ten-day jump after the 4th.
 */
#include "tools/PerpetualCalendar.h"

#include "calendar/EraNames.h"
#include "calendar/YiDateEx.h"
#include "casting/CastTime.h"
#include "chart/DrawSurface.h"
#include "common/Constants.h"
#include "common/TextUtil.h"

namespace tools {

namespace {

constexpr const char* kNoSuchDate = "不存在这个日期，请重新输入！";
constexpr const char* kYearRange = "年份应在-4713到9999之间";

// Monday first, as the grid's columns run.
constexpr const char* kWeekDays[7] = {"一", "二", "三", "四", "五", "六", "日"};

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGreen = 0x008000;
constexpr uint32_t kBlue = 0xFF0000;

// Lunar texts wider than this (in GBK bytes) are drawn small, so that
// "闰十一月廿一" still fits its cell.
constexpr int kLongLunarText = 10;
constexpr int kLongLunarSize = 8;

bool InYearRange(int year) { return year >= kMinYear && year <= kMaxYear; }

bool IsGregorianGap(int year, int month) { return year == 1582 && month == 10; }

// "%s:%d日%d时%d分" of one term.
std::string TermLine(const MTermEntry& t) {
    // The term index is reduced modulo 24 before the table lookup.
    return std::string(hex::kSolarTerms[static_cast<size_t>(t.term) % 24]) + ":" + std::to_string(t.date.day) +
           "日" + std::to_string(t.date.hour) + "时" + std::to_string(t.date.minute) + "分";
}

// Room kept free on either side of a cell's text: the grid line and the
// selected day's frame (three pixels wide) are drawn there.
constexpr float kCellPadding = 2.0f;
// Shrinking stops at 4 points even when the text is still too wide.
constexpr float kSmallestFit = 4.0f;

// Sets the largest size up to `size` at which `text` fits the width `w` in
// the face the surface really draws with; no text spills into its
// neighbour or past the picture's edge.
void FitFontSize(MImagePlus& s, const std::string& text, float size, float w) {
    s.SetFontSize(size);
    // Steps down by half a point until the text fits the cell width less the padding on both
    // sides, 4 pixels in all.
    while (size > kSmallestFit && s.TextWidth(text) > w - 2 * kCellPadding) {
        size -= 0.5f;
        s.SetFontSize(size);
    }
}

// Draws `text` centred in the box (x, y, w, h) in the current font.
void Centred(MImagePlus& s, float x, float y, float w, float h, const std::string& text) {
    // Centring measures in the current font, so the size must be set first, as FitFontSize does
    // before each call.
    const float tw = s.TextWidth(text);
    const float th = s.TextHeight(text);
    s.DrawText(x + (w - tw) / 2, y + (h - th) / 2, text);
}

}  // namespace

int WnlShownDays(MYiDateEx& dates, const MDateRec& date) {
    // Days 5..14 of October 1582 do not exist and give 0.
    if (IsGregorianGap(date.year, date.month) && date.day >= 5 && date.day <= 14) return 0;
    int day = date.day;
    // Civil days after the gap move back ten so they compare with the place count: 1582-10-20
    // becomes 10.
    if (IsGregorianGap(date.year, date.month) && day > 14) day -= 10;
    const int length = dates.MonthLength(date.year, date.month);
    if (day < 1 || day > length) return 0;
    return length;
}

// In October 1582, place 5 gives day 15 and place 4 stays 4.
int WnlCivilDay(int year, int month, int d) { return IsGregorianGap(year, month) && d >= 5 ? d + 10 : d; }

std::string WnlLunarText(int month, int day, bool leap) {
    std::string out = leap ? "闰" : "";
    out += month == 1 ? std::string("正") : MYiDateEx::NumeralText(month);
    out += "月";
    // Only days 1..10 get 初; the month numeral is replaced by 正 for month 1 alone.
    if (day >= 1 && day <= 10) out += "初";
    out += MYiDateEx::NumeralText(day);
    return out;
}

bool WnlLoadYearTerms(MYiDateEx& dates, int year, WnlYearTerms& out) {
    std::vector<MTermEntry> list;
    // A year out of range or a negative YearTerms result returns false before `out` is touched.
    if (!InYearRange(year) || dates.YearTerms(year, list) < 0) return false;
    out.year = year;
    out.loaded = true;
    // The list is moved in only after success, so a failed load keeps the earlier cache.
    out.list = std::move(list);
    return true;
}

bool BuildWnlMonth(MYiDateEx& dates, WnlYearTerms& terms, const MDateRec& selected, WnlMonth& out,
                   std::string& error) {
    // A bad month is reported with the year-range message too.
    if (!InYearRange(selected.year) || selected.month < 1 || selected.month > 12) {
        error = kYearRange;
        return false;
    }
    const int n = WnlShownDays(dates, selected);
    if (n == 0) {
        error = kNoSuchDate;
        return false;
    }
    // Terms of another year would put that year's dates on this month.
    if ((!terms.loaded || terms.year != selected.year) && !WnlLoadYearTerms(dates, selected.year, terms)) {
        // The date service's own error wins when it gave one.
        error = dates.LastError().empty() ? kYearRange : dates.LastError();
        return false;
    }

    WnlMonth m;
    m.selected = selected;
    m.shownDays = n;

    int slot = 0;
    // Takes the terms of this year and month in list order, at most three; any beyond the slots
    // are dropped.
    for (const MTermEntry& t : terms.list) {
        if (t.date.year != selected.year || t.date.month != selected.month) continue;
        if (slot >= kWnlTermSlots) break;
        m.terms[static_cast<size_t>(slot++)] = t;
        m.termText += TermLine(t) + "\r\n\r\n";
    }
    // Empty slots carry day -100 and term -1, so they never match a civil day at the term lookup
    // below.
    for (; slot < kWnlTermSlots; ++slot) {
        m.terms[static_cast<size_t>(slot)] = MTermEntry{};
        m.terms[static_cast<size_t>(slot)].date.day = static_cast<int16_t>(kWnlNoTerm);
        m.terms[static_cast<size_t>(slot)].term = -1;
    }

    MDateRec first = selected;
    first.day = 1;
    // Shifts the WeekDay result by six places mod 7: a result of 1 lands in column 0 and 0 in
    // column 6, since the columns run Monday first.
    m.firstColumn = (dates.WeekDay(first) + 6) % 7;

    int column = m.firstColumn;
    // Row 0 holds the weekday header, so days start at row 1.
    int row = 1;
    m.days.reserve(static_cast<size_t>(n));
    for (int d = 1; d <= n; ++d) {
        WnlDay day;
        day.civilDay = WnlCivilDay(selected.year, selected.month, d);
        day.column = column;
        day.row = row;
        // Compares civil days, so choosing 1582-10-15 frames place 5.
        day.selected = day.civilDay == selected.day;
        // When two slots share a day, the later slot wins.
        for (const MTermEntry& t : m.terms)
            if (t.date.day == day.civilDay) day.term = t.term;
        // The 1st shows the month ("3月") instead of its number.
        day.upper = d == 1 ? std::to_string(selected.month) + "月" : std::to_string(day.civilDay);
        if (day.term >= 0) day.upper += " " + std::string(hex::kSolarTerms[static_cast<size_t>(day.term)]);

        // The lunar date is taken at the selected hour and minute of each shown day.
        const MDateRec solar{selected.year, selected.month, static_cast<int16_t>(day.civilDay), selected.hour,
                             selected.minute};
        MDateRec lunar;
        // SolarToLunar's result is taken as the leap-month flag.
        const bool leap = dates.SolarToLunar(solar, lunar);
        day.lower = WnlLunarText(lunar.month, lunar.day, leap);
        m.days.push_back(std::move(day));

        if (++column == kWnlGridColumns) {
            column = 0;
            ++row;
        }
    }
    // `out` and `error` change only here, so every failure above leaves `out` as it was.
    out = std::move(m);
    error.clear();
    return true;
}

bool PaintWnlMonth(MImagePlus& s, const WnlMonth& month, int baseSize) {
    if (!s.Attach()) return false;
    const int width = s.CanvasWidth();
    const int height = s.CanvasHeight();
    // Integer division: a width of 600 gives cells of 85 pixels, and the 5 pixels left on the
    // right stay empty.
    const float cw = static_cast<float>(width / kWnlGridColumns);
    const float ch = static_cast<float>(height / kWnlGridRows);

    s.SetFontName("宋体");
    s.SetFillMode(true);
    s.SetBrushColor(kWnlBackground);
    s.SetPenColor(kBlack);
    // The fill covers the box's own outline: frame the picture after filling it.
    s.DrawRect(0, 0, static_cast<float>(width - 1), static_cast<float>(height - 1));
    s.SetFillMode(false);
    s.DrawRect(0, 0, static_cast<float>(width - 1), static_cast<float>(height - 1));
    s.SetFillMode(true);

    s.SetTextColor(kGreen);
    // Rows and columns are both seven, so one loop draws seven horizontal lines and six vertical
    // ones, including the line under the last row.
    for (int i = 1; i <= kWnlGridColumns; ++i) {
        s.DrawLine(0, i * ch, static_cast<float>(width), i * ch);
        if (i < kWnlGridColumns) s.DrawLine(i * cw, 0, i * cw, static_cast<float>(height));
        // The sixth and seventh header names, 六 and 日, are drawn in red.
        if (i >= 6) s.SetTextColor(kRed);
        const std::string name = std::string("星期") + kWeekDays[i - 1];
        FitFontSize(s, name, static_cast<float>(baseSize + 3), cw);
        Centred(s, (i - 1) * cw, 0, cw, ch, name);
    }

    for (const WnlDay& day : month.days) {
        const float x = day.column * cw;
        const float y = day.row * ch;
        const bool term = day.term >= 0;
        s.SetTextColor(term ? kRed : kBlue);
        // A term day's text ("4 立春") is longer, so it starts at baseSize + 1 against baseSize + 5
        // for a plain day.
        FitFontSize(s, day.upper, static_cast<float>(term ? baseSize + 1 : baseSize + 5), cw);
        Centred(s, x, y, cw, ch / 2, day.upper);
        FitFontSize(s, day.lower,
                    static_cast<float>(hex::displayWidth(day.lower) > kLongLunarText ? kLongLunarSize : baseSize), cw);
        Centred(s, x, y + ch / 2, cw, ch / 2, day.lower);
        if (day.selected) {
            // The frame is drawn unfilled so the cell's text stays visible. Pen, fill and brush
            // are then reset for the following cells.
            s.SetFillMode(false);
            s.SetPenWidth(3);
            s.SetPenColor(kRed);
            s.DrawRect(x + 1, y + 1, x + cw - 1, y + ch - 1);
            s.SetPenWidth(1);
            s.SetPenColor(kBlack);
            s.SetFillMode(true);
            s.SetBrushColor(kWnlBackground);
        }
    }
    s.ReleaseObjects();
    return true;
}

int WnlDayAt(const WnlMonth& month, int x, int y, int width, int height) {
    const int cw = width / kWnlGridColumns;
    const int ch = height / kWnlGridRows;
    // Presses past the last whole cell, left by the integer division, give 0 like presses outside
    // the picture.
    if (cw <= 0 || ch <= 0 || x < 0 || y < 0 || x >= cw * kWnlGridColumns || y >= ch * kWnlGridRows) return 0;
    // One row of seven is subtracted to skip the header. With 85-pixel cells, a press at (100,
    // 200) gives 2 * 7 + 1 - 7 = 8, and with firstColumn 3 that is place 6; header presses go
    // negative and give 0.
    const int cell = (y / ch) * kWnlGridColumns + x / cw - kWnlGridColumns;
    const int d = cell - month.firstColumn + 1;
    if (d < 1 || d > month.shownDays) return 0;
    return WnlCivilDay(month.selected.year, month.selected.month, d);
}

bool WnlPillars(MYiDateEx& dates, const obb_class& eras, const MDateRec& selected, WnlPillarTexts& out,
                std::string& error) {
    MPillarSet p;
    // The selected date serves as both clock and working time.
    if (!dates.FourPillars(selected, selected, p)) {
        error = dates.LastError().empty() ? kYearRange : dates.LastError();
        return false;
    }
    WnlPillarTexts t;
    t.pillars = p;
    // Before 立春 the pillars still count the year before.
    t.pillarYear = hex::YearPillarOf(selected.year) == p.year ? selected.year : selected.year - 1;
    t.label = std::to_string(casting::ShownYear(selected.year)) + "年" + std::to_string(selected.month) + "月";
    // The era names follow the pillar year, and the animal follows the year pillar's branch.
    t.title = eras.EraNames(t.pillarYear) + "  【" + std::string(hex::kZodiac[hex::BranchOf(p.year)]) + "年】";
    t.ganZhi = hex::SexagenaryName(p.year) + "年\r\n" + hex::SexagenaryName(p.month) + "月\r\n" +
               hex::SexagenaryName(p.day) + "日\r\n" + hex::SexagenaryName(p.hour) + "时";
    out = std::move(t);
    error.clear();
    return true;
}

bool WnlStepMonth(int& year, int& month, int step) {
    if (step < 0) {
        // At the lower bound nothing changes; step 0 also returns true with nothing changed.
        if (year <= kMinYear && month <= 1) return false;
        if (--month < 1) {
            month = 12;
            --year;
        }
    } else if (step > 0) {
        if (year >= kMaxYear && month >= 12) return false;
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return true;
}

}  // namespace tools
