/*
 * Draws the hexagram picture from top to bottom: a bold header that wraps around the colour-mode
 * button, a red pillar line, then columns for the main, mutual, changed, opposite and reversed
 * hexagrams. Each column shows a name, a label and six bars, and the classic's text block goes
 * last. The changed column appears only when some line moves. Bar colours follow the colour mode
 * through TrigramColours, and the mode button's rectangle goes into the click state while drawing.
 */
#include "chart/GuaPicture.h"

#include <string>

#include "common/Constants.h"
#include "common/TextUtil.h"

namespace {

int Trunc(float v) { return static_cast<int>(v); }
float F(int v) { return static_cast<float>(v); }

std::string GuaLongName(const GuaInfo& g) {
    const int n = g.Number();
    // A number outside 0..63 gives an empty name, so that column shows no name.
    return n >= 0 && n < 64 ? std::string(hex::kHexagramNames[n]) : std::string();
}

std::string PillarRow(const PictureInput& in) {
    const MPillarSet& p = in.chart.pillars;
    std::string row = "干支：" + hex::SexagenaryName(p.year) + "年　　" + hex::SexagenaryName(p.month) + "月　　" +
                      hex::SexagenaryName(p.day) + "日　　" + hex::SexagenaryName(p.hour) + "时";
    // The ke pillar is added only for method 1 with a positive timeStyle.
    if (in.cast.method == 1 && in.cast.timeStyle > 0) row += "　　" + hex::SexagenaryName(p.ke) + "刻";
    return row;
}

}  // namespace

// Mode 1 colours each trigram's element by its seasonal state in the month branch, mode 2 by the
// element itself, and any other mode uses black.
std::array<uint32_t, 8> TrigramColours(int colourMode, int monthBranch) {
    std::array<uint32_t, 8> out{};
    for (int t = 0; t < 8; ++t) {
        const int e = hex::kTrigramElement[t];
        if (colourMode == 1)
            out[t] = StateColours[PictureSeasonState(e, monthBranch)];
        else if (colourMode == 2)
            out[t] = ElementColours[e];
        else
            out[t] = kPicBlack;
    }
    return out;
}

void DrawGuaPicture(MImagePlus& s, const PictureInput& in, int colourMode, TClickHexlore& click) {
    const ChartData& chart = in.chart;
    const float fontSize = s.FontSize();
    const float pw = F(s.CanvasWidth());
    const float ph = F(s.CanvasHeight());
    const std::array<uint32_t, 8> colours = TrigramColours(colourMode, hex::BranchOf(chart.pillars.month));

    s.ClearCanvas();
    s.SetBrushColor(kPicWhite);
    s.SetPenColor(kPicWhite);

    // Header, spaced by the smaller font it is written in.
    s.SetFontStyle(true);
    s.SetFontSize(fontSize - 2);
    // The header's line step is 1.2 times the height of one character in the header font.
    const float step = 1.2f * s.TextHeight("国");
    s.SetTextColor(kPicBlack);
    // The mode button is drawn later in the pillar line's font; the header wraps before it.
    s.SetFontSize(fontSize - 1);
    const IntRect button = ModeButtonArea(s.CanvasWidth(), colourMode, s.TextWidth("国"), s.TextHeight("国"));
    s.SetFontSize(fontSize - 2);
    float y = DrawPictureHeader(s, PictureHeaderLines(in, true), 6, 6, step, {button});

    // Pillar line.
    s.SetFontSize(fontSize - 1);
    const float W1 = s.TextWidth("国");
    const float H1 = s.TextHeight("国");
    // For example, H1 = 16 gives a step of 42 before the columns.
    const float step2 = 2 * H1 + 10;
    y += 10;
    s.SetTextColor(kPicRed);
    s.DrawText(6, y, PillarRow(in));
    y += step2;

    // DrawModeButton stores the drawn button in click.modeRect for later hit tests.
    DrawModeButton(s, colourMode, W1, H1, click.modeRect);

    // Five equal columns between one character width from each side.
    const float W2 = s.TextWidth("国");
    const float H2 = s.TextHeight("国");
    const int L = Trunc(W2);
    const int R = Trunc(pw - W2);
    const int T = Trunc(y);
    // Worked example: a width of 600 with W2 = H2 = 16 gives L = 16, R = 584, C = 113, B = T + 240
    // and S = 30. Bars then start at T + 2S.
    const int B = Trunc(F(T) + 15 * H2);
    const int S = (B - T) / 8;
    const int C = (R - L) / 5;
    const std::array<const GuaInfo*, 5> guas = {&chart.mainGua, &chart.mutualGua, &chart.changedGua, &chart.oppositeGua,
                                                &chart.reversedGua};
    const auto shown = [&](int i) { return i != 2 || chart.movingCount > 0; };
    for (int i = 0; i < 5; ++i) {
        if (!shown(i)) continue;
        const std::string name = GuaLongName(*guas[i]);
        const float n = F(static_cast<int>(hex::charCount(name)));
        s.SetTextColor(kPicMaroon);
        // The name is centred in its column: the column's left edge plus half of what n characters
        // leave free.
        s.DrawText(F(L + i * C) + (F(C) - n * W2) / 2, F(T), name);
        s.SetTextColor(kPicBlue);
        s.DrawText(F(L + i * C) + (F(C) - 4 * W2) / 2, F(T + S), kGuaPictureLabels[i]);
    }

    // Bars, the top line first, with a gap between the two trigrams.
    const float b = F(S) / 3;
    y = F(T + 2 * S);
    s.SetPenColor(kPicBlack);
    s.SetTextColor(kPicBlack);
    for (int row = 0; row < 6; ++row) {
        for (int i = 0; i < 5; ++i) {
            if (!shown(i)) continue;
            const GuaInfo& g = *guas[i];
            if (row >= static_cast<int>(g.lines.size())) continue;
            // Row 0 is drawn at the top, so rows 0..2 take the upper trigram's colour, and & 7
            // keeps the index within the eight colours.
            const uint32_t colour = colours[(row < 3 ? g.upper : g.lower) & 7];
            s.SetPenColor(colour);
            s.SetBrushColor(colour);
            const int xs = Trunc(F(L) + (F(C) - 4 * W2) / 2 + F(i * C));
            const int xe = Trunc(F(xs) + 4 * W2);
            const int ys = Trunc(y + (F(S) - b) / 2);
            const int ye = Trunc(F(ys) + b);
            // With S = 30 the bar height b is 10 and ys = y + 10, so the bar sits centred in its
            // row.
            const int top = Trunc(F(ys) + (F(ye - ys) - b) / 2);
            const int bottom = Trunc(F(top) + b);
            const char digit = g.lines[row];
            int rightEdge = xe;
            s.SetFillMode(true);
            // Digits '1' and '3' draw one solid bar. Digits '2' and '4' draw two thirds: for xs =
            // 100 and a width of 64, the pieces are 100..121 and 142..163.
            if (digit == '1' || digit == '3') {
                s.DrawRect(IntRect{xs, top, xe, bottom});
            } else if (digit == '2' || digit == '4') {
                const int third = (xe - xs) / 3;
                const int l2 = Trunc(F(xs) + 0.67f * F(xe - xs));
                s.DrawRect(IntRect{xs, top, xs + third, bottom});
                s.DrawRect(IntRect{l2, top, l2 + third, bottom});
                rightEdge = l2 + third;
            }
            // Fill is turned off after each bar so the mark text and later shapes are not filled.
            s.SetFillMode(false);
            if (i == 0) {
                // Only the main column gets marks, placed a quarter character past the bar's right
                // end. A full-width space keeps other lines blank.
                const std::string_view mark = digit == '3' ? "○" : digit == '4' ? "ｘ" : "　";
                s.SetTextColor(kPicBlack);
                s.DrawText(F(rightEdge) + 0.25f * W2, F(top + (bottom - top) / 2) - 0.5f * H2, mark);
            }
        }
        y += F(S);
        // An extra half row after row 2 separates the upper trigram from the lower.
        if (row == 2) y += 0.5f * F(S);
    }

    DrawYiJingBlock(s, in.classicTexts, y, pw, ph, fontSize);
}
