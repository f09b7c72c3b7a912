// The costs a user feels, in one run, as medians:
//  - the full chart of a random cast (CHexloreEx::ShowGua: dates, chart,
//    stars, use-god analysis, chart text), and the chart text alone in both
//    layouts;
//  - pillars per day 1900-2099 against the lunar date of the same days, and
//    the lunar date against python3-lunardate.
// Start-up of the main window is measured by bench_startup (it needs Qt).
//
//   build/bench/bench_speed [python-interpreter]
#include <cstdio>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "chart/ChartText.h"
#include "chart/HexloreEx.h"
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

// Median microseconds of fn over the items, each timed alone.
template <typename T, typename F>
double MedianMicros(const std::vector<T>& items, F fn) {
    std::vector<double> t;
    t.reserve(items.size());
    for (const T& item : items) {
        const auto a = Clock::now();
        fn(item);
        t.push_back(Seconds(a, Clock::now()) * 1e6);
    }
    return Median(t);
}

std::vector<MDateRec> AllDays() {
    MYiDateEx ds;
    std::vector<MDateRec> days;
    for (MDateRec d{1900, 1, 1, 12, 0}; d.year < 2100; ds.NextDay(d)) days.push_back(d);
    return days;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string python = argc > 1 ? argv[1] : "/usr/bin/python3";
    hex::Random rnd(20261214);
    constexpr int kCasts = 3000;
    std::vector<TRecordData> records;
    for (int i = 0; i < kCasts; ++i) records.push_back(RandomRecord(rnd));

    // Full chart: every cast through the engine, as the main window casts.
    CHexloreEx engine;
    for (int i = 0; i < 200; ++i) engine.ShowGua(records[i]);  // warm up
    const double full = MedianMicros(records, [&](const TRecordData& r) { engine.ShowGua(r); });
    std::printf("full chart of a random cast (ShowGua):   %8.1f us median (target under 50)\n", full);

    // Chart text alone, each layout, on charts computed beforehand.
    std::vector<ChartTextInput> inputs;
    MYiDateEx dates;
    for (const TRecordData& r : records) {
        ChartTextInput in;
        in.cast = r.cast;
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
    for (int layout = 0; layout < 2; ++layout) {
        for (ChartTextInput& in : inputs) in.cast.displayStyle = static_cast<uint8_t>(layout);
        ChartTextOutput out;
        const double t = MedianMicros(inputs, [&](const ChartTextInput& in) { WriteChartText(in, out); });
        std::printf("chart text alone, %s layout:  %8.1f us median (target under 30)\n",
                    layout == 0 ? "six-line      " : "hexagram-image", t);
    }

    // Pillars and lunar date of every day 1900-2099, each in its own pass.
    const std::vector<MDateRec> days = AllDays();
    long checksum = 0;
    double lunarNs = 0, pillarNs = 0;
    for (int round = 0; round < 2; ++round) {  // the first round warms up
        MYiDateEx a, b;
        auto t0 = Clock::now();
        for (const MDateRec& d : days) {
            MDateRec lunar;
            checksum += a.SolarToLunar(d, lunar) + lunar.day;
        }
        lunarNs = Seconds(t0, Clock::now()) * 1e9 / static_cast<double>(days.size());
        t0 = Clock::now();
        for (const MDateRec& d : days) {
            MPillarSet p;
            b.FourPillars(d, d, p);
            checksum += p.month;
        }
        pillarNs = Seconds(t0, Clock::now()) * 1e9 / static_cast<double>(days.size());
    }
    std::printf("lunar date per day 1900-2099:            %8.0f ns\n", lunarNs);
    std::printf("four pillars per day 1900-2099:          %8.0f ns (%.2f x the lunar date, target under 2)\n",
                pillarNs, pillarNs / lunarNs);

    const std::string script =
        "import datetime,time,lunardate\n"
        "d=datetime.date(1900,1,31);e=datetime.date(2099,12,31);one=datetime.timedelta(days=1);n=0\n"
        "t=time.perf_counter()\n"
        "while d<=e:\n"
        "    lunardate.LunarDate.fromSolarDate(d.year,d.month,d.day);d+=one;n+=1\n"
        "print(n,(time.perf_counter()-t)*1e9/n)\n";
    bool ok = false;
    const std::string py = bench::Run({python, "-c", script}, ok);
    long pyDays = 0;
    double pyNs = 0;
    if (ok && std::sscanf(py.c_str(), "%ld %lf", &pyDays, &pyNs) == 2 && pyNs > 0)
        std::printf("python3-lunardate per day:               %8.0f ns (%.1f x Hexlore's lunar date)\n", pyNs,
                    pyNs / lunarNs);
    else
        std::printf("python3-lunardate: not available, comparison skipped\n");
    std::printf("(checksum %ld)\n", checksum);
    return 0;
}
