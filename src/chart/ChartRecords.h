#pragma once
// The computed chart and the chart options: plain value records that the
// engine fills and that the topics, the picture, the searches and the script
// functions read directly. Line indexes count from the bottom line (0 = 初爻);
// the one exception is the row of a hidden spirit, counted from the top.
#include <array>
#include <cstdint>
#include <string>

#include "calendar/DateRec.h"
#include "common/CaseRecord.h"

// One hexagram of the chart.
struct GuaInfo {
    uint8_t palace = 0;         // palace trigram 0..7
    uint8_t generation = 0;     // 1 pure, 2..6 一世..五世, 7 游魂, 8 归魂
    uint8_t world = 0;          // world line index 0..5
    uint8_t response = 0;       // (world + 3) mod 6
    uint8_t upper = 0;          // upper trigram 0..7
    uint8_t lower = 0;          // lower trigram 0..7
    uint8_t palaceElement = 0;  // element of the palace trigram
    std::string lines;          // line string, top line first; moving digits only in the main one

    // Index into the hexagram name tables.
    int Number() const { return palace * 8 + generation - 1; }

    bool operator==(const GuaInfo&) const = default;
};

// One evaluated line.
struct LineEval {
    uint8_t line = 0;         // line index; for a hidden use god its place in the pure hexagram
    uint8_t branch = 0;
    uint8_t count = 0;        // main lines holding the relative (0 = hidden); 1 for other records
    uint32_t score = 0;       // strength 0..2 against month and day
    uint8_t digit = 0;        // 1..4, the main line string's digit at `line`
    uint8_t element = 0;
    uint8_t state = 0;        // season state 0 旺 .. 4 死
    uint8_t changeCode = 0;   // 0 same, 10 进神, 20 退神, 1..4 elements, 5 化冲, 6 化合, 7 化墓
    uint8_t relative = 0;
    uint8_t darkMoving = 0;
    uint8_t isVoid = 0;
    uint8_t changedVoid = 0;
    uint8_t trigram = 0;      // main trigram holding `line`

    bool operator==(const LineEval&) const = default;
};

struct HiddenSpirit {
    int32_t row = -1;     // 1 = top line .. 6 = bottom line; -1 empty
    int32_t branch = -1;  // -1 empty

    bool operator==(const HiddenSpirit&) const = default;
};

using LineBytes = std::array<uint8_t, 6>;

// The computed chart. A value-initialised record is the cleared chart.
struct ChartData {
    MPillarSet pillars{};
    LineBytes spirit{};
    uint8_t guaShen = 0;
    LineBytes branch{};
    LineBytes relative{};
    LineBytes stem{};
    LineBytes changedBranch{};
    LineBytes changedRelative{};  // against the MAIN palace; all 0 when no line moves
    LineBytes changedStem{};
    uint8_t useLine = 0;
    uint8_t useCount = 0;
    uint8_t useBranch = 0;
    uint8_t useRelative = 0;
    uint8_t useElement = 0;
    std::array<uint8_t, 4> useElements{};   // 原神, 忌神, the one it controls, the one it generates
    uint8_t useRelative2 = 0;
    std::array<uint8_t, 4> useRelatives{};
    GuaInfo mainGua;
    GuaInfo mutualGua;
    GuaInfo changedGua;
    GuaInfo oppositeGua;
    GuaInfo reversedGua;
    uint8_t movingCount = 0;
    int16_t birthPillar = 0;
    std::array<HiddenSpirit, 6> hidden{};  // packed from the first entry
    uint8_t hasHidden = 0;
    std::array<uint8_t, 2> voidBranch{};
    uint8_t outerEcho = 0;  // 0 none, 1 反吟, 2 伏吟
    uint8_t innerEcho = 0;
    std::array<LineEval, 5> useEvals{};  // relatives 兄弟 .. 父母
    LineEval worldEval;
    LineEval responseEval;
    std::array<LineEval, 6> lineEvals{};
    std::array<uint8_t, 2> middleLines{};

    bool operator==(const ChartData&) const = default;
};

// The stem written before a hidden spirit's branch: the stem of its palace's
// pure hexagram at its row (the palace's outer stem; the inner one for rows
// 4 to 6 of 乾 and 坤). The chart text and the picture both show it.
int HiddenSpiritStem(const ChartData& chart, const HiddenSpirit& hidden);

// The chart options of section `set` of dat/set.ini.
struct ChartSettings {
    uint8_t qiangua = 0;   // nonzero: 乾 takes its Na Jia from 午
    uint8_t nagan = 0;
    uint8_t idate = 0;     // 0 entered time, 1 true solar time, 2 local mean time
    uint8_t fushen = 0;    // hidden spirits for every relative
    int16_t ileft = 0;     // first-line indent of the chart text, points
    uint8_t timegua = 0;
    uint8_t bClick = 1;
    uint8_t bAnDong = 1;
    uint8_t bKongLine = 1;
    uint8_t bPreSymbol = 1;
    uint8_t bExplainNeutral = 1;
    uint8_t bExplainGood = 1;
    uint8_t bExplainBad = 1;

    bool operator==(const ChartSettings&) const = default;
};

// What the script machine receives before a run.
struct ChartSnapshot {
    MDateRec workingDate;  // the cast date after the solar-time correction
    MDateRec lunarDate;    // its leap flag travels in cast.leapMonth
    CastInput cast;
    ChartData chart;
    ChartSettings settings;
};

// The one reader of the chart options; missing keys and a missing file give
// the defaults above.
ChartSettings LoadChartSettings(const std::string& iniPath);
// True when the quick-cast kind `fastGua_Style` reads 0 (missing: 1).
bool FastGuaStyleOff(const std::string& iniPath);

// Checks the fields of a case that index tables or drive the chart rules
// (cases come back from the store and from imported files). False with a
// Chinese reason in `error` when a value is out of range.
bool ValidateCastInput(const CastInput& in, std::string& error);
