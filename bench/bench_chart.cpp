// Chart builds per second, the whole way from a cast to its evaluated chart
// (date check, lunar date, pillars, construction, use gods, line evaluation),
// as every cast and every candidate of the chart-condition search takes it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "chart/HexloreEx.h"
#include "common/Random.h"

namespace {

using Clock = std::chrono::steady_clock;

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

// Seconds per chart over the given casts, best of three rounds.
double PerChart(const std::vector<CastInput>& casts, const ChartSettings& settings, int& failures) {
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        MYiDateEx dates;
        ChartData chart;
        CastDates d;
        std::string error;
        failures = 0;
        const auto start = Clock::now();
        for (const CastInput& in : casts)
            if (!ComputeCastChart(in, settings, dates, chart, d, error)) ++failures;
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count() / casts.size());
    }
    return best;
}

}  // namespace

int main() {
    hex::Random rnd(20240601);
    constexpr int kSweep = 9000;  // charts of a two-year sweep of the chart-condition search

    std::vector<CastInput> scattered;
    for (int i = 0; i < kSweep; ++i) {
        CastInput in = RandomCast(rnd);
        in.date = RandomDate(rnd);
        scattered.push_back(in);
    }

    // Two years in steps of about two hours: consecutive dates, as a sweep walks them.
    std::vector<CastInput> sweep;
    MYiDateEx dates;
    MDateRec d{2023, 1, 1, 0, 0};
    const double start = dates.ToJulianDay(d);
    for (int i = 0; i < kSweep; ++i) {
        CastInput in = RandomCast(rnd);
        dates.FromJulianDay(start + i * (730.0 / kSweep), in.date);
        sweep.push_back(in);
    }

    ChartSettings plain;
    ChartSettings solar;
    solar.idate = 1;
    int failures = 0;
    const double tScattered = PerChart(scattered, plain, failures);
    std::printf("random casts, random dates 1900-2100: %8.2f us per chart, %9.0f charts/s, "
                "%d charts in %.3f of a second (%d refused)\n",
                tScattered * 1e6, 1 / tScattered, kSweep, tScattered * kSweep, failures);
    const double tSweep = PerChart(sweep, plain, failures);
    std::printf("two-year sweep, consecutive dates:    %8.2f us per chart, %9.0f charts/s, "
                "%d charts in %.3f of a second (%d refused)\n",
                tSweep * 1e6, 1 / tSweep, kSweep, tSweep * kSweep, failures);
    const double tSolar = PerChart(sweep, solar, failures);
    std::printf("the same sweep in true solar time:    %8.2f us per chart (%.2f x Beijing time)\n", tSolar * 1e6,
                tSolar / tSweep);

    // The chart alone on given pillars: the share of the date work in a build.
    MPillarSet pillars{41, 3, 55, 49, 1};
    ChartData chart;
    std::string error;
    const auto t0 = Clock::now();
    for (const CastInput& in : sweep) ComputeChartOnPillars(in, plain, pillars, chart, error);
    const double tChart = std::chrono::duration<double>(Clock::now() - t0).count() / kSweep;
    std::printf("chart on given pillars only:          %8.2f us per chart (%.1f%% of a full build)\n", tChart * 1e6,
                100 * tChart / tSweep);
    return 0;
}
