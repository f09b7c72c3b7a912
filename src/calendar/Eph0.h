#pragma once
// Astronomy constants shared by the ephemeris and the lunar calendar.
//
// π is deliberately the eight-decimal 3.14159265 and every derived value uses
// it: the calendar's dates are defined by formulas written with this value,
// and a term or new moon close to midnight can change day with another π.

inline constexpr double kPi = 3.14159265;
inline constexpr double kPi2 = 2 * kPi;            // one turn
inline constexpr double kPiHalf = kPi / 2;         // a right angle
inline constexpr double kRad = 648000.0 / kPi;     // arcseconds per radian
inline constexpr double kDegPerRad = 180.0 / kPi;  // degrees per radian

// The full set of constants, derived members included. Only π, `rad` and 2π
// are read by the calendar; the rest completes the set for other users.
struct AstroConstants {
    double pi = kPi;
    double rad = kRad;
    double degPerRad = kDegPerRad;
    double pi2 = kPi2;
    double piHalf = kPiHalf;

    double earthRadius = 6378.1366;        // equatorial, km
    double earthMeanRadius = 0;            // km
    double polarRatio = 0.99664719;        // polar / equatorial radius
    double polarRatio2 = 0;                // its square
    double au = 149597870.691;             // km
    double sinSolarParallax = 0;
    double solarParallax = 0;              // radians
    double lightSpeed = 299792.458;        // km/s
    double auLightTime = 0;                // Julian centuries light needs for one AU
    double moonRatio = 0.2725076;          // Moon / Earth radius
    double moonRatio2 = 0.272281;
    double moonSemiDiameter = 0;           // arcseconds at unit distance (km)
    double moonSemiDiameter2 = 0;
    double sunRatio = 109.1222;            // Sun / Earth radius
    double sunSemiDiameter = 959.64;       // arcseconds at one AU
    double synodicPeriods[8] = {116, 584, 780, 399, 378, 370, 367, 367};  // days, Mercury outwards
};

// Fills the derived members of `c` from its base values.
void InitAstroConstants(AstroConstants& c);

// The one shared, read-only set, initialised on first use.
const AstroConstants& Astro();
