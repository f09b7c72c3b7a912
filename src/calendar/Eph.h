#pragma once
// Ephemeris of the Sun and the Moon for true solar terms and new moons.
//
// Time arguments t are Julian centuries of dynamical time from J2000.0
// (JD 2451545.0); angles are radians. Longitudes handed to the solvers are
// accumulated, not reduced: the Sun's longitude W grows by 2π per tropical
// year and the Moon–Sun elongation by 2π per lunation, so one W names one
// particular term or new moon (W = 0: the March equinox of 1999 and the new
// moon of 2000-01-06 respectively).

#include "calendar/Eph0.h"

// ---- angles and coordinates ----------------------------------------------

// a reduced to [0, 2π).
double AngleTo2Pi(double a);
// a reduced to (−π, π].
double AngleToPi(double a);

struct SphCoord {
    double longitude = 0;
    double latitude = 0;
    double radius = 0;
};

// The point turned about the equinox line by eps (ecliptic to equator for the
// obliquity); the new longitude is reduced to [0, 2π).
SphCoord RotateCoordinates(const SphCoord& p, double eps);

// ---- time scales ----------------------------------------------------------

// The long-term parabola −20 + c·((y − 1820) / 100)² in seconds.
double DeltaTExtrapolated(double y, double c);
// TT − UT in seconds for a (fractional) year.
double DeltaTSeconds(double y);
// TT − UT in days for d days from J2000.
double DeltaTDays(double d);

// ---- Earth orientation and aberration --------------------------------------

double Obliquity(double t);           // mean obliquity of the ecliptic
double NutationLongitude(double t);   // nutation in longitude
double SunAberration(double t);       // annual aberration of the Sun's longitude
double MoonAberration(double t);      // the Moon's (a constant)

// Equation of time as a fraction of a day: added to local mean time it gives
// true solar time.
double EquationOfTime(double t);

// ---- ephemeris --------------------------------------------------------------

enum class PlanetBody { Earth };
enum class SeriesCoordinate { Longitude, Latitude, Radius };

// Stateless; one instance serves the whole program. A term count n limits a
// series to its leading terms (the other powers in proportion); a negative n
// uses every tabulated term.
class MEphemeris {
public:
    // Only the Earth's longitude is tabulated; other coordinates give 0.
    double PlanetSeries(PlanetBody body, SeriesCoordinate coordinate, double t, int n) const;
    // Only the longitude is tabulated; other coordinates give 0.
    double MoonSeries(SeriesCoordinate coordinate, double t, int n) const;

    double EarthLongitude(double t, int n) const;  // heliocentric, ecliptic of date
    double MoonLongitude(double t, int n) const;   // geocentric, ecliptic of date
    double EarthSpeed(double t) const;             // radians per century
    double MoonSpeed(double t) const;              // radians per century
    // Apparent longitude of the Moon minus that of the Sun (nutation cancels).
    double Elongation(double t, int nMoon, int nSun) const;
    double SunApparentLongitude(double t, int n) const;

    // Full-precision solvers: t at which the Sun's apparent longitude, or the
    // Moon–Sun elongation, reaches the accumulated angle W.
    double TimeOfSunLongitude(double W) const;
    double TimeOfElongation(double W) const;
    // Closed-form solvers, a few minutes off, for a first estimate.
    double TimeOfSunLongitudeFast(double W) const;
    double TimeOfElongationFast(double W) const;
};

// The program's one ephemeris object.
const MEphemeris& Ephemeris();
