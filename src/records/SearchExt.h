#pragma once
// The chart-condition search's chart maker: it charts one candidate at a
// time by the engine's own pipeline (no text, picture or judgment), counts
// the stars on its main lines, tests it against a condition record and fills
// a result record. It also makes the lines of the generated candidates: the
// random cast from twelve digits and the time cast of a date.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/YiDateEx.h"
#include "chart/ChartRecords.h"
#include "chart/HexloreEx.h"
#include "common/CaseRecord.h"

namespace hex {
class Random;
}
namespace casting {
struct TimeCastInfo;
}

// The searchable stars, in the order of GuaCondition::stars and the star counts.
inline constexpr std::array<std::string_view, 9> kSearchStars = {"驿马", "桃花", "日禄", "贵人", "羊刃",
                                                                 "华盖", "将星", "劫煞", "灾煞"};

// The search conditions; a zero value means "not used" throughout.
struct GuaCondition {
    uint8_t source = 0;        // 0 saved cases, 1 random casts, 2 time sweep
    int32_t startYear = 0;     // first year of the sweep, astronomical
    int32_t yearSpan = 0;      // years of the sweep
    uint8_t monthBranch = 0;   // 1..12 = 子 .. 亥 (value mod 12 is the branch number)
    uint8_t dayBranch = 0;
    uint8_t useLine = 0;       // 1..5 relative 兄弟..父母, 6 world, 7 response, 8..13 line 初..上
    uint8_t useStrength = 0;   // 1 旺 or 相, 2 休 囚 or 死
    uint8_t useMoving = 0;
    uint8_t useVoid = 0;
    std::array<uint8_t, 4> useRelations{};  // 月合 日合 月破 日破
    uint8_t useChange = 0;     // 1 化比和, 2 化进神, 3 化退神, 4 化入墓
    uint8_t movingLines = 0;   // 1 exactly one, 2 more than one
    uint8_t worldRelative = 0; // 1..5
    uint8_t worldSpirit = 0;   // 1..6 玄武 .. 白虎
    uint8_t movingRelative = 0;
    uint8_t movingSpirit = 0;
    std::array<uint8_t, 9> stars{};  // kSearchStars order
    uint8_t palace = 0;        // 1..8 乾 兑 离 震 巽 坎 艮 坤
    std::string mainName;      // long or short name of the main hexagram; empty = not used

    bool operator==(const GuaCondition&) const = default;
};

// The name field holds at most this many characters (no name is longer than four).
inline constexpr int kMainNameMaxChars = 10;

// One found candidate.
struct SearchHit {
    CastInput cast;
    MPillarSet pillars{};
    std::string pairText;     // "<main> 之 <changed>", short names
    double julianDay = 0;     // of the entered solar date, before the solar-time correction
    MDateRec date{};          // that date
    int32_t caseId = -1;      // the saved case, -1 for a generated cast

    bool operator==(const SearchHit&) const = default;
};

// Inserts a hit into a list kept in decreasing Julian day: by bisection, after
// the hits with an equal key, so equal keys stay in the order they were added.
void InsertHitByJulianDay(std::vector<SearchHit>& list, SearchHit hit);
// The same order for a whole batch found in sequence (one stable sort instead
// of one insertion per hit).
void SortHitsByJulianDay(std::vector<SearchHit>& list);

// The steps of a time sweep: the middle of every double hour (00:30, 02:30 …
// 22:30) from 1 January of `startYear` for `yearSpan` years, stepping the
// Julian day by 1/12 and reading the date back rounded to the minute. The
// sweep ends before a step that would leave year 9999.
class MTimeSweep {
public:
    MTimeSweep(MYiDateEx& dates, int startYear, int yearSpan);
    // The progress maximum of a sweep: yearSpan × 365.25 × 12, truncated.
    static int ProgressMaximum(int yearSpan);
    // The date of the next step; false when the sweep is over.
    bool Next(MDateRec& date);
    // The number of the step Next gave last, from 1.
    int Step() const { return step_; }

private:
    MYiDateEx& dates_;
    int startYear_;
    int yearSpan_;
    double julianDay_ = 0;
    double lastJulianDay_ = 0;
    MDateRec date_{};
    int step_ = 0;
};

class MHexloreSearchExt;

// The candidate of random cast number `number` (1..): a random valid date
// within the 30 years up to `currentYear`, then twelve random digits whose
// lines DigitsToRandomGua makes.
void FillRandomCandidate(CastInput& cast, int number, int currentYear, hex::Random& random, MYiDateEx& dates);
// The candidate of time-sweep step `number` on date `d`; false when no time
// cast can be made on that date.
bool FillTimeCandidate(MHexloreSearchExt& search, CastInput& cast, int number, const MDateRec& d, int startYear);

class MHexloreSearchExt {
public:
    MHexloreSearchExt();

    // Reads the chart options of AppDir + dat/set.ini; a search reads them
    // once before its first candidate.
    void LoadSettings();
    void SetSettings(const ChartSettings& settings) { settings_ = settings; }
    const ChartSettings& Settings() const { return settings_; }

    // Charts one candidate; false when its date is rejected (the reason in
    // LastError, which nobody shows).
    bool BuildFromRecord(const CastInput& cast);
    // Tests the chart built last.
    bool Matches(const GuaCondition& condition) const;
    // Fills pillars, pairText, julianDay and date from the chart built last.
    void ResultText(SearchHit& hit) const;
    // The star text of main line 0..5 (bottom first): the names of the stars
    // on its branch, each followed by a blank.
    std::string ShenShaFlags(int line) const;

    // The lines of a random cast from a string of digits: the first half's
    // digit sum is the upper number, the second half's the lower; the moving
    // line is drawn from `random`. Writes upperNumber, lowerNumber,
    // totalNumber, mainLines and changedLines of `cast`; false for a string
    // that is not digits only or has fewer than two.
    static bool DigitsToRandomGua(std::string_view digits, hex::Random& random, CastInput& cast);

    // The lines and time text of a time cast on date `d` (the 年月日时 rule
    // without an added number, `d` serving as clock and corrected time).
    // False, outputs untouched, when a year outside -4712..9999 would be
    // needed (hour 23 of 9999-12-31 included).
    bool BuildFromTime(const MDateRec& d, std::string& text, std::string& mainLines, std::string& changedLines);
    // The pillars, month and lunar day a time cast of `d` takes.
    bool CalcTimePillars(const MDateRec& d, casting::TimeCastInfo& info);

    const ChartData& Chart() const { return chartCopy_; }
    const CastInput& Cast() const { return input_; }
    const std::array<uint8_t, 9>& StarCounts() const { return starCounts_; }
    const MDateRec& CalendarDate() const { return dates_.calendarDate; }
    double CalendarJulianDay() const { return dates_.calendarJulianDay; }
    const std::string& LastError() const { return lastError_; }

private:
    void CountStars();

    ChartData chartCopy_;
    CastDates dates_;
    CastInput input_;
    ChartSettings settings_;
    std::array<uint8_t, 9> starCounts_{};
    MYiDateEx dateService_;
    std::string lastError_;
};
