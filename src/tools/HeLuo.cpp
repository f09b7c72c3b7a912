/*
 * Draws the He Tu and Luo Shu diagrams onto an MImagePlus surface. MeasureHeLuo sets the 10-point
 * font and returns the geometry (canvas size, centre, outer radii, bare glyph width and height)
 * that the other calls take; ClearHeLuo paints the background, border and title, then DrawHeTu or
 * DrawLuoShu draws the figure. Positions are polar: HeLuoSpan gives each side's 45-degree span,
 * and HeLuoPoint turns a radius and angle into pixels. The kSides and kCorners tables hold each
 * direction's offsets, numbers, stars and element index.
 */
#include "tools/HeLuo.h"

#include <cmath>
#include <string>

#include "common/Constants.h"

namespace tools {

namespace {

// Degrees to radians.
constexpr float kDegree = 0.017453292f;
// A full turn in radians, used to wrap span ends into [0, kTurn].
constexpr float kTurn = 6.283f;

constexpr const char* kNumerals[10] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

// The four sides in drawing order: west (right), south (top), east (left), north (bottom).
struct Side {
    int dx;
    int dy;
    int heTuInner;  // the outer number is this + 5
    int luoShu;
    int element;    // index into hex::kElements
    const char* star;
};
// Worked row: west (q = 1) draws to the right (dx = 1), with He Tu numbers 4 and 9 and seven Luo
// Shu dots.
constexpr Side kSides[4] = {
    {1, 0, 4, 7, 4, "七赤"},
    {0, -1, 2, 9, 2, "九紫"},
    {-1, 0, 3, 3, 1, "三碧"},
    {0, 1, 1, 1, 0, "一白"},
};

// The corners of the Luo Shu: southwest, southeast, northeast, northwest.
struct Corner {
    int number;
    const char* star;
};
constexpr Corner kCorners[4] = {{2, "二黑"}, {4, "四绿"}, {8, "八白"}, {6, "六白"}};

// The surface's text box carries a margin on each side of the glyphs; the
// difference of two widths is the bare advance, the rest is the margin.
float bareAdvance(MImagePlus& s, float* margin) {
    const float one = s.TextWidth("字");
    const float two = s.TextWidth("字字");
    // Example: one = 14 and two = 24 give a bare advance of 10 and a margin of (14 - 10) / 2 = 2
    // on each side.
    if (margin) *margin = (one - (two - one)) / 2;
    return two - one;
}

// Text placed as the canvas places it: (x, y) is where the glyphs begin.
void textOut(MImagePlus& s, const HeLuoGeometry&, int x, int y, std::string_view text) {
    float margin = 0;
    bareAdvance(s, &margin);
    // Shifting left by the margin puts the first glyph's edge exactly at x.
    s.DrawText(static_cast<float>(x) - margin, static_cast<float>(y), text);
}

void circle(MImagePlus& s, int x, int y, int r) {
    s.DrawEllipse(static_cast<float>(x - r), static_cast<float>(y - r), static_cast<float>(x + r),
                  static_cast<float>(y + r));
}

void dot(MImagePlus& s, IntPoint p) { circle(s, p.x, p.y, 3); }

void line(MImagePlus& s, int x1, int y1, int x2, int y2) {
    s.DrawLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
}

// The 45-degree arc of a side, counter-clockwise from its start.
void sideArc(MImagePlus& s, const HeLuoGeometry& g, int r, float start) {
    // The span start goes back to degrees; it and the sweep are negated, opposite in sign to the
    // angles HeLuoPoint takes.
    s.DrawArc(static_cast<float>(g.cx - r), static_cast<float>(g.cy - r), static_cast<float>(g.cx + r),
              static_cast<float>(g.cy + r), -start / kDegree, -45.0f);
}

// n dots spread evenly over the side's span; a single one sits in its middle.
void spanDots(MImagePlus& s, const HeLuoGeometry& g, float r, float start, int n) {
    // With one dot the spread below would divide by n - 1 = 0.
    if (n == 1) {
        dot(s, HeLuoPoint(g, r, start + HeLuoRadians(22.5f)));
        return;
    }
    // Example n = 4: dots at 0, 15, 30 and 45 degrees past the start.
    for (int k = 0; k < n; ++k) dot(s, HeLuoPoint(g, r, start + HeLuoRadians(k * 45.0f / (n - 1))));
}

// Odd numbers are 天 and even ones 地, so 7 gives "七天"; n must index kNumerals (0 to 9).
std::string heavenEarth(int n) { return std::string(kNumerals[n]) + (n % 2 ? "天" : "地"); }

}  // namespace

float HeLuoRadians(float degrees) { return degrees * kDegree; }

void HeLuoSpan(int q, float& s, float& e) {
    // Each span is centred on its side: q = 1 on 0 degrees (right), q = 2 on 90 (top), and so on.
    s = HeLuoRadians((q - 1) * 90.0f - 22.5f);
    e = s + HeLuoRadians(45.0f);
    // Example q = 1: s = -0.393 wraps to 5.890 while e stays 0.393, so that span has e < s.
    if (s < 0) s += kTurn;
    if (e > kTurn) e -= kTurn;
}

IntPoint HeLuoPoint(const HeLuoGeometry& g, float r, float a) {
    // y is subtracted because screen y grows downward, so rising angles turn counter-clockwise on
    // screen; both coordinates are truncated toward zero.
    return {static_cast<int>(std::trunc(g.cx + r * std::cos(a))),
            static_cast<int>(std::trunc(g.cy - r * std::sin(a)))};
}

HeLuoGeometry MeasureHeLuo(MImagePlus& surface) {
    HeLuoGeometry g;
    g.width = surface.CanvasWidth();
    g.height = surface.CanvasHeight();
    g.cx = g.width / 2;
    g.cy = g.height / 2;
    // A 5-pixel margin on each side of the outer ring.
    g.outerRx = (g.width - 10) / 2;
    g.outerRy = (g.height - 10) / 2;
    surface.SetFontName("宋体");
    surface.SetFontSize(10);
    surface.SetFontStyle(false);
    // Measured at 10 points, the size ClearHeLuo leaves set for the labels.
    g.cw = static_cast<int>(std::lround(bareAdvance(surface, nullptr)));
    g.ch = static_cast<int>(std::lround(surface.TextHeight("字")));
    return g;
}

void ClearHeLuo(MImagePlus& s, const HeLuoGeometry& g, std::string_view title) {
    s.SetFillMode(true);
    s.SetBrushColor(kHeLuoBackground);
    s.SetPenColor(kHeLuoBlack);
    // The right and bottom edges use width - 1 and height - 1 so the border stays on the canvas.
    s.DrawRect(0, 0, static_cast<float>(g.width - 1), static_cast<float>(g.height - 1));
    s.SetFontName("宋体");
    s.SetTextColor(kHeLuoTitleBlue);
    s.SetFontSize(14);
    textOut(s, g, 6, 6, title);
    s.SetTextColor(kHeLuoBlack);
    // Back to 10-point black, matching the cw and ch measured by MeasureHeLuo.
    s.SetFontSize(10);
}

void DrawHeTu(MImagePlus& s, const HeLuoGeometry& g) {
    const int cx = g.cx, cy = g.cy;
    s.SetFillMode(true);
    s.SetBrushColor(kHeLuoBackground);
    s.SetPenColor(kHeLuoBlack);
    s.DrawEllipse(5, 5, static_cast<float>(g.width - 5), static_cast<float>(g.height - 5));
    // The radius-50 circle gets ten dots, one every 36 degrees, around the red centre dot.
    circle(s, cx, cy, 50);
    s.SetPenColor(kHeLuoRed);
    dot(s, {cx, cy});
    s.SetPenColor(kHeLuoBlack);
    for (int k = 0; k < 10; ++k) dot(s, HeLuoPoint(g, 50, HeLuoRadians(k * 36.0f)));
    textOut(s, g, cx - 49, cy - 5, "十地");
    textOut(s, g, cx + 23, cy - 5, "十地");
    textOut(s, g, cx - 18, cy - 18, "五  天");

    for (int q = 1; q <= 4; ++q) {
        const Side& side = kSides[q - 1];
        const int dx = side.dx, dy = side.dy;
        // Inner and outer pairs: west 4/9, south 2/7, east 3/8, north 1/6.
        const int n = side.heTuInner, m = n + 5;
        float start = 0, end = 0;
        HeLuoSpan(q, start, end);

        s.SetPenColor(kHeLuoRed);
        // A red spoke from 6 to 21 pixels out along the side's axis, with a dot at 18.
        line(s, cx + 6 * dx, cy + 6 * dy, cx + 21 * dx, cy + 21 * dy);
        dot(s, {cx + 18 * dx, cy + 18 * dy});

        // Odd numbers draw red and even ones black: west's 4 is black and its 9 red.
        const uint32_t inner = n % 2 ? kHeLuoRed : kHeLuoBlack;
        const uint32_t outer = m % 2 ? kHeLuoRed : kHeLuoBlack;
        s.SetPenColor(inner);
        // The north's single dot stands alone, without an arc.
        if (q < 4) sideArc(s, g, 140, start);
        s.SetPenColor(outer);
        sideArc(s, g, 200, start);

        int x = cx + 110 * dx, y = cy + 110 * dy;
        // Per-side shifts move the two-glyph label off the axis point, e.g. east moves left by two
        // glyph widths.
        if (q == 2) x -= g.cw, y -= 2 * g.ch;
        if (q == 3) x -= 2 * g.cw;
        if (q == 4) x -= g.cw;
        textOut(s, g, x, y, heavenEarth(n));
        s.SetPenColor(inner);
        spanDots(s, g, 140, start, n);

        x = cx + 170 * dx, y = cy + 170 * dy;
        if (q == 2) x -= g.cw, y -= 2 * g.ch;
        if (q == 3) x -= 2 * g.cw;
        if (q == 4) x -= g.cw, y += g.ch;
        textOut(s, g, x, y, heavenEarth(m));
        s.SetPenColor(outer);
        // m is 6 to 9 here, so m - 1 never reaches zero.
        for (int k = 0; k < m; ++k) dot(s, HeLuoPoint(g, 200, start + HeLuoRadians(k * 45.0f / (m - 1))));
    }
}

void DrawLuoShu(MImagePlus& s, const HeLuoGeometry& g) {
    const int cx = g.cx, cy = g.cy;
    // Radius of the small circles: half a glyph width plus 5 pixels.
    const int small = (g.cw + 10) / 2;
    s.SetFillMode(true);
    s.SetBrushColor(kHeLuoBackground);
    s.SetPenColor(kHeLuoBlack);
    s.DrawEllipse(static_cast<float>(cx - g.outerRx), static_cast<float>(cy - g.outerRy),
                  static_cast<float>(cx + g.outerRx), static_cast<float>(cy + g.outerRy));
    circle(s, cx, cy, 90);
    s.SetPenColor(kHeLuoRed);
    circle(s, cx, cy, small);
    textOut(s, g, cx - g.cw / 2, cy - g.ch / 2, "土");
    textOut(s, g, cx - 22, cy + 30, "五   黄");

    for (int q = 1; q <= 4; ++q) {
        const Side& side = kSides[q - 1];
        const int dx = side.dx, dy = side.dy;
        float start = 0, end = 0;
        HeLuoSpan(q, start, end);
        s.SetPenColor(kHeLuoRed);
        // Each spoke starts one glyph width (height, vertically) from the centre, runs 35 pixels
        // further, and has a dot one pixel beyond its end.
        line(s, cx + dx * g.cw, cy + dy * g.ch, cx + dx * (g.cw + 35), cy + dy * (g.ch + 35));
        dot(s, {cx + dx * (g.cw + 36), cy + dy * (g.ch + 36)});
        const int ex = cx + 130 * dx, ey = cy + 130 * dy;
        circle(s, ex, ey, small);
        textOut(s, g, ex - g.cw / 2, ey - g.ch / 2, hex::kElements[side.element]);
        if (q < 4) sideArc(s, g, 200, start);

        int x = cx + 170 * dx, y = cy + 170 * dy;
        if (q == 2) x -= g.cw, y -= 2 * g.ch;
        if (q == 3) x -= 2 * g.cw;
        if (q == 4) x -= g.cw;
        textOut(s, g, x, y, side.star);
        // West gets 7 dots, south 9, east 3, and north a single middle dot.
        spanDots(s, g, 200, start, side.luoShu);
    }

    s.SetPenColor(kHeLuoBlack);
    for (int c = 1; c <= 4; ++c) {
        const Corner& corner = kCorners[c - 1];
        // Corners sit at 45, 135, 225 and 315 degrees, each with two rays 10 degrees apart.
        const float a0 = HeLuoRadians(90.0f * c - 45.0f);
        const float a1 = a0 + HeLuoRadians(10.0f);
        // Dots per ray: 2 for the first corner, otherwise half the number (4 gives 2, 8 gives 4, 6
        // gives 3).
        const int half = c == 1 ? 2 : corner.number / 2;
        IntPoint p = HeLuoPoint(g, 175, a0 + HeLuoRadians(5.0f));
        if (c == 2) p.x -= 3 * g.cw + 2, p.y -= 28;
        if (c == 3) p.x -= 2 * g.cw, p.y += 6;
        if (c == 4) p.x += 4, p.y += 6;
        textOut(s, g, p.x, p.y, corner.star);
        for (const float a : {a0, a1}) {
            for (int k = 0; k < half; ++k) {
                // Dots step inward from radius 210 by 15: 210, 195, 180, 165.
                const float r = 210.0f - 15.0f * k;
                dot(s, HeLuoPoint(g, r, a));
                // Corners after the first join each dot but the last to the next with a short
                // segment 6 to 12 pixels inward.
                if (c >= 2 && k + 1 < half) {
                    const IntPoint from = HeLuoPoint(g, r - 6, a), to = HeLuoPoint(g, r - 12, a);
                    line(s, from.x, from.y, to.x, to.y);
                }
            }
        }
        if (c >= 2) {
            // 225 - 15 * half is the innermost dot's radius (half = 4 gives 165), so the bar joins
            // the two rays' last dots.
            const float inner = 225.0f - 15.0f * half;
            const IntPoint p1 = HeLuoPoint(g, inner, a0), p2 = HeLuoPoint(g, inner, a1);
            line(s, p1.x, p1.y, p2.x, p2.y);
        }
    }
}

}  // namespace tools
