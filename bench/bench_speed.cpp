// The chart engine's costs, in one run, as medians of rounds:
//  - ShowGua: a random cast (1900-2100) through one engine, as the main window
//    keeps it, from the record to the written chart text and analysis (the
//    options read from dat/set.ini, the plum-blossom texts from dat/meihy.dat
//    of a scratch program folder), against the chart of the same casts on
//    their pillars (ComputeChartOnPillars); the ratio's target is 18 at most;
//  - the chart text alone in each layout, on charts computed beforehand; the
//    hexagram-image layout's target is 30 us;
//  - pillars per day 1900-2099 against the lunar date of the same days.
// The picture and the window are timed by bench_cast_window (they need Qt).
//
//   build/bench/bench_speed [rounds]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchAppDir.h"
#include "BenchUtil.h"
#include "chart/ChartText.h"
#include "chart/HexloreEx.h"
#include "common/AppDir.h"
#include "common/Random.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Seconds;

TRecordData RandomRecord(hex::Random& rnd) {
    TRecordData r;
    CastInput& in = r.cast;
    in.mainLines.resize(6);
    in.changedLines.resize(6);
    for (int i = 0; i < 6; ++i) {
        const char d = static_cast<char>('1' + rnd.Below(4));
        in.mainLines[i] = d;
        in.changedLines[i] = d == '3' ? '2' : d == '4' ? '1' : d;
    }
    in.useGod = static_cast<uint8_t>(rnd.Below(13));
    in.name = "张三";
    in.place = "北京";
    in.question = "求财";
    in.methodName = "铜钱摇卦";
    in.longitude = 116.4f;
    in.latitude = 39.9f;
    in.birthYear = static_cast<int16_t>(1900 + rnd.Below(120));
    in.date = {static_cast<int16_t>(1900 + rnd.Below(201)), static_cast<int16_t>(1 + rnd.Below(12)),
               static_cast<int16_t>(1 + rnd.Below(28)), static_cast<int16_t>(rnd.Below(24)),
               static_cast<int16_t>(rnd.Below(60))};
    return r;
}

// Microseconds per item of fn over all items, one batch.
template <typename T, typename F>
double MicrosPerItem(const std::vector<T>& items, F fn) {
    const auto a = Clock::now();
    for (const T& item : items) fn(item);
    return Seconds(a, Clock::now()) * 1e6 / static_cast<double>(items.size());
}

std::vector<MDateRec> AllDays() {
    MYiDateEx ds;
    std::vector<MDateRec> days;
    for (MDateRec d{1900, 1, 1, 12, 0}; d.year < 2100; ds.NextDay(d)) days.push_back(d);
    return days;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
    bench::ScratchAppDir appDir;
    hex::Random rnd(20261214);
    constexpr int kCasts = 2000;

    // ShowGua against the chart on given pillars, round by round on new casts.
    CHexloreEx engine;
    for (int i = 0; i < 200; ++i) engine.ShowGua(RandomRecord(rnd));  // warm up
    std::vector<double> full, onPillars, ratios;
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<TRecordData> records;
        for (int i = 0; i < kCasts; ++i) records.push_back(RandomRecord(rnd));
        const double f = MicrosPerItem(records, [&](const TRecordData& r) { refused += !engine.ShowGua(r); });
        // The pillars of the same casts, computed outside the timing.
        std::vector<std::pair<CastInput, MPillarSet>> given;
        MYiDateEx dates;
        const ChartSettings settings = engine.Settings();
        for (const TRecordData& r : records) {
            CastDates d;
            MPillarSet p;
            std::string error;
            if (CheckCastDate(r.cast, settings, dates, d, error) && CastPillars(dates, d, p, error))
                given.emplace_back(r.cast, p);
        }
        ChartData chart;
        std::string error;
        const double p = MicrosPerItem(given, [&](const std::pair<CastInput, MPillarSet>& g) {
            ComputeChartOnPillars(g.first, settings, g.second, chart, error);
        });
        full.push_back(f);
        onPillars.push_back(p);
        ratios.push_back(f / p);
    }
    std::printf("ShowGua, random cast to chart text (options from set.ini):         %8.1f us median of %d rounds (no target)\n",
                Median(full), rounds);
    std::printf("chart on given pillars (ComputeChartOnPillars), same casts:       %8.2f us (no target)\n", Median(onPillars));
    std::printf("ShowGua / chart on pillars: %.1f x median (target at most 18)%s\n", Median(ratios),
                refused ? " (some casts refused)" : "");

    // Chart text alone, each layout, on charts computed beforehand.
    std::vector<ChartTextInput> inputs;
    {
        MYiDateEx dates;
        for (int i = 0; i < kCasts; ++i) {
            const TRecordData r = RandomRecord(rnd);
            ChartTextInput in;
            in.cast = r.cast;
            in.settings = engine.Settings();
            CastDates d;
            std::string error;
            if (!ComputeCastChart(in.cast, in.settings, dates, in.chart, d, error)) continue;
            in.workingDate = d.workingDate;
            in.calendarDate = d.calendarDate;
            in.lunarDate = d.lunarDate;
            in.termJD[0] = d.termJulianDays[0];
            in.termJD[1] = d.termJulianDays[1];
            inputs.push_back(in);
        }
    }
    for (int layout = 0; layout < 2; ++layout) {
        for (ChartTextInput& in : inputs) in.cast.displayStyle = static_cast<uint8_t>(layout);
        ChartTextOutput out;
        std::vector<double> t;
        for (int round = 0; round < rounds; ++round)
            t.push_back(MicrosPerItem(inputs, [&](const ChartTextInput& in) { WriteChartText(in, out); }));
        std::printf("chart text alone (WriteChartText), %s layout: %8.1f us median%s\n",
                    layout == 0 ? "six-line      " : "hexagram-image", Median(t),
                    layout == 1 ? " (target under 30)" : " (no target)");
    }

    // Pillars and lunar date of every day 1900-2099, each in its own pass.
    const std::vector<MDateRec> days = AllDays();
    long checksum = 0;
    std::vector<double> lunarNs, pillarNs, pillarRatio;
    for (int round = 0; round < 3; ++round) {
        MYiDateEx a, b;
        auto t0 = Clock::now();
        for (const MDateRec& d : days) {
            MDateRec lunar;
            checksum += a.SolarToLunar(d, lunar) + lunar.day;
        }
        const double l = Seconds(t0, Clock::now()) * 1e9 / static_cast<double>(days.size());
        t0 = Clock::now();
        for (const MDateRec& d : days) {
            MPillarSet p;
            b.FourPillars(d, d, p);
            checksum += p.month;
        }
        const double p = Seconds(t0, Clock::now()) * 1e9 / static_cast<double>(days.size());
        lunarNs.push_back(l);
        pillarNs.push_back(p);
        pillarRatio.push_back(p / l);
    }
    std::printf("lunar date per day 1900-2099 (SolarToLunar):  %8.0f ns (no target)\n", Median(lunarNs));
    std::printf("four pillars per day 1900-2099 (FourPillars): %8.0f ns (%.2f x the lunar date, target under 2)\n",
                Median(pillarNs), Median(pillarRatio));
    std::printf("(checksum %ld)\n", checksum);
    return 0;
}
