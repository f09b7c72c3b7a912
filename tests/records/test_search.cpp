// The chart-condition search's chart maker: the condition test, the star
// counts, the random and time casts, the sweep's steps, the order of the
// hits, and the chart of a saved case against the main window's engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "casting/CastRules.h"
#include "casting/TimeCast.h"
#include "chart/HexloreEx.h"
#include "common/AppDir.h"
#include "common/Constants.h"
#include "common/Random.h"
#include "records/SearchExt.h"

namespace {

// Maps the moving digits 3 and 4 to the still digits 1 and 2, giving the hexagram before change
// for comparison with plain trigram lines.
std::string StillLines(std::string lines) {
    for (char& ch : lines) {
        if (ch == '3') ch = '1';
        if (ch == '4') ch = '2';
    }
    return lines;
}

CastInput Cast(const MDateRec& d, const std::string& mainLines) {
    CastInput c;
    c.name = "甲";
    c.date = d;
    c.mainLines = mainLines;
    c.changedLines = casting::ChangedLines(mainLines);
    c.longitude = 120.0f;
    c.latitude = 30.0f;
    c.birthYear = 1990;
    return c;
}

// Random casts on random dates from 1900 to 2099.
std::vector<CastInput> RandomCasts(int n, uint64_t seed) {
    // Dates come from FillRandomCandidate with the year replaced by one in 1900..2099; when that
    // makes the date invalid, such as 29 February in a common year, the day drops to 28, which
    // every month has.
    hex::Random random(seed);
    MYiDateEx dates;
    std::vector<CastInput> out;
    for (int i = 0; i < n; ++i) {
        CastInput c;
        FillRandomCandidate(c, i + 1, 2099, random, dates);
        c.date.year = static_cast<int16_t>(1900 + random.Next15() % 200);
        if (!dates.IsValidDate(c.date)) c.date.day = 28;
        c.useGod = static_cast<uint8_t>(random.Next15() % 13);
        c.sex = static_cast<uint8_t>(random.Next15() % 2);
        c.lunarInput = 0;
        out.push_back(c);
    }
    return out;
}

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override { search.SetSettings(ChartSettings{}); }
    MHexloreSearchExt search;
};

}  // namespace

TEST_F(SearchTest, EmptyConditionMatchesEveryBuiltChartAndBadDatesAreNoCandidates) {
    const GuaCondition none;
    for (const CastInput& c : RandomCasts(50, 7)) {
        ASSERT_TRUE(search.BuildFromRecord(c)) << search.LastError();
        // A condition with every field 0 asks nothing, so every chart that builds matches it.
        EXPECT_TRUE(search.Matches(none));
    }
    struct Bad {
        MDateRec date;
        uint8_t lunar;
    };
    // A 29 February in a common year, years past 9999 and before -4712, and a lunar date the
    // calendar rejects: none may build, and each must leave an error text.
    for (const Bad& b : {Bad{{2023, 2, 29, 10, 0}, 0}, Bad{{10000, 1, 1, 0, 0}, 0}, Bad{{-4713, 6, 1, 0, 0}, 0},
                         Bad{{2023, 1, 30, 10, 0}, 1}}) {
        CastInput c = Cast(b.date, "111111");
        c.lunarInput = b.lunar;
        EXPECT_FALSE(search.BuildFromRecord(c)) << b.date.year << "-" << b.date.month << "-" << b.date.day;
        EXPECT_FALSE(search.LastError().empty());
    }
}

TEST_F(SearchTest, UseLineConditionCountsAsOneAndItsPartsMustAllHold) {
    const std::vector<CastInput> casts = RandomCasts(400, 11);
    int relationHits = 0;
    int movingRelativeWithoutMoving = 0;
    for (const CastInput& c : casts) {
        ASSERT_TRUE(search.BuildFromRecord(c));
        const ChartData& chart = search.Chart();
        for (uint8_t use = 1; use <= 13; ++use) {
            GuaCondition q;
            q.useLine = use;
            EXPECT_TRUE(search.Matches(q)) << "a use line without parts always holds";
            // 月合 and 月破 of the same month branch never fall on one branch.
            q.useRelations = {1, 0, 1, 0};
            EXPECT_FALSE(search.Matches(q));
            q.useRelations = {0, 1, 0, 1};
            EXPECT_FALSE(search.Matches(q));
        }
        // The world line as use line: each part on its own against the chart.
        const LineEval& w = chart.worldEval;
        const int month = hex::BranchOf(chart.pillars.month);
        GuaCondition q;
        q.useLine = 6;
        q.useRelations = {1, 0, 0, 0};
        // Branches are numbered 子 = 1 up to 戌 = 11 with 亥 = 0, and harmony pairs sum to 3 modulo
        // 12: a 寅 month (3) pairs with (15 - 3) % 12 = 0, 亥.
        const bool harmony = w.branch == (15 - month) % 12;
        EXPECT_EQ(search.Matches(q), harmony);
        relationHits += harmony;
        q.useRelations = {0, 0, 1, 0};
        // The clash is six branches on: 寅 (3) clashes with (3 + 6) % 12 = 9, 申.
        EXPECT_EQ(search.Matches(q), w.branch == (month + 6) % 12);
        q.useRelations = {};
        q.useStrength = 1;
        // Strength 1 asks for state 0 or 1 and strength 2 for 2 or more; useMoving on top of it
        // also needs a moving digit (above 2) on the world line.
        EXPECT_EQ(search.Matches(q), w.state <= 1);
        q.useStrength = 2;
        EXPECT_EQ(search.Matches(q), w.state >= 2);
        q.useMoving = 1;
        EXPECT_EQ(search.Matches(q), w.state >= 2 && w.digit > 2);
        q = GuaCondition{};
        q.useLine = 6;
        q.useVoid = 1;
        EXPECT_EQ(search.Matches(q), w.branch == chart.voidBranch[0] || w.branch == chart.voidBranch[1]);
        const std::array<int, 4> codes = {0, 10, 20, 7};
        for (uint8_t k = 1; k <= 4; ++k) {
            q = GuaCondition{};
            q.useLine = 6;
            // Each change choice asks for one fixed changeCode, taken in order from codes.
            q.useChange = k;
            EXPECT_EQ(search.Matches(q), w.changeCode == codes[k - 1]);
        }
        // A moving-line condition without moving lines is not counted.
        if (chart.movingCount == 0) {
            // Without moving lines, the moving relative and spirit conditions are passed over;
            // movingLines 1 asks for exactly one moving line and so fails.
            q = GuaCondition{};
            q.movingRelative = 4;
            q.movingSpirit = 2;
            EXPECT_TRUE(search.Matches(q));
            q.movingLines = 1;
            EXPECT_FALSE(search.Matches(q));
            ++movingRelativeWithoutMoving;
        }
    }
    EXPECT_GT(relationHits, 0);
}

TEST_F(SearchTest, WorldMovingPalaceAndBranchConditions) {
    for (const CastInput& c : RandomCasts(200, 3)) {
        ASSERT_TRUE(search.BuildFromRecord(c));
        const ChartData& ch = search.Chart();
        const int world = ch.worldEval.line;
        for (uint8_t v = 1; v <= 6; ++v) {
            GuaCondition q;
            q.worldSpirit = v;
            EXPECT_EQ(search.Matches(q), ch.spirit[world] == v - 1);
            q = GuaCondition{};
            q.movingSpirit = v;
            bool any = false, has = false;
            for (int i = 0; i < 6; ++i)
                if (c.mainLines[5 - i] > '2') {
                    any = true;
                    has = has || ch.spirit[i] == v - 1;
                }
            EXPECT_EQ(search.Matches(q), !any || has);
        }
        for (uint8_t v = 1; v <= 5; ++v) {
            GuaCondition q;
            q.worldRelative = v;
            EXPECT_EQ(search.Matches(q), ch.relative[world] == v - 1);
        }
        for (uint8_t p = 1; p <= 8; ++p) {
            GuaCondition q;
            q.palace = p;
            EXPECT_EQ(search.Matches(q), ch.mainGua.palace == p - 1);
        }
        for (uint8_t b = 1; b <= 12; ++b) {
            GuaCondition q;
            q.monthBranch = b;
            EXPECT_EQ(search.Matches(q), hex::BranchOf(ch.pillars.month) == b % 12);
            // monthBranch is still b, so both the month and the day branch must be b; b = 12
            // stands for branch 0.
            q.dayBranch = b;
            EXPECT_EQ(search.Matches(q),
                      hex::BranchOf(ch.pillars.month) == b % 12 && hex::BranchOf(ch.pillars.day) == b % 12);
        }
        GuaCondition q;
        q.movingLines = 1;
        EXPECT_EQ(search.Matches(q), ch.movingCount == 1);
        q.movingLines = 2;
        EXPECT_EQ(search.Matches(q), ch.movingCount >= 2);
    }
}

TEST_F(SearchTest, MainNameMatchesTheLongOrShortNameOnly) {
    // The first digit is the top line, so only the top of 乾 moves and the changed hexagram is 夬.
    ASSERT_TRUE(search.BuildFromRecord(Cast({2024, 3, 5, 10, 0}, "311111")));
    struct Case {
        const char* name;
        bool matches;
    };
    // Only an exact short or long name matches: not a prefix, another name or a trailing blank.
    for (const Case& k : {Case{"乾", true}, Case{"乾为天", true}, Case{"乾为", false}, Case{"坤", false},
                          Case{"乾为天 ", false}}) {
        GuaCondition q;
        q.mainName = k.name;
        EXPECT_EQ(search.Matches(q), k.matches) << k.name;
    }
    SearchHit hit;
    search.ResultText(hit);
    EXPECT_EQ(hit.pairText, "乾 之 夬");
}

TEST_F(SearchTest, StarsFallByTheDayPillar) {
    int jiaDays = 0, yinDays = 0;
    for (const CastInput& c : RandomCasts(600, 5)) {
        ASSERT_TRUE(search.BuildFromRecord(c));
        const ChartData& ch = search.Chart();
        const int stem = hex::StemOf(ch.pillars.day);
        const int branch = hex::BranchOf(ch.pillars.day);
        if (stem == 1) {  // 甲: 贵人 on 丑 and 未
            ++jiaDays;
            int lines = 0;
            for (int i = 0; i < 6; ++i) {
                const bool on = ch.branch[i] == 2 || ch.branch[i] == 8;
                lines += on;
                // On a 甲 day 贵人 falls on 丑 (2) and 未 (8); each line's flag text and slot 3 of
                // StarCounts must agree with the lines on those branches.
                EXPECT_EQ(search.ShenShaFlags(i).find("贵人") != std::string::npos, on);
            }
            EXPECT_EQ(search.StarCounts()[3], lines);
            GuaCondition q;
            q.stars[3] = 1;
            EXPECT_EQ(search.Matches(q), lines > 0);
        }
        if (branch == 3) {  // 寅: 驿马 on 申
            ++yinDays;
            int lines = 0;
            for (int i = 0; i < 6; ++i) lines += ch.branch[i] == 9;
            // On a 寅 day 驿马 falls on 申 (9), counted in slot 0.
            EXPECT_EQ(search.StarCounts()[0], lines);
        }
        // Every flagged star must be there.
        GuaCondition q;
        // Flagged stars are joined by and: slots 0 and 8 must both count above zero.
        q.stars = {1, 0, 0, 0, 0, 0, 0, 0, 1};
        EXPECT_EQ(search.Matches(q), search.StarCounts()[0] > 0 && search.StarCounts()[8] > 0);
    }
    EXPECT_GT(jiaDays, 10);
    EXPECT_GT(yinDays, 10);
}

TEST_F(SearchTest, StarTextOfALineFollowsItsFixedOrder) {
    // 2024-01-01 is 甲子: 贵人 丑未, 太极 子午, 桃花 酉, 将星 子, 驿马 寅, 华盖 辰,
    // 劫煞 巳, 灾煞 午, 日禄 寅, 金舆 辰, 羊刃 卯.
    MYiDateEx dates;
    ASSERT_EQ(dates.DayCycleIndex({2024, 1, 1, 12, 0}), 1);
    // 乾为天: 子 寅 辰 午 申 戌 from the bottom.
    ASSERT_TRUE(search.BuildFromRecord(Cast({2024, 1, 1, 12, 0}, "111111")));
    // Each line lists its stars in a fixed order, each followed by a blank; 申 and 戌 carry none.
    // Each count is the number of lines with that star, e.g. slot 0 is 1 for the single 寅 line.
    const std::array<const char*, 6> want = {"太极 将星 ", "驿马 日禄 ", "华盖 金舆 ", "太极 灾煞 ", "", ""};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(search.ShenShaFlags(i), want[i]) << i;
    EXPECT_EQ(search.StarCounts(), (std::array<uint8_t, 9>{1, 0, 1, 0, 0, 1, 1, 0, 1}));
}

TEST_F(SearchTest, RandomDigitsGiveTheTrigramsOfTheirHalfSums) {
    hex::Random random(42);
    CastInput c;
    // 3+4+5+6+2+1 = 21, 9+9+9+0+0+0 = 27
    ASSERT_TRUE(MHexloreSearchExt::DigitsToRandomGua("345621999000", random, c));
    // The upper and lower numbers are the digit sums of the two halves, and the total is 21 + 27 =
    // 48. The expected trigram index is one below the remainder modulo 8: 21 % 8 = 5 gives 4, and
    // 27 % 8 = 3 gives 2.
    EXPECT_EQ(c.upperNumber, 21);
    EXPECT_EQ(c.lowerNumber, 27);
    EXPECT_EQ(c.totalNumber, 48);
    EXPECT_EQ(StillLines(c.mainLines), hex::TrigramLines(4) + hex::TrigramLines(2));  // 风火家人
    EXPECT_EQ(c.changedLines, casting::ChangedLines(c.mainLines));
    int moving = 0;
    for (char ch : c.mainLines) moving += ch > '2';
    EXPECT_EQ(moving, 1);
    // Remainder 0 is 坤.
    ASSERT_TRUE(MHexloreSearchExt::DigitsToRandomGua("800000440000", random, c));
    // 8 % 8 = 0 on both halves, and remainder 0 gives index 7.
    EXPECT_EQ(StillLines(c.mainLines), hex::TrigramLines(7) + hex::TrigramLines(7));
    for (const char* bad : {"", "1", "12a456789012"}) EXPECT_FALSE(MHexloreSearchExt::DigitsToRandomGua(bad, random, c));
}

TEST_F(SearchTest, RandomCandidatesAreValidCastsWithinThirtyYears) {
    hex::Random random(9);
    MYiDateEx dates;
    std::array<int, 6> movingAt{};
    for (int i = 1; i <= 3000; ++i) {
        CastInput c;
        // Years fall within thirty years up to the end year, 1996..2026, and the birth year is
        // that lower bound.
        FillRandomCandidate(c, i, 2026, random, dates);
        ASSERT_GE(c.date.year, 1996);
        ASSERT_LE(c.date.year, 2026);
        ASSERT_TRUE(dates.IsValidDate(c.date));
        EXPECT_EQ(c.name, "某人" + std::to_string(i));
        EXPECT_EQ(c.birthYear, 1996);
        EXPECT_EQ(c.method, casting::kCastRandom);
        EXPECT_EQ(c.totalNumber, c.upperNumber + c.lowerNumber);
        for (int k = 0; k < 6; ++k) movingAt[k] += c.mainLines[k] > '2';
        ASSERT_TRUE(search.BuildFromRecord(c)) << search.LastError();
    }
    for (int n : movingAt) EXPECT_GT(n, 300);
}

TEST_F(SearchTest, TimeCastFollowsTheProgramsTimeRule) {
    MYiDateEx dates;
    const MDateRec d{2024, 6, 15, 9, 30};
    std::string text, mainLines, changedLines;
    ASSERT_TRUE(search.BuildFromTime(d, text, mainLines, changedLines));
    // The same rule as the time dialog without an added number.
    casting::CastClock clock;
    clock.SetDate(d);
    clock.second = 0;
    casting::TimeCastInfo info;
    std::string error;
    ASSERT_TRUE(casting::ComputeTimeCastInfo(dates, clock, clock, 0, info, error, false));
    std::string m, c;
    ASSERT_TRUE(casting::TimeCastLines(info, 0, 0, m, c));
    EXPECT_EQ(mainLines, m);
    EXPECT_EQ(changedLines, c);
    // The text starts with the solar date, seconds as 0, and the lunar year, and ends with the
    // double hour: 9:30 is in 巳, whose two characters fill the last 6 UTF-8 bytes.
    EXPECT_EQ(text.rfind("公:2024-6-15_9:30:0，农:甲辰年", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 6), "巳时");

    // Outside -4712..9999 nothing is written.
    std::string keep = "x";
    // 23:30 on 31 December 9999 is refused along with the out-of-range years, and failure leaves
    // the outputs as they were.
    for (const MDateRec& out : {MDateRec{10000, 1, 1, 0, 30}, MDateRec{9999, 12, 31, 23, 30},
                                MDateRec{-4713, 12, 31, 0, 30}}) {
        EXPECT_FALSE(search.BuildFromTime(out, keep, keep, keep));
        EXPECT_EQ(keep, "x");
    }
    CastInput cast;
    ASSERT_TRUE(FillTimeCandidate(search, cast, 7, d, 2024));
    EXPECT_EQ(cast.name, "某人7");
    EXPECT_EQ(cast.methodName, "时间起卦");
    // The birth year is thirty years before the given year, 2024 - 30 = 1994, and the number
    // fields stay 0.
    EXPECT_EQ(cast.birthYear, 1994);
    EXPECT_EQ(cast.castText, text);
    EXPECT_EQ(cast.upperNumber, 0);
}

TEST(TimeSweep, StepsThroughTheDoubleHoursOfTheYears) {
    MYiDateEx dates;
    struct Case {
        int start;
        int span;
        int steps;
        MDateRec first;
        MDateRec last;
    };
    // Each day gives twelve steps at minute 30 of each even hour. 2000 is leap, so (366 + 365) ×
    // 12 = 8772, and 2001..2002 gives 730 × 12 = 8760. A span from 9999 stops at that year, 365 ×
    // 12 = 4380, and -120 is leap like 2000.
    for (const Case& k : {Case{2000, 2, 8772, {2000, 1, 1, 0, 30}, {2001, 12, 31, 22, 30}},
                          Case{2001, 2, 8760, {2001, 1, 1, 0, 30}, {2002, 12, 31, 22, 30}},
                          Case{9999, 2, 4380, {9999, 1, 1, 0, 30}, {9999, 12, 31, 22, 30}},
                          Case{-120, 2, 8772, {-120, 1, 1, 0, 30}, {-119, 12, 31, 22, 30}}}) {
        MTimeSweep sweep(dates, k.start, k.span);
        MDateRec d, first, last;
        int n = 0;
        while (sweep.Next(d)) {
            if (n == 0) first = d;
            ASSERT_EQ(d.minute, 30) << n;
            ASSERT_EQ(d.hour % 2, 0) << n;
            last = d;
            ++n;
            ASSERT_EQ(sweep.Step(), n);
        }
        EXPECT_EQ(n, k.steps) << k.start;
        EXPECT_EQ(first, k.first);
        EXPECT_EQ(last, k.last);
    }
    // The maximum uses years of 365.25 days: 2 × 365.25 × 12 = 8766.
    EXPECT_EQ(MTimeSweep::ProgressMaximum(2), 8766);
}

TEST(SearchHits, EqualJulianDaysKeepTheOrderFound) {
    // Hits go latest Julian day first, equal days in the order inserted: 9 gives id 3, the 7s ids
    // 1 and 4, the 5s ids 0, 2 and 5, then 1 gives id 6. Sorting a whole list must give the same
    // order.
    const std::vector<double> keys = {5, 7, 5, 9, 7, 5, 1};
    std::vector<SearchHit> inserted, sorted;
    for (size_t i = 0; i < keys.size(); ++i) {
        SearchHit h;
        h.julianDay = keys[i];
        h.caseId = static_cast<int32_t>(i);
        InsertHitByJulianDay(inserted, h);
        sorted.push_back(h);
    }
    SortHitsByJulianDay(sorted);
    std::vector<int> ids;
    for (const SearchHit& h : inserted) ids.push_back(h.caseId);
    EXPECT_EQ(ids, (std::vector<int>{3, 1, 4, 0, 2, 5, 6}));
    EXPECT_EQ(inserted, sorted);
}

// The search's chart of a cast is the main window's chart of it, field by
// field, under the default options and under changed ones.
TEST(SearchChart, EqualsTheEnginesChartOfTheSameCase) {
    namespace fs = std::filesystem;
    const std::string oldDir = hex::AppDir();
    char tmpl[] = "/tmp/hexsearch-XXXXXX";
    // A fresh temporary folder is set as the app folder so both sides read the set.ini written
    // below; the old folder is put back at the end.
    const fs::path dir = mkdtemp(tmpl);
    fs::create_directories(dir / "dat");
    hex::SetAppDir(dir.string());
    for (const char* ini : {"", "[set]\nqiangua=1\nidate=1\nfushen=1\ntimegua=1\n"}) {
        std::ofstream(dir / "dat" / "set.ini") << ini;
        MHexloreSearchExt search;
        search.LoadSettings();
        CHexloreEx engine;
        int compared = 0;
        for (const CastInput& c : RandomCasts(300, 1234)) {
            TRecordData rec;
            rec.cast = c;
            // Both must agree on whether a chart builds; compared reaching 300 shows every cast
            // built.
            ASSERT_EQ(engine.ShowGua(rec), search.BuildFromRecord(c));
            if (!engine.HasChart()) continue;
            EXPECT_EQ(search.Chart(), engine.Chart());
            SearchHit hit;
            search.ResultText(hit);
            EXPECT_EQ(hit.julianDay, engine.CalendarJulianDay());
            EXPECT_EQ(hit.date, engine.CalendarDate());
            EXPECT_EQ(hit.pillars, engine.Chart().pillars);
            ++compared;
        }
        EXPECT_EQ(compared, 300);
    }
    hex::SetAppDir(oldDir);
    fs::remove_all(dir);
}
