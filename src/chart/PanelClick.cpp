/*
 * Handles clicks on the chart picture and draws the relation marks that follow from them. A click
 * in the six-line layout is mapped to a line and a column; DescribePanelItem builds its sentence
 * through DescribeLine, and FindPanelItemRelations encodes the related items into four key strings
 * kept in TClickHexlore. DrawRelationMarks later parses those strings. Each relation is drawn
 * either as direct lines between cell centres or, when all items share the selected item's column,
 * through an anchor beside that column placed by DrawRelationLinks. Cell positions come from the
 * geometry stored in TClickHexlore, so hit tests and marks assume a picture has already been
 * drawn.
 */
#include "chart/PanelClick.h"

#include <algorithm>
#include <cstdio>

#include "chart/HexloreEx.h"
#include "chart/LineEval.h"
#include "chart/YaoPicture.h"
#include "common/Constants.h"
#include "common/FloorMod.h"

namespace {

struct Point {
    int x = 0;
    int y = 0;
};

// Integer midpoint; division truncates, so for a positive width or height an odd leftover pixel is
// dropped.
Point Centre(const IntRect& r) { return {r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2}; }

// Half-open test: the right and bottom edges lie outside the rectangle.
bool Inside(const IntRect& r, int x, int y) { return r.left <= x && x < r.right && r.top <= y && y < r.bottom; }

// The triad and meeting tests count 亥 as 12, so that no product is zero.
int TwelveForHai(int branch) { return branch == 0 ? 12 : branch; }

enum class Triple { None, Triad, Meeting };

// Product and sum do not depend on argument order, so each table row, a product paired with a sum,
// matches one set of three values in any arrangement. Triads are tried before meetings.
Triple TripleOf(int a, int b, int c) {
    const int p = TwelveForHai(a) * TwelveForHai(b) * TwelveForHai(c);
    const int s = TwelveForHai(a) + TwelveForHai(b) + TwelveForHai(c);
    static constexpr int kTriads[4][2] = {{45, 15}, {384, 24}, {231, 21}, {120, 18}};
    static constexpr int kMeetings[4][2] = {{24, 15}, {60, 12}, {336, 21}, {990, 30}};
    for (const auto& t : kTriads)
        if (p == t[0] && s == t[1]) return Triple::Triad;
    for (const auto& t : kMeetings)
        if (p == t[0] && s == t[1]) return Triple::Meeting;
    return Triple::None;
}

// A leading decimal number; anything else reads as 0.
int LeadingNumber(std::string_view t) {
    // A lone sign, or text that starts with anything but a digit, gives 0; "31_" gives 31 because
    // reading stops at the underscore.
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    long v = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        v = v * 10 + (t[i] - '0');
        if (v > 1000000) break;  // no item is that large; keep the value in range
    }
    return static_cast<int>(negative ? -v : v);
}

void SmallCircle(MImagePlus& s, Point p) {
    s.DrawEllipse(static_cast<float>(p.x - 2), static_cast<float>(p.y - 2), static_cast<float>(p.x + 2),
                  static_cast<float>(p.y + 2));
}

void Line(MImagePlus& s, Point a, Point b) {
    s.DrawLine(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x), static_cast<float>(b.y));
}

// Triads and meetings join the selected item with two others; clashes and harmonies join it with
// one.
int ItemCount(int kind) { return kind == kRelationTriad || kind == kRelationMeeting ? 3 : 2; }

}  // namespace

IntRect GetPanelItemRect(const TClickHexlore& click, int item) {
    if (item == kMonthItem) return click.monthCell;
    if (item == kDayItem) return click.dayCell;
    if (item < 0 || item >= 18) return {};
    const IntRect& column = item < 6 ? click.hiddenColumn : item < 12 ? click.mainColumn : click.changedColumn;
    IntRect r;
    r.left = column.left;
    r.right = column.right;
    r.top = column.top + (5 - item % 6) * click.pitch + (click.pitch - click.cellHeight) / 2;
    r.bottom = r.top + click.cellHeight;
    return r;
}

void FindPanelItemRelations(const ChartData& chart, int branch, int item, TClickHexlore& click) {
    struct Entry {
        int branch;  // -1: none, or used up by a triad or meeting
        int item;
    };
    // Entry 0 is the month and entry 1 the day; entries 2-7 are the hidden spirits, 8-13 the main
    // lines and 14-19 the changed lines, each stored with its item number.
    std::array<Entry, 20> entries{};
    entries[0] = {hex::BranchOf(chart.pillars.month), kMonthItem};
    entries[1] = {hex::BranchOf(chart.pillars.day), kDayItem};
    for (int k = 0; k < 6; ++k) {
        entries[2 + k] = {-1, k};
        for (const HiddenSpirit& h : chart.hidden)
            if (h.row == 6 - k && h.branch >= 0 && h.branch < 12) entries[2 + k].branch = h.branch;
        entries[8 + k] = {chart.branch[k] % 12, 6 + k};
        entries[14 + k] = {chart.movingCount > 0 ? chart.changedBranch[k] % 12 : -1, 12 + k};
    }
    const int b = hex::floorMod(branch, 12);
    // The selected item never relates to itself, but another item with the same branch still takes
    // part.
    const auto takesPart = [&](const Entry& e) { return e.branch >= 0 && e.item != item; };

    click.clashKeys.clear();
    click.harmonyKeys.clear();
    for (const Entry& e : entries) {
        if (!takesPart(e)) continue;
        // Keys are item numbers each closed by '*', e.g. "7*31*". A clash is a distance of 6
        // around the twelve branches.
        if ((b - e.branch + 12) % 12 == 6) click.clashKeys += std::to_string(e.item) + "*";
        if (e.branch == HarmonyPartner(b)) click.harmonyKeys += std::to_string(e.item) + "*";
    }

    click.triadKeys.clear();
    click.meetingKeys.clear();
    // This loop is separate from the clash and harmony loop above, so an entry can appear in those
    // keys as well as in one triad or meeting. Pairs are tried in entry order.
    for (size_t j = 0; j + 1 < entries.size(); ++j) {
        for (size_t m = j + 1; m < entries.size(); ++m) {
            if (!takesPart(entries[j])) break;
            if (!takesPart(entries[m])) continue;
            const Triple t = TripleOf(b, entries[j].branch, entries[m].branch);
            if (t == Triple::None) continue;
            std::string& keys = t == Triple::Triad ? click.triadKeys : click.meetingKeys;
            keys += std::to_string(entries[j].item) + "_" + std::to_string(entries[m].item) + "_*";
            // Using up both entries keeps each in at most one triple; once entry j is set to -1,
            // the break at the top of the inner loop ends its pairs.
            entries[j].branch = -1;
            entries[m].branch = -1;
        }
    }
}

std::string DescribePanelItem(const ChartData& chart, int line, int column, TClickHexlore& click) {
    if (line < 0 || line > 5) return {};
    const std::string label = std::to_string(line + 1) + "爻";
    int branch = -1;
    int item = -1;
    // The hidden and changed columns keep movingCount 0, so their sentence leaves out any change;
    // only the main line uses the chart's moving count.
    int movingCount = 0;
    std::string text;
    if (column == 0) {
        for (const HiddenSpirit& h : chart.hidden)
            if (h.row == 6 - line && h.branch >= 0 && h.branch < 12) branch = h.branch;
        // Returning here leaves the selection, cell and key strings of `click` as they were.
        if (branch < 0) return {};
        text = "伏神：";
        item = line;
    } else if (column == 1) {
        branch = chart.branch[line] % 12;
        movingCount = chart.movingCount;
        text = "主卦：";
        item = 6 + line;
    } else if (column == 2) {
        if (chart.movingCount == 0) return {};
        branch = chart.changedBranch[line] % 12;
        text = "变卦：";
        item = 12 + line;
    } else {
        return {};
    }
    int score = 0, changeCode = 0;
    std::string description;
    DescribeLine(chart, label, line, branch, movingCount, score, changeCode, description);
    text += label + description;
    FindPanelItemRelations(chart, branch, item, click);
    click.selectedRect = GetPanelItemRect(click, item);
    click.selectedItem = item;
    return text;
}

bool ParseRelationMarks(std::string_view token, int kind, int selectedItem, std::array<int, 3>& items) {
    items = {selectedItem, 0, -1};
    if (ItemCount(kind) == 2) {
        items[1] = LeadingNumber(token);
    } else {
        const size_t first = token.find('_');
        items[1] = LeadingNumber(token.substr(0, first));
        // A three-item token without '_' gets 0 as its third item.
        items[2] = first == std::string_view::npos ? 0 : LeadingNumber(token.substr(first + 1));
    }
    // A hidden spirit stands left of every other column: its marks are always direct.
    if (selectedItem >= 0 && selectedItem < 6) return false;
    // The month and day items (30, 31) fall in column 5, which no line item shares, so any
    // relation with them is drawn directly.
    const int column = selectedItem / 6;
    for (int i = 1; i < ItemCount(kind); ++i)
        if (items[i] < 0 || items[i] / 6 != column) return false;
    return true;
}

void DrawRelationLinks(MImagePlus& s, TClickHexlore& click, bool nagan, int kind, const std::array<int, 3>& items) {
    // Items below 12 use the main column's geometry; the rest use the changed column's.
    const IntRect& column = click.selectedItem < 12 ? click.mainColumn : click.changedColumn;
    const int r0 = hex::floorMod(items[0], 6);
    const int r1 = hex::floorMod(items[1], 6);
    int key;
    if (ItemCount(kind) == 2) {
        // The key is ten times the anchor's line position from the bottom. A pair uses the
        // average, so rows 1 and 4 give 25; a triad uses the median, so rows 0, 3 and 5 give 30.
        key = 5 * (r0 + r1);
    } else {
        const int r2 = hex::floorMod(items[2], 6);
        key = 10 * std::max(std::min(r0, r1), std::min(std::max(r0, r1), r2));
    }
    key = click.AddKey(key);

    // The anchor stands right of the column's element character, at the
    // average row of a pair or the middle row of a triad.
    const int cw = click.cellWidth;
    IntRect box;
    box.left =
        static_cast<int>(static_cast<float>(column.left) + 1.5f * static_cast<float>(cw) + static_cast<float>(cw / 2));
    if (nagan) box.left += cw;
    // Key div 60 counts cells to shift right, and key mod 60 is the line position in tenths.
    // Subtracting it from 50 turns the bottom-based position into pitches from the top, so 25 puts
    // the anchor 2.5 pitches down.
    box.left += (key / 60) * cw;
    box.right = box.left + cw;
    const float f = static_cast<float>(50 - key % 60) * 0.1f;
    box.top = static_cast<int>(static_cast<float>(column.top) + static_cast<float>(click.pitch) * f +
                               static_cast<float>((click.pitch - click.cellHeight) / 2));
    box.bottom = box.top + click.cellHeight;
    const Point m = Centre(box);

    const Point sel = Centre(GetPanelItemRect(click, items[0]));
    Line(s, sel, m);
    for (int i = 1; i < ItemCount(kind); ++i) Line(s, Centre(GetPanelItemRect(click, items[i])), m);
    SmallCircle(s, sel);
    for (int i = 1; i < ItemCount(kind); ++i) SmallCircle(s, Centre(GetPanelItemRect(click, items[i])));
    SmallCircle(s, m);
}

void DrawRelationMarks(MImagePlus& s, TClickHexlore& click, bool nagan) {
    // Cleared at the start of every drawing, so anchor placement starts fresh each time the marks
    // are drawn.
    click.anchorKeys.clear();
    const Point sel = Centre(GetPanelItemRect(click, click.selectedItem));
    s.SetFillMode(false);
    s.SetPenWidth(1.0f);
    s.SetPenDashStyle(0);
    // The loop below parses these local copies through string views, so it does not depend on the
    // strings in `click` while DrawRelationLinks is handed `click` to change.
    const std::array<std::string, 4> keys = {click.clashKeys, click.harmonyKeys, click.triadKeys, click.meetingKeys};
    for (int kind = kRelationClash; kind <= kRelationMeeting; ++kind) {
        s.SetPenColor(RelationColours[kind - 1]);
        std::string_view rest = keys[kind - 1];
        while (!rest.empty()) {
            const size_t star = rest.find('*');
            const std::string_view token = rest.substr(0, star);
            // After the last '*' the rest is empty and the loop ends; a token with no '*' is taken
            // whole.
            rest = star == std::string_view::npos ? std::string_view() : rest.substr(star + 1);
            std::array<int, 3> items{};
            if (ParseRelationMarks(token, kind, click.selectedItem, items)) {
                DrawRelationLinks(s, click, nagan, kind, items);
                continue;
            }
            // Direct drawing: a pair joins the two centres, and a triple draws a triangle through
            // all three.
            if (ItemCount(kind) == 2) {
                const Point o = Centre(GetPanelItemRect(click, items[1]));
                Line(s, sel, o);
                SmallCircle(s, sel);
                SmallCircle(s, o);
            } else {
                const Point a = Centre(GetPanelItemRect(click, items[1]));
                const Point b = Centre(GetPanelItemRect(click, items[2]));
                Line(s, sel, a);
                Line(s, a, b);
                Line(s, b, sel);
                SmallCircle(s, sel);
                SmallCircle(s, a);
                SmallCircle(s, b);
            }
        }
    }
}

bool ApplyPanelClickStyle0(const ChartData& chart, TClickHexlore& click, std::string& selectedText, int x, int y) {
    if (Inside(click.modeRect, x, y)) {
        // Cycles the colour mode 0, 1, 2 and back to 0.
        click.colourMode = hex::floorMod(click.colourMode + 1, 3);
        return true;
    }
    const IntRect& area = click.lineArea;
    if (!Inside(area, x, y)) return false;
    // Before a picture has been drawn there is no row to divide by.
    if (click.pitch <= 0) return false;
    // A column is hit where the picture drew it: the hidden spirit's text,
    // the main line's bars, mark and label, the changed line's bars and label.
    const auto within = [x](const IntRect& r) { return r.left <= x && x < r.right; };
    int column = -1;
    // The column is chosen by x alone, hidden first. The hidden column counts only when the chart
    // has hidden spirits, and the changed column only when a line moves.
    if (chart.hasHidden && within(click.hiddenHit))
        column = 0;
    else if (within(click.mainHit))
        column = 1;
    else if (chart.movingCount > 0 && within(click.changedHit))
        column = 2;
    if (column < 0) return false;
    // Rows are whole pixels high; the few pixels left below the sixth row
    // wrap round to the top line.
    const int row = static_cast<int>(static_cast<float>(y - area.top) / static_cast<float>(click.pitch)) % 6;
    // Row 0 is the top line. Example: with pitch 30, a click 95 pixels below the top gives row 3,
    // which is line index 2.
    const int line = 5 - row;

    // Selection is kept per line, not per column, so clicking another column of the selected line
    // turns the selection off. If DescribePanelItem returns empty text, the line still counts as
    // selected, but the item recorded in `click` stays unchanged.
    click.selectedLine[line] = !click.selectedLine[line];
    if (click.selectedLine[line]) {
        selectedText = DescribePanelItem(chart, line, column, click);
        for (int k = 0; k < 6; ++k)
            if (k != line) click.selectedLine[k] = false;
    } else {
        selectedText.clear();
    }
    // Any hit on a column asks for a redraw, even when the text came back empty.
    return true;
}

bool ApplyPanelClickStyle1(const TClickHexlore& click, int& guaColourMode, int x, int y) {
    if (!Inside(click.modeRect, x, y)) return false;
    guaColourMode = hex::floorMod(guaColourMode + 1, 3);
    return true;
}

// ---- the engine's click entries ---------------------------------------------

bool CHexloreEx::ClickPicture(int style, int x, int y) {
    // The click is ignored when clicking is switched off, when there is no chart, or when the
    // requested style is not the one shown.
    if (settings_.bClick == 0 || !HasChart() || cast_.displayStyle != style) return false;
    const bool changed = style == 0 ? ApplyPanelClickStyle0(chart_, click_, selectedLineText_, x, y)
                                    : ApplyPanelClickStyle1(click_, guaColourMode_, x, y);
    if (changed) RedrawPicture();
    return changed;
}

// Always answers false, whatever the click did; PanelClick is the entry that reports whether
// anything changed.
bool CHexloreEx::PanelClickStyle0(int x, int y) {
    ClickPicture(0, x, y);
    return false;
}

bool CHexloreEx::PanelClickStyle1(int x, int y) {
    ClickPicture(1, x, y);
    return false;
}

// Only styles 0 and 1 react; any other shown style returns false without calling ClickPicture.
bool CHexloreEx::PanelClick(int x, int y) {
    const int style = cast_.displayStyle;
    return (style == 0 || style == 1) && ClickPicture(style, x, y);
}

// Forwards to the free function, using the engine's chart and click state.
std::string CHexloreEx::DescribePanelItem(int line, int column) {
    return ::DescribePanelItem(chart_, line, column, click_);
}

void CHexloreEx::FindPanelItemRelations(int branch, int item) {
    ::FindPanelItemRelations(chart_, branch, item, click_);
}
