/*
 * Draws the six-line chart picture on an MImagePlus surface and records where its clickable parts
 * landed. DrawYaoPicture runs the steps in a fixed order: header lines, colour-mode button,
 * relation legend, chart table, selected-line text, day stars, then the classic's text. Each step
 * starts at the y the previous one returned. DrawChartTable writes the month and day cells, the
 * column rectangles, the hit rectangles and the row pitch into the TClickHexlore it is given, and
 * the click handling later tests against these. WrapByWidth keeps its results on the surface,
 * keyed by text and width. MPanelGraphics binds the surface, keeps the font size within 5..35 and
 * sizes the canvas from that font.
 */
#include "chart/YaoPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "calendar/YiDateEx.h"
#include "chart/ShenSha.h"
#include "common/Constants.h"
#include "common/NumberText.h"
#include "common/TextUtil.h"

using hex::BranchOf;
using hex::StemOf;

namespace {

std::string S(std::string_view v) { return std::string(v); }

// Formats into a 512-byte buffer; by snprintf's rules, longer output is cut to 511 bytes plus the
// terminator.
std::string Format(const char* fmt, auto... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

std::string PillarName(int n) { return hex::SexagenaryName(n); }

// The user's year numbering has no year 0.
int ShownYear(int year) { return year < 1 ? year - 1 : year; }

// The year goes through ShownYear, so a stored year 0 is shown as -1; month, day, hour and minute
// are printed as stored.
std::string GregorianLine(const MDateRec& d) {
    return Format("起卦公历：%d年%d月%d日%d时%d分", ShownYear(d.year), static_cast<int>(d.month),
                  static_cast<int>(d.day), static_cast<int>(d.hour), static_cast<int>(d.minute));
}

// A cast truncates toward zero rather than rounding, so 7.9 gives 7 and -0.5 gives 0.
int Trunc(float v) { return static_cast<int>(v); }

// Reads the two void branches stored in the chart; the void pair printed in the name row is worked
// out separately from the day pillar.
bool IsVoid(const ChartData& chart, int branch) {
    return branch == chart.voidBranch[0] || branch == chart.voidBranch[1];
}

// The table turns this count into width by multiplying it by one "国" width, so every character is
// taken as one full cell.
int CharCount(std::string_view t) { return static_cast<int>(hex::charCount(t)); }

}  // namespace

// The state index comes from the distance, mod 5, between the element and the month branch's
// element. Distance 0 gives state 0, 1 gives 1, 2 gives 4, 3 gives 3 and 4 gives 2. floorMod keeps
// a negative difference in 0..4. The state indexes match kStates and StateColours in
// DrawModeButton.
int PictureSeasonState(int element, int monthBranch) {
    static constexpr int kStateOfDistance[5] = {0, 1, 4, 3, 2};  // 旺 相 死 囚 休
    return kStateOfDistance[hex::floorMod(element - hex::kBranchElement[BranchOf(monthBranch)], 5)];
}

// Mode 1 colours each branch by its seasonal state against the month and mode 2 by its element.
// Any other mode gives plain blue. The array is indexed by branch 0..11.
std::array<uint32_t, 12> BranchColours(int colourMode, int monthBranch) {
    std::array<uint32_t, 12> out{};
    for (int b = 0; b < 12; ++b) {
        const int e = hex::kBranchElement[b];
        if (colourMode == 1)
            out[b] = StateColours[PictureSeasonState(e, monthBranch)];
        else if (colourMode == 2)
            out[b] = ElementColours[e];
        else
            out[b] = kPicBlue;
    }
    return out;
}

// Unknown modes fall to the default label, which matches the plain blue BranchColours gives them.
std::string_view ColourModeName(int colourMode) {
    switch (colourMode) {
        case 1:
            return "旺衰色";
        case 2:
            return "五行色";
        default:
            return "普通色";
    }
}

// The year is written in numerals. Month 1 is written 正月 and the other months as numerals with 月,
// padded with spaces. A leap month loses its leading space so 闰 follows 年 directly. Days 1..10 get
// 初 in front. The hour is rounded up to even and becomes branch index h/2+1 mod 12: hours 23 and 0
// both give index 1, and hours 1 and 2 give index 2.
std::string LunarHeaderLine(const MDateRec& lunar, bool leap) {
    std::string line = "起卦农历：" + MYiDateEx::NumeralText(ShownYear(lunar.year)) + "年";
    std::string month = lunar.month == 1 ? std::string(" 正月 ") : " " + MYiDateEx::NumeralText(lunar.month) + "月 ";
    if (leap) month = "闰" + month.substr(month.find_first_not_of(' '));
    line += month;
    if (lunar.day >= 1 && lunar.day <= 10) line += "初";
    line += MYiDateEx::NumeralText(lunar.day) + "日";
    int h = lunar.hour;
    if (h % 2 != 0) h = (h + 1) % 24;
    line += " " + S(hex::kBranches[hex::floorMod(h / 2 + 1, 12)]) + "时";
    return line;
}

// The longitude is shown only when idate is nonzero. The method-specific lines follow: method 1
// gives time text, 3 numbers, 4 characters and 8 raw text. Then come one date line (idate 0) or
// two date lines. The lunar line is always last.
std::vector<std::string> PictureHeaderLines(const PictureInput& in, bool fullWidthColon) {
    const CastInput& c = in.cast;
    std::vector<std::string> lines;
    std::string first =
        c.name + (fullWidthColon ? "(年命：" : "(年命:") + PillarName(in.chart.birthPillar) + ")," + c.place;
    if (in.settings.idate != 0) first += ",经度:" + hex::FormatFixed(c.longitude, 1);
    lines.push_back(first);
    lines.push_back("起卦方式：" + c.methodName + "   占问事宜：" + c.question);
    switch (c.method) {
        case 1: {
            if (!HasCastText(c)) break;  // a lifetime cast: no time text to show
            static constexpr std::string_view kLabels[4] = {"(年月日时)", "(年月日时刻)", "(时分)", "(分秒)"};
            std::string t = "时间：" + c.castText;
            // Styles 4 and above get the time text without a label.
            if (c.timeStyle < 4) t += kLabels[c.timeStyle];
            lines.push_back(t);
            break;
        }
        case 3:
            lines.push_back("数字：" + c.castText);
            lines.push_back(
                Format("总数：%d，上卦数：%d，下卦数：%d\r\n", c.totalNumber, c.upperNumber, c.lowerNumber));
            break;
        case 4:
            lines.push_back("汉字：" + c.castText);
            lines.push_back(
                Format("笔画数：%d，上卦数：%d，下卦数：%d\r\n", c.totalNumber, c.upperNumber, c.lowerNumber));
            break;
        case 8:
            lines.push_back(c.castText);
            break;
        default:
            break;
    }
    if (in.settings.idate == 0) {
        lines.push_back(GregorianLine(in.workingDate) + "(北京时间)");
    } else {
        // The entered time is shown as a solar date even when it was entered
        // as a lunar one, so it is the solar date before the correction.
        lines.push_back(GregorianLine(in.calendarDate) + "(北京时间)");
        lines.push_back(GregorianLine(in.workingDate) + (in.settings.idate == 1 ? "(真太阳时)" : "(地方时)"));
    }
    lines.push_back(LunarHeaderLine(in.lunarDate, c.leapMonth != 0));
    return lines;
}

// Right edge 3 px in from the canvas, four character widths wide, 8 px down and 1.5 character
// heights tall. A 600-px canvas with cw 12 and ch 14 gives left 549, right 597, top 8 and bottom
// 29.
IntRect ModeButtonRect(int canvasWidth, float cw, float ch) {
    IntRect r;
    r.right = Trunc(static_cast<float>(canvasWidth) - 3);
    r.left = Trunc(static_cast<float>(r.right) - 4 * cw);
    r.top = 8;
    r.bottom = Trunc(8 + 1.5f * ch);
    return r;
}

// The area is what the header wraps around, so it must reach the leftmost legend label
// DrawModeButton draws: at i = 0 that label starts at left − 2cw − 6cw.
IntRect ModeButtonArea(int canvasWidth, int colourMode, float cw, float ch) {
    IntRect r = ModeButtonRect(canvasWidth, cw, ch);
    // The legend of modes 1 and 2 starts six and a half widths further left.
    if (colourMode == 1 || colourMode == 2) r.left = Trunc(static_cast<float>(r.left) - 8 * cw);
    return r;
}

// Stores the plain button rectangle in modeRect for hit testing and centres the mode name in a
// rounded box. For modes 1 and 2 it also draws five coloured labels 1.5 widths apart, ending two
// widths left of the button. The text colour is set back to black afterwards.
void DrawModeButton(MImagePlus& s, int colourMode, float cw, float ch, IntRect& modeRect) {
    const IntRect r = ModeButtonRect(s.CanvasWidth(), cw, ch);
    modeRect = r;
    s.SetPenColor(kPicBlack);
    s.SetTextColor(kPicBlack);
    s.RoundRect(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
                static_cast<float>(r.bottom), 0.5f * cw, 0.5f * ch);
    const std::string_view name = ColourModeName(colourMode);
    const float x = static_cast<float>(r.left) + (static_cast<float>(r.right - r.left) - s.TextWidth(name)) / 2;
    const float y = static_cast<float>(r.top) + (static_cast<float>(r.bottom - r.top) - s.TextHeight(name)) / 2;
    s.DrawText(x, y, name);
    if (colourMode != 1 && colourMode != 2) return;
    static constexpr std::string_view kStates[5] = {"旺", "相", "休", "囚", "死"};
    for (int i = 0; i < 5; ++i) {
        const float lx = static_cast<float>(r.left) - 2 * cw - static_cast<float>(4 - i) * 1.5f * cw;
        s.SetTextColor(colourMode == 1 ? StateColours[i] : ElementColours[i]);
        s.DrawText(lx, y, colourMode == 1 ? kStates[i] : hex::kElements[i]);
    }
    s.SetTextColor(kPicBlack);
}

// Kind 1 draws a circle of 0.85 times the half-width. Any other kind draws an X from the 45°–225°
// and 135°–315° diagonals. Screen y grows downward, so the sine is subtracted. The pen is dashed
// unless the symbol is solid, and its width and solid style are restored afterwards.
void DrawLineSymbol(MImagePlus& s, int left, int top, int right, int bottom, int kind, bool solid) {
    const float savedWidth = s.GetPenWidth();
    s.SetPenWidth(2.0f);
    const int cx = left + (right - left) / 2;
    const int cy = top + (bottom - top) / 2;
    const int r = (right - left) / 2;
    if (solid) {
        s.SetPenDashStyle(0);
    } else {
        static constexpr float kDash[2] = {0.7f, 0.7f};
        s.SetPenDashPattern(kDash, 2);
    }
    if (kind == 1) {
        s.SetFillMode(false);
        const int rr = static_cast<int>(0.85 * r);
        s.DrawEllipse(static_cast<float>(cx - rr), static_cast<float>(cy - rr), static_cast<float>(cx + rr),
                      static_cast<float>(cy + rr));
    } else {
        const float degree = static_cast<float>(3.14159265358979323846 / 180.0);
        const auto point = [&](float a, int& px, int& py) {
            px = static_cast<int>(static_cast<float>(cx) + static_cast<float>(r) * std::cos(a * degree));
            py = static_cast<int>(static_cast<float>(cy) - static_cast<float>(r) * std::sin(a * degree));
        };
        int x1, y1, x2, y2;
        point(45, x1, y1);
        point(225, x2, y2);
        s.DrawLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
        point(135, x1, y1);
        point(315, x2, y2);
        s.DrawLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
    }
    s.SetPenDashStyle(0);
    s.SetPenWidth(savedWidth);
}

namespace {

// Pixel extent of the drawn bars. The caller advances x by xe − xs and sizes the moving mark from
// top to bottom.
struct BarBox {
    int xs, xe, top, bottom;
};

// One line's bar(s) in black at x; the box is one character high at y.
BarBox DrawBars(MImagePlus& s, float x, float y, float W, float H, char digit) {
    const int xs = Trunc(x);
    const int xe = Trunc(static_cast<float>(xs) + 3 * W);
    const int ys = Trunc(y);
    const int ye = Trunc(static_cast<float>(ys) + H);
    const int t = (ye - ys) / 3;
    const int top = Trunc(static_cast<float>(ys) + static_cast<float>((ye - ys) - t) / 2);
    const int bottom = Trunc(static_cast<float>(top) + static_cast<float>(t));
    s.SetPenColor(kPicBlack);
    s.SetBrushColor(kPicBlack);
    s.SetFillMode(true);
    if (digit == '1' || digit == '3') {
        s.DrawRect(IntRect{xs, top, xe, bottom});
    } else if (digit == '2' || digit == '4') {
        const int third = (xe - xs) / 3;
        const int l = Trunc(static_cast<float>(xs) + 0.67f * static_cast<float>(xe - xs));
        s.DrawRect(IntRect{xs, top, xs + third, bottom});
        s.DrawRect(IntRect{l, top, l + third, bottom});
    }
    s.SetFillMode(false);
    return {xs, xe, top, bottom};
}

// Relative, optional stem, branch, element, then 世/应 or blanks.
std::string LineText(int branch, int palaceElement, bool nagan, int stem, bool world, bool response) {
    const int e = hex::kBranchElement[branch];
    std::string t = S(hex::kRelatives[hex::RelativeOf(e, palaceElement)]);
    if (nagan) t += hex::kStems[StemOf(stem)];
    t += S(hex::kBranches[branch]) + S(hex::kElements[e]) + "　";
    t += world ? "世　" : response ? "应　" : "　　";
    return t;
}

// Drawn at y + H, the bottom of the character box, n character widths long.
void Underline(MImagePlus& s, float x, float y, float H, float W, int n) {
    s.SetPenColor(kPicBlack);
    s.DrawLine(x, y + H, x + static_cast<float>(n) * W, y + H);
}

// Numbers outside 0..63 give an empty name rather than indexing the table.
std::string GuaLongName(const GuaInfo& g) {
    const int n = g.Number();
    return n >= 0 && n < 64 ? S(hex::kHexagramNames[n]) : std::string();
}

}  // namespace

// Draws the pillar row at y0 + 10, the name row at y0 + R and the six line rows from y0 + 2R. It
// returns y0 + 8R. The click geometry is filled in along the way, so the rectangles always match
// the current font and settings.
float DrawChartTable(MImagePlus& s, const PictureInput& in, TClickHexlore& click, float y0, float R) {
    const ChartData& chart = in.chart;
    const CastInput& cast = in.cast;
    const ChartSettings& set = in.settings;
    const bool nagan = set.nagan != 0;
    const int mode = click.colourMode;
    const float W = s.TextWidth("国");
    const float H = s.TextHeight("国");
    const std::array<uint32_t, 12> colours = BranchColours(mode, BranchOf(chart.pillars.month));

    // Pillar row.
    float y = y0 + 10;
    const MPillarSet& p = chart.pillars;
    std::string pillarRow = "干支　" + PillarName(p.year) + "年　" + PillarName(p.month) + "月　" + PillarName(p.day) +
                            "日　" + PillarName(p.hour) + "时";
    // The ke pillar appears only for method-1 casts whose time style is above 0.
    if (cast.method == 1 && cast.timeStyle > 0) pillarRow += "　" + PillarName(p.ke) + "刻";
    pillarRow += " (卦身：" + S(hex::kBranches[BranchOf(chart.guaShen)]) + ")";
    s.SetTextColor(mode == 0 ? kPicRed : kPicBlue);
    s.DrawText(6, y, pillarRow);
    IntRect& mc = click.monthCell;
    mc.left = Trunc(6 + 7 * W);
    mc.top = Trunc(y);
    mc.right = Trunc(static_cast<float>(mc.left) + 2 * W);
    mc.bottom = Trunc(static_cast<float>(mc.top) + H);
    IntRect& dc = click.dayCell;
    dc.left = Trunc(static_cast<float>(mc.right) + 2 * W);
    dc.right = Trunc(static_cast<float>(dc.left) + 2 * W);
    dc.top = mc.top;
    dc.bottom = mc.bottom;

    // Name row.
    y = y0 + R;
    const GuaInfo& mg = chart.mainGua;
    std::string nameRow =
        "卦名　" + GuaLongName(mg) + "(" + S(hex::kTrigrams[mg.palace & 7]) + "宫" + std::to_string(mg.generation);
    nameRow += mg.generation == 7 ? "-游魂)" : mg.generation == 8 ? "-归魂)" : ")";
    if (chart.movingCount > 0) {
        const GuaInfo& cg = chart.changedGua;
        nameRow += "  之  " + GuaLongName(cg) + "(" + S(hex::kTrigrams[cg.palace & 7]) + "宫" +
                   std::to_string(cg.generation) + ")";
    }
    // The day pillar is shifted to 0..59 (pillar 0 wraps to 59), and each group of ten picks the
    // pair. Pillars 1..10 give vx 11 and branches 11 and 0. Pillars 51..60 give vx 1 and branches
    // 1 and 2.
    int k = p.day - 1;
    if (k < 0) k += 60;
    const int vx = 11 - 2 * (k / 10);
    nameRow += " [空亡:" + S(hex::kBranches[hex::floorMod(vx, 12)]) + "、" +
               S(hex::kBranches[hex::floorMod(vx + 1, 12)]) + "]";
    s.SetTextColor(mode == 0 ? kPicMaroon : kPicBlue);
    s.DrawText(6, y, nameRow);
    y += R;

    // Geometry the clicks test.
    IntRect& area = click.lineArea;
    area.left = 0;
    area.top = Trunc(y - (R - H) / 2);
    area.right = s.CanvasWidth();
    area.bottom = Trunc(static_cast<float>(area.top) + 6 * R);
    click.pitch = Trunc(R);
    click.cellHeight = Trunc(H);
    click.cellWidth = Trunc(W);
    // These x positions repeat the advances the row loop below makes. They cover the spirit, the
    // hidden text plus one cell, then the bars, gap and moving mark (4W + W/3). Changing a width
    // in one place needs the same change in the other.
    const auto columnRight = [&](int left) { return Trunc(static_cast<float>(left) + (nagan ? 2 * W : W)); };
    float x1 = 6 + s.TextWidth("六神") + 0.5f * W;
    if (chart.hasHidden) {
        click.hiddenColumn.left = Trunc(x1 + 2 * W);
        click.hiddenColumn.right = columnRight(click.hiddenColumn.left);
        x1 += nagan ? 6 * W : 5 * W;
    } else {
        x1 += 2 * W;
    }
    x1 += 4 * W + W / 3;
    click.mainColumn.left = Trunc(x1 + 2 * W);
    click.mainColumn.right = columnRight(click.mainColumn.left);
    const float x2 = static_cast<float>(click.mainColumn.right) + 7 * W + W / 3;
    click.changedColumn.left = Trunc(x2 + 2 * W);
    click.changedColumn.right = columnRight(click.changedColumn.left);
    for (IntRect* c : {&click.hiddenColumn, &click.mainColumn, &click.changedColumn}) {
        c->top = area.top;
        c->bottom = area.bottom;
    }

    // Six line rows, the top line first.
    for (IntRect* c : {&click.hiddenHit, &click.mainHit, &click.changedHit}) *c = IntRect{};
    const auto hit = [&](IntRect& r, float left, float right) {
        r = IntRect{Trunc(left), area.top, Trunc(right) + 1, area.bottom};
    };
    const bool underline = set.bKongLine != 0;
    const int underlineChars = nagan ? 5 : 4;
    for (int row = 0; row < 6; ++row, y += R) {
        const int line = 5 - row;
        float x = 6;
        s.SetTextColor(kPicBlue);
        const std::string_view spirit = hex::kSpirits[chart.spirit[line] % 6];
        s.DrawText(x, y, spirit);
        x += s.TextWidth(spirit) + 0.5f * W;

        // Hidden spirit.
        const HiddenSpirit* hidden = nullptr;
        // Hidden spirits are matched by 1-based row. If several match, the last one wins.
        // Out-of-range branches are skipped, which also protects the colour and name lookups.
        for (const HiddenSpirit& h : chart.hidden)
            if (h.row == row + 1 && h.branch >= 0 && h.branch < 12) hidden = &h;
        std::string hiddenText;
        if (hidden) {
            const int b = hidden->branch;
            const int e = hex::kBranchElement[b];
            hiddenText = S(hex::kRelatives[hex::RelativeOf(e, mg.palaceElement)]);
            if (nagan) hiddenText += hex::kStems[HiddenSpiritStem(chart, *hidden)];
            hiddenText += S(hex::kBranches[b]) + S(hex::kElements[e]);
            if (underline && IsVoid(chart, b)) Underline(s, x, y, H, W, underlineChars);
            s.SetTextColor(colours[b]);
            s.DrawText(x, y, hiddenText);
        } else if (chart.hasHidden) {
            hiddenText = nagan ? "　　　　　" : "　　　　";
            s.DrawText(x, y, hiddenText);
        } else {
            hiddenText = "　";
            s.DrawText(x, y, hiddenText);
        }
        if (chart.hasHidden) hit(click.hiddenHit, x, x + static_cast<float>(CharCount(hiddenText)) * W);
        x += static_cast<float>(CharCount(hiddenText) + 1) * W;

        // Main symbol and its moving mark.
        const float mainLeft = x;
        // Missing symbol digits default to '1', a single bar.
        const char digit = row < static_cast<int>(cast.mainLines.size()) ? cast.mainLines[row] : '1';
        const BarBox bars = DrawBars(s, x, y, W, H, digit);
        x += static_cast<float>(bars.xe - bars.xs) + W / 3;
        const LineEval& ev = chart.lineEvals[line];
        const bool moving = ev.digit == 3 || ev.digit == 4;
        const bool dark = set.bAnDong != 0 && ev.darkMoving != 0;
        if (moving || dark) {
            const int l = Trunc(x);
            s.SetPenColor(kPicBlack);
            // A moving digit of 3 draws a solid circle and 4 a solid X. A dark-moving line passes
            // its own digit and is dashed.
            DrawLineSymbol(s, l, bars.top, Trunc(static_cast<float>(l) + W), bars.bottom,
                           moving ? ev.digit - 2 : ev.digit, moving);
        }
        x += W;

        // Main text.
        const int b = chart.branch[line] % 12;
        const bool world = line == mg.world, response = line == mg.response;
        const std::string mainText = LineText(b, mg.palaceElement, nagan, chart.stem[line], world, response);
        // The underline covers two more cells when the line carries a world or response mark.
        if (underline && IsVoid(chart, b)) Underline(s, x, y, H, W, underlineChars + (world || response ? 2 : 0));
        s.SetTextColor(colours[b]);
        s.DrawText(x, y, mainText);
        x += static_cast<float>(CharCount(mainText)) * W;
        hit(click.mainHit, mainLeft, x);

        // Changed column.
        if (chart.movingCount > 0) {
            const float changedLeft = x;
            const char cdigit = row < static_cast<int>(cast.changedLines.size()) ? cast.changedLines[row] : '1';
            const BarBox cbars = DrawBars(s, x, y, W, H, cdigit);
            x += static_cast<float>(cbars.xe - cbars.xs) + W / 3;
            const GuaInfo& cg = chart.changedGua;
            const int cb = chart.changedBranch[line] % 12;
            const bool cw = line == cg.world, cr = line == cg.response;
            // Relatives of the changed lines are taken against the main hexagram's palace element,
            // while the 世/应 marks come from the changed hexagram.
            const std::string text = LineText(cb, mg.palaceElement, nagan, chart.changedStem[line], cw, cr);
            if (underline && IsVoid(chart, cb)) Underline(s, x, y, H, W, underlineChars + (cw || cr ? 2 : 0));
            s.SetTextColor(colours[cb]);
            s.DrawText(x, y, text);
            hit(click.changedHit, changedLeft, x + static_cast<float>(CharCount(text)) * W);
        }
    }
    // The marks are drawn last, over the finished table, and only when there is a selection and
    // the callback is set.
    if (!in.selectedText.empty() && in.drawRelationMarks) in.drawRelationMarks(s, click);
    return y;
}

// Both full-width and ASCII closing marks count.
bool IsClosingPunctuation(char32_t c) {
    static constexpr std::u32string_view kClosing = U"。，、；：？！）」』”’》〉】〕．…,.;:?!)]}";
    return kClosing.find(c) != std::u32string_view::npos;
}

// The per-character estimate subtracts join between characters, since a measured text counts its
// box margin once. It is then checked against real measurements: stepped down until it fits, or,
// if it never needed to go down, up while one more character still fits. least forces the next
// line to take the characters pulled down with a closing mark. If two went down, least is 3: those
// two plus the mark. Empty text gives no lines.
std::vector<std::string> WrapByWidth(MImagePlus& s, std::string_view text, float width) {
    if (const std::vector<std::string>* kept = s.FindWrapped(text, width)) return *kept;
    const std::u32string all = hex::toU32(text);
    std::vector<std::string> lines;
    // The widths of the line's prefixes grow with every character, so the
    // line ends before the first character whose prefix is too wide. The
    // characters' own widths say where that is; the prefixes around that
    // place are then measured, so the break is the one the measured text
    // makes, in a handful of measures per line instead of one per character.
    const float join = 2 * s.CharWidth(U'国') - s.TextWidth("国国");  // box margin counted once per text
    size_t start = 0;
    size_t least = 1;  // characters the line takes whatever their width
    while (start < all.size()) {
        const auto measured = [&](size_t count) { return s.TextWidth(hex::fromU32(all.substr(start, count))); };
        size_t n = least;
        float estimate = 0;
        for (size_t i = 0; i < n; ++i) estimate += s.CharWidth(all[start + i]) - (i > 0 ? join : 0);
        while (start + n < all.size()) {
            const float next = estimate + s.CharWidth(all[start + n]) - join;
            if (next > width) break;
            estimate = next;
            ++n;
        }
        // A line always takes its first character, however wide, so the
        // wrapping moves on even when one glyph is wider than the picture.
        bool wentDown = false;
        bool fits = n == least || measured(n) <= width;
        while (!fits) {
            wentDown = true;
            fits = --n == least || measured(n) <= width;
        }
        if (!wentDown)
            while (start + n < all.size() && measured(n + 1) <= width) ++n;
        // The rest of the text fits, so it becomes the last line.
        if (start + n >= all.size()) {
            lines.push_back(hex::fromU32(all.substr(start)));
            break;
        }
        // No line starts with closing punctuation: the characters before it
        // go down with it (a line keeps at least one).
        size_t cut = start + n;
        while (IsClosingPunctuation(all[cut]) && cut - start > 1) --cut;
        lines.push_back(hex::fromU32(all.substr(start, cut - start)));
        least = start + n + 1 - cut;
        start = cut;
    }
    s.KeepWrapped(text, width, lines);
    return lines;
}

// Each logical line is wrapped one visual line at a time, because the room changes with y when a
// keep-clear rectangle overlaps that band. Only the first wrapped line is drawn, and at least one
// character is consumed, so the loop always moves on. The return value is the y below the last
// line drawn.
float DrawPictureHeader(MImagePlus& s, const std::vector<std::string>& lines, float x, float y, float step,
                        const std::vector<IntRect>& keepClear) {
    const float lineHeight = s.TextHeight("国");
    const float margin = 0.5f * s.TextWidth("国");
    for (const std::string& line : lines) {
        std::u32string rest = hex::toU32(line);
        while (!rest.empty()) {
            // The room of this line: up to the picture's edge, or up to what
            // stands beside it (the mode button and the legends).
            float right = static_cast<float>(s.CanvasWidth()) - 3;
            for (const IntRect& r : keepClear)
                if (y < static_cast<float>(r.bottom) && y + lineHeight > static_cast<float>(r.top))
                    right = std::min(right, static_cast<float>(r.left) - margin);
            const std::vector<std::string> wrapped = WrapByWidth(s, hex::fromU32(rest), right - x);
            const std::string first = wrapped.empty() ? hex::fromU32(rest) : wrapped.front();
            s.DrawText(x, y, first);
            rest.erase(0, std::max<size_t>(1, hex::toU32(first).size()));
            y += step;
        }
    }
    return y;
}

// The paragraphs are ◆ plus entry 0, then entries 1 and 2, then ◇ plus each later pair joined. Six
// texts give ◆t0, t1, t2, ◇t3t4, ◇t5. The fourth paragraph gets an extra half-line gap. Drawing
// stops, returning y, as soon as a line would fall below height.
float DrawYiJingBlock(MImagePlus& s, const std::vector<std::string>& texts, float y, float width, float height,
                      float fontSize) {
    s.SetFontSize(fontSize);
    s.SetFontStyle(false);
    const float Hy = s.TextHeight("国");
    y += 1.1f * Hy;
    std::vector<std::string> paragraphs;
    const auto entry = [&](size_t i) { return i < texts.size() ? texts[i] : std::string(); };
    if (!texts.empty()) {
        paragraphs.push_back("◆" + texts[0]);
        paragraphs.push_back(entry(1));
        paragraphs.push_back(entry(2));
        for (size_t i = 3; i < texts.size(); i += 2) paragraphs.push_back("◇" + texts[i] + entry(i + 1));
    }
    s.SetTextColor(kPicBlack);
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        if (i == 3) y += 0.5f * Hy;
        for (const std::string& line : WrapByWidth(s, paragraphs[i], width)) {
            y += 1.2f * Hy;
            if (y > height) return y;
            s.DrawText(1, y, line);
        }
    }
    return y;
}

void DrawYaoPicture(MImagePlus& s, const PictureInput& in, TClickHexlore& click) {
    const float F = s.FontSize();
    const float pw = static_cast<float>(s.CanvasWidth());
    const float ph = static_cast<float>(s.CanvasHeight());

    // Ws and Hs, measured two sizes smaller, size the button, its legend and the relation legend.
    s.SetFontSize(F - 2);
    s.SetFontStyle(true);
    const float Ws = s.TextWidth("国");
    const float Hs = s.TextHeight("国");

    // 1. Clear.
    s.ClearCanvas();
    s.SetBrushColor(kPicWhite);
    s.SetPenColor(kPicWhite);

    // 2. Header.
    s.SetFontSize(F);
    s.SetFontStyle(true);
    // The header is drawn at F − 2, but its step uses the height at F, which leaves the header's
    // lines more room.
    const float H0 = s.TextHeight("国");
    s.SetFontSize(F - 2);
    const float step = 1.2f * H0;
    s.SetTextColor(kPicBlack);
    // A long question wraps before the mode button, its legend and the
    // relation legend (drawn next), and before the picture's edge.
    std::vector<IntRect> keepClear = {ModeButtonArea(s.CanvasWidth(), click.colourMode, Ws, Hs)};
    // This rectangle repeats the legend box drawn in step 4 (left pw − 11.5Ws, top 3Ws − 0.25Hs,
    // bottom 3Ws + 1.25Hs), so both must change together.
    if (!in.selectedText.empty())
        keepClear.push_back(IntRect{Trunc(pw - 0.25f * Ws - 11.25f * Ws), Trunc(3 * Ws - 0.25f * Hs), Trunc(pw),
                                    Trunc(3 * Ws + 1.25f * Hs)});
    float y = DrawPictureHeader(s, PictureHeaderLines(in), 3, 3, step, keepClear);

    // 3. Mode button.
    DrawModeButton(s, click.colourMode, Ws, Hs, click.modeRect);

    // 4. Relation legend.
    if (!in.selectedText.empty()) {
        const float lx = pw;
        const float ly = 3 * Ws;
        IntRect box;
        box.right = Trunc(lx - 0.25f * Ws);
        box.left = Trunc(static_cast<float>(box.right) - 11 * Ws - 0.25f * Ws);
        box.top = Trunc(ly - 0.25f * Hs);
        box.bottom = Trunc(static_cast<float>(box.top) + Hs + 0.5f * Hs);
        s.SetPenColor(kPicBlack);
        s.DrawRect(box);
        // q is a quarter of the box width in whole pixels. Label i starts q(i + 1) left of the
        // canvas edge, so 三会 is rightmost, and the colours run in reverse order.
        const float q = static_cast<float>((box.right - box.left) / 4);
        static constexpr std::string_view kLabels[4] = {"三会", "三合", "六合", "六冲"};
        for (int i = 0; i < 4; ++i) {
            s.SetTextColor(RelationColours[3 - i]);
            s.DrawText(lx - static_cast<float>(i + 1) * q, ly, kLabels[i]);
        }
    }

    // 5. Table.
    s.SetFontSize(F);
    s.SetFontStyle(true);
    // R is the row pitch of the table, 2.1 text heights.
    const float R = 2.1f * s.TextHeight("国");
    y = DrawChartTable(s, in, click, y, R);

    // Lines below the table are in the table's font: spaced by the larger of
    // the two heights, or at the smallest sizes they run into each other.
    const float lineStep = 1.1f * std::max(Hs, s.TextHeight("国"));

    // 6. Selected-line text.
    if (!in.selectedText.empty()) {
        s.SetTextColor(kPicGreen);
        std::u32string first = hex::toU32(in.selectedText), second;
        // Trailing characters move to a second line until the first fits within the canvas width
        // minus 3. The second line is not checked.
        if (s.TextWidth(in.selectedText) + 3 > pw) {
            while (!first.empty() && s.TextWidth(hex::fromU32(first)) + 3 > pw) {
                second.insert(second.begin(), first.back());
                first.pop_back();
            }
        }
        s.DrawText(1, y, hex::fromU32(first));
        if (!second.empty()) {
            y += lineStep;
            s.DrawText(1, y, hex::fromU32(second));
        }
    }

    // 7. Stars of the day pillar.
    const std::string stars = ShenShaBlock(in.chart.pillars.day);
    const size_t br = stars.find("\r\n");
    s.SetTextColor(kPicBlack);
    y += 2.0f * Hs;
    s.DrawText(1, y, std::string_view(stars).substr(0, br));
    y += lineStep;
    if (br != std::string::npos) s.DrawText(1, y, std::string_view(stars).substr(br + 2));

    // 8. The classic's text.
    DrawYiJingBlock(s, in.classicTexts, y, pw, ph, F);
}

// A missing surface fails quietly. A failed attach paints the notice first. The font is set again
// on every bind.
bool MPanelGraphics::BindSurface() {
    if (!surface_) return false;
    if (!surface_->Attach()) {
        surface_->PaintNotice(kNoDrawingNotice);
        return false;
    }
    surface_->SetFontName("宋体");
    surface_->SetFontSize(fontSize_);
    return true;
}

// The negated range test also sends NaN to 13.
bool MPanelGraphics::InitPanelGraphics(float size) {
    // A saved size the zoom could never step back from is read as the default.
    if (!(size >= 5.0f && size <= 35.0f)) size = 13.0f;
    fontSize_ = size;
    if (!BindSurface()) return false;
    return ZoomPanelFont(0);
}

// A step that leaves 5..35 is refused and the size is unchanged. Without a ready surface, only the
// size is stored. Otherwise the canvas becomes 36 "国" widths wide and 1.6 times that tall: a width
// of 13 gives 468 × 748. If the resize fails, the old font size is restored and the notice
// painted.
bool MPanelGraphics::ZoomPanelFont(int step) {
    const float size = fontSize_ + static_cast<float>(step);
    if (size < 5.0f || size > 35.0f) return false;
    if (!surface_ || !surface_->IsReady()) {
        fontSize_ = size;
        return true;
    }
    surface_->SetFontSize(size);
    const float w = 36 * surface_->TextWidth("国");
    const float h = 1.6f * w;
    if (!surface_->ResizeCanvas(static_cast<int>(w), static_cast<int>(h))) {
        surface_->SetFontSize(fontSize_);
        surface_->PaintNotice(kNoDrawingNotice);
        return false;
    }
    fontSize_ = size;
    return true;
}

// Style 0 draws the yao picture. Style 1 uses the callback when it is set. Any other style draws
// nothing but still returns true once the surface is bound.
bool MPanelGraphics::RedrawPanel(const PictureInput& in, TClickHexlore& click) {
    if (!BindSurface()) return false;
    if (in.cast.displayStyle == 0)
        DrawYaoPicture(*surface_, in, click);
    else if (in.cast.displayStyle == 1 && in.drawGuaPicture)
        in.drawGuaPicture(*surface_, click);
    return true;
}
