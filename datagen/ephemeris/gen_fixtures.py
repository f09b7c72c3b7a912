#!/usr/bin/python3
"""Writes independent reference times of solar terms and new moons.

Usage (Debian's python3-ephem, so run the system interpreter):
    /usr/bin/python3 datagen/ephemeris/gen_fixtures.py

The oracle is PyEphem (libastro). A solar term is the instant at which the
Sun's apparent geocentric ecliptic longitude of date is a multiple of 15°; a
new moon the instant at which the Moon's and the Sun's apparent longitudes of
date are equal. Apparent positions are PyEphem's g_ra/g_dec turned to the
ecliptic of date (its ra/dec for a bare date are astrometric).

Keys follow the accumulated angles of the ephemeris:
    term (year, n): Sun longitude W = 2π·((year − 2000) + (15n − 75)/360 + 1),
                    n = 0 (小寒) … 23 (冬至);
    new moon k:     elongation 2πk, k = 0 is the new moon of 2000-01-06.

Output (in tests/fixtures/):
    terms_1900_2100.csv     year,term,jd,dt  jd = Beijing time (UTC+8) Julian day,
                                             dt = PyEphem's TT − UT in seconds
    newmoons_1900_2100.csv  k,jd,dt
    terms_sparse_tt.csv     year,term,jd     every 25 years from -1000 to 3000, jd in TT
    newmoons_sparse_tt.csv  k,jd             13 lunations from the start of those years, TT
Julian days are written with six decimals (0.09 s).

PyEphem's Moon longitude jumps by about 140″ at 2950-01-01 TT (it switches
method there), so the sparse new moons stop before that instant.
"""
import math
import os

import ephem
from ephem import _libastro

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "tests", "fixtures")

DUBLIN_JD = 2415020.0  # ephem.Date 0 as a Julian day
TWO_PI = 2 * math.pi
SUN_RATE = 628.3319653318 / 36525     # radians per day, mean
ELONG_RATE = 7771.37714500204 / 36525

MOON_METHOD_SWITCH_TT = 2798525.5  # 2950-01-01 0h TT

_sun = ephem.Sun()
_moon = ephem.Moon()


def wrap(a):
    """a reduced to (−π, π]."""
    a = math.fmod(a, TWO_PI)
    if a <= -math.pi:
        a += TWO_PI
    elif a > math.pi:
        a -= TWO_PI
    return a


def sun_longitude(d):
    _sun.compute(d)
    return _libastro.eq_ecl(d, _sun.g_ra, _sun.g_dec)[0]


def elongation(d):
    _sun.compute(d)
    _moon.compute(d)
    s = _libastro.eq_ecl(d, _sun.g_ra, _sun.g_dec)[0]
    m = _libastro.eq_ecl(d, _moon.g_ra, _moon.g_dec)[0]
    return m - s


def solve(f, target, d0):
    """The UT instant (ephem date number) near d0 at which f reaches target
    (mod 2π), by secant steps down to a millisecond."""
    x0, x1 = d0, d0 + 0.05
    g0, g1 = wrap(f(x0) - target), wrap(f(x1) - target)
    for _ in range(50):
        if g1 == g0:
            break
        x2 = x1 - g1 * (x1 - x0) / (g1 - g0)
        x0, g0 = x1, g1
        x1, g1 = x2, wrap(f(x2) - target)
        if abs(x1 - x0) < 1e-8:
            return x1
    raise RuntimeError(f"no convergence near {d0}")


def tt_from_ut(d):
    return d + ephem.delta_t(d) / 86400.0


def ut_from_tt_guess(jd_tt):
    d = jd_tt - DUBLIN_JD
    return d - ephem.delta_t(d) / 86400.0


def term_longitude(year, n):
    return TWO_PI * ((year - 2000) + (15 * n - 75) / 360.0 + 1)


def term_ut(year, n):
    w = term_longitude(year, n)
    jd_tt = 2451545.0 + (w - 1.75347 - math.pi) / SUN_RATE
    return solve(sun_longitude, w % TWO_PI, ut_from_tt_guess(jd_tt))


def newmoon_ut(k):
    jd_tt = 2451545.0 + (TWO_PI * k + 1.08472) / ELONG_RATE
    return solve(elongation, 0.0, ut_from_tt_guess(jd_tt))


def beijing_jd(d):
    return d + DUBLIN_JD + 1.0 / 3.0


def write(name, header, rows):
    path = os.path.join(OUT, name)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(header + "\n")
        for row in rows:
            key, jd = row[0], row[1]
            line = ",".join(str(k) for k in key) + ",%.6f" % jd
            if len(row) > 2:
                line += ",%.3f" % row[2]
            f.write(line + "\n")
    print("wrote", os.path.relpath(path, ROOT), len(rows), "rows")


def main():
    os.makedirs(OUT, exist_ok=True)

    terms = []
    for y in range(1900, 2101):
        for n in range(24):
            d = term_ut(y, n)
            terms.append(((y, n), beijing_jd(d), ephem.delta_t(d)))
    write("terms_1900_2100.csv", "year,term,jd,dt", terms)

    first = ephem.julian_date("1900/1/1") - 8 / 24.0   # Beijing midnight as UT
    last = ephem.julian_date("2101/1/1") - 8 / 24.0
    k = math.floor((first - 2451550.1) / 29.530588853) - 1
    moons = []
    while True:
        d = newmoon_ut(k)
        jd = beijing_jd(d)
        if jd >= last + 1 / 3.0:
            break
        if jd >= first + 1 / 3.0:
            moons.append(((k,), jd, ephem.delta_t(d)))
        k += 1
    write("newmoons_1900_2100.csv", "k,jd,dt", moons)

    years = range(-1000, 3001, 25)
    sparse_terms = [((y, n), tt_from_ut(term_ut(y, n)) + DUBLIN_JD) for y in years for n in range(24)]
    write("terms_sparse_tt.csv", "year,term,jd", sparse_terms)

    sparse_moons = []
    for y in years:
        k0 = math.floor((y - 2000) * 365.2422 / 29.530588853)
        for k in range(k0, k0 + 13):
            jd = tt_from_ut(newmoon_ut(k)) + DUBLIN_JD
            if jd < MOON_METHOD_SWITCH_TT:
                sparse_moons.append(((k,), jd))
    write("newmoons_sparse_tt.csv", "k,jd", sparse_moons)


if __name__ == "__main__":
    main()
