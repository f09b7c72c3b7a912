#include <gtest/gtest.h>

#include <cmath>

#include "calendar/Eph.h"
#include "calendar/JulianDate.h"
#include "calendar/generated/EphSeries.h"

TEST(AstroConstants, PiIsTheEightDecimalValue) {
    EXPECT_EQ(kPi, 3.14159265);
    EXPECT_EQ(kRad, 648000 / 3.14159265);
    EXPECT_NEAR(kRad, 206264.80648, 1e-5);
    const AstroConstants& c = Astro();
    EXPECT_EQ(c.pi, kPi);
    EXPECT_EQ(c.rad, kRad);
    EXPECT_EQ(c.pi2, 2 * 3.14159265);
    // Derived members are filled: the solar parallax is 8.794″.
    EXPECT_NEAR(c.solarParallax * kRad, 8.794, 0.001);
    EXPECT_NEAR(c.earthMeanRadius, 6378.1366 * 0.99834, 1e-9);
    EXPECT_NEAR(c.auLightTime * 36525 * 86400, 499.005, 0.001);  // seconds
}

TEST(Angles, Reduction) {
    struct Case { double in, to2pi, topi; };
    const Case cases[] = {
        {-0.5, kPi2 - 0.5, -0.5},
        {3 * kPi / 2, 3 * kPi / 2, -kPi / 2},
        {0, 0, 0},
        {kPi, kPi, kPi},          // π stays π: the range is (−π, π]
        {-kPi, kPi, kPi},         // −π is outside (−π, π]
        {7 * kPi2 + 1, 1, 1},
        {-7 * kPi2 - 1, kPi2 - 1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(AngleTo2Pi(c.in), c.to2pi, 1e-12) << c.in;
        EXPECT_NEAR(AngleToPi(c.in), c.topi, 1e-12) << c.in;
        EXPECT_GE(AngleTo2Pi(c.in), 0.0);
        EXPECT_LT(AngleTo2Pi(c.in), kPi2);
    }
}

TEST(Angles, RotateEclipticToEquator) {
    const double eps = 23.4 / kDegPerRad;
    struct Case { double lon, lat, ra, dec; };
    const Case cases[] = {
        {0, 0, 0, 0},
        {kPiHalf, 0, kPiHalf, eps},                 // the solstice point climbs by ε
        {kPi, 0, kPi, 0},
        {-kPiHalf, 0, 3 * kPiHalf, -eps},           // reduced to [0, 2π)
    };
    for (const Case& c : cases) {
        const SphCoord r = RotateCoordinates({c.lon, c.lat, 2.5}, eps);
        EXPECT_NEAR(r.longitude, c.ra, 1e-9) << c.lon;
        EXPECT_NEAR(r.latitude, c.dec, 1e-8) << c.lon;  // sin of the 8-decimal π is 3.6e-9
        EXPECT_EQ(r.radius, 2.5);
    }
    // Pollux (J2000): ecliptic 113.215630°, +6.684170° is right ascension
    // 116.328942°, declination +28.026183° for ε = 23.4392911°.
    const SphCoord pollux = RotateCoordinates({113.215630 / kDegPerRad, 6.684170 / kDegPerRad, 1},
                                              23.4392911 / kDegPerRad);
    EXPECT_NEAR(pollux.longitude * kDegPerRad, 116.328942, 2e-6);
    EXPECT_NEAR(pollux.latitude * kDegPerRad, 28.026183, 2e-6);
    // Turning back by −ε restores the point.
    const SphCoord p{1.2, 0.3, 1}, q = RotateCoordinates(RotateCoordinates(p, eps), -eps);
    EXPECT_NEAR(q.longitude, p.longitude, 1e-12);
    EXPECT_NEAR(q.latitude, p.latitude, 1e-12);
}

TEST(DeltaT, TableAnchorAndParabola) {
    const double f2115 = -20 + 31 * 2.95 * 2.95;
    struct Case { double year, seconds, tol; };
    const Case cases[] = {
        {2000, 63.87, 1e-12},
        {2015, 69, 0},                 // exactly the anchor
        {2115, f2115, 1e-9},           // the fade has ended
        {2200, -20 + 31 * 3.8 * 3.8, 1e-9},
        {-4000, 108371.7, 1e-9},
        {1900, -2.3, 1e-12},
        {2010, 64.7 + 0.4 * 5, 1e-9},  // the 2005 piece runs to the anchor year
        // Before −4000 the first piece is extrapolated: u = −10/3.5.
        {-5000, 108371.7 + 13036.8 * 10 / 3.5 + 392.0 * 100 / 12.25, 1e-6},
    };
    for (const Case& c : cases) EXPECT_NEAR(DeltaTSeconds(c.year), c.seconds, c.tol) << c.year;
    // The fade: halfway through it, half the offset of 2015 is left.
    const double f2065 = DeltaTExtrapolated(2065, 31), f2015 = DeltaTExtrapolated(2015, 31);
    EXPECT_NEAR(DeltaTSeconds(2065), f2065 - 0.5 * (f2015 - 69), 1e-9);
    EXPECT_DOUBLE_EQ(DeltaTExtrapolated(1820, 31), -20);
    EXPECT_DOUBLE_EQ(DeltaTDays(0), 63.87 / 86400);
    EXPECT_NEAR(DeltaTDays(-36524.25 * 2), DeltaTSeconds(1800) / 86400, 1e-12);
}

TEST(DeltaT, ContinuousAcrossPieces) {
    // Neighbouring pieces meet within a few seconds (the published fit is not
    // exactly continuous); a wrong row choice or u scale jumps by far more.
    const double joints[] = {-500, -150, 150, 500, 900, 1300, 1600, 1700, 1800, 1830, 1860,
                             1880, 1900, 1920, 1940, 1960, 1980, 2000, 2005, 2015, 2115};
    for (double y : joints) {
        const double before = DeltaTSeconds(y - 1e-7), at = DeltaTSeconds(y);
        EXPECT_NEAR(before, at, std::max(5.0, 0.002 * std::fabs(at))) << y;
    }
}

TEST(EarthOrientation, ObliquityNutationAberration) {
    EXPECT_NEAR(Obliquity(0) * kRad, 84381.406, 1e-9);
    // Obliquity 1987-04-10 0h TT: 23°26′27.407″ (mean).
    const double t1987 = (2446895.5 - 2451545) / 36525;
    EXPECT_NEAR(Obliquity(t1987) * kRad, 23 * 3600 + 26 * 60 + 27.407, 0.05);
    // Nutation in longitude on that day is −3.788″; at J2000 about −13.93″.
    EXPECT_NEAR(NutationLongitude(t1987) * kRad, -3.788, 0.3);
    EXPECT_NEAR(NutationLongitude(0) * kRad, -13.93, 0.3);
    // Aberration of the Sun: −20.5″ on average, ±0.35″ with the eccentricity.
    for (double t = -2; t <= 2; t += 0.013) {
        const double a = SunAberration(t) * kRad;
        EXPECT_GT(a, -20.9);
        EXPECT_LT(a, -20.1);
    }
    EXPECT_EQ(MoonAberration(0.5), -0.0000034);
}

TEST(EphemerisTables, TellingRowsAndCounts) {
    const double* F = kEarthSeries;
    EXPECT_EQ(F[0], 1e10);
    const int expectCounts[6] = {186, 114, 60, 8, 4, 4};
    for (int i = 0; i < 6; ++i) EXPECT_EQ((F[2 + i] - F[1 + i]) / 3, expectCounts[i]) << "L" << i;
    for (int i = 7; i < 19; ++i) EXPECT_EQ(F[1 + i], F[7]) << "latitude and radius are not tabulated";
    EXPECT_EQ(F[19], kEarthSeriesSize);
    const double* L0 = F + static_cast<int>(F[1]);
    const double L0Rows[3][3] = {
        {17534704567, 0, 0}, {334165646, 4.669256804, 6283.075849991}, {3489428, 4.6261024, 12566.1517}};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(L0[3 * r], L0Rows[r][0]) << r;  // integers in units of 1e-10
        EXPECT_NEAR(L0[3 * r + 1], L0Rows[r][1], 1e-7) << r;
        EXPECT_NEAR(L0[3 * r + 2], L0Rows[r][2], 1e-4) << r;
    }
    EXPECT_EQ(F[static_cast<int>(F[2])], 62833196674749.0);

    const int moonCounts[4] = {442, 149, 34, 2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(kMoonSeriesCounts[0][i], moonCounts[i]);
    struct MoonRow { double v[6]; double tol[6]; };
    const MoonRow rows[2] = {
        {{22639.586, 0.78475822, 8328.691424623, 1.5229241, 25.0719, -0.123598},
         {5e-4, 5e-9, 5e-10, 5e-8, 5e-5, 5e-7}},
        {{1.6768, 4.66926, 628.301955, -0.0266, 0.1, -0.005}, {5e-5, 5e-6, 5e-7, 5e-5, 0.05, 5e-4}},
    };
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(kMoonSeries[p][k], rows[p].v[k], rows[p].tol[k]) << p << "," << k;
    // Ordered by amplitude within each power.
    for (int p = 0; p < 4; ++p)
        for (int j = 1; j < kMoonSeriesCounts[0][p]; ++j)
            EXPECT_GE(kMoonSeries[p][6 * (j - 1)], kMoonSeries[p][6 * j]) << p << "," << j;
}

TEST(Ephemeris, TruncationFollowsTheTermCount) {
    const MEphemeris& e = Ephemeris();
    for (double t : {-20.0, -1.3, 0.0, 0.27, 9.0}) {
        // The count names the power-0 terms and the other powers follow in
        // proportion, so the full power-0 count already takes every term.
        EXPECT_EQ(e.EarthLongitude(t, 186), e.EarthLongitude(t, -1)) << t;
        EXPECT_EQ(e.EarthLongitude(t, 100000), e.EarthLongitude(t, -1)) << t;
        EXPECT_NE(e.EarthLongitude(t, 185), e.EarthLongitude(t, -1)) << t;
        EXPECT_EQ(e.MoonLongitude(t, 442), e.MoonLongitude(t, -1)) << t;
        EXPECT_NE(e.MoonLongitude(t, 441), e.MoonLongitude(t, -1)) << t;
        // Short series stay close to the full one: the solvers rely on it.
        EXPECT_NEAR(e.EarthLongitude(t, 10), e.EarthLongitude(t, -1), 30 / kRad) << t;
        EXPECT_NEAR(e.MoonLongitude(t, 20), e.MoonLongitude(t, -1), 400 / kRad) << t;
    }
    EXPECT_EQ(e.PlanetSeries(PlanetBody::Earth, SeriesCoordinate::Latitude, 0.1, -1), 0.0);
    EXPECT_EQ(e.MoonSeries(SeriesCoordinate::Radius, 0.1, -1), 0.0);
}

TEST(Ephemeris, SpeedsMatchTheLongitudes) {
    const MEphemeris& e = Ephemeris();
    const double h = 1e-5;  // about 9 hours
    for (double t = -3; t <= 3; t += 0.0731) {
        const double sun = (e.EarthLongitude(t + h, -1) - e.EarthLongitude(t - h, -1)) / (2 * h);
        const double moon = (e.MoonLongitude(t + h, -1) - e.MoonLongitude(t - h, -1)) / (2 * h);
        EXPECT_NEAR(e.EarthSpeed(t), sun, 0.5) << t;
        EXPECT_NEAR(e.MoonSpeed(t), moon, 30) << t;
    }
}

TEST(Ephemeris, SolversHitTheirTargets) {
    const MEphemeris& e = Ephemeris();
    // The March equinox of 1999 is accumulated longitude 0.
    EXPECT_NEAR(e.TimeOfSunLongitude(0), -0.0078, 0.0001);
    for (double W = -400 * kPi2; W <= 400 * kPi2; W += 13.7) {
        const double t = e.TimeOfSunLongitude(W);
        EXPECT_NEAR(e.SunApparentLongitude(t, -1), W, 0.05 / kRad) << W;  // about a second
        const double tf = e.TimeOfSunLongitudeFast(W);
        EXPECT_NEAR(tf, t, 600.0 / 86400 / 36525) << W;  // minutes, not hours
    }
    for (double W = -3000 * kPi2; W <= 3000 * kPi2; W += 151.3 * kPi2) {
        const double w = std::round(W / kPi2) * kPi2;
        const double t = e.TimeOfElongation(w);
        EXPECT_NEAR(e.Elongation(t, -1, 60), w, 0.5 / kRad) << w;  // about a second
        const double tf = e.TimeOfElongationFast(w);
        EXPECT_NEAR(tf, t, 900.0 / 86400 / 36525) << w;
    }
}

TEST(Ephemeris, MinorColdOf2000FallsOnJanuarySixth) {
    // Term n of year y: W = 2π·((y − 2000) + (15n − 75)/360 + 1); 小寒 is n = 0.
    const MEphemeris& e = Ephemeris();
    struct Case { int year, n; int month, day; };
    const Case cases[] = {{2000, 0, 1, 6}, {2000, 23, 12, 21}, {2000, 2, 2, 4}, {1984, 2, 2, 4}, {2023, 5, 3, 21}};
    for (const Case& c : cases) {
        const double t = e.TimeOfSunLongitude(kPi2 * ((c.year - 2000) + (15.0 * c.n - 75) / 360 + 1));
        const double d = 36525 * t;
        MJulianDate w;
        MDateRec r;
        w.JDToDateRounded(d + 2451545 + 1.0 / 3 - DeltaTDays(d), r);
        EXPECT_EQ(r.year, c.year) << c.year << "/" << c.n;
        EXPECT_EQ(r.month, c.month) << c.year << "/" << c.n;
        EXPECT_EQ(r.day, c.day) << c.year << "/" << c.n;
    }
}

TEST(EquationOfTime, KnownValues) {
    // 1992-10-13 0h TT: +13 min 42.6 s; and the yearly extremes near
    // 11 February (about −14 min 14 s) and 3 November (about +16 min 25 s).
    struct Case { double jdTT; double seconds, tol; };
    const Case cases[] = {
        {2448908.5, 13 * 60 + 42.6, 1.0},
        {2451585.5, -(14 * 60 + 14), 15},
        {2451851.5, 16 * 60 + 25, 15},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EquationOfTime((c.jdTT - 2451545) / 36525) * 86400, c.seconds, c.tol) << c.jdTT;
}
