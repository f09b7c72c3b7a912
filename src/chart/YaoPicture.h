#pragma once
// The chart picture of the six-line layout and the picture's zoom. The layout
// is drawn on a DrawSurface in pixels derived from the measured "国", so it
// follows whatever font metrics the surface has. While it draws it records in
// the click state the rectangles the click handling tests.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/DateRec.h"
#include "chart/ChartRecords.h"
#include "chart/ClickHexlore.h"
#include "chart/DrawSurface.h"
#include "common/CaseRecord.h"

// Painted instead of the picture when the surface cannot draw.
inline constexpr std::string_view kNoDrawingNotice = "请先安装 GdiPlus.dll ";

// Colour tables of the pictures (window-system colour values).
inline constexpr std::array<uint32_t, 5> ElementColours = {  // 水 木 火 土 金
    ColorRef(0, 0, 0), ColorRef(0, 128, 0), ColorRef(255, 0, 0), ColorRef(255, 192, 0), ColorRef(192, 192, 192)};
inline constexpr std::array<uint32_t, 5> StateColours = {  // 旺 相 休 囚 死
    ColorRef(255, 0, 0), ColorRef(146, 0, 159), ColorRef(0, 128, 0), ColorRef(128, 0, 0), ColorRef(0, 0, 128)};
inline constexpr std::array<uint32_t, 4> RelationColours = {  // 六冲 六合 三合 三会
    ColorRef(255, 0, 0), ColorRef(0, 160, 0), ColorRef(255, 192, 0), ColorRef(146, 0, 159)};
inline constexpr uint32_t kPicBlack = ColorRef(0, 0, 0);
inline constexpr uint32_t kPicWhite = ColorRef(255, 255, 255);
inline constexpr uint32_t kPicBlue = ColorRef(0, 0, 255);
inline constexpr uint32_t kPicMaroon = ColorRef(128, 0, 0);
inline constexpr uint32_t kPicGreen = ColorRef(0, 128, 0);
inline constexpr uint32_t kPicRed = ColorRef(255, 0, 0);

// Everything a picture shows besides its own state.
struct PictureInput {
    PictureInput(const CastInput& c, const ChartData& d, const ChartSettings& s) : cast(c), chart(d), settings(s) {}

    const CastInput& cast;
    const ChartData& chart;
    const ChartSettings& settings;
    MDateRec workingDate;                   // solar, after the time correction
    MDateRec calendarDate;                  // solar, before the time correction
    MDateRec lunarDate;                     // of the working date (next day at hour 23); leap flag in cast.leapMonth
    std::string selectedText;               // description of the selected line; empty = no selection
    std::vector<std::string> classicTexts;  // the classic's texts of the main hexagram
    // Draws the relation marks of the selection over the table.
    std::function<void(MImagePlus&, TClickHexlore&)> drawRelationMarks;
    // Draws the hexagram-image layout (display style 1).
    std::function<void(MImagePlus&, TClickHexlore&)> drawGuaPicture;
};

// Season state (0 旺 .. 4 死) of an element against the month branch's element,
// as the pictures colour it.
int PictureSeasonState(int element, int monthBranch);
// Colour of each branch for a colour mode: 0 blue, 1 by season state, 2 by element.
std::array<uint32_t, 12> BranchColours(int colourMode, int monthBranch);

// The header lines. The first line's colon after 年命 is full-width in the
// hexagram-image layout.
std::vector<std::string> PictureHeaderLines(const PictureInput& in, bool fullWidthColon = false);
// The lunar line, "起卦农历：..." with the double hour.
std::string LunarHeaderLine(const MDateRec& lunar, bool leap);
// "普通色", "旺衰色" or "五行色".
std::string_view ColourModeName(int colourMode);

// The mode button at the top right in the current font, with the legend of
// modes 1 and 2; cw and ch are the width and height of "国" it is sized by.
// Stores the button in `modeRect`.
void DrawModeButton(MImagePlus& s, int colourMode, float cw, float ch, IntRect& modeRect);
// Where that button stands, and with the legend of modes 1 and 2 the area
// both take, on a picture `canvasWidth` wide.
IntRect ModeButtonRect(int canvasWidth, float cw, float ch);
IntRect ModeButtonArea(int canvasWidth, int colourMode, float cw, float ch);
// The header lines from (x, y), `step` apart, each wrapped where it would run
// off the picture or into one of `keepClear`; returns the y after the last.
float DrawPictureHeader(MImagePlus& s, const std::vector<std::string>& lines, float x, float y, float step,
                        const std::vector<IntRect>& keepClear);

// The whole six-line picture; the surface must be bound with "宋体" at the
// picture font size (BindSurface).
void DrawYaoPicture(MImagePlus& s, const PictureInput& in, TClickHexlore& click);
// Pillar row, name row and six line rows from y0; returns the y below the last row.
float DrawChartTable(MImagePlus& s, const PictureInput& in, TClickHexlore& click, float y0, float rowHeight);
// The classic's text of the main hexagram, wrapped to `width`, stopping at
// `height`; returns the y of the last line drawn.
float DrawYiJingBlock(MImagePlus& s, const std::vector<std::string>& texts, float y, float width, float height,
                      float fontSize);
// The moving mark in a box: kind 1 a circle, other kinds a cross; dashed unless solid.
void DrawLineSymbol(MImagePlus& s, int left, int top, int right, int bottom, int kind, bool solid);

// Wraps a paragraph by characters so that no line is wider than `width`; a
// character wider than `width` still gets a line of its own. No line starts
// with closing punctuation (。，、；：？！）」』 …).
bool IsClosingPunctuation(char32_t c);
std::vector<std::string> WrapByWidth(MImagePlus& s, std::string_view text, float width);

// The picture's font size (the zoom), its pixel size and the binding of the
// surface before each drawing.
class MPanelGraphics {
public:
    // The surface is not owned; it lives as long as this object.
    explicit MPanelGraphics(MImagePlus* surface) : surface_(surface) {}

    MImagePlus* Surface() const { return surface_; }

    // Start: binds, takes the saved size (a size outside 5..35, or not a
    // number, is read as 13) and sizes the picture. False, with the notice
    // painted, when the surface cannot draw.
    bool InitPanelGraphics(float size);
    // One zoom step (+1, -1, or 0 to size the picture): the new size must lie
    // in 5..35. Sets the picture to 36 widths of "国" by 1.6 times that. Does
    // not redraw.
    bool ZoomPanelFont(int step);
    float GetPanelZoom() const { return fontSize_; }
    // Binds the surface and sets "宋体" at the picture font size; paints the
    // notice and answers false when the surface cannot draw.
    bool BindSurface();
    // Binds and draws the layout of the cast's display style.
    bool RedrawPanel(const PictureInput& in, TClickHexlore& click);

private:
    MImagePlus* surface_;
    float fontSize_ = 13.0f;
};
