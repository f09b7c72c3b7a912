// Solar-to-lunar conversion with four pillars for every day 1900-01-31 ..
// 2099-12-31, beside Debian's `lunar` tool and python3-lunardate doing the
// same days in the same run. Prints the time per conversion and the ratios.
//
//   build/bench/bench_lunar [python-interpreter] [lunar-tool]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "calendar/YiDateEx.h"

namespace {

using bench::Clock;
using bench::Run;
using bench::Seconds;

std::vector<MDateRec> AllDays() {
    MYiDateEx ds;
    std::vector<MDateRec> days;
    MDateRec d{1900, 1, 31, 12, 0};
    while (d.year < 2100) {
        days.push_back(d);
        ds.NextDay(d);
    }
    return days;
}

// Nanoseconds per conversion of `days` (solar to lunar and four pillars).
double TimeOurs(const std::vector<MDateRec>& days, long& checksum) {
    MYiDateEx ds;
    const auto t0 = Clock::now();
    for (const MDateRec& d : days) {
        MDateRec lunar;
        const bool leap = ds.SolarToLunar(d, lunar);
        MPillarSet p;
        ds.FourPillars(d, d, p);
        checksum += lunar.day + leap + p.year + p.month + p.day + p.hour;
    }
    return Seconds(t0, Clock::now()) * 1e9 / static_cast<double>(days.size());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string python = argc > 1 ? argv[1] : "/usr/bin/python3";
    const std::string lunarTool = argc > 2 ? argv[2] : "lunar";

    const std::vector<MDateRec> days = AllDays();
    long checksum = 0;
    TimeOurs(days, checksum);  // warm up
    const double ours = TimeOurs(days, checksum);
    std::vector<MDateRec> shuffled = days;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(1900));
    const double oursShuffled = TimeOurs(shuffled, checksum);
    std::printf("days 1900-01-31..2099-12-31: %zu\n", days.size());
    std::printf("Hexlore, in date order:      %9.0f ns per conversion (lunar date + four pillars)\n", ours);
    std::printf("Hexlore, in random order:    %9.0f ns per conversion (each lunar year laid out once, then kept)\n",
                oursShuffled);
    // The worst case: a new instance for every conversion, nothing kept.
    std::vector<MDateRec> few(shuffled.begin(), shuffled.begin() + 3000);
    const auto c0 = Clock::now();
    for (const MDateRec& d : few) {
        MYiDateEx ds;
        MDateRec lunar;
        checksum += ds.SolarToLunar(d, lunar) + lunar.day;
        MPillarSet p;
        ds.FourPillars(d, d, p);
        checksum += p.month;
    }
    const double cold = Seconds(c0, Clock::now()) * 1e9 / static_cast<double>(few.size());
    std::printf("Hexlore, new instance each:  %9.0f ns per conversion (3000 random days, nothing kept)\n", cold);

    // python3-lunardate: the same days inside one interpreter, timed there
    // (the interpreter's start is not counted); lunar date only, no pillars.
    const std::string script =
        "import datetime,time,lunardate\n"
        "d=datetime.date(1900,1,31);e=datetime.date(2099,12,31);one=datetime.timedelta(days=1);n=0\n"
        "t=time.perf_counter()\n"
        "while d<=e:\n"
        "    lunardate.LunarDate.fromSolarDate(d.year,d.month,d.day);d+=one;n+=1\n"
        "print(n,(time.perf_counter()-t)*1e9/n)\n";
    bool ok = false;
    const std::string py = Run({python, "-c", script}, ok);
    long pyDays = 0;
    double pyNs = 0;
    if (ok && std::sscanf(py.c_str(), "%ld %lf", &pyDays, &pyNs) == 2 && pyNs > 0) {
        std::printf("python3-lunardate:           %9.0f ns per conversion (lunar date only, %ld days)\n", pyNs,
                    pyDays);
        std::printf("  ratio lunardate / Hexlore: %.1f (date order), %.1f (random order)\n", pyNs / ours,
                    pyNs / oursShuffled);
    } else {
        std::printf("python3-lunardate: not available, comparison skipped\n");
    }

    // Debian's lunar: one process per date and its range ends in 2049, so it
    // converts every 200th day of 1900-01-31..2049-12-31; its time includes
    // starting the process, the only way the tool can be used.
    std::vector<MDateRec> sample;
    for (size_t i = 0; i < days.size() && days[i].year < 2050; i += 200) sample.push_back(days[i]);
    bool lunarOk = false;
    Run({lunarTool, "2000", "1", "1", "12"}, lunarOk);
    if (lunarOk) {
        const auto t0 = Clock::now();
        size_t done = 0;
        for (const MDateRec& d : sample) {
            bool runOk = false;
            Run({lunarTool, std::to_string(d.year), std::to_string(d.month), std::to_string(d.day), "12"}, runOk);
            done += runOk;
        }
        const double ns = Seconds(t0, Clock::now()) * 1e9 / static_cast<double>(sample.size());
        std::printf("lunar (Debian tool):         %9.0f ns per conversion (%zu of %zu runs succeeded, process start "
                    "included)\n",
                    ns, done, sample.size());
        std::printf("  ratio lunar / Hexlore:     %.1f (date order), %.1f (random order)\n", ns / ours,
                    ns / oursShuffled);
    } else {
        std::printf("lunar (Debian tool): not available, comparison skipped\n");
    }
    std::printf("(checksum %ld)\n", checksum);
    return 0;
}
