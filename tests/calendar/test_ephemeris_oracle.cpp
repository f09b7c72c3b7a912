// The ephemeris against independent solar-term and new-moon times computed
// with PyEphem (datagen/ephemeris/gen_fixtures.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calendar/Eph.h"
#include "calendar/JulianDate.h"

namespace {

struct Row {
    std::vector<long> key;
    double jd = 0;
    double dt = 0;  // the oracle's TT − UT, seconds, where given
};

// Rows of `keys` integer key columns, a Julian day and an optional ΔT column.
std::vector<Row> LoadCsv(const std::string& name, size_t keys) {
    std::vector<Row> rows;
    std::ifstream in(std::string(HEX_FIXTURES_DIR) + "/" + name);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> cells;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, ',');) cells.push_back(c);
        if (cells.size() < keys + 1) continue;
        Row r;
        for (size_t i = 0; i < keys; ++i) r.key.push_back(std::stol(cells[i]));
        r.jd = std::stod(cells[keys]);
        if (cells.size() > keys + 1) r.dt = std::stod(cells[keys + 1]);
        rows.push_back(r);
    }
    return rows;
}

double TermLongitude(long year, long n) { return kPi2 * ((year - 2000) + (15.0 * n - 75) / 360 + 1); }

// Beijing civil time of a dynamical-time instant t, as a Julian day.
double BeijingJd(double t) {
    const double d = 36525 * t;
    return d + 2451545 + 1.0 / 3 - DeltaTDays(d);
}

std::string DateText(double jd) {
    MJulianDate w;
    w.JDToDate(jd);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d", w.year, w.month, w.day, w.hour, w.minute,
                  w.second);
    return buf;
}

struct Worst {
    double seconds = 0;
    double jd = 0;
};

// Compares each fixture row with our Julian day of the same event, in the
// fixture's time scale; prints the worst difference and returns it.
Worst Compare(const char* what, const std::vector<Row>& rows, const std::vector<double>& ours) {
    Worst w;
    for (size_t i = 0; i < rows.size(); ++i) {
        const double diff = (ours[i] - rows[i].jd) * 86400;
        if (std::fabs(diff) > std::fabs(w.seconds)) w = {diff, rows[i].jd};
    }
    std::printf("[ worst    ] %s: %+.1f s at %s (%zu rows)\n", what, w.seconds, DateText(w.jd).c_str(), rows.size());
    return w;
}

template <class F>
std::vector<double> Map(const std::vector<Row>& rows, F f) {
    std::vector<double> out;
    out.reserve(rows.size());
    for (const Row& r : rows) out.push_back(f(r));
    return out;
}

// The oracle's Beijing time turned back into its dynamical time.
std::vector<Row> OracleTT(std::vector<Row> rows) {
    for (Row& r : rows) r.jd = r.jd - 1.0 / 3 + r.dt / 86400;
    return rows;
}

double TTJd(double t) { return 36525 * t + 2451545; }

}  // namespace

TEST(EphemerisOracle, SolarTerms1900To2100) {
    const auto rows = LoadCsv("terms_1900_2100.csv", 2);
    ASSERT_EQ(rows.size(), 201u * 24);
    const MEphemeris& e = Ephemeris();
    std::vector<double> bj, tt;
    for (const Row& r : rows) {
        const double t = e.TimeOfSunLongitude(TermLongitude(r.key[0], r.key[1]));
        bj.push_back(BeijingJd(t));
        tt.push_back(TTJd(t));
    }
    const Worst wb = Compare("solar terms 1900-2100, Beijing time", rows, bj);
    EXPECT_LT(std::fabs(wb.seconds), 30.0) << DateText(wb.jd);
    // Without the two ΔT models what is left is the ephemerides' own
    // difference, mostly an annual wave of about 0.35″ (9 s).
    const Worst w = Compare("solar terms 1900-2100, TT", OracleTT(rows), tt);
    EXPECT_LT(std::fabs(w.seconds), 20.0) << DateText(w.jd);
}

TEST(EphemerisOracle, NewMoons1900To2100) {
    const auto rows = LoadCsv("newmoons_1900_2100.csv", 1);
    ASSERT_GT(rows.size(), 2480u);
    const MEphemeris& e = Ephemeris();
    std::vector<double> bj, tt;
    for (const Row& r : rows) {
        const double t = e.TimeOfElongation(kPi2 * r.key[0]);
        bj.push_back(BeijingJd(t));
        tt.push_back(TTJd(t));
    }
    const Worst wb = Compare("new moons 1900-2100, Beijing time", rows, bj);
    EXPECT_LT(std::fabs(wb.seconds), 60.0) << DateText(wb.jd);
    const Worst w = Compare("new moons 1900-2100, TT", OracleTT(rows), tt);
    EXPECT_LT(std::fabs(w.seconds), 15.0) << DateText(w.jd);
}

// Far from the present both ΔT models are guesses; dynamical time compares
// the ephemerides alone.
TEST(EphemerisOracle, SparseMinus1000To3000InDynamicalTime) {
    const MEphemeris& e = Ephemeris();
    const auto terms = LoadCsv("terms_sparse_tt.csv", 2);
    const auto moons = LoadCsv("newmoons_sparse_tt.csv", 1);
    ASSERT_EQ(terms.size(), 161u * 24);
    ASSERT_GT(moons.size(), 2000u);
    const Worst wt = Compare("solar terms -1000..3000, TT", terms, Map(terms, [&](const Row& r) {
                                 return TTJd(e.TimeOfSunLongitude(TermLongitude(r.key[0], r.key[1])));
                             }));
    EXPECT_LT(std::fabs(wt.seconds), 180.0) << DateText(wt.jd);

    // The two lunar theories drift apart roughly quadratically with time
    // (their secular accelerations of the Moon seem to differ by a few tenths
    // of an arcsecond per century squared): three minutes from the year -200
    // on, five before.
    const double jdMinus200 = MJulianDate::DateToJD(-200, 1, 1.0);
    std::vector<Row> early, late;
    for (const Row& r : moons) (r.jd < jdMinus200 ? early : late).push_back(r);
    auto ours = [&](const Row& r) { return TTJd(e.TimeOfElongation(kPi2 * r.key[0])); };
    const Worst wl = Compare("new moons -200..2949, TT", late, Map(late, ours));
    const Worst we = Compare("new moons -1000..-200, TT", early, Map(early, ours));
    EXPECT_LT(std::fabs(wl.seconds), 180.0) << DateText(wl.jd);
    EXPECT_LT(std::fabs(we.seconds), 300.0) << DateText(we.jd);
}
