// The perpetual calendar's month, built and painted as the window does it
// (the month's days with their lunar dates and terms, the pillars, and the
// grid painted with QPainter on a 450 × 330 image), for years the date
// service has not seen before, against the 5 ms a month may take.
//
//   build/bench/bench_wnl_month [months]
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "calendar/EraNames.h"
#include "calendar/YiDateEx.h"
#include "chart/ui/QtSurface.h"
#include "tools/PerpetualCalendar.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTargetMs = 5.0;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

struct Stats {
    double mean = 0, median = 0, p95 = 0, worst = 0;
};

Stats Summarise(std::vector<double> v) {
    Stats s;
    if (v.empty()) return s;
    for (double x : v) s.mean += x;
    s.mean /= static_cast<double>(v.size());
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p95 = v[v.size() * 95 / 100];
    s.worst = v.back();
    return s;
}

// Milliseconds spent building the month, painting it and on the pillars.
struct Parts {
    std::vector<double> build, paint, pillars;
};

// One month as the window shows it; false when anything failed.
bool ShowMonth(MYiDateEx& dates, const obb_class& eras, tools::WnlYearTerms& terms, QtSurface& surface,
               const MDateRec& d, long& checksum, Parts* parts = nullptr) {
    tools::WnlMonth month;
    std::string error;
    const auto t0 = Clock::now();
    if (!tools::BuildWnlMonth(dates, terms, d, month, error)) return false;
    const auto t1 = Clock::now();
    if (!tools::PaintWnlMonth(surface, month, 9)) return false;
    const auto t2 = Clock::now();
    tools::WnlPillarTexts pillars;
    if (!tools::WnlPillars(dates, eras, d, pillars, error)) return false;
    const auto t3 = Clock::now();
    if (parts) {
        parts->build.push_back(Ms(t0, t1));
        parts->paint.push_back(Ms(t1, t2));
        parts->pillars.push_back(Ms(t2, t3));
    }
    checksum += static_cast<long>(month.days.size()) + pillars.pillars.day + surface.Image().pixel(5, 5);
    return true;
}

void Print(const char* what, const Stats& s) {
    // The worst single month mostly measures the machine's other load; the
    // 95th percentile is the figure to hold against the target.
    std::printf("%-40s mean %5.2f  median %5.2f  p95 %5.2f  worst %5.2f ms  (p95 / target %.2f)\n", what, s.mean,
                s.median, s.p95, s.worst, s.p95 / kTargetMs);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    // Distinct years over the whole range, each met for the first time.
    std::mt19937 rng(2024);
    std::vector<int> years;
    for (int y = kMinYear; y <= kMaxYear; ++y) years.push_back(y);
    std::shuffle(years.begin(), years.end(), rng);
    years.resize(static_cast<size_t>(count));

    QtSurface surface(450, 330);
    const obb_class eras;
    long checksum = 0;
    {
        // Fonts and the painter's first use are not the calendar's cost.
        MYiDateEx warm;
        tools::WnlYearTerms terms;
        ShowMonth(warm, eras, terms, surface, MDateRec{2024, 2, 10, 9, 30}, checksum);
    }

    // The window's way: one date service for the program, a year it has not laid out yet.
    MYiDateEx dates;
    std::vector<double> coldYear, sameYear, newService;
    Parts coldParts;
    int failures = 0;
    for (int y : years) {
        const MDateRec d{static_cast<int16_t>(y), static_cast<int16_t>(1 + rng() % 12), 1, 12, 0};
        tools::WnlYearTerms terms;
        auto t0 = Clock::now();
        if (!ShowMonth(dates, eras, terms, surface, d, checksum, &coldParts)) ++failures;
        coldYear.push_back(Ms(t0, Clock::now()));
        // The next month of the same year: terms and layouts are kept.
        MDateRec next = d;
        next.month = static_cast<int16_t>(d.month % 12 + 1);
        t0 = Clock::now();
        if (!ShowMonth(dates, eras, terms, surface, next, checksum)) ++failures;
        sameYear.push_back(Ms(t0, Clock::now()));
    }
    // The worst case: a date service built for the month alone.
    for (size_t i = 0; i < years.size() && i < 50; ++i) {
        const MDateRec d{static_cast<int16_t>(years[i]), 6, 1, 12, 0};
        const auto t0 = Clock::now();
        MYiDateEx fresh;
        tools::WnlYearTerms terms;
        if (!ShowMonth(fresh, eras, terms, surface, d, checksum)) ++failures;
        newService.push_back(Ms(t0, Clock::now()));
    }

    std::printf("perpetual calendar month (build + paint 450x330 + pillars), %d random years -4712..9999\n", count);
    Print("a year the date service has not seen:", Summarise(coldYear));
    Print("  of which building the month:", Summarise(coldParts.build));
    Print("  of which painting it:", Summarise(coldParts.paint));
    Print("  of which the pillars and eras:", Summarise(coldParts.pillars));
    Print("another month of the same year:", Summarise(sameYear));
    Print("a new date service for the month:", Summarise(newService));
    std::printf("target %.1f ms per month (p95); failures %d; checksum %ld\n", kTargetMs, failures, checksum);
    return failures == 0 ? 0 : 1;
}
