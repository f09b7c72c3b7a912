// The perpetual calendar's month without a window: which days a month shows
// and where, the lunar texts and terms of every day, the pillars and era
// names, month stepping across year 0, and the painted grid on a recording
// surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calendar/EraNames.h"
#include "calendar/YiDateEx.h"
#include "chart/RecordingSurface.h"
#include "common/Constants.h"
#include "common/TextUtil.h"
#include "tools/PerpetualCalendar.h"

using namespace tools;

namespace {

constexpr uint32_t kArgbRed = 0xFFFF0000u;
constexpr uint32_t kArgbBlue = 0xFF0000FFu;
constexpr uint32_t kArgbGreen = 0xFF008000u;

MDateRec Rec(int y, int m, int d, int h = 12, int mi = 0) {
    return MDateRec{static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(d),
                    static_cast<int16_t>(h), static_cast<int16_t>(mi)};
}

WnlMonth Build(MYiDateEx& ds, const MDateRec& d) {
    WnlYearTerms terms;
    WnlMonth m;
    std::string error;
    EXPECT_TRUE(BuildWnlMonth(ds, terms, d, m, error)) << d.year << "-" << d.month << "-" << d.day << ": " << error;
    return m;
}

const WnlDay* DayOf(const WnlMonth& m, int civilDay) {
    for (const WnlDay& d : m.days)
        if (d.civilDay == civilDay) return &d;
    return nullptr;
}

}  // namespace

TEST(PerpetualCalendar, ShownDaysRefusesDatesThatDoNotExist) {
    struct Case { MDateRec date; int shown; };
    const Case cases[] = {
        {Rec(1582, 10, 4), 21},  {Rec(1582, 10, 5), 0},   {Rec(1582, 10, 14), 0}, {Rec(1582, 10, 15), 21},
        {Rec(1582, 10, 31), 21}, {Rec(1582, 10, 32), 0},  {Rec(2023, 2, 29), 0},  {Rec(2024, 2, 29), 29},
        {Rec(1900, 2, 29), 0},   {Rec(1500, 2, 29), 29},  {Rec(2023, 4, 31), 0},  {Rec(2023, 4, 0), 0},
        {Rec(9999, 12, 31), 31}, {Rec(-4712, 1, 1), 31},  {Rec(0, 2, 29), 29},
    };
    MYiDateEx ds;
    for (const Case& c : cases)
        EXPECT_EQ(WnlShownDays(ds, c.date), c.shown) << c.date.year << "-" << c.date.month << "-" << c.date.day;

    WnlYearTerms terms;
    WnlMonth m;
    m.shownDays = 99;
    std::string error;
    EXPECT_FALSE(BuildWnlMonth(ds, terms, Rec(1582, 10, 10), m, error));
    EXPECT_EQ(error, "不存在这个日期，请重新输入！");
    EXPECT_EQ(m.shownDays, 99);  // the previous month stays whole
    EXPECT_FALSE(BuildWnlMonth(ds, terms, Rec(10000, 1, 1), m, error));
    EXPECT_FALSE(BuildWnlMonth(ds, terms, Rec(-4713, 12, 1), m, error));
}

TEST(PerpetualCalendar, October1582SkipsTheTenDroppedDays) {
    MYiDateEx ds;
    const WnlMonth m = Build(ds, Rec(1582, 10, 20));
    ASSERT_EQ(m.shownDays, 21);
    ASSERT_EQ(m.days.size(), 21u);
    EXPECT_EQ(m.firstColumn, 0);  // Monday
    struct Expect { size_t index; int civil; int column; int row; };
    const Expect expect[] = {{0, 1, 0, 1}, {3, 4, 3, 1}, {4, 15, 4, 1}, {6, 17, 6, 1}, {7, 18, 0, 2}, {20, 31, 6, 3}};
    for (const Expect& e : expect) {
        const WnlDay& d = m.days[e.index];
        EXPECT_EQ(d.civilDay, e.civil) << e.index;
        EXPECT_EQ(d.column, e.column) << e.index;
        EXPECT_EQ(d.row, e.row) << e.index;
    }
    EXPECT_EQ(m.days[0].upper.rfind("10月", 0), 0u);
    EXPECT_TRUE(m.days[20].selected == false && DayOf(m, 20)->selected);

    // A press on the fifth day's cell (Friday of the first week) selects the 15th.
    const int W = 450, H = 330, cw = W / 7, ch = H / 7;
    struct Press { int x, y, day; };
    const Press presses[] = {
        {4 * cw + 3, ch + 3, 15}, {0, ch, 1},          {3 * cw + cw - 1, 2 * ch - 1, 4}, {6 * cw + 1, 3 * ch + 1, 31},
        {10, 10, 0},              {0, 4 * ch + 1, 0},  {W - 1, H - 1, 0},               {-1, ch + 1, 0},
    };
    for (const Press& p : presses) EXPECT_EQ(WnlDayAt(m, p.x, p.y, W, H), p.day) << p.x << "," << p.y;
}

TEST(PerpetualCalendar, AMonthFromSundayNeedsSixWeekRows) {
    MYiDateEx ds;
    const WnlMonth m = Build(ds, Rec(2023, 10, 1));  // 2023-10-01 is a Sunday
    EXPECT_EQ(m.firstColumn, 6);
    EXPECT_EQ(m.days.front().row, 1);
    EXPECT_EQ(m.days.back().row, 6);
    EXPECT_EQ(m.days.back().column, 1);
    const int W = 450, H = 330;
    EXPECT_EQ(WnlDayAt(m, 6 * (W / 7) + 2, H / 7 + 2, W, H), 1);
    EXPECT_EQ(WnlDayAt(m, 1 * (W / 7) + 2, 6 * (H / 7) + 2, W, H), 31);
    EXPECT_EQ(WnlDayAt(m, 2 * (W / 7) + 2, 6 * (H / 7) + 2, W, H), 0);
}

TEST(PerpetualCalendar, LunarTexts) {
    struct Case { int month, day; bool leap; const char* text; };
    const Case cases[] = {
        {1, 1, false, "正月初一"},   {1, 1, true, "闰正月初一"},  {2, 10, true, "闰二月初十"},
        {11, 11, false, "十一月十一"}, {12, 20, false, "十二月二十"}, {11, 21, true, "闰十一月廿一"},
        {6, 30, false, "六月三十"},   {10, 29, false, "十月廿九"},
    };
    for (const Case& c : cases) EXPECT_EQ(WnlLunarText(c.month, c.day, c.leap), c.text);

    // The grid of a leap first month (1640) and of a leap second month (2023).
    MYiDateEx ds;
    const WnlMonth m1640 = Build(ds, Rec(1640, 2, 22));
    EXPECT_EQ(DayOf(m1640, 22)->lower, "闰正月初一");
    EXPECT_EQ(DayOf(m1640, 21)->lower, "正月三十");
    const WnlMonth m2023 = Build(ds, Rec(2023, 3, 22));
    EXPECT_EQ(DayOf(m2023, 22)->lower, "闰二月初一");
    EXPECT_EQ(DayOf(m2023, 21)->lower, "二月三十");
}

TEST(PerpetualCalendar, TermsOfTheMonth) {
    MYiDateEx ds;
    WnlYearTerms terms;
    ASSERT_TRUE(WnlLoadYearTerms(ds, 2000, terms));
    WnlMonth m;
    std::string error;
    // The terms kept for 2000 must not be put on a month of 2024.
    ASSERT_TRUE(BuildWnlMonth(ds, terms, Rec(2024, 2, 10), m, error)) << error;
    EXPECT_EQ(terms.year, 2024);
    EXPECT_EQ(m.termText, "立春:4日16时27分\r\n\r\n雨水:19日12时13分\r\n\r\n");
    EXPECT_EQ(m.terms[0].term, 2);
    EXPECT_EQ(m.terms[1].term, 3);
    EXPECT_EQ(m.terms[2].date.day, kWnlNoTerm);
    EXPECT_EQ(DayOf(m, 4)->upper, "4 立春");
    EXPECT_EQ(DayOf(m, 4)->term, 2);
    EXPECT_EQ(DayOf(m, 1)->upper, "2月");
    EXPECT_EQ(DayOf(m, 5)->upper, "5");
    EXPECT_EQ(DayOf(m, 5)->term, -1);
    EXPECT_EQ(DayOf(m, 10)->lower, "正月初一");
}

// The grid of every month 1900-2099 agrees with the date service: the days
// follow one another as NextDay walks them, columns follow the weekday, each
// day carries its own lunar date, and exactly the month's two terms (as
// TermTime gives them) are marked, on their days.
TEST(PerpetualCalendar, EveryMonth1900To2099AgreesWithTheDateService) {
    MYiDateEx ds, ref;
    WnlYearTerms terms;
    int months = 0;
    for (int y = 1900; y <= 2099; ++y) {
        for (int mo = 1; mo <= 12; ++mo) {
            WnlMonth m;
            std::string error;
            ASSERT_TRUE(BuildWnlMonth(ds, terms, Rec(y, mo, 1), m, error)) << y << "-" << mo << error;
            MDateRec walk = Rec(y, mo, 1);
            int column = (ref.WeekDay(walk) + 6) % 7;
            ASSERT_EQ(static_cast<int>(m.days.size()), ref.MonthLength(y, mo));
            MDateRec sectional, principal;
            ASSERT_TRUE(ref.TermTime(y, mo, true, sectional));
            ASSERT_TRUE(ref.TermTime(y, mo, false, principal));
            int marked = 0;
            for (const WnlDay& d : m.days) {
                ASSERT_EQ(walk.year, y);
                ASSERT_EQ(walk.month, mo);
                ASSERT_EQ(d.civilDay, walk.day);
                ASSERT_EQ(d.column, column);
                MDateRec lunar;
                const bool leap = ref.SolarToLunar(walk, lunar);
                ASSERT_EQ(d.lower, WnlLunarText(lunar.month, lunar.day, leap)) << y << "-" << mo << "-" << walk.day;
                const int want = walk.day == sectional.day ? 2 * (mo - 1) : walk.day == principal.day ? 2 * mo - 1 : -1;
                ASSERT_EQ(d.term, want) << y << "-" << mo << "-" << walk.day;
                if (want >= 0) {
                    ++marked;
                    ASSERT_EQ(d.upper, (walk.day == 1 ? std::to_string(mo) + "月" : std::to_string(walk.day)) + " " +
                                           std::string(hex::kSolarTerms[static_cast<size_t>(want)]));
                }
                ref.NextDay(walk);
                column = (column + 1) % 7;
            }
            ASSERT_EQ(marked, 2) << y << "-" << mo;
            ASSERT_EQ(walk.month, mo == 12 ? 1 : mo + 1);
            ++months;
        }
    }
    EXPECT_EQ(months, 2400);
}

// Months far from the present build and paint: the ends of the range, the
// ancient calendars, the change of calendar and the far future.
TEST(PerpetualCalendar, MonthsBefore1900AndAfter2100Render) {
    const int years[] = {-4712, -3000, -722, -721, -480, -221, -104, -103, 0, 1, 8, 618, 1280, 1582, 1645, 1899,
                         2100, 2262, 3000, 5000, 9999};
    MYiDateEx ds;
    WnlYearTerms terms;
    for (int y : years) {
        for (int mo : {1, 2, 6, 10, 12}) {
            WnlMonth m;
            std::string error;
            ASSERT_TRUE(BuildWnlMonth(ds, terms, Rec(y, mo, 1), m, error)) << y << "-" << mo << error;
            EXPECT_EQ(static_cast<int>(m.days.size()), m.shownDays);
            int inMonth = 0;
            for (const MTermEntry& t : m.terms)
                if (t.date.day != kWnlNoTerm) ++inMonth;
            EXPECT_GE(inMonth, 1) << y << "-" << mo;
            for (const WnlDay& d : m.days) {
                EXPECT_NE(d.lower.find("月"), std::string::npos) << y << "-" << mo;
                EXPECT_EQ(d.lower.find("○"), std::string::npos) << y << "-" << mo << " " << d.lower;
                EXPECT_LE(d.row, 6);
            }
            RecordingSurface s(true, 450, 330);
            EXPECT_TRUE(PaintWnlMonth(s, m, 9));
            EXPECT_EQ(s.Find("text").size(), 7 + 2 * m.days.size()) << y << "-" << mo;
        }
    }
}

TEST(PerpetualCalendar, PaintedGrid) {
    MYiDateEx ds;
    const WnlMonth m = Build(ds, Rec(2024, 2, 10, 9, 30));
    RecordingSurface s(true, 450, 330);
    ASSERT_TRUE(PaintWnlMonth(s, m, 9));
    const int cw = 450 / 7, ch = 330 / 7;

    // The background over the whole picture, then a 7 × 7 grid of lines.
    const auto fills = s.Find("fillrect");
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].args, (std::vector<float>{0, 0, 450, 330}));
    EXPECT_EQ(fills[0].brush, 0xFFFFFFC8u);
    const auto lines = s.Find("line");
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0].args, (std::vector<float>{0, float(ch), 450, float(ch)}));
    EXPECT_EQ(lines[1].args, (std::vector<float>{float(cw), 0, float(cw), 330}));

    // Weekday header: green 星期一..五, red 星期六 and 星期日, at size base + 3.
    const char* names[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    for (int i = 0; i < 7; ++i) {
        const SurfaceCall* t = s.FindText(names[i]);
        ASSERT_NE(t, nullptr) << names[i];
        EXPECT_EQ(t->textColor, i < 5 ? kArgbGreen : kArgbRed) << names[i];
        EXPECT_EQ(t->fontSize, 12);
        EXPECT_EQ(t->fontName, "宋体");
        EXPECT_GE(t->args[0], i * cw);
        EXPECT_LE(t->args[0] + 3 * 12 * RecordingSurface::kPixelsPerPoint, (i + 1) * cw + 1);
    }
    // A term day in red at base + 1, another in blue at base + 5, both centred
    // in their cell's upper half; the lunar date below at the base size.
    const SurfaceCall* term = s.FindText("4 立春");
    ASSERT_NE(term, nullptr);
    EXPECT_EQ(term->textColor, kArgbRed);
    EXPECT_EQ(term->fontSize, 10);
    const SurfaceCall* plain = s.FindText("5");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->textColor, kArgbBlue);
    EXPECT_EQ(plain->fontSize, 14);
    const WnlDay* d5 = DayOf(m, 5);
    EXPECT_GT(plain->args[1], d5->row * ch);
    EXPECT_LT(plain->args[1], d5->row * ch + ch / 2);
    const SurfaceCall* lunar = s.FindText("正月初一");
    ASSERT_NE(lunar, nullptr);
    EXPECT_EQ(lunar->fontSize, 9);
    EXPECT_GT(lunar->args[1], DayOf(m, 10)->row * ch + ch / 2 - 1);

    // The selected day is framed in red, three pixels wide, without a fill.
    const auto rects = s.Find("rect");
    ASSERT_EQ(rects.size(), 3u);  // the picture's frame (filled, then outlined) and the selection
    EXPECT_EQ(rects[1].args, (std::vector<float>{0, 0, 450, 330}));
    EXPECT_EQ(rects[1].pen, 0xFF000000u);
    EXPECT_EQ(rects[2].pen, kArgbRed);
    EXPECT_EQ(rects[2].penWidth, 3);
    EXPECT_EQ(fills.size(), 1u);
    const WnlDay* sel = DayOf(m, 10);
    EXPECT_NEAR(rects[2].args[0], sel->column * cw, 2);
    EXPECT_NEAR(rects[2].args[1], sel->row * ch, 2);

    // Long lunar texts shrink to 8 points.
    const WnlMonth dec = Build(ds, Rec(2024, 1, 1));
    RecordingSurface s2(true, 450, 330);
    ASSERT_TRUE(PaintWnlMonth(s2, dec, 9));
    // Every text fits its cell with room for the grid line and the frame of
    // the selected day: 十一月廿x (ten bytes) at the base size or below.
    auto fitsItsCell = [cw](const SurfaceCall& t) {
        const float em = t.fontSize * RecordingSurface::kPixelsPerPoint;
        float units = 0;
        for (char32_t c : hex::toU32(t.text)) units += c < 0x80 ? 0.5f : 1.0f;
        return units * em + em / 3 <= cw - 4;
    };
    for (const SurfaceCall& t : s2.Find("text")) EXPECT_TRUE(fitsItsCell(t)) << t.text << " " << t.fontSize;
    const SurfaceCall* longText = s2.FindText("十一月廿");
    ASSERT_NE(longText, nullptr);
    EXPECT_LE(longText->fontSize, 9);
    const WnlMonth leap = Build(ds, Rec(2033, 12, 22));  // 2033 has a leap eleventh month
    RecordingSurface s3(true, 450, 330);
    ASSERT_TRUE(PaintWnlMonth(s3, leap, 9));
    const SurfaceCall* leapText = s3.FindText("闰十一月");
    ASSERT_NE(leapText, nullptr);
    EXPECT_EQ(leapText->text, "闰十一月初一");
    EXPECT_LT(leapText->fontSize, 8);  // drawn small, and smaller still to fit
    for (const SurfaceCall& t : s3.Find("text")) EXPECT_TRUE(fitsItsCell(t)) << t.text << " " << t.fontSize;

    // A surface that cannot bind paints nothing.
    RecordingSurface dead(false, 450, 330);
    EXPECT_FALSE(PaintWnlMonth(dead, m, 9));
    EXPECT_TRUE(dead.Find("text").empty());
}

TEST(PerpetualCalendar, PillarsAndEras) {
    MYiDateEx ds;
    obb_class eras;
    WnlPillarTexts p;
    std::string error;
    // 2024-02-10 12:00: 甲辰 year (after 立春), 丙寅 month, 甲辰 day.
    ASSERT_TRUE(WnlPillars(ds, eras, Rec(2024, 2, 10, 12, 0), p, error)) << error;
    EXPECT_EQ(p.label, "2024年2月");
    EXPECT_EQ(p.pillarYear, 2024);
    EXPECT_EQ(p.ganZhi.rfind("甲辰年\r\n丙寅月\r\n", 0), 0u) << p.ganZhi;
    EXPECT_NE(p.title.find("  【龙年】"), std::string::npos) << p.title;
    EXPECT_EQ(p.title.rfind(eras.EraNames(2024), 0), 0u);

    // Before 立春 the year pillar and the era are those of the year before.
    ASSERT_TRUE(WnlPillars(ds, eras, Rec(1912, 1, 20, 12, 0), p, error));
    EXPECT_EQ(p.pillarYear, 1911);
    EXPECT_EQ(p.title, eras.EraNames(1911) + "  【猪年】");
    EXPECT_EQ(p.ganZhi.rfind("辛亥年", 0), 0u);

    // Hour 23 is the 子 hour of the next day.
    WnlPillarTexts late, next;
    ASSERT_TRUE(WnlPillars(ds, eras, Rec(2024, 2, 10, 23, 10), late, error));
    ASSERT_TRUE(WnlPillars(ds, eras, Rec(2024, 2, 11, 0, 10), next, error));
    EXPECT_EQ(late.pillars.day, next.pillars.day);
    EXPECT_EQ(late.pillars.day, (ds.DayCycleIndex(Rec(2024, 2, 10)) + 1) % 60);
    EXPECT_EQ(late.pillars.hour, next.pillars.hour);
    EXPECT_EQ(hex::BranchOf(late.pillars.hour), 1);
    EXPECT_EQ(late.label, "2024年2月");

    // Years before the Common Era are shown without a year 0.
    ASSERT_TRUE(WnlPillars(ds, eras, Rec(0, 6, 1), p, error));
    EXPECT_EQ(p.label, "-1年6月");
    ASSERT_TRUE(WnlPillars(ds, eras, Rec(-4712, 6, 1), p, error));
    EXPECT_EQ(p.label, "-4713年6月");
    EXPECT_FALSE(WnlPillars(ds, eras, Rec(10000, 1, 1), p, error));
}

TEST(PerpetualCalendar, MonthSteppingSkipsYearZero) {
    struct Case { int year, month, step; bool moved; int toYear, toMonth; };
    const Case cases[] = {
        {1, 1, -1, true, 0, 12},        // shown: January 1 → December -1
        {0, 12, 1, true, 1, 1},         // December -1 → January 1
        {2024, 5, -1, true, 2024, 4},   {2024, 12, 1, true, 2025, 1},
        {-4712, 1, -1, false, -4712, 1}, {-4712, 2, -1, true, -4712, 1},
        {9999, 12, 1, false, 9999, 12}, {9999, 12, -1, true, 9999, 11},
    };
    for (const Case& c : cases) {
        int y = c.year, m = c.month;
        EXPECT_EQ(WnlStepMonth(y, m, c.step), c.moved) << c.year << "-" << c.month;
        EXPECT_EQ(y, c.toYear) << c.year << "-" << c.month;
        EXPECT_EQ(m, c.toMonth) << c.year << "-" << c.month;
    }
}
