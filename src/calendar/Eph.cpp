/*
 * Computes where the Sun and Moon appear, and when they reach a given position, with time t
 * measured in centuries. Derived astronomical constants, ΔT, obliquity, nutation and aberration
 * are free functions. MEphemeris adds truncated periodic series for Earth's and the Moon's
 * ecliptic coordinates, where n picks how many terms to use and a negative n uses them all. Its
 * solvers begin from a mean-motion guess for a target Sun longitude or Moon–Sun elongation, then
 * refine it with Newton steps that use more series terms each time. Astro() and Ephemeris() each
 * return one function-local static, built on first call.
 */
#include "calendar/Eph.h"

#include <algorithm>
#include <cmath>

#include "calendar/generated/EphSeries.h"

// ---- constants --------------------------------------------------------------

void InitAstroConstants(AstroConstants& c) {
    // The function reads pi, earthRadius, au, lightSpeed, polarRatio, moonRatio and moonRatio2
    // from c and derives the other fields from them, so those must already hold their values. rad
    // is arcseconds per radian.
    c.rad = 648000.0 / c.pi;
    c.degPerRad = 180.0 / c.pi;
    c.pi2 = 2 * c.pi;
    c.piHalf = c.pi / 2;
    c.earthMeanRadius = c.earthRadius * 0.99834;
    c.polarRatio2 = c.polarRatio * c.polarRatio;
    c.sinSolarParallax = c.earthRadius / c.au;
    c.solarParallax = std::asin(c.sinSolarParallax);
    // au / lightSpeed is divided by 86400 and by 36525, turning a light time in seconds into
    // centuries.
    c.auLightTime = c.au / c.lightSpeed / 86400 / 36525;
    c.moonSemiDiameter = c.moonRatio * c.earthRadius * 1.0000036 * c.rad;
    c.moonSemiDiameter2 = c.moonRatio2 * c.earthRadius * 1.0000036 * c.rad;
}

const AstroConstants& Astro() {
    // The lambda runs once, on the first call; later calls return the same object.
    static const AstroConstants constants = [] {
        AstroConstants c;
        InitAstroConstants(c);
        return c;
    }();
    return constants;
}

// ---- angles -------------------------------------------------------------------

double AngleTo2Pi(double a) {
    // trunc keeps the sign of a, so the remainder can be negative and is lifted once: -1 becomes
    // 2π − 1.
    a -= kPi2 * std::trunc(a / kPi2);
    if (a < 0) a += kPi2;
    return a;
}

double AngleToPi(double a) {
    a -= kPi2 * std::trunc(a / kPi2);
    // The result lies in (−π, π]. For example 3π/2 becomes −π/2, and exactly −π becomes π.
    if (a <= -kPi) a += kPi2;
    else if (a > kPi) a -= kPi2;
    return a;
}

SphCoord RotateCoordinates(const SphCoord& p, double eps) {
    const double sinL = std::sin(p.longitude), cosL = std::cos(p.longitude);
    const double sinE = std::sin(eps), cosE = std::cos(eps);
    SphCoord r;
    // This rotates ecliptic coordinates by eps into equatorial ones. The longitude from atan2 is
    // normalised to [0, 2π), and the radius passes through unchanged.
    r.longitude = AngleTo2Pi(std::atan2(sinL * cosE - std::tan(p.latitude) * sinE, cosL));
    r.latitude = std::asin(cosE * std::sin(p.latitude) + sinE * std::cos(p.latitude) * sinL);
    r.radius = p.radius;
    return r;
}

// ---- delta-T ------------------------------------------------------------------

namespace {

// Cubic pieces in u = 10·(y − year) / (next year − year), seconds.
struct DeltaTRow {
    double year, a, b, c, d;
};

// The final row is the anchor: it only closes the 2005 piece (ΔT = 69 s in 2015).
constexpr DeltaTRow kDeltaT[] = {
    {-4000, 108371.7, -13036.8, 392.0, 0.0},
    {-500, 17201.0, -627.82, 16.17, -0.3413},
    {-150, 12200.6, -346.41, 5.403, -0.1593},
    {150, 9113.8, -328.13, -1.647, 0.0377},
    {500, 5707.5, -391.41, 0.915, 0.3145},
    {900, 2203.4, -283.45, 13.034, -0.1778},
    {1300, 490.1, -57.35, 2.085, -0.0072},
    {1600, 120.0, -9.81, -1.532, 0.1403},
    {1700, 10.2, -0.91, 0.51, -0.037},
    {1800, 13.4, -0.72, 0.202, -0.0193},
    {1830, 7.8, -1.81, 0.416, -0.0247},
    {1860, 8.3, -0.13, -0.406, 0.0292},
    {1880, -5.4, 0.32, -0.183, 0.0173},
    {1900, -2.3, 2.06, 0.169, -0.0135},
    {1920, 21.2, 1.69, -0.304, 0.0167},
    {1940, 24.2, 1.22, -0.064, 0.0031},
    {1960, 33.2, 0.51, 0.231, -0.0109},
    {1980, 51.0, 1.29, -0.026, 0.0032},
    {2000, 63.87, 0.1, 0.0, 0.0},
    {2005, 64.7, 0.4, 0.0, 0.0},
    {2015, 69, 0, 0, 0},
};
// kDeltaTLastYear and kDeltaTLastValue repeat the anchor row; kDeltaTParabola is the c of the
// parabola used from that year on.
constexpr int kDeltaTRows = sizeof(kDeltaT) / sizeof(kDeltaT[0]);
constexpr double kDeltaTLastYear = 2015;
constexpr double kDeltaTLastValue = 69;
constexpr double kDeltaTParabola = 31;

}  // namespace

double DeltaTExtrapolated(double y, double c) {
    // u counts centuries from 1820. With c = 31 at 2015, u = 1.95 and the parabola gives −20 +
    // 31·3.8025 ≈ 97.88 s.
    const double u = (y - 1820) / 100;
    return -20 + c * u * u;
}

double DeltaTSeconds(double y) {
    const double y0 = kDeltaTLastYear;
    if (y >= y0) {
        const double f = DeltaTExtrapolated(y, kDeltaTParabola);
        // Fade the parabola into the last known value over a century, so ΔT is
        // continuous at 2015 and pure parabola from 2115 on.
        if (y > y0 + 100) return f;
        // At y = 2015 the subtracted term is the whole gap, 97.88 − 69, so the result is 69 s. The
        // gap shrinks by 1% per year and reaches zero at 2115.
        return f - 0.01 * (y0 + 100 - y) * (DeltaTExtrapolated(y0, kDeltaTParabola) - kDeltaTLastValue);
    }
    int i = 0;
    while (i < kDeltaTRows - 2 && kDeltaT[i + 1].year <= y) ++i;
    const DeltaTRow& r = kDeltaT[i];
    // u runs from 0 to 10 across one piece. For y = 2010 the 2005 row gives u = 5, so ΔT = 64.7 +
    // 0.4·5 = 66.7 s.
    const double u = (y - r.year) / (kDeltaT[i + 1].year - r.year) * 10;
    return r.a + r.b * u + r.c * u * u + r.d * u * u * u;
}

// d is a count of days, turned into a year with the 365.2425-day mean year; the ΔT in seconds
// comes back as days.
double DeltaTDays(double d) { return DeltaTSeconds(d / 365.2425 + 2000) / 86400; }

// ---- orientation and aberration ---------------------------------------------

double Obliquity(double t) {
    // The polynomial in t has coefficients in arcseconds and is divided by kRad to give radians.
    const double t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
    return (84381.406 - 46.836769 * t - 0.0001831 * t2 + 0.0020034 * t3 - 0.000000576 * t4 -
            0.0000000434 * t5) /
           kRad;
}

namespace {

// Argument a0 + a1·t + a2·t², amplitudes in 0.01″ (longitude, obliquity).
struct NutationRow {
    double a0, a1, a2, dpsi, deps;
};

// Ten terms, each an argument polynomial in t with amplitudes for longitude and obliquity; only
// the longitude amplitude is used below.
constexpr NutationRow kNutation[] = {
    {2.1824, -33.75705, 0.000036, -1720, 920}, {3.5069, 1256.66393, 0.000011, -132, 57},
    {1.3375, 16799.4182, -0.000051, -23, 10},  {4.3649, -67.5141, 0.000072, 21, -9},
    {0.04, -628.302, 0, -14, 0},               {2.36, 8328.691, 0, 7, 0},
    {3.46, 1884.966, 0, -5, 2},                {5.44, 16833.175, 0, -4, 2},
    {3.69, 25128.11, 0, -3, 0},                {3.55, 628.362, 0, 2, 0},
};

}  // namespace

double NutationLongitude(double t) {
    const double t2 = t * t;
    double sum = 0;
    for (const NutationRow& r : kNutation) {
        // Only the first term's amplitude changes with time, and the pointer comparison picks that
        // term out.
        const double k = (&r == &kNutation[0]) ? -1.742 * t : 0;
        sum += (r.dpsi + k) * std::sin(r.a0 + r.a1 * t + r.a2 * t2);
    }
    // The amplitudes are hundredths of an arcsecond: multiplying by 0.01 gives arcseconds, and
    // dividing by kRad gives radians.
    return sum * 0.01 / kRad;
}

double SunAberration(double t) {
    const double v = -0.043126 + 628.301955 * t - 0.000002732 * t * t;
    const double e = 0.016708634 - 0.000042037 * t - 0.0000001267 * t * t;
    // 1 + e·cos v stays positive because e is small, so the aberration is always negative and
    // moves the apparent longitude back.
    return -20.49552 * (1 + e * std::cos(v)) / kRad;
}

// A fixed value in radians; t is ignored.
double MoonAberration(double) { return -0.0000034; }

// ---- series -------------------------------------------------------------------

double MEphemeris::PlanetSeries(PlanetBody body, SeriesCoordinate coordinate, double t, int n) const {
    // Only Earth has a series here; every other body gives 0.
    if (body != PlanetBody::Earth) return 0;
    const double* F = kEarthSeries;
    const int c = static_cast<int>(coordinate);
    const double tau = t / 10;
    // F[0] divides the final sum, and F[1 + 6·c + k] is the start offset of the tau^k block for
    // coordinate c. Each block's length, in doubles, is the next offset minus this one. Terms are
    // triples of amplitude, phase and frequency in tau.
    auto bound = [&](int k) { return static_cast<int>(F[1 + 6 * c + k]); };
    const int len0 = bound(1) - bound(0);
    double total = 0, taui = 1;
    for (int i = 0; i < 6; ++i, taui *= tau) {
        const int pos = bound(i), len = bound(i + 1) - pos;
        if (len == 0) continue;
        int N = len;
        if (n >= 0 && len0 > 0) {
            // n terms are taken from the tau⁰ block, and each higher block takes the same share of
            // its own length plus one triple. For example, with len0 = 300 and n = 10, power 0
            // uses 30 doubles, and a 60-double block uses floor(6 + 0.5) + 3 = 9 doubles, that is
            // 3 terms.
            N = static_cast<int>(std::floor(3.0 * n * len / len0 + 0.5)) + (i > 0 ? 3 : 0);
            N = std::min(N, len);
        }
        double s = 0;
        for (int j = 0; j < N; j += 3) s += F[pos + j] * std::cos(F[pos + j + 1] + F[pos + j + 2] * tau);
        total += s * taui;
    }
    total /= F[0];
    if (coordinate == SeriesCoordinate::Longitude)
        total += (-0.0728 - 2.7702 * tau - 1.1019 * tau * tau - 0.0996 * tau * tau * tau) / kRad;
    return total;
}

double MEphemeris::MoonSeries(SeriesCoordinate coordinate, double t, int n) const {
    const int c = static_cast<int>(coordinate);
    const double t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
    double v = 0;
    if (coordinate == SeriesCoordinate::Longitude) {
        // Mean longitude of date (mean longitude plus general precession), arcseconds.
        v = (3.81034409 + 8399.684730072 * t - 0.00003319 * t2 + 0.0000000311 * t3 - 0.0000000002033 * t4) *
                kRad +
            5028.792262 * t + 1.1124406 * t2 + 0.00007699 * t3 - 0.000023479 * t4 - 0.0000000178 * t5;
        if (t > 10) v += -0.866 + 1.43 * (t - 10) + 0.054 * (t - 10) * (t - 10);
    }
    // kMoonSeriesCounts[c][i] counts the terms for power i of t, and each term takes six doubles:
    // an amplitude and five argument coefficients.
    const long long len0 = 6LL * kMoonSeriesCounts[c][0];
    if (len0 > 0) {
        const long long m = n < 0 ? len0 : 6LL * n;
        const double d2 = t2 / 1e4, d3 = t3 / 1e8, d4 = t4 / 1e8;
        double ti = 1;
        for (int i = 0; i < 4; ++i, ti *= t) {
            const long long len = 6LL * kMoonSeriesCounts[c][i];
            if (len == 0) continue;
            // Integer shares are used. With counts 100 and 20 and n = 10, power 0 sums 10 terms
            // and power 1 sums 2 + 1 = 3 terms, never more than it has.
            const long long N = std::min(len, len * m / len0 + (i > 0 ? 6 : 0));
            const double* F = kMoonSeries[i];
            double s = 0;
            for (long long j = 0; j < N; j += 6)
                s += F[j] * std::cos(F[j + 1] + F[j + 2] * t + F[j + 3] * d2 + F[j + 4] * d3 + F[j + 5] * d4);
            v += s * ti;
        }
    }
    // Longitude and latitude sums are in arcseconds and return in radians; the radius sum returns
    // unscaled.
    return coordinate == SeriesCoordinate::Radius ? v : v / kRad;
}

double MEphemeris::EarthLongitude(double t, int n) const {
    return PlanetSeries(PlanetBody::Earth, SeriesCoordinate::Longitude, t, n);
}

double MEphemeris::MoonLongitude(double t, int n) const { return MoonSeries(SeriesCoordinate::Longitude, t, n); }

// Earth's approximate speed in longitude, in radians per century, used as the slope in the
// solvers.
double MEphemeris::EarthSpeed(double t) const {
    const double f = 628.307585 * t;
    return 628.332 + 21 * std::sin(1.527 + f) + 0.44 * std::sin(1.48 + 2 * f) + 0.129 * std::sin(5.82 + f) * t +
           0.00055 * std::sin(4.21 + f) * t * t;
}

double MEphemeris::MoonSpeed(double t) const {
    return 8399.71 - 914 * std::sin(0.7848 + 8328.691425 * t + 0.0001523 * t * t) -
           (179 * std::sin(2.543 + 15542.7543 * t) + 160 * std::sin(0.1874 + 7214.0629 * t) +
            62 * std::sin(3.14 + 16657.3828 * t) + 34 * std::sin(4.827 + 16866.9323 * t) +
            22 * std::sin(4.9 + 23871.4457 * t) + 12 * std::sin(2.59 + 14914.4523 * t) +
            7 * std::sin(0.23 + 6585.7609 * t) + 5 * std::sin(0.9 + 25195.624 * t) +
            5 * std::sin(2.32 - 7700.3895 * t) + 5 * std::sin(3.88 + 8956.9934 * t) +
            5 * std::sin(0.49 + 7771.3771 * t));
}

double MEphemeris::Elongation(double t, int nMoon, int nSun) const {
    // Nutation would shift both longitudes equally, so it is left out of the difference. The
    // result is not normalised, so W must lie near the true elongation.
    return MoonLongitude(t, nMoon) + MoonAberration(t) - (EarthLongitude(t, nSun) + SunAberration(t) + kPi);
}

double MEphemeris::SunApparentLongitude(double t, int n) const {
    return EarthLongitude(t, n) + NutationLongitude(t) + SunAberration(t) + kPi;
}

// ---- solvers ------------------------------------------------------------------

namespace {
constexpr double kSunRate = 628.3319653318;     // mean motion of the Sun, radians per century
constexpr double kMoonRate = 7771.37714500204;  // mean motion of the elongation
}  // namespace

double MEphemeris::TimeOfSunLongitude(double W) const {
    // The mean Sun, at longitude 1.75347 + π + kSunRate·t, gives the first t. Two Newton steps
    // follow, the first with 10 Earth terms and the second with all of them.
    double t = (W - 1.75347 - kPi) / kSunRate;
    // One speed serves both steps: the second correction is a few seconds.
    const double v = EarthSpeed(t);
    t += (W - SunApparentLongitude(t, 10)) / v;
    t += (W - SunApparentLongitude(t, -1)) / v;
    return t;
}

double MEphemeris::TimeOfElongation(double W) const {
    double t = (W + 1.08472) / kMoonRate;
    // The first step uses the mean rate and 3 terms of each series. The next two use the true
    // relative speed and more terms, ending with every Moon term and 60 Earth terms.
    t += (W - Elongation(t, 3, 3)) / kMoonRate;
    const double v = MoonSpeed(t) - EarthSpeed(t);
    t += (W - Elongation(t, 20, 10)) / v;
    t += (W - Elongation(t, -1, 60)) / v;
    return t;
}

double MEphemeris::TimeOfSunLongitudeFast(double W) const {
    double t = (W - 1.75347 - kPi) / kSunRate;
    // A closed-form correction to the mean Sun replaces the first Newton step of the full solver.
    t -= (0.000005297 * t * t + 0.0334166 * std::cos(4.669257 + 628.307585 * t) +
          0.0002061 * std::cos(2.67823 + 628.307585 * t) * t) /
         kSunRate;
    // One step with 8 Earth terms, using a fixed aberration and a one-term nutation estimate given
    // in arcseconds.
    t += (W - EarthLongitude(t, 8) - kPi + (20.5 + 17.2 * std::sin(2.1824 - 33.75705 * t)) / kRad) / kSunRate;
    return t;
}

double MEphemeris::TimeOfElongationFast(double W) const {
    double t = (W + 1.08472) / kMoonRate;
    t -= (-0.00003309 * t * t + 0.10976 * std::cos(0.784758 + 8328.6914246 * t + 0.000152292 * t * t) +
          0.02224 * std::cos(0.1874 + 7214.0628654 * t - 0.00021848 * t * t) -
          0.03342 * std::cos(4.669257 + 628.307585 * t)) /
         kMoonRate;
    // L is the Moon's longitude from 20 terms minus an approximate apparent Sun longitude, and v
    // approximates the relative speed, so a single step finishes the solve.
    const double L = MoonLongitude(t, 20) -
                     (4.8950632 + 628.3319653318 * t + 0.000005297 * t * t +
                      0.0334166 * std::cos(4.669257 + 628.307585 * t) +
                      0.0002061 * std::cos(2.67823 + 628.307585 * t) * t +
                      0.000349 * std::cos(4.6261 + 1256.61517 * t) - 20.5 / kRad);
    const double v = 7771.38 - 914 * std::sin(0.7848 + 8328.691425 * t + 0.0001523 * t * t) -
                     179 * std::sin(2.543 + 15542.7543 * t) - 160 * std::sin(0.1874 + 7214.0629 * t);
    t += (W - L) / v;
    return t;
}

// ---- equation of time -------------------------------------------------------

double EquationOfTime(double t) {
    const double t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
    // The Sun's mean longitude in radians with its coefficients scaled by 1e-9, with aberration
    // already subtracted.
    const double L = (1753470142 + 628331965331.8 * t + 5296.74 * t2 + 0.432 * t3 - 0.1124 * t4 - 0.00009 * t5) *
                         1e-9 +
                     kPi - 20.5 / kRad;
    const double node = 2.1824 - 33.75705 * t;
    // One-term nutation in longitude (dL) and in obliquity (dE), both taken from the same node
    // argument.
    const double dL = -17.2 * std::sin(node) / kRad;
    const double dE = 9.2 * std::cos(node) / kRad;
    const double eps = Obliquity(t) + dE;

    SphCoord sun;
    // The apparent Sun uses 50 Earth terms and a small three-term latitude. The radius does not
    // affect the angles, so it is set to 1.
    sun.longitude = Ephemeris().EarthLongitude(t, 50) + kPi + SunAberration(t) + dL;
    sun.latitude = -(2796 * std::cos(3.1987 + 8433.46616 * t) + 1016 * std::cos(5.4225 + 550.75532 * t) +
                     804 * std::cos(3.88 + 522.3694 * t)) *
                   1e-9;
    sun.radius = 1;
    const SphCoord eq = RotateCoordinates(sun, eps);
    // Subtracting dL·cos eps takes nutation out of the right ascension, so it matches the mean L.
    // AngleToPi keeps L − ra in (−π, π], and dividing by 2π expresses it as a fraction of a turn.
    const double ra = eq.longitude - dL * std::cos(eps);
    return AngleToPi(L - ra) / kPi2;
}

const MEphemeris& Ephemeris() {
    // One shared ephemeris, built on the first call; every caller gets the same object.
    static const MEphemeris ephemeris;
    return ephemeris;
}
