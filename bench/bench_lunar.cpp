// Solar-to-lunar conversion with four pillars, timed over every day
// 1900-01-31 .. 2099-12-31 in this process, beside python3-lunardate looping
// over the same days inside its own interpreter; and one conversion counted
// in instructions (valgrind) beside Debian's `lunar` tool, each program's
// count being a run with one conversion minus a run that starts and converts
// nothing, so neither side's process start is counted.
//
//   build/bench/bench_lunar [python-interpreter] [lunar-tool]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// This program's own path, for the runs that count its instructions.
std::string ReadSelf() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Instructions a program executes from start to exit (valgrind's count);
// -1 when it cannot be counted.
long Instructions(const std::vector<std::string>& argv) {
    char log[] = "/tmp/hexbench-vg-XXXXXX";
    const int fd = mkstemp(log);
    if (fd < 0) return -1;
    close(fd);
    std::vector<std::string> args{"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                  std::string("--log-file=") + log};
    args.insert(args.end(), argv.begin(), argv.end());
    bool ok = false;
    Run(args, ok);
    long count = -1;
    if (FILE* f = std::fopen(log, "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f))
            if (const char* at = std::strstr(line, "Collected :")) count = std::atol(at + 11);
        std::fclose(f);
    }
    std::remove(log);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    // The runs whose instructions are counted: one conversion, or none.
    if (argc > 1 && std::strcmp(argv[1], "--convert-nothing") == 0) {
        MYiDateEx ds;
        std::printf("%d\n", ds.LastDayNumber());
        return 0;
    }
    if (argc > 4 && std::strcmp(argv[1], "--convert") == 0) {
        MYiDateEx ds;
        const MDateRec d{static_cast<int16_t>(std::atoi(argv[2])), static_cast<int16_t>(std::atoi(argv[3])),
                         static_cast<int16_t>(std::atoi(argv[4])), 12, 0};
        MDateRec lunar;
        const bool leap = ds.SolarToLunar(d, lunar);
        MPillarSet p;
        ds.FourPillars(d, d, p);
        std::printf("%d %d %d %d %d %d %d %d\n", lunar.year, lunar.month, lunar.day, leap, p.year, p.month, p.day,
                    p.hour);
        return 0;
    }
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
    std::printf("Hexlore, in date order:      %9.0f ns per conversion (lunar date + four pillars; no target)\n", ours);
    std::printf("Hexlore, in random order:    %9.0f ns per conversion (each lunar year laid out once, then kept; no target)\n",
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
    std::printf("Hexlore, new instance each:  %9.0f ns per conversion (3000 random days, nothing kept; no target)\n", cold);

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
        std::printf("python3-lunardate:           %9.0f ns per conversion (lunar date only, %ld days; no target)\n", pyNs,
                    pyDays);
        std::printf("  ratio lunardate / Hexlore: %.1f (date order), %.1f (random order; no target)\n", pyNs / ours,
                    pyNs / oursShuffled);
    } else {
        std::printf("python3-lunardate: not available, comparison skipped\n");
    }

    // Debian's lunar against one conversion of ours, in instructions.
    const std::string self = argc > 0 ? ReadSelf() : std::string();
    const MDateRec samples[5] = {{1951, 3, 7, 12, 0}, {1978, 11, 23, 12, 0}, {2000, 1, 1, 12, 0},
                                 {2024, 6, 15, 12, 0}, {2040, 9, 30, 12, 0}};
    bool lunarOk = false;
    Run({lunarTool, "2000", "1", "1", "12"}, lunarOk);
    bool valgrindOk = false;
    Run({"valgrind", "--version"}, valgrindOk);
    if (lunarOk && valgrindOk && !self.empty()) {
        std::vector<double> ours, theirs;
        const long oursIdle = Instructions({self, "--convert-nothing"});
        // Without arguments the tool converts today; a month out of range
        // makes it start, read its arguments and stop.
        const long theirsIdle = Instructions({lunarTool, "2000", "13", "1", "12"});
        for (const MDateRec& d : samples) {
            const std::string y = std::to_string(d.year), m = std::to_string(d.month), dd = std::to_string(d.day);
            const long a = Instructions({self, "--convert", y, m, dd});
            const long b = Instructions({lunarTool, y, m, dd, "12"});
            if (a > oursIdle && b > theirsIdle) {
                ours.push_back(static_cast<double>(a - oursIdle));
                theirs.push_back(static_cast<double>(b - theirsIdle));
            }
        }
        if (!ours.empty()) {
            const double o = bench::Median(ours), t = bench::Median(theirs);
            std::printf("one conversion, instructions (valgrind): Hexlore %.0f, lunar (Debian tool) %.0f; "
                        "ratio lunar / Hexlore %.1f (no target)\n", o, t, t / o);
        } else {
            std::printf("lunar (Debian tool): no instruction counts, comparison skipped\n");
        }
    } else {
        std::printf("lunar (Debian tool) or valgrind not available, comparison skipped\n");
    }
    std::printf("(checksum %ld)\n", checksum);
    return 0;
}
