#pragma once
// The chart text: header, chart tables, analysis and classic texts written as
// formatted text (the chart pane) and plain text (the analysis memo).
//
// The chart pane is modelled as a list of lines: every "add" appends its text
// followed by one line break, in the format current for that add. Column
// widths are display widths (CJK 2, ASCII 1), so the tables line up in a CJK
// monospace font; user text (name, question, place) is inserted as data, never
// used as a format.
#include <cstddef>
#include <string>
#include <string_view>

#include "calendar/DateRec.h"
#include "chart/ChartRecords.h"
#include "chart/TextStore.h"
#include "common/CaseRecord.h"
#include "common/RichText.h"

// Everything the chart text reads from the engine for one cast.
struct ChartTextInput {
    CastInput cast;
    ChartData chart;
    ChartSettings settings;
    MDateRec workingDate;   // the cast date after the solar-time correction
    MDateRec calendarDate;  // the solar cast date before the correction
    MDateRec lunarDate;     // lunar date of the working date (its leap flag is cast.leapMonth)
    double termJD[2] = {0.0, 0.0};  // the sectional term opening the cast's month and the next one
    std::string fontName = "宋体";  // the engine's font: default format of the chart text
    const hex::TextStore* texts = nullptr;  // nullptr: the program's own texts
    std::string meihyPath;                   // empty: AppDir + dat/meihy.dat

    const hex::TextStore& Texts() const { return texts ? *texts : hex::TextStore::Program(); }
};

// What one layout wrote.
struct ChartTextOutput {
    hex::RichText text;
    std::string memo;   // six-line layout: the analysis part; the other layout leaves it alone
    int layout = -1;    // 0 six-line, 1 hexagram-image, -1 nothing written
    // Byte offset in text.PlainText() where the analysis part ("爻像解析：" /
    // "卦像解析：") begins; npos when the layout wrote none.
    size_t analysisAt = std::string::npos;
};

// Colours of the chart text, 0x00BBGGRR.
inline constexpr uint32_t kTextBlue = 0xFF0000;
inline constexpr uint32_t kTextRed = 0x0000FF;
inline constexpr uint32_t kTextGreen = 0x008000;

// The default format of a cast's chart text: engine font, base size, black,
// first-line indent `ileft`.
hex::TextFormat DefaultTextFormat(const ChartTextInput& in);
// The format of the blue headings: `family`, one size step up, bold.
hex::TextFormat HeadingTextFormat(const ChartTextInput& in, std::string_view family);
// Appends one line (text + "\r\n") in a format.
void AddTextLine(hex::RichText& out, std::string_view text, const hex::TextFormat& format);

// Years as the user counts them (no year 0): y <= 0 is shown as y - 1.
int DisplayYear(int year);

// The header block: querent, place, method, question, dates, lunar date and
// the two solar terms around the cast.
std::string FormatHeader(const ChartTextInput& in);
// Pillar line (blue), name line (red) and the six-row chart table.
void WriteChartTable(const ChartTextInput& in, hex::RichText& out);
// Pillar line (blue) and the five-hexagram table.
void WriteFiveGuaTable(const ChartTextInput& in, hex::RichText& out);

// The six-line layout: header, chart table, stars, use-god analysis, classic
// texts; the analysis part also goes to the memo.
void WriteYaoText(const ChartTextInput& in, ChartTextOutput& out);
// The hexagram-image layout: header, five-hexagram table, plum-blossom
// analysis, classic texts. The memo is left as it was.
void WriteGuaText(const ChartTextInput& in, ChartTextOutput& out);
// The layout of `cast.displayStyle` (0 or 1); any other style writes nothing.
void WriteChartText(const ChartTextInput& in, ChartTextOutput& out);

// The analysis part of what was written for display style `style` ("爻像解析："
// on for 0, "卦像解析：" on for others); empty when the text holds no such part.
std::string AnalysisText(const ChartTextOutput& out, int style);
