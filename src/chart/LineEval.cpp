/*
 * Scores and describes the lines of a chart from its month and day branches: the season state of a
 * line's element against the month branch, its life stage against the day branch, the change of a
 * moving line into its changed branch, the void pair of the day pillar, and clash, harmony,
 * punishment and triad relations. EvaluateLines needs the pillars, branches, changed branches and
 * both hexagrams already set; it fills the void pair and echo flags, then builds LineEval records
 * through SelectUseLine, ScoreLine and MarkVoid. DescribeLine computes the same score together
 * with a sentence, and StrengthScore reads two fixed 12×12 tables.
 */
#include "chart/LineEval.h"

#include <cstdio>
#include <cstdlib>

#include "chart/ShenSha.h"
#include "common/Constants.h"
#include "common/FloorMod.h"

using hex::floorMod;

namespace {

// Branch numbers: 亥0 子1 丑2 寅3 卯4 辰5 巳6 午7 未8 申9 酉10 戌11.
constexpr int kEarth = 3;  // element 土

// By d = (element - month element) mod 5.
constexpr std::array<int, 5> kStateByDistance = {0, 1, 4, 3, 2};
// Only states 0 and 1 earn a point: a 火 line (2) in a 木 month (1) has d = 1 and state 1, scoring
// 1, while a 金 line (4) there has d = 3 and state 3, scoring 0.
constexpr std::array<int, 5> kScoreByState = {1, 1, 0, 0, 0};
// 水 申, 木 亥, 火 寅, 土 申, 金 巳.
constexpr std::array<int, 5> kLifeBranch = {9, 0, 3, 9, 6};
// Pairs trigrams both ways: 0↔4, 1↔3, 2↔5 and 6↔7.
constexpr std::array<int, 8> kEchoPartner = {4, 3, 5, 1, 0, 2, 7, 6};
// Stage offsets count from the life branch: for 水 (life 申 9), stage 8 is (9 + 8) mod 12 = 5, 辰; 土
// shares 申 and so also has its tomb at 辰.
constexpr int kTombStage = 8;

// Rows from 寅, columns from 子.
constexpr StrengthTable kMonthTable = {{
    {-1, -10, 20, 10, -10, 10, 10, -10, -20, -1, -10, 5},    // 寅
    {-1, -10, 10, 20, -10, 10, 10, -10, -1, -20, -5, -1},    // 卯
    {-10, 10, 5, 5, 20, -1, -1, 10, 10, 20, -20, -10},       // 辰
    {-1, 10, -1, -1, 10, 20, 10, 10, -5, -10, 10, -20},      // 巳
    {-20, 10, -1, -1, 10, 10, 20, 20, -10, -10, 10, -1},     // 午
    {-10, -20, -1, -1, 10, 5, 5, 20, 10, 10, 10, -10},       // 未
    {10, -1, -20, -10, -1, 5, -1, -1, 20, 10, -1, 10},       // 申
    {10, -1, -10, -20, 5, -1, -1, -1, 10, 20, -1, 10},       // 酉
    {-10, 10, -1, 5, -20, -1, -1, 10, 10, 10, 20, -10},      // 戌
    {10, -1, 20, 10, -1, -20, -10, -1, -1, -1, -1, 20},      // 亥
    {20, 5, 10, 10, -1, -10, -20, -1, -1, -1, -1, 10},       // 子
    {-5, 20, -1, -1, 10, -1, -1, -20, 10, 10, 10, -10},      // 丑
}};

constexpr StrengthTable kDayTable = {{
    {0, -10, 20, 10, -10, 10, 10, -10, 100, 0, -10, 0},      // 寅
    {0, -10, 10, 20, -10, 10, 10, -10, 0, 100, -10, 0},      // 卯
    {-10, 10, 0, 0, 20, 0, 0, 10, 10, 20, 100, -10},         // 辰
    {0, 10, 0, 0, 10, 20, 10, 10, -10, -10, 10, 100},        // 巳
    {100, 10, 0, 0, 10, 10, 20, 20, -10, -10, 10, 0},        // 午
    {-10, 100, 0, 0, 10, 0, 0, 20, 10, 10, 10, -10},         // 未
    {10, 0, 100, -10, 0, 0, 0, 0, 20, 10, 0, 10},            // 申
    {10, 0, -10, 100, 0, 0, 0, 0, 10, 20, 0, 10},            // 酉
    {-10, 10, 0, 0, 100, 0, 0, 10, 10, 10, 20, -10},         // 戌
    {10, 0, 20, 10, 0, 100, -10, 0, 0, 0, 0, 20},            // 亥
    {20, 0, 10, 10, 0, -10, 100, 0, 0, 0, 0, 10},            // 子
    {-10, 20, 0, 0, 10, 0, 0, 100, 10, 10, 10, -10},         // 丑
}};

// floorMod lets any integer, including negative or already wrapped values, be used as a branch.
int ElementOf(int branch) { return hex::kBranchElement[floorMod(branch, 12)]; }
int MonthBranch(const ChartData& chart) { return hex::BranchOf(chart.pillars.month); }
int DayBranch(const ChartData& chart) { return hex::BranchOf(chart.pillars.day); }

bool IsVoid(const ChartData& chart, int branch) {
    return branch == chart.voidBranch[0] || branch == chart.voidBranch[1];
}

// The day adds strength at 长生 .. 帝旺 and at the tomb.
bool DaySupports(int stage) { return stage == kTombStage || stage < 5; }

// Six apart in either direction; floorMod makes 午 (7) against 子 (1) and 子 against 午 both clash.
bool IsClash(int a, int b) { return floorMod(a - b, 12) == 6; }

// The change by element alone: same branch, 进神/退神, or codes 1..4.
int ElementChange(int branch, int cb) {
    // A nonzero e is returned as the code itself (1..4); only a change within the same element
    // reaches the branch tests below.
    const int e = floorMod(ElementOf(cb) - ElementOf(branch), 5);
    if (e != 0) return e;
    if (cb == branch) return kChangeSame;
    const bool earth = ElementOf(branch) == kEarth;
    // 戌 (11) to 丑 (2) closes the circle of the earth branches.
    if ((!earth && cb == branch + 1) || (earth && cb == branch + 3) || cb == branch - 9) return kChangeAdvance;
    return kChangeRetreat;
}

bool IsTombOf(int branch, int cb) { return ElementStage(ElementOf(branch), cb) == kTombStage; }

bool LineMoves(const ChartData& chart, int line) {
    const std::string& lines = chart.mainGua.lines;
    if (lines.size() != 6) return false;
    const char c = lines[5 - floorMod(line, 6)];
    return c == '3' || c == '4';
}

// What a line turns into. The changed hexagram gives new branches to every
// line of a changed trigram, but only a moving line changes: a still line
// stays itself (so it reads 比和, and a still 辰 its own tomb).
int ChangedBranchOf(const ChartData& chart, int line, int branch) {
    return LineMoves(chart, line) ? chart.changedBranch[floorMod(line, 6)] : branch;
}

std::string_view BranchName(int b) { return hex::kBranches[floorMod(b, 12)]; }

// Fills "%s" placeholders in order; the fixed sentences hold nothing else.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
    // The output is reserved for the pattern and all arguments together; a '%' not followed by
    // "s", or a "%s" left once the arguments run out, is copied as it stands.
    size_t need = pattern.size();
    for (std::string_view a : args) need += a.size();
    std::string out;
    out.reserve(need);
    auto it = args.begin();
    size_t from = 0;
    for (size_t i = pattern.find('%'); i != std::string_view::npos; i = pattern.find('%', i)) {
        if (i + 1 < pattern.size() && pattern[i + 1] == 's' && it != args.end()) {
            out.append(pattern.substr(from, i - from));
            out.append(*it++);
            i += 2;
            from = i;
        } else {
            ++i;
        }
    }
    out.append(pattern.substr(from));
    return out;
}

// The relation sentence of a line with the month or day branch, or "".
std::string_view PairSentence(int branch, int other) {
    // The first match wins: a branch equal to the other reads as self-punishment only for 辰, 午, 酉
    // and 亥, and the 子卯 punishment is tried after clash, harmony and harm.
    if (other == branch && (branch == 5 || branch == 7 || branch == 10 || branch == 0)) return "%s%s%s与%s自刑,";
    if (IsClash(other, branch)) return "%s%s%s与%s相冲,";
    if (other == HarmonyPartner(branch)) return "%s%s%s与%s六合,";
    if (other == HarmPartner(branch)) return "%s%s%s与%s相害,";
    if ((branch == 1 && other == 4) || (branch == 4 && other == 1)) return "%s%s%s与%s无礼之刑,";
    return {};
}

std::string_view TripleSentence(int kind) {
    switch (kind) {
        case kTripleFire: return "%s%s%s%s与%s与%s三合火局，";
        case kTripleWood: return "%s%s%s%s与%s与%s三合木局,";
        case kTripleMetal: return "%s%s%s%s与%s与%s三合金局,";
        case kTripleWater: return "%s%s%s%s与%s与%s三合水局,";
        case kMeetingNorth: return "%s%s%s%s与%s与%s三会北方水,";
        case kMeetingEast: return "%s%s%s%s与%s与%s三会东方木,";
        case kMeetingSouth: return "%s%s%s%s与%s与%s三会南方火,";
        case kMeetingWest: return "%s%s%s%s与%s与%s三会西方金,";
        case kPunishPower: return "%s%s%s%s与%s与%s恃势之刑,";
        case kPunishUngrateful: return "%s%s%s%s与%s与%s无恩之刑,";
        default: return {};
    }
}

void EvaluateRecord(const ChartData& chart, LineEval& r, int line, int count, int branch, int relative) {
    // Reset first, so no field of an earlier evaluation survives into this record.
    r = LineEval{};
    r.line = static_cast<uint8_t>(line);
    r.count = static_cast<uint8_t>(count);
    r.branch = static_cast<uint8_t>(branch);
    int score = 0, code = 0;
    ScoreLine(chart, line, branch, score, code);
    r.score = static_cast<uint32_t>(score);
    r.changeCode = static_cast<uint8_t>(code);
    r.element = static_cast<uint8_t>(ElementOf(branch));
    const std::string& lines = chart.mainGua.lines;
    r.digit = lines.size() == 6 ? static_cast<uint8_t>(lines[5 - line] - '0') : 0;
    r.state = static_cast<uint8_t>(SeasonState(r.element, MonthBranch(chart)));
    r.relative = static_cast<uint8_t>(relative);
    // A strong line clashed by the day stirs even when it does not move.
    r.darkMoving = (r.state <= 1 && floorMod(branch - DayBranch(chart), 12) == 6) ? 1 : 0;
    r.isVoid = IsVoid(chart, branch) ? 1 : 0;
    MarkVoid(chart, r);
}

}  // namespace

int SeasonState(int element, int monthBranch) {
    return kStateByDistance[floorMod(element - ElementOf(monthBranch), 5)];
}

int SeasonScore(int state) { return kScoreByState[floorMod(state, 5)]; }

int LifeBranchOfElement(int element) { return kLifeBranch[floorMod(element, 5)]; }

int ElementStage(int element, int branch) { return floorMod(branch - LifeBranchOfElement(element), 12); }

// 3 − b pairs 子 (1) with 丑 (2), 寅 (3) with 亥 (0), and 卯 (4) with 戌 (11).
int HarmonyPartner(int branch) { return floorMod(3 - branch, 12); }

// 9 − b pairs 子 (1) with 未 (8) and 丑 (2) with 午 (7).
int HarmPartner(int branch) { return floorMod(9 - branch, 12); }

int EchoPartnerTrigram(int trigram) { return kEchoPartner[floorMod(trigram, 8)]; }

std::array<uint8_t, 2> VoidBranches(int dayPillar) {
    // Day pillar 1 gives m = 0, v = 11 and the pair 戌, 亥; day pillar 11 gives m = 10, v = 9, the
    // pair 申, 酉.
    const int m = floorMod(dayPillar - 1, 60);
    const int v = 11 - 2 * (m / 10);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>((v + 1) % 12)};
}

void ScoreLine(const ChartData& chart, int line, int branch, int& score, int& changeCode) {
    const int element = ElementOf(branch);
    // The score ranges over 0..2: one point from the month state, one from the day stage.
    score = SeasonScore(SeasonState(element, MonthBranch(chart)));
    if (DaySupports(ElementStage(element, DayBranch(chart)))) score += 1;

    const int cb = ChangedBranchOf(chart, line, branch);
    // The checks run in order and each later match overrides the earlier one, so a tomb wins over
    // harmony and clash. A still line has cb equal to branch and gets the same-branch code, except
    // a still 辰, which is its own tomb and so gets kChangeTomb.
    int code = ElementChange(branch, cb);
    if (std::abs(cb - branch) == 6) code = kChangeClash;
    if (cb == HarmonyPartner(branch)) code = kChangeHarmony;
    if (IsTombOf(branch, cb)) code = kChangeTomb;
    changeCode = code;
}

void MarkVoid(const ChartData& chart, LineEval& record) {
    const int line = floorMod(record.line, 6);
    record.changedVoid = IsVoid(chart, chart.changedBranch[line]) ? 1 : 0;
    record.trigram = line >= 3 ? chart.mainGua.upper : chart.mainGua.lower;
}

void EvaluateLines(ChartData& chart, const NaJiaStartTable& starts) {
    chart.voidBranch = VoidBranches(chart.pillars.day);

    // Upper trigram first, then lower; a 伏吟 match overwrites a 反吟 one.
    const auto echo = [&](int mainTrigram, int changedTrigram, int middleLine) {
        // Flag 1 when the changed trigram is the echo partner; flag 2 overrides it when the middle
        // line keeps its branch although the trigram differs.
        uint8_t flag = 0;
        if (changedTrigram == EchoPartnerTrigram(mainTrigram)) flag = 1;
        if (chart.branch[middleLine] == chart.changedBranch[middleLine] && mainTrigram != changedTrigram) flag = 2;
        return flag;
    };
    chart.outerEcho = echo(chart.mainGua.upper, chart.changedGua.upper, 4);
    chart.innerEcho = echo(chart.mainGua.lower, chart.changedGua.lower, 1);

    int line = 0, count = 0, branch = 0;
    // Selectors 0..4 yield the use-god records, whose relative is the selector itself; selectors
    // 7..12 yield the six line records, whose relative is read from chart.relative of the selected
    // line.
    for (int r = 0; r < 5; ++r) {
        SelectUseLine(chart, starts, r, line, count, branch);
        EvaluateRecord(chart, chart.useEvals[r], line, count, branch, r);
    }
    for (int k = 0; k < 6; ++k) {
        SelectUseLine(chart, starts, 7 + k, line, count, branch);
        EvaluateRecord(chart, chart.lineEvals[k], line, count, branch, chart.relative[line]);
    }
    const int w = chart.mainGua.world;
    const int rsp = chart.mainGua.response;
    EvaluateRecord(chart, chart.worldEval, w, 1, chart.branch[w], chart.relative[w]);
    EvaluateRecord(chart, chart.responseEval, rsp, 1, chart.branch[rsp], chart.relative[rsp]);

    // Runs last, on the chart as evaluated above.
    chart.middleLines = FindMiddleLines(chart);
}

int TripleBranchKind(int a, int b, int c) {
    // 亥 counts as 12 so that no factor is zero.
    const auto v = [](int x) { return x == 0 ? 12 : x; };
    // Product and sum together identify the unordered set: 寅 3, 午 7, 戌 11 give 231 and 21 (fire)
    // in any order, and 亥 子 丑 give 12·1·2 = 24 with sum 15, which the product separates from
    // water's 45 with the same sum.
    const int p = v(a) * v(b) * v(c);
    const int s = v(a) + v(b) + v(c);
    struct Pattern {
        int product, sum, kind;
    };
    static constexpr Pattern kPatterns[] = {
        {231, 21, kTripleFire},    {384, 24, kTripleWood},   {120, 18, kTripleMetal},
        {45, 15, kTripleWater},    {24, 15, kMeetingNorth},  {60, 12, kMeetingEast},
        {336, 21, kMeetingSouth},  {990, 30, kMeetingWest},  {176, 21, kPunishPower},
        {162, 18, kPunishUngrateful},
    };
    for (const Pattern& pt : kPatterns)
        if (pt.product == p && pt.sum == s) return pt.kind;
    return kTripleNone;
}

int BranchRelation(int a, int b) {
    // Codes follow d = element of a minus element of b (mod 5) in the order 水木火土金. 3 means d is 0
    // or 4 (a's element equal to or directly before b's); 4 means two steps apart either way; 5
    // means b's element directly precedes a's.
    if (std::abs(a - b) == 6) return 1;
    if (b == HarmonyPartner(a)) return 2;
    const int d = floorMod(ElementOf(a) - ElementOf(b), 5);
    if (d == 0 || d == 4) return 3;
    if (d == 2 || d == 3) return 4;
    return 5;
}

int PunishPairIndex(int a, int b) {
    // Either order matches; the answer is 1..4 by table row, and 0 when no pair matches.
    static constexpr int kPairs[4][2] = {{1, 4}, {2, 11}, {11, 8}, {8, 2}};  // 子卯 丑戌 戌未 未丑
    for (int i = 0; i < 4; ++i)
        if ((a == kPairs[i][0] && b == kPairs[i][1]) || (a == kPairs[i][1] && b == kPairs[i][0])) return i + 1;
    return 0;
}

int StageIndex(int stem, int branch) {
    const int s = floorMod(stem, 10);
    const int c = hex::kStemLifeBranch[s];
    // Odd stem indices count forward from the stem's life branch and even ones backward: a branch
    // one after that life branch gives 1 for an odd stem and 11 for an even one.
    return (s % 2 == 1) ? floorMod(branch - c, 12) : floorMod(c - branch, 12);
}

int ClashHarmonyKind(const std::array<uint8_t, 6>& b) {
    static constexpr int kTriads[4][3] = {{0, 4, 8}, {1, 5, 9}, {2, 6, 10}, {3, 7, 11}};
    const auto triadOf = [](int x) {
        for (int t = 0; t < 4; ++t)
            for (int m : kTriads[t])
                if (m == x) return t;
        return -1;
    };
    // Lines i and i + 3 are paired (bottom with fourth, and so on); each kind counts only when all
    // three pairs show it, and a clash match is checked before harmony and triad.
    int clash = 0, harmony = 0, triad = 0;
    for (int i = 0; i < 3; ++i) {
        const int x = b[i], y = b[i + 3];
        if (floorMod(x - y, 12) == 6) ++clash;
        if (y == HarmonyPartner(x)) ++harmony;
        // Identical branches fall into the same group, so they are excluded from the triad count.
        if (x != y && triadOf(x) == triadOf(y)) ++triad;
    }
    if (clash == 3) return 2;
    if (harmony == 3) return 1;
    if (triad == 3) return 3;
    return 0;
}

int16_t StrengthScore(const ChartData& chart, int branch) {
    // Columns start at 子, so 子 (1) is column 0 and 亥 (0) column 11; rows start at 寅, so month 寅
    // (3) is row 0.
    const int col = floorMod(branch - 1, 12);
    const int month = kMonthTable[floorMod(MonthBranch(chart) - 3, 12)][col];
    const int day = kDayTable[floorMod(DayBranch(chart) - 3, 12)][col];
    // When the day entry equals kDayClashMark, the day part is dropped and only the month entry
    // counts.
    return static_cast<int16_t>(day == kDayClashMark ? month : month + day);
}

void TrigramSeasonStrength(const ChartData& chart, int trigram, int& score, std::string& text) {
    static constexpr int kScores[5] = {100, 80, 60, 50, 35};
    const int state = SeasonState(hex::kTrigramElement[floorMod(trigram, 8)], MonthBranch(chart));
    // State 0 maps to 100 and state 4 to 35.
    score = kScores[state];
    text = Fill("%s于月令。", {hex::kSeasonStates[state]});
}

void DescribeLine(const ChartData& chart, std::string_view label, int line, int branch, int& score,
                  int& changeCode, std::string& text) {
    // Uses the chart's own moving count; the longer overload lets a caller pass another count,
    // where 0 suppresses any change clause.
    DescribeLine(chart, label, line, branch, chart.movingCount, score, changeCode, text);
}

void DescribeLine(const ChartData& chart, std::string_view label, int line, int branch, int movingCount,
                  int& score, int& changeCode, std::string& text) {
    // Normalized once, so the name, the element and the relation tests all see 0..11.
    branch = floorMod(branch, 12);
    const int element = ElementOf(branch);
    const int month = MonthBranch(chart);
    const int day = DayBranch(chart);
    constexpr std::string_view kMonthName = "月令";
    constexpr std::string_view kDayName = "日辰";

    score = 0;
    text.assign(BranchName(branch));
    text += hex::kElements[element];

    const int state = SeasonState(element, month);
    text += Fill("%s于月令,", {hex::kSeasonStates[state]});
    score += SeasonScore(state);

    const int stage = ElementStage(element, day);
    text += Fill("%s于日辰", {hex::kStages[stage]});
    if (DaySupports(stage)) score += 1;

    // A line that does not move has no change to describe (a still 辰 is
    // not "turning into" its own tomb, nor any still line into "比和").
    if (movingCount == 0 || !LineMoves(chart, line)) {
        text += ",";
    } else {
        const int cb = ChangedBranchOf(chart, line, branch);
        int code = ElementChange(branch, cb);
        static constexpr std::string_view kWords[] = {"比和", "泄气", "耗气", "回头克", "回头生"};
        // Advance and retreat have their own words; any other code from ElementChange (0..4)
        // indexes kWords.
        const std::string_view word = code == kChangeAdvance   ? "进神"
                                      : code == kChangeRetreat ? "退神"
                                                               : kWords[code];
        text += ",化";
        text += word;
        text += ",";
        if (std::abs(cb - branch) == 6) {
            text += "化六冲,";
            code = kChangeClash;
        }
        if (cb == HarmonyPartner(branch)) {
            text += "化六合,";
            code = kChangeHarmony;
        }
        if (IsTombOf(branch, cb)) {
            text += "化入墓,";
            code = kChangeTomb;
        }
        // Assigned only for a moving line: for a still line, changeCode keeps whatever value the
        // caller passed in.
        changeCode = code;
    }

    if (IsVoid(chart, branch)) text += "逢空亡,";

    const std::string_view roles[3] = {label, kMonthName, kDayName};
    std::string relations;
    // Month first, then day; each sentence names the line's branch, the other branch, the label
    // and 月令 or 日辰.
    for (int i = 1; i <= 2; ++i) {
        const int other = i == 1 ? month : day;
        const std::string_view s = PairSentence(branch, other);
        if (!s.empty()) relations += Fill(s, {BranchName(branch), BranchName(other), roles[0], roles[i]});
    }
    const std::string_view triple = TripleSentence(TripleBranchKind(branch, month, day));
    if (!triple.empty())
        relations += Fill(triple, {BranchName(branch), BranchName(month), BranchName(day), roles[0], roles[1],
                                   roles[2]});
    text += relations;
    // Only an ASCII comma closes into a full stop; the fire triad's "，" stays.
    if (!text.empty() && text.back() == ',') text.replace(text.size() - 1, 1, "。");

    std::string stars = ShenShaOf(chart.pillars.day, branch);
    if (!stars.empty()) {
        stars.pop_back();  // the "-" after the last star
        text += "(" + stars + ")";
    }

    int v = StrengthScore(chart, branch);
    text += "(";
    // The sign is written separately because v / 10 of −5 would be 0 and lose it: 25 prints
    // "(2.5)" and −15 prints "(-1.5)".
    if (v < 0) {
        text += "-";
        v = -v;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%d)", v / 10, v % 10);
    text += buf;
}

const StrengthTable& MonthStrengthTable() { return kMonthTable; }
const StrengthTable& DayStrengthTable() { return kDayTable; }
