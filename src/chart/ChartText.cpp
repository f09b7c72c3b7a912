/*
 * Writes one cast's chart pane as formatted text and, for the six-line layout, the analysis memo.
 * WriteChartText chooses a layout from displayStyle. Each layout clears the output, adds the
 * header from FormatHeader and then its table, records in analysisAt how many bytes precede the
 * analysis, and appends the analysis and classic texts. AnalysisText later cuts the plain text at
 * that offset, so the offset applies only to the layout that wrote it. The name helpers wrap every
 * table index with floorMod, so a stray value shows some name instead of reading outside the
 * table.
 */
#include "chart/ChartText.h"

#include <cstdio>

#include "calendar/JulianDate.h"
#include "calendar/YiDateEx.h"
#include "chart/ClassicText.h"
#include "chart/ShenSha.h"
#include "chart/UseGodAnalysis.h"
#include "common/Constants.h"
#include "common/NumberText.h"
#include "common/TextUtil.h"

using hex::floorMod;

namespace {

std::string name(std::string_view v) { return std::string(v); }
// floorMod keeps codes in range: stemName(-1) reads kStems[9] and branchName(13) reads
// kBranches[1].
std::string stemName(int s) { return name(hex::kStems[floorMod(s, 10)]); }
std::string branchName(int b) { return name(hex::kBranches[floorMod(b, 12)]); }
std::string pillarName(int n) { return hex::SexagenaryName(n); }
std::string guaName(const GuaInfo& g) { return name(hex::kHexagramNames[floorMod(g.Number(), 64)]); }

std::string dateText(const MDateRec& d) {
    // No zero padding is added, so hour 9 and minute 5 print as 9时5分; the year goes through
    // DisplayYear.
    return std::to_string(DisplayYear(d.year)) + "年" + std::to_string(d.month) + "月" + std::to_string(d.day) + "日" +
           std::to_string(d.hour) + "时" + std::to_string(d.minute) + "分";
}

std::string termDateText(double jd) {
    MJulianDate work;
    MDateRec d;
    work.JDToDateRounded(jd, d);
    return dateText(d);
}

// The method's own line of the header (time text, digits, characters).
std::string methodLine(const CastInput& c) {
    // Only methods 1, 3, 4 and 8 add a line; every other method adds nothing.
    switch (c.method) {
        case 1: {
            static constexpr std::string_view kStyles[4] = {"(年月日时)\r\n", "(年月日时刻)\r\n", "(时分)\r\n",
                                                            "(分秒)\r\n"};
            // A lifetime cast has no time text: a bare "时间：(年月日时)" says nothing.
            if (!HasCastText(c)) return {};
            // timeStyle 0 to 3 picks its bracket; a larger value leaves just the line break.
            return "时间：" + c.castText + name(c.timeStyle < 4 ? kStyles[c.timeStyle] : "\r\n");
        }
        case 3:
        case 4:
            return (c.method == 3 ? "数字：" : "汉字：") + c.castText + "\r\n" +
                   (c.method == 3 ? "总数：" : "笔画数：") + std::to_string(c.totalNumber) +
                   "，上卦数：" + std::to_string(c.upperNumber) + "，下卦数：" + std::to_string(c.lowerNumber) +
                   "\r\n";
        case 8:
            return c.castText + "\r\n";
        default:
            return {};
    }
}

std::string lunarLine(const ChartTextInput& in) {
    const MDateRec& d = in.lunarDate;
    std::string s = "起卦农历：" + MYiDateEx::NumeralText(DisplayYear(d.year)) + "年";
    const std::string month = d.month == 1 ? "正" : MYiDateEx::NumeralText(d.month);
    // The leap flag comes from the cast record, not the date record; the non-leap form keeps a
    // trailing space.
    s += in.cast.leapMonth ? " 闰" + month + "月" : " " + month + "月 ";
    // Days 1 to 10 get the 初 prefix.
    s += (d.day >= 1 && d.day <= 10 ? "初" : "") + MYiDateEx::NumeralText(d.day) + "日";
    int h = d.hour;
    // Odd hours round up to the next even hour, wrapping 23 to 0. So 13 and 14 both give branch
    // index 8, and 23 and 0 both give index 1.
    if (h % 2 != 0) h = (h + 1) % 24;
    s += " " + branchName(h / 2 + 1) + "时";
    return s;
}

std::string termLine(const ChartTextInput& in) {
    const int m = hex::BranchOf(in.chart.pillars.month);
    // The month branch picks an even term index: branch 2 gives 0, and branch 1 gives 22, whose
    // following term wraps to index 0.
    const int k = ((m + 10) % 12) * 2;
    return name(hex::kSolarTerms[k]) + ":" + termDateText(in.termJD[0]) + "，" +
           name(hex::kSolarTerms[(k + 2) % 24]) + ":" + termDateText(in.termJD[1]);
}

// "%4s%s" of a pillar: the stem right-aligned in four columns, then the branch.
std::string pillarCell(int n) { return hex::padLeft(stemName(hex::StemOf(n)), 4) + branchName(hex::BranchOf(n)); }

// Month, day, hour (and ke) cells of the pillar line.
std::string laterPillars(const ChartTextInput& in) {
    const MPillarSet& p = in.chart.pillars;
    std::string s = pillarCell(p.month) + "月" + pillarCell(p.day) + "日" + pillarCell(p.hour) + "时";
    // The ke cell appears only for time casts (method 1) with a timeStyle above 0.
    if (in.cast.method == 1 && in.cast.timeStyle > 0) s += pillarCell(p.ke) + "刻";
    return s;
}

int digitAt(const std::string& lines, int line) {
    if (lines.size() < 6) return 1;
    const int d = lines[5 - line] - '0';
    return d >= 1 && d <= 4 ? d : 1;
}

// Bytes written so far, without joining the blocks.
size_t textSize(const hex::RichText& t) {
    // This total is the offset later applied both to the plain text and to the joined blocks of
    // the memo.
    size_t n = 0;
    for (const hex::TextBlock& b : t.Blocks()) n += b.text.size();
    return n;
}

std::string palaceTag(const GuaInfo& g) {
    // The bracket is left open; the caller closes it, adding 游魂 or 归魂 for the main hexagram.
    return "(" + name(hex::kTrigrams[g.palace % 8]) + "宫" + std::to_string(g.generation);
}

}  // namespace

hex::TextFormat DefaultTextFormat(const ChartTextInput& in) {
    hex::TextFormat f;
    f.family = in.fontName;
    // Only the family and the indent are set; size, colour and weight keep the TextFormat
    // defaults.
    f.indent = in.settings.ileft;
    return f;
}

hex::TextFormat HeadingTextFormat(const ChartTextInput& in, std::string_view family) {
    hex::TextFormat f = DefaultTextFormat(in);
    f.family = std::string(family);
    f.sizeStep = 1;
    f.bold = true;
    f.color = kTextBlue;
    return f;
}

void AddTextLine(hex::RichText& out, std::string_view text, const hex::TextFormat& format) {
    // The break joins the text's own block (same format), so nothing is copied twice.
    out.Append(text, format);
    out.Append("\r\n", format);
}

// Examples: 0 is shown as -1, -5 as -6, and 5 stays 5.
int DisplayYear(int year) { return year <= 0 ? year - 1 : year; }

std::string FormatHeader(const ChartTextInput& in) {
    const CastInput& c = in.cast;
    // An idate outside 0..2 is shown as the entered time.
    const int idate = in.settings.idate <= 2 ? in.settings.idate : 0;
    std::string q = "求测人：" + c.name + "(年命：" + pillarName(in.chart.birthPillar) + "),预测地:" + c.place;
    const std::string question = "起卦方式：" + c.methodName + "   占问事宜：" + c.question + "\r\n" + methodLine(c);
    std::string t;
    // With the correction off, only the working date is shown. Otherwise the coordinates join the
    // querent line, and both the entered and the corrected date follow, labelled by idate.
    if (idate == 0) {
        q += "\n" + question;
        t = "起卦公历：" + dateText(in.workingDate) + "(北京时间)\r\n";
    } else {
        q += ",经度:" + hex::FormatFixed(c.longitude, 1) + ",纬度:" + hex::FormatFixed(c.latitude, 1) + "\r\n" +
             question;
        t = "起卦公历：" + dateText(in.calendarDate) + "(北京时间)\r\n" + "起卦公历：" + dateText(in.workingDate) +
            (idate == 1 ? "(真太阳时)\r\n" : "(地方时)\r\n");
    }
    // termLine ends without a line break; the caller's AddTextLine adds it.
    return q + t + lunarLine(in) + "\r\n" + termLine(in);
}

void WriteChartTable(const ChartTextInput& in, hex::RichText& out) {
    const ChartData& c = in.chart;
    const bool nagan = in.settings.nagan != 0;
    const bool moving = c.movingCount > 0;

    hex::TextFormat f = DefaultTextFormat(in);
    f.color = kTextBlue;
    AddTextLine(out,
                "\r\n干支：" + pillarName(c.pillars.year) + "年" + laterPillars(in) + "  (卦身：" + branchName(c.guaShen) +
                    ")\r\n",
                f);

    std::string names = "卦名　" + guaName(c.mainGua) + palaceTag(c.mainGua) +
                        (c.mainGua.generation == 7 ? "-游魂)" : c.mainGua.generation == 8 ? "-归魂)" : ")");
    if (moving) names += "  之  " + guaName(c.changedGua) + palaceTag(c.changedGua) + ")";
    names += "  [空亡:" + branchName(c.voidBranch[0]) + "、" + branchName(c.voidBranch[1]) + "]\r\n";
    f.color = kTextRed;
    AddTextLine(out, names, f);

    std::string table;
    table.reserve(1024);
    const auto stemOf = [](int st) { return hex::kStems[floorMod(st, 10)]; };
    const auto branchOf = [](int b) { return hex::kBranches[floorMod(b, 12)]; };
    const auto elementOf = [](int b) { return hex::kElements[hex::kBranchElement[floorMod(b, 12)]]; };
    const auto relativeOf = [](int r) { return hex::kRelatives[floorMod(r, 5)]; };
    for (int row = 1; row <= 6; ++row) {
        const int line = 6 - row;
        table += hex::kSpirits[c.spirit[line] % 6];

        const HiddenSpirit* hidden = nullptr;
        // The first entry for this row that has a branch set wins; cleared entries carry -1.
        for (const HiddenSpirit& h : c.hidden)
            if (h.row == row && h.branch >= 0) {
                hidden = &h;
                break;
            }
        if (hidden) {
            const int b = hidden->branch;
            table += ' ';
            // The hidden branch's relative is taken against the main palace element.
            table += relativeOf(hex::RelativeOf(hex::kBranchElement[b % 12], c.mainGua.palaceElement));
            if (nagan) table += stemOf(HiddenSpiritStem(c, *hidden));
            table.append(branchOf(b)).append(elementOf(b)) += ' ';
        } else {
            // Blank fill for the hidden column: 4 spaces when the chart has no hidden spirit at
            // all, otherwise 12 when stems are shown and 10 when they are not.
            table.append(!c.hasHidden ? 4 : nagan ? 12 : 10, ' ');
        }

        // kLineThin is indexed by digit - 1, which digitAt keeps within 0..3.
        table.append(hex::kLineThin[digitAt(c.mainGua.lines, line) - 1]).append(relativeOf(c.relative[line]));
        if (nagan) table += stemOf(c.stem[line]);
        table.append(branchOf(c.branch[line])).append(elementOf(c.branch[line])) += ' ';
        table += line == c.mainGua.world ? "世   " : line == c.mainGua.response ? "应   " : "     ";

        // The changed column appears only when a line moves. Moving charts end each row with two
        // CRLFs; still charts end each row with two bare LFs.
        if (moving) {
            table.append(hex::kLineThin[digitAt(c.changedGua.lines, line) - 1])
                .append(relativeOf(c.changedRelative[line]));
            if (nagan) table += stemOf(c.changedStem[line]);
            table.append(branchOf(c.changedBranch[line])).append(elementOf(c.changedBranch[line])) += ' ';
            table += line == c.changedGua.world ? "世 " : line == c.changedGua.response ? "应 " : "   ";
            table += "\r\n\r\n";
        } else {
            table += "\n\n";
        }
    }
    AddTextLine(out, table, DefaultTextFormat(in));
}

void WriteFiveGuaTable(const ChartTextInput& in, hex::RichText& out) {
    const ChartData& c = in.chart;
    const bool moving = c.movingCount > 0;

    hex::TextFormat f = DefaultTextFormat(in);
    f.color = kTextBlue;
    AddTextLine(out, "干支：" + pillarCell(c.pillars.year) + "年" + laterPillars(in) + "\r\n", f);

    // The order matches the heading row below: main, mutual, changed, opposite, reversed.
    const GuaInfo* five[5] = {&c.mainGua, &c.mutualGua, &c.changedGua, &c.oppositeGua, &c.reversedGua};
    std::string b = "　\r\n　";
    // A still chart shows only the main hexagram's name and picture.
    for (int i = 0; i < (moving ? 5 : 1); ++i) b += hex::padRight(guaName(*five[i]), 14);
    b += moving ? "\r\n  【主卦】      【互卦】      【变卦】      【错卦】      【综卦】\r\n" : "\r\n  【主卦】\r\n";
    for (int row = 1; row <= 6; ++row) {
        const int line = 6 - row;
        auto picture = [&](const GuaInfo& g) { return name(hex::kLineBlock[digitAt(g.lines, line) - 1]); };
        if (moving) {
            b += "  " + picture(c.mainGua) + "  ";
            b += picture(c.mutualGua) + "  " + picture(c.changedGua) + "  " + picture(c.oppositeGua) + "  ";
            b += picture(c.reversedGua) + "\r\n";
            // A blank line after row 3 separates the upper trigram from the lower one.
            if (row == 3) b += "\r\n";
        } else {
            // Under "  【主卦】", as the rows of a moving chart start.
            b += "  " + picture(c.mainGua) + "\r\n";
        }
    }
    b += "\r\n";
    AddTextLine(out, b, DefaultTextFormat(in));
}

void WriteYaoText(const ChartTextInput& in, ChartTextOutput& out) {
    out.text.Clear();
    out.layout = 0;
    AddTextLine(out.text, FormatHeader(in), DefaultTextFormat(in));
    WriteChartTable(in, out.text);
    hex::TextFormat green = DefaultTextFormat(in);
    green.color = kTextGreen;
    AddTextLine(out.text, ShenShaBlock(in.chart.pillars.day), green);
    // The analysis part is found by where it was written, so a question that
    // happens to contain the heading cannot move it.
    out.analysisAt = textSize(out.text);
    WriteUseGodAnalysis(in, out.text);
    WriteYiJingText(in, out.text);
    WriteLessonText(in, out.text);
    // The memo is the joined blocks minus the first analysisAt bytes, which leaves the analysis
    // and classic texts.
    out.memo.clear();
    for (const hex::TextBlock& b : out.text.Blocks()) out.memo += b.text;
    out.memo.erase(0, out.analysisAt);
}

void WriteGuaText(const ChartTextInput& in, ChartTextOutput& out) {
    out.text.Clear();
    out.layout = 1;
    AddTextLine(out.text, FormatHeader(in), DefaultTextFormat(in));
    WriteFiveGuaTable(in, out.text);
    out.analysisAt = textSize(out.text);
    WriteGuaImageAnalysis(in, out.text);
    WriteYiJingText(in, out.text);
    WriteLessonText(in, out.text);
}

void WriteChartText(const ChartTextInput& in, ChartTextOutput& out) {
    // Any other displayStyle leaves `out` exactly as it was, layout included.
    if (in.cast.displayStyle == 0)
        WriteYaoText(in, out);
    else if (in.cast.displayStyle == 1)
        WriteGuaText(in, out);
}

std::string AnalysisText(const ChartTextOutput& out, int style) {
    const int layout = style != 0 ? 1 : 0;
    // Any nonzero style maps to layout 1. A text written by the other layout, or by no layout,
    // yields an empty string.
    if (out.layout != layout || out.analysisAt == std::string::npos) return {};
    const std::string plain = out.text.PlainText();
    // An offset at or past the end yields an empty string rather than throwing.
    return out.analysisAt < plain.size() ? plain.substr(out.analysisAt) : std::string();
}
