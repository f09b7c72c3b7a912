/*
 * Charts candidate casts by the engine's ComputeCastChart and tests them against a GuaCondition.
 * BuildFromRecord fills chartCopy_ and dates_, then refreshes starCounts_. Matches, ResultText and
 * ShenShaFlags all read that last chart, so they only mean something after a successful
 * BuildFromRecord. Candidates come from saved cases, from FillRandomCandidate, or from MTimeSweep
 * dates that FillTimeCandidate turns into time casts through BuildFromTime. Found hits are kept in
 * decreasing Julian day by InsertHitByJulianDay or SortHitsByJulianDay.
 */
#include "records/SearchExt.h"

#include <algorithm>

#include "casting/CastRules.h"
#include "casting/TimeCast.h"
#include "chart/LineEval.h"
#include "chart/ShenSha.h"
#include "common/AppDir.h"
#include "common/Constants.h"
#include "common/Random.h"

namespace {

// Indexes of the searchable stars in the star table (ShenShaStars).
constexpr std::array<int, 9> kSearchStarTableIndex = {0, 1, 2, 3, 5, 6, 7, 8, 9};
// The order of a line's star text: 贵人, 太极, the one group star on the branch
// (桃花 将星 驿马 华盖 劫煞 灾煞), 日禄, 金舆, 羊刃.
constexpr std::array<int, 11> kFlagOrder = {3, 4, 1, 7, 0, 6, 8, 9, 2, 10, 5};

// changeCode of each useChange value 1..4: 化比和, 化进神, 化退神, 化入墓.
constexpr std::array<int, 4> kChangeCodes = {kChangeSame, kChangeAdvance, kChangeRetreat, kChangeTomb};

// Linear search of the star's branch list.
bool Falls(const ShenShaStar& star, int branch) {
    return std::find(star.branches.begin(), star.branches.end(), branch) != star.branches.end();
}

// Maps a zero-based use index to its record: 0..4 are useEvals, 5 is the world, 6 is the response,
// and 7..12 are lineEvals[0..5]. For example, useLine 9 gives index 8, which is lineEvals[1].
// There is no range check here; Matches rejects useLine above 13 before calling.
const LineEval& EvalRecord(const ChartData& c, int index) {
    if (index < 5) return c.useEvals[static_cast<size_t>(index)];
    if (index == 5) return c.worldEval;
    if (index == 6) return c.responseEval;
    return c.lineEvals[static_cast<size_t>(index - 7)];
}

// The use-line condition: every part that is used must hold.
bool UseLineHolds(const ChartData& c, const GuaCondition& q) {
    const LineEval& r = EvalRecord(c, q.useLine - 1);
    int used = 0;
    int held = 0;
    // Counts each part in use. The result is true only when every used part held, so a condition
    // with no parts in use passes (0 == 0).
    const auto part = [&](bool holds) {
        ++used;
        if (holds) ++held;
    };
    // States of 0 or 1 count as strength 1 and larger states as 2.
    if (q.useStrength != 0) part((r.state <= 1 ? 1 : 2) == q.useStrength);
    // A digit above 2 marks a moving line; Matches uses the same test.
    if (q.useMoving == 1) part(r.digit > 2);
    if (q.useVoid == 1) part(r.branch == c.voidBranch[0] || r.branch == c.voidBranch[1]);
    const int month = hex::BranchOf(c.pillars.month);
    const int day = hex::BranchOf(c.pillars.day);
    // Targets in useRelations order: the harmony partners of the month and day branches, then the
    // branches six apart. For example, month branch 2 gives 8.
    const std::array<int, 4> wanted = {HarmonyPartner(month), HarmonyPartner(day), (month + 6) % 12,
                                       (day + 6) % 12};
    bool anyRelation = false;
    bool relationsHold = true;
    // All ticked relations are checked together and count as a single part.
    for (size_t i = 0; i < 4; ++i)
        if (q.useRelations[i] == 1) {
            anyRelation = true;
            if (r.branch != wanted[i]) relationsHold = false;
        }
    if (anyRelation) part(relationsHold);
    if (q.useChange >= 1 && q.useChange <= 4) part(r.changeCode == kChangeCodes[q.useChange - 1]);
    else if (q.useChange != 0) part(false);
    return used == held;
}

}  // namespace

// Bisection moves right past equal or larger keys. For example, inserting 20 into 30,20,20,10 ends
// with lo = 3, so the new hit lands after both 20s. An empty list gives position 0.
void InsertHitByJulianDay(std::vector<SearchHit>& list, SearchHit hit) {
    int lo = 0;
    int hi = static_cast<int>(list.size()) - 1;
    const double k = hit.julianDay;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (k > list[static_cast<size_t>(mid)].julianDay) hi = mid - 1;
        else lo = mid + 1;
    }
    list.insert(list.begin() + lo, std::move(hit));
}

void SortHitsByJulianDay(std::vector<SearchHit>& list) {
    // stable_sort with > keeps hits with equal days in the order they were found.
    std::stable_sort(list.begin(), list.end(),
                     [](const SearchHit& a, const SearchHit& b) { return a.julianDay > b.julianDay; });
}

MHexloreSearchExt::MHexloreSearchExt() = default;

void MHexloreSearchExt::LoadSettings() { settings_ = LoadChartSettings(hex::AppPath("dat/set.ini")); }

bool MHexloreSearchExt::BuildFromRecord(const CastInput& cast) {
    input_ = cast;
    // The engine's own pipeline, so the search charts a case exactly as the
    // main window does.
    if (!ComputeCastChart(input_, settings_, dateService_, chartCopy_, dates_, lastError_)) return false;
    CountStars();
    return true;
}

// For each searchable star (index i in kSearchStars order, mapped to the table by
// kSearchStarTableIndex), counts how many of the six main lines have a branch inside it. A count
// of 0 means no line carries that star.
void MHexloreSearchExt::CountStars() {
    starCounts_.fill(0);
    const auto stars = ShenShaStars(chartCopy_.pillars.day);
    for (int line = 0; line < 6; ++line) {
        const int b = chartCopy_.branch[static_cast<size_t>(line)];
        for (size_t i = 0; i < kSearchStarTableIndex.size(); ++i)
            if (Falls(stars[static_cast<size_t>(kSearchStarTableIndex[i])], b)) ++starCounts_[i];
    }
}

// Lines outside 0..5 give an empty string. Names follow kFlagOrder rather than table order, and a
// non-empty result ends with a blank.
std::string MHexloreSearchExt::ShenShaFlags(int line) const {
    if (line < 0 || line > 5) return {};
    const auto stars = ShenShaStars(chartCopy_.pillars.day);
    const int b = chartCopy_.branch[static_cast<size_t>(line)];
    std::string out;
    for (int i : kFlagOrder)
        if (Falls(stars[static_cast<size_t>(i)], b)) {
            out += stars[static_cast<size_t>(i)].name;
            out += ' ';
        }
    return out;
}

// Every active condition must hold. With none active, 0 == 0 and any chart matches.
bool MHexloreSearchExt::Matches(const GuaCondition& q) const {
    const ChartData& c = chartCopy_;
    int active = 0;
    int satisfied = 0;
    const auto condition = [&](bool holds) {
        ++active;
        if (holds) ++satisfied;
    };
    // Taking mod 12 maps the value 12 to branch 0.
    if (q.monthBranch != 0) condition(q.monthBranch % 12 == hex::BranchOf(c.pillars.month));
    if (q.dayBranch != 0) condition(q.dayBranch % 12 == hex::BranchOf(c.pillars.day));
    // The bound keeps EvalRecord inside lineEvals; a larger useLine fails without calling
    // UseLineHolds.
    if (q.useLine != 0) condition(q.useLine <= 13 && UseLineHolds(c, q));
    if (q.movingLines == 1) condition(c.movingCount == 1);
    else if (q.movingLines == 2) condition(c.movingCount >= 2);
    else if (q.movingLines != 0) condition(false);
    // Taking mod 6 keeps the index inside the six-entry relative and spirit arrays.
    const size_t world = c.worldEval.line % 6;
    // Condition values are one-based and the chart's are zero-based, so one is subtracted.
    if (q.worldRelative != 0) condition(c.relative[world] == q.worldRelative - 1);
    if (q.worldSpirit != 0) condition(c.spirit[world] == q.worldSpirit - 1);
    // A moving-line condition counts only when some line moves.
    const auto movingHas = [&](const LineBytes& values, int wanted) {
        bool any = false;
        bool found = false;
        for (const LineEval& e : c.lineEvals)
            if (e.digit > 2) {
                any = true;
                if (values[e.line % 6] == wanted) found = true;
            }
        // With no moving line the condition is never registered, so a static chart passes
        // moving-relative and moving-spirit tests.
        if (any) condition(found);
    };
    if (q.movingRelative != 0) movingHas(c.relative, q.movingRelative - 1);
    if (q.movingSpirit != 0) movingHas(c.spirit, q.movingSpirit - 1);
    bool anyStar = false;
    bool starsHold = true;
    // Every ticked star must fall on at least one line; together they form one condition.
    for (size_t i = 0; i < q.stars.size(); ++i)
        if (q.stars[i] == 1) {
            anyStar = true;
            if (starCounts_[i] == 0) starsHold = false;
        }
    if (anyStar) condition(starsHold);
    if (q.palace != 0) condition(c.mainGua.palace == q.palace - 1);
    if (!q.mainName.empty()) {
        const int n = c.mainGua.Number();
        // A hexagram number outside 0..63 fails the name test.
        const bool known = n >= 0 && n < 64;
        condition(known && (q.mainName == hex::kHexagramNames[static_cast<size_t>(n)] ||
                            q.mainName == hex::kHexagramShortNames[static_cast<size_t>(n)]));
    }
    return active == satisfied;
}

void MHexloreSearchExt::ResultText(SearchHit& hit) const {
    const auto shortName = [](const GuaInfo& g) {
        const int n = g.Number();
        // An unknown hexagram number gives an empty name in pairText.
        return n >= 0 && n < 64 ? std::string(hex::kHexagramShortNames[static_cast<size_t>(n)]) : std::string();
    };
    hit.pillars = chartCopy_.pillars;
    hit.pairText = shortName(chartCopy_.mainGua) + " 之 " + shortName(chartCopy_.changedGua);
    // The calendar day of the entered date, which is the key the hit lists are ordered by.
    hit.julianDay = dates_.calendarJulianDay;
    hit.date = dates_.calendarDate;
}

bool MHexloreSearchExt::DigitsToRandomGua(std::string_view digits, hex::Random& random, CastInput& cast) {
    if (digits.size() < 2) return false;
    for (char ch : digits)
        if (ch < '0' || ch > '9') return false;
    // The first half gets the extra digit's share to the second: for "12345", half is 2, so a =
    // 1+2 = 3 and b = 3+4+5 = 12.
    const size_t half = digits.size() / 2;
    int a = 0;
    int b = 0;
    for (size_t i = 0; i < digits.size(); ++i) (i < half ? a : b) += digits[i] - '0';
    // The moving line is drawn, not taken from the numbers.
    const int moving = random.Next15() % 6;
    std::string mainLines;
    std::string changedLines;
    if (!casting::LinesOfTrigrams(casting::TrigramOfSum(a), casting::TrigramOfSum(b), moving == 0 ? 6 : moving,
                                  mainLines, changedLines))
        return false;
    // Written only after LinesOfTrigrams succeeds, so on any failure `cast` is unchanged.
    cast.upperNumber = static_cast<int16_t>(a);
    cast.lowerNumber = static_cast<int16_t>(b);
    cast.totalNumber = static_cast<int16_t>(a + b);
    cast.mainLines = std::move(mainLines);
    cast.changedLines = std::move(changedLines);
    return true;
}

bool MHexloreSearchExt::CalcTimePillars(const MDateRec& d, casting::TimeCastInfo& info) {
    casting::CastClock clock;
    clock.SetDate(d);
    clock.second = 0;
    // The same clock serves as both entered and corrected time, with seconds zeroed.
    return casting::ComputeTimeCastInfo(dateService_, clock, clock, settings_.timegua, info, lastError_, false);
}

bool MHexloreSearchExt::BuildFromTime(const MDateRec& d, std::string& text, std::string& mainLines,
                                      std::string& changedLines) {
    casting::TimeCastInfo info;
    if (!CalcTimePillars(d, info)) return false;
    std::string m;
    std::string c;
    if (!casting::TimeCastLines(info, 0, 0, m, c)) return false;
    // Outputs are moved only after both steps succeed.
    text = std::move(info.hint);
    mainLines = std::move(m);
    changedLines = std::move(c);
    return true;
}

// ---- the time sweep --------------------------------------------------------------------

MTimeSweep::MTimeSweep(MYiDateEx& dates, int startYear, int yearSpan)
    : dates_(dates), startYear_(startYear), yearSpan_(yearSpan) {}

// For example, yearSpan 2 gives 2 × 365.25 × 12 = 8766.
int MTimeSweep::ProgressMaximum(int yearSpan) { return static_cast<int>(yearSpan * 365.25 * 12); }

bool MTimeSweep::Next(MDateRec& date) {
    // The first call checks the range and starts at 00:30 on 1 January. Every later call adds two
    // hours (1/12 day).
    if (step_ == 0) {
        if (startYear_ < kMinYear || startYear_ > kMaxYear || yearSpan_ < 1) return false;
        date_ = MDateRec{static_cast<int16_t>(startYear_), 1, 1, 0, 30};
        julianDay_ = dates_.ToJulianDay(date_);
        lastJulianDay_ = dates_.ToJulianDay(MDateRec{kMaxYear, 12, 31, 23, 59});
    } else {
        julianDay_ += 1.0 / 12.0;
        // Past 9999-12-31 there is no calendar to step into.
        if (julianDay_ > lastJulianDay_) return false;
        dates_.FromJulianDay(julianDay_, date_);
        // The span is checked on the converted date. For example, startYear 2000 with span 1 stops
        // at the first step falling in 2001.
        if (date_.year - startYear_ >= yearSpan_) return false;
    }
    // Counts only the dates actually returned.
    ++step_;
    date = date_;
    return true;
}

// ---- generated candidates ----------------------------------------------------------------

namespace {

void FillGeneratedCommon(CastInput& c, int number, int birthYear) {
    // Resets every field of the cast, then sets the fixed name, question, place and coordinates
    // shared by generated candidates.
    c = CastInput{};
    c.name = "某人" + std::to_string(number);
    c.question = "心中所想";
    c.provinceIndex = 34;
    c.cityIndex = 0;
    c.longitude = 120.0f;
    c.latitude = 30.0f;
    c.birthYear = static_cast<int16_t>(birthYear);
    c.place = "未知地";
}

}  // namespace

void FillRandomCandidate(CastInput& c, int number, int currentYear, hex::Random& random, MYiDateEx& dates) {
    FillGeneratedCommon(c, number, currentYear - 30);
    c.methodName = "随机起卦";
    c.method = casting::kCastRandom;
    MDateRec d;
    do {
        // Years range from currentYear-30 to currentYear. Day draws up to 31 produce invalid dates
        // that IsValidDate rejects, and those dates are redrawn.
        d.year = static_cast<int16_t>(currentYear - 30 + random.Next15() % 31);
        d.month = static_cast<int16_t>(random.Next15() % 12 + 1);
        d.day = static_cast<int16_t>(random.Next15() % 31 + 1);
        d.hour = static_cast<int16_t>(random.Next15() % 24);
        d.minute = static_cast<int16_t>(random.Next15() % 60);
    } while (!dates.IsValidDate(d));
    c.date = d;
    std::string digits;
    // Twelve generated digits always pass DigitsToRandomGua's digit check.
    for (int i = 0; i < 12; ++i) digits += static_cast<char>('0' + random.Next15() % 10);
    MHexloreSearchExt::DigitsToRandomGua(digits, random, c);
}

bool FillTimeCandidate(MHexloreSearchExt& search, CastInput& c, int number, const MDateRec& d, int startYear) {
    FillGeneratedCommon(c, number, startYear - 30);
    c.methodName = "时间起卦";
    c.method = casting::kCastTime;
    c.date = d;
    // Returns BuildFromTime's result; on failure the cast's lines stay as FillGeneratedCommon
    // reset them.
    return search.BuildFromTime(d, c.castText, c.mainLines, c.changedLines);
}
