// Chart builds per second, the whole way from a cast to its evaluated chart
// (date check, lunar date, pillars, construction, use gods, line evaluation):
//  - random casts at random dates 1900-2100, new casts every round, through
//    one date service per round as the case-store searches take them (the
//    process's table of solved terms fills as it does in a session);
//  - the chart-condition search's two-year sweep of time casts: every
//    two-hour step makes its time-cast lines (FillTimeCandidate) and builds
//    the chart (BuildFromRecord), a different two years each round, with the
//    search's own objects made anew;
//  - the chart alone on given pillars (ComputeChartOnPillars), for the share
//    of the date work.
// Figures are medians of the rounds.
//
//   build/bench/bench_chart [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchAppDir.h"
#include "BenchUtil.h"
#include "chart/HexloreEx.h"
#include "common/Random.h"
#include "records/SearchExt.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Seconds;

// A cast with random lines (each digit 1..4) and use god.
CastInput RandomCast(hex::Random& rnd) {
    CastInput in;
    in.mainLines.resize(6);
    in.changedLines.resize(6);
    for (int i = 0; i < 6; ++i) {
        const char d = static_cast<char>('1' + rnd.Below(4));
        in.mainLines[i] = d;
        in.changedLines[i] = d == '3' ? '2' : d == '4' ? '1' : d;
    }
    in.useGod = static_cast<uint8_t>(rnd.Below(13));
    in.longitude = 120.0f;
    in.birthYear = static_cast<int16_t>(1900 + rnd.Below(120));
    return in;
}

MDateRec RandomDate(hex::Random& rnd) {
    MDateRec d;
    d.year = static_cast<int16_t>(1900 + rnd.Below(201));
    d.month = static_cast<int16_t>(1 + rnd.Below(12));
    d.day = static_cast<int16_t>(1 + rnd.Below(28));
    d.hour = static_cast<int16_t>(rnd.Below(24));
    d.minute = static_cast<int16_t>(rnd.Below(60));
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
    bench::ScratchAppDir appDir;
    hex::Random rnd(20240601);
    constexpr int kScattered = 9000;
    ChartSettings plain;

    std::vector<double> scattered, sweep, onPillars;
    int refused = 0, sweepCharts = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<CastInput> casts;
        for (int i = 0; i < kScattered; ++i) {
            CastInput in = RandomCast(rnd);
            in.date = RandomDate(rnd);
            casts.push_back(in);
        }
        MYiDateEx dates;
        ChartData chart;
        CastDates d;
        std::string error;
        auto t0 = Clock::now();
        for (const CastInput& in : casts) refused += !ComputeCastChart(in, plain, dates, chart, d, error);
        scattered.push_back(Seconds(t0, Clock::now()) / kScattered);

        // The sweep as the search window runs it.
        MYiDateEx sweepDates;
        MHexloreSearchExt search;
        search.LoadSettings();
        const int startYear = 2023 + 2 * round;
        MTimeSweep steps(sweepDates, startYear, 2);
        MDateRec at;
        CastInput cast;
        int n = 0;
        t0 = Clock::now();
        while (steps.Next(at)) {
            if (FillTimeCandidate(search, cast, steps.Step(), at, startYear) && search.BuildFromRecord(cast)) ++n;
        }
        sweep.push_back(Seconds(t0, Clock::now()) / std::max(1, n));
        sweepCharts = n;

        // The same random casts on given pillars.
        const MPillarSet pillars{41, 3, 55, 49, 1};
        t0 = Clock::now();
        for (const CastInput& in : casts) ComputeChartOnPillars(in, plain, pillars, chart, error);
        onPillars.push_back(Seconds(t0, Clock::now()) / kScattered);
    }
    const double tScattered = Median(scattered), tSweep = Median(sweep), tPillars = Median(onPillars);
    std::printf("random casts, random dates 1900-2100 (ComputeCastChart): %8.2f us per chart, %9.0f charts/s (no target)%s\n",
                tScattered * 1e6, 1 / tScattered, refused ? " (some refused)" : "");
    std::printf("two-year time-cast sweep (FillTimeCandidate + BuildFromRecord): %8.2f us per step, %d charts, "
                "%.3f s per sweep (no target)\n",
                tSweep * 1e6, sweepCharts, tSweep * sweepCharts);
    std::printf("chart on given pillars only (ComputeChartOnPillars): %8.2f us per chart (%.1f%% of a random cast; no target)\n",
                tPillars * 1e6, 100 * tPillars / tScattered);
    return 0;
}
