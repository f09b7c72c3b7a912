#pragma once
// Line evaluation: every line weighed against the month, the day and its own
// change, the void branches and echo flags, the branch-relation rules and the
// sentence that describes a line. Free functions over the chart, so the engine,
// the topics and the chart-condition search evaluate a chart the same way.
// Branches, stems and elements use the shared numbering (亥 = 0, 癸 = 0, 水 = 0).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "chart/ChartBuild.h"
#include "chart/ChartRecords.h"

// Kinds returned by TripleBranchKind.
enum TripleKind : int {
    kTripleNone = -1,
    kTripleWater = 0,        // 申子辰
    kTripleWood = 1,         // 亥卯未
    kTripleFire = 2,         // 寅午戌
    kTripleMetal = 4,        // 巳酉丑
    kMeetingNorth = 10,      // 亥子丑
    kMeetingEast = 11,       // 寅卯辰
    kMeetingSouth = 12,      // 巳午未
    kMeetingWest = 14,       // 申酉戌
    kPunishPower = 21,       // 丑戌未 恃势之刑
    kPunishUngrateful = 22,  // 寅巳申 无恩之刑
};

// Change codes of LineEval::changeCode.
enum ChangeCode : int {
    kChangeSame = 0,
    kChangeGenerates = 1,   // the line generates its changed branch
    kChangeControls = 2,    // the line controls it
    kChangeControlled = 3,  // 回头克
    kChangeGenerated = 4,   // 回头生
    kChangeClash = 5,       // 化冲
    kChangeHarmony = 6,     // 化合
    kChangeTomb = 7,        // 化墓
    kChangeAdvance = 10,    // 进神
    kChangeRetreat = 20,    // 退神
};

// Season state 0 旺 .. 4 死 of an element against the month branch.
int SeasonState(int element, int monthBranch);
// 1 for 旺 and 相, else 0.
int SeasonScore(int state);
// 长生 branch of an element; stages are counted forward for every element.
int LifeBranchOfElement(int element);
// Twelve-stage position 0..11 of `branch` for an element (8 is 墓).
int ElementStage(int element, int branch);
// The six-harmony partner, (3 - b) mod 12.
int HarmonyPartner(int branch);
// The six-harm partner (子未 丑午 寅巳 卯辰 申亥 酉戌).
int HarmPartner(int branch);
// 反吟 partner trigram (乾巽, 兑震, 离坎, 艮坤).
int EchoPartnerTrigram(int trigram);

// The two void branches of a day pillar.
std::array<uint8_t, 2> VoidBranches(int dayPillar);

// Strength class 0..2 against month and day, and the change code of a line
// (`branch` is the line's branch, or the hidden branch of a hidden use god).
void ScoreLine(const ChartData& chart, int line, int branch, int& score, int& changeCode);
// Sets `changedVoid` and `trigram` of a record from its `line`.
void MarkVoid(const ChartData& chart, LineEval& record);
// Void branches, echo flags, the thirteen LineEval records and the middle
// lines. Needs the built chart with its use gods and pillars.
void EvaluateLines(ChartData& chart, const NaJiaStartTable& starts);

// Pattern of three branches in any order (TripleKind), or -1.
int TripleBranchKind(int a, int b, int c);
// What branch a does to branch b: 1 clash, 2 six-harmony, 3 same element or
// a generates b, 4 control either way, 5 b generates a.
int BranchRelation(int a, int b);
// Punishment pair 1 子卯, 2 丑戌, 3 戌未, 4 未丑 (either order), else 0.
int PunishPairIndex(int a, int b);
// Twelve-stage position of a branch for a stem (yang stems count forward).
int StageIndex(int stem, int branch);
// Pairs (初,四), (二,五), (三,上) of six branches bottom first: 2 all clash,
// 1 all six-harmony, 3 all in triads, else 0.
int ClashHarmonyKind(const std::array<uint8_t, 6>& branches);
// Signed strength of a branch from the month and day tables, in tenths.
int16_t StrengthScore(const ChartData& chart, int branch);
// Season state of a trigram's element: score 100/80/60/50/35 and "旺于月令。" etc.
void TrigramSeasonStrength(const ChartData& chart, int trigram, int& score, std::string& text);
// The sentence for a line. `label` names the line's role (two characters such
// as "世爻"); `changeCode` is left alone when the line does not move.
void DescribeLine(const ChartData& chart, std::string_view label, int line, int branch, int& score,
                  int& changeCode, std::string& text);
// The same sentence as if `movingCount` lines moved: 0 describes a line
// without its change (a hidden spirit, a changed line).
void DescribeLine(const ChartData& chart, std::string_view label, int line, int branch, int movingCount,
                  int& score, int& changeCode, std::string& text);

// The two strength tables: row = month or day branch from 寅, column = the
// weighed branch from 子. Exposed for their invariants.
using StrengthTable = std::array<std::array<int16_t, 12>, 12>;
const StrengthTable& MonthStrengthTable();
const StrengthTable& DayStrengthTable();
// 100 in the day table: the day clashes the branch and its term is dropped.
inline constexpr int16_t kDayClashMark = 100;
