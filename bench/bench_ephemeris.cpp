// Timing of the ephemeris solvers: one full-precision solar-term and new-moon
// solve, their fast estimates, and every term and new moon of 1900-2100.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "calendar/Eph.h"

namespace {

volatile double sink = 0;

// Average seconds per call of f over repeated rounds of at least 0.2 s.
double TimePerCall(const std::function<double(int)>& f, int calls) {
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        int done = 0;
        double acc = 0;
        do {
            for (int i = 0; i < calls; ++i) acc += f(i);
            done += calls;
        } while (std::chrono::duration<double>(Clock::now() - start).count() < 0.2);
        sink = acc;
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count() / done);
    }
    return best;
}

}  // namespace

int main() {
    const MEphemeris& e = Ephemeris();
    // Term n of year y at accumulated longitude W(y, n); new moon k at 2πk.
    auto termW = [](int i) { return kPi2 * ((i / 24 - 100) + (15.0 * (i % 24) - 75) / 360 + 1); };
    const int years = 201, terms = years * 24;
    const int firstMoon = -1237, moons = 2487;  // the new moons of 1900-2100

    const double term = TimePerCall([&](int i) { return e.TimeOfSunLongitude(termW(i % terms)); }, 1000);
    const double termFast = TimePerCall([&](int i) { return e.TimeOfSunLongitudeFast(termW(i % terms)); }, 1000);
    const double moon = TimePerCall([&](int i) { return e.TimeOfElongation(kPi2 * (firstMoon + i % moons)); }, 1000);
    const double moonFast =
        TimePerCall([&](int i) { return e.TimeOfElongationFast(kPi2 * (firstMoon + i % moons)); }, 1000);
    const double all = TimePerCall(
        [&](int) {
            double acc = 0;
            for (int i = 0; i < terms; ++i) acc += e.TimeOfSunLongitude(termW(i));
            for (int k = 0; k < moons; ++k) acc += e.TimeOfElongation(kPi2 * (firstMoon + k));
            return acc;
        },
        1);

    std::printf("solar term, full solve      %8.2f us  (%.1f x the fast estimate; no target)\n", term * 1e6, term / termFast);
    std::printf("solar term, fast estimate   %8.2f us  (no target)\n", termFast * 1e6);
    std::printf("new moon, full solve        %8.2f us  (%.1f x the fast estimate; no target)\n", moon * 1e6, moon / moonFast);
    std::printf("new moon, fast estimate     %8.2f us  (no target)\n", moonFast * 1e6);
    std::printf("all %d terms and %d new moons of 1900-2100: %.1f ms (target 1000 ms: %.3f of the target)\n", terms,
                moons, all * 1e3, all);
    return 0;
}
