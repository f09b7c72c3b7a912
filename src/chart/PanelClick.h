#pragma once
// What a click on the chart picture does: the mode button cycles the colour
// mode; in the six-line layout a click on a line selects its hidden spirit,
// main line or changed line, describes it, and finds every item of the chart
// whose branch clashes with it, forms a six-harmony with it, or completes a
// triad or a meeting with it. The relation marks are drawn over the table.
//
// Items of the six-line picture: 0-5 the hidden spirits of lines 1-6, 6-11 the
// main lines, 12-17 the changed lines (item mod 6 = line index from the bottom,
// item div 6 = column), 30 the month pillar, 31 the day pillar.
#include <array>
#include <string>
#include <string_view>

#include "chart/ChartRecords.h"
#include "chart/ClickHexlore.h"
#include "chart/DrawSurface.h"

inline constexpr int kMonthItem = 30;
inline constexpr int kDayItem = 31;

// Relation kinds, in the order their keys are drawn.
enum RelationKind : int { kRelationClash = 1, kRelationHarmony = 2, kRelationTriad = 3, kRelationMeeting = 4 };

// The cell of an item in the geometry of the picture drawn last; an empty
// rectangle for a number that names no item.
IntRect GetPanelItemRect(const TClickHexlore& click, int item);

// Fills the four key strings of `click` for the item `item` with branch
// `branch`. Changed lines take part only when a line moves; every other entry
// takes part in at most one triad or meeting.
void FindPanelItemRelations(const ChartData& chart, int branch, int item, TClickHexlore& click);

// The description of line `line` (0-5) in a column (0 hidden spirit, 1 main
// line, 2 changed line) and its relations; records the selected item and its
// cell. An empty text, with nothing recorded, for a line without a hidden
// spirit (column 0) or a changed line of a chart where nothing moves.
std::string DescribePanelItem(const ChartData& chart, int line, int column, TClickHexlore& click);

// One token of a key string ("7" for kinds 1 and 2, "7_31_" for 3 and 4) into
// items: the selected item first, then the token's. A token that is not a
// number reads as item 0. True when a connector beside the column is to be
// drawn: every item stands in the selected item's column, and the selected
// item is not a hidden spirit.
bool ParseRelationMarks(std::string_view token, int kind, int selectedItem, std::array<int, 3>& items);

// One connector through an anchor beside the selected item's column; anchors
// that would coincide are moved one cell to the right each.
void DrawRelationLinks(MImagePlus& s, TClickHexlore& click, bool nagan, int kind, const std::array<int, 3>& items);

// Every relation mark of the selection, in 六冲 六合 三合 三会 order.
void DrawRelationMarks(MImagePlus& s, TClickHexlore& click, bool nagan);

// The click rules of the six-line picture at (x, y). Answers whether the
// picture is to be drawn again (colour mode or selection changed).
bool ApplyPanelClickStyle0(const ChartData& chart, TClickHexlore& click, std::string& selectedText, int x, int y);
// The hexagram-image picture: only its mode button reacts.
bool ApplyPanelClickStyle1(const TClickHexlore& click, int& guaColourMode, int x, int y);
