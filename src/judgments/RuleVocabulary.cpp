/*
 * Supplies the shared vocabulary the topic judgments read: name lookups, element and branch
 * arithmetic, and ChartWords, a set of const accessors over the chart data held in c_. Table
 * lookups pass their index through floorMod first, so a negative or oversized number wraps into
 * the table's range. Element rules are offsets on a five-step cycle and branch rules are offsets
 * on a twelve-step one, while Relation defers to BranchRelation for the numbered relation codes.
 * ChartWords answers by row 0..5 counted from the bottom and converts to the lines string's
 * top-first order where it reads line values.
 */
#include "judgments/RuleVocabulary.h"

#include "chart/LineEval.h"
#include "common/Constants.h"
#include "common/FloorMod.h"

using hex::floorMod;

namespace topic {

// Each name lookup wraps its code into the table's size first; for example, relative -1 names
// entry 4.
std::string_view RelativeName(int relative) { return hex::kRelatives[floorMod(relative, 5)]; }
std::string_view BranchName(int branch) { return hex::kBranches[floorMod(branch, 12)]; }
std::string_view ElementName(int element) { return hex::kElements[floorMod(element, 5)]; }
std::string_view SpiritName(int spirit) { return hex::kSpirits[floorMod(spirit, 6)]; }
std::string_view TrigramName(int trigram) { return hex::kTrigrams[floorMod(trigram, 8)]; }
std::string_view TrigramDirection(int trigram) { return hex::kTrigramDirections[floorMod(trigram, 8)]; }

int ElementOfBranch(int branch) { return hex::kBranchElement[floorMod(branch, 12)]; }
// This is true when x is one step before y on the five-step cycle. With 水 as 0 and 木 as 1,
// Generates(0, 1) gives -1 mod 5 = 4, which is true.
bool Generates(int x, int y) { return floorMod(x - y, 5) == 4; }
// This is true when x is three steps past y. Controls(0, 2) gives -2 mod 5 = 3, so 水 controls 火.
bool Controls(int x, int y) { return floorMod(x - y, 5) == 3; }
bool Clash(int a, int b) { return floorMod(a - b, 12) == 6; }
// The partner p satisfies branch + p ≡ 3 mod 12, so the pairing is symmetric: 1 pairs with 2, and
// 4 pairs with 11.
int HarmonyPartnerOf(int branch) { return floorMod(3 - branch, 12); }
// Callers read 1 as clash, 2 as harmony and 3 as generation, matching the order of
// kFlyingOnHidden.
int Relation(int a, int b) { return ::BranchRelation(floorMod(a, 12), floorMod(b, 12)); }

// This is true when the relation code of a to b is any of the listed codes. An empty list is
// always false.
bool RelationIn(int a, int b, std::initializer_list<int> codes) {
    const int r = Relation(a, b);
    for (int c : codes)
        if (c == r) return true;
    return false;
}

// True when the month's element equals the element (d 0) or generates it (d 1, one step ahead).
bool ProsperousAgainstMonth(int element, int monthBranch) {
    const int d = floorMod(element - ElementOfBranch(monthBranch), 5);
    return d == 0 || d == 1;
}

// 2e + 9 is odd, and it stays odd mod 10, so elements 0..4 give 9, 1, 3, 5 and 7.
int YangStemOf(int element) { return floorMod(2 * element + 9, 10); }

const LineEval& ChartWords::Rel(int relative) const { return c_.useEvals[floorMod(relative, 5)]; }
const LineEval& ChartWords::Line(int index) const { return c_.lineEvals[floorMod(index, 6)]; }
// Only the index is wrapped; the world row is reduced with %.
bool ChartWords::IsWorldLine(int index) const { return floorMod(index, 6) == c_.mainGua.world % 6; }
bool ChartWords::IsResponseLine(int index) const { return floorMod(index, 6) == c_.mainGua.response % 6; }

int ChartWords::RelativeAt(int index) const { return c_.relative[floorMod(index, 6)]; }
int ChartWords::BranchAt(int index) const { return c_.branch[floorMod(index, 6)]; }
int ChartWords::ElementAt(int index) const { return ElementOfBranch(BranchAt(index)); }
int ChartWords::SpiritAt(int index) const { return c_.spirit[floorMod(index, 6)]; }
int ChartWords::StemAt(int index) const { return c_.stem[floorMod(index, 6)]; }

// Returns '0' when the lines string is shorter than six. Because the string holds the top line
// first, row 0 reads its last character.
char ChartWords::ValueAt(int index) const {
    const std::string& s = c_.mainGua.lines;
    if (s.size() < 6) return '0';
    return s[5 - floorMod(index, 6)];
}
bool ChartWords::YangAt(int index) const {
    const char v = ValueAt(index);
    return v == '1' || v == '3';
}
// '3' and '4' are the moving values, and '1' and '3' are the yang values in YangAt.
bool ChartWords::MovingAt(int index) const {
    const char v = ValueAt(index);
    return v == '3' || v == '4';
}

int ChartWords::ChangedRelativeAt(int index) const {
    if (!AnyMoving()) return kXiongDi;
    const int i = floorMod(index, 6);
    return MovingAt(i) ? c_.changedRelative[i] : c_.relative[i];
}
// A moving row reports the branch it changes into, and a still row keeps its own branch.
int ChartWords::ChangedBranchAt(int index) const {
    const int i = floorMod(index, 6);
    return MovingAt(i) ? c_.changedBranch[i] : c_.branch[i];
}
// Rows 3..5 read the upper trigram and rows 0..2 the lower one.
int ChartWords::TrigramAt(int index) const { return floorMod(index, 6) >= 3 ? Upper() : Lower(); }
int ChartWords::ChangedTrigramAt(int index) const {
    return floorMod(index, 6) >= 3 ? c_.changedGua.upper : c_.changedGua.lower;
}

// The relative is the branch element's offset from the palace element on the five-step cycle, so a
// branch of the palace's own element gives 0.
int ChartWords::RelativeOfBranch(int branch) const {
    return floorMod(ElementOfBranch(branch) - PalaceElement(), 5);
}

// Returns the lowest row carrying the spirit.
int ChartWords::LineOfSpirit(int spirit) const {
    for (int i = 0; i < 6; ++i)
        if (c_.spirit[i] == floorMod(spirit, 6)) return i;
    return 0;  // never reached: the six lines carry the six spirits
}

// True when relative x's record is moving and changes into relative y.
bool ChartWords::Changes(int x, int y) const {
    const LineEval& r = Rel(x);
    return Moving(r) && ChangedRelativeOf(r) == y;
}

bool ChartWords::IsVoidBranch(int branch) const {
    const int b = floorMod(branch, 12);
    return b == c_.voidBranch[0] || b == c_.voidBranch[1];
}
int ChartWords::YearBranch() const { return hex::BranchOf(c_.pillars.year); }
int ChartWords::MonthBranch() const { return hex::BranchOf(c_.pillars.month); }
int ChartWords::DayBranch() const { return hex::BranchOf(c_.pillars.day); }
int ChartWords::DayStem() const { return hex::StemOf(c_.pillars.day); }

int ChartWords::HexagramNumber() const { return floorMod(c_.mainGua.Number(), 64); }
std::string_view ChartWords::ShortName() const { return hex::kHexagramShortNames[HexagramNumber()]; }

namespace {
// Counts '1' and '3' over the whole string, however long it is.
int YangCount(const std::string& lines) {
    int n = 0;
    for (char ch : lines)
        if (ch == '1' || ch == '3') ++n;
    return n;
}
}  // namespace

int ChartWords::MainYangCount() const { return YangCount(c_.mainGua.lines); }
int ChartWords::ChangedYangCount() const { return YangCount(c_.changedGua.lines); }

std::array<int, 3> ChartWords::PairRelations(bool changed) const {
    const auto& b = changed ? ChangedHexagramBranches() : c_.branch;
    return {Relation(b[0], b[3]), Relation(b[1], b[4]), Relation(b[2], b[5])};
}

// True only when all three pairs share the same code.
bool ChartWords::AllPairsAre(int code, bool changed) const {
    for (int r : PairRelations(changed))
        if (r != code) return false;
    return true;
}

}  // namespace topic
