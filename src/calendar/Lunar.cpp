/*
 * Finds the Beijing civil day of each solar term and new moon, and lays out a lunar year from
 * them. NearestTermOrNewMoon chooses its method by Julian day: mean-period fits in the historical
 * range, short formulas plus a correction digit after it, and the ephemeris solvers before the
 * fits and from 1960 on. LayoutFrom calls it for 27 terms and 16 new moons. It then numbers the
 * months either by the leap and reform rules or by the ancient anchored counts.
 */
#include "calendar/Lunar.h"

#include <cmath>

#include "calendar/Eph.h"
#include "calendar/JulianDate.h"
#include "common/FloorMod.h"

// The pairs must rise in start, because the lookup takes the last pair whose start is not after
// the target.
const MeanFitPair SSQ_class::MeanNewMoonFit[11] = {
    {1457698.231017, 29.53067166}, {1546082.512234, 29.53085106}, {1640640.7353, 29.5306},
    {1642472.151543, 29.53085439}, {1683430.5093, 29.53086148},   {1752148.041079, 29.53085097},
    {1807665.420323, 29.53059851}, {1883618.1141, 29.5306},       {1907360.7047, 29.5306},
    {1936596.2249, 29.5306},       {1939135.6753, 29.5306},
};

const MeanFitPair SSQ_class::MeanTermFit[35] = {
    {1640650.479938, 15.218425},   {1642476.703182, 15.21874996}, {1683430.515601, 15.218750011},
    {1752157.640664, 15.218749978}, {1807675.003759, 15.218620279}, {1883627.765182, 15.218612292},
    {1907369.1281, 15.218449176},  {1936603.140413, 15.218425},   {1939145.52418, 15.218466998},
    {1947180.7983, 15.218524844},  {1964362.041824, 15.218533526}, {1987372.340971, 15.218513908},
    {1999653.819126, 15.218530782}, {2007445.469786, 15.218535181}, {2021324.917146, 15.218526248},
    {2047257.232342, 15.218519654}, {2070282.898213, 15.218425},   {2073204.87285, 15.218515221},
    {2080144.500926, 15.218530782}, {2086703.688963, 15.218523776}, {2110033.182763, 15.218425},
    {2111190.300888, 15.218425},   {2113731.271005, 15.218515671}, {2120670.840263, 15.218425},
    {2123973.309063, 15.218425},   {2125068.997336, 15.218477932}, {2136026.312633, 15.218472436},
    {2156099.495538, 15.218425},   {2159021.324663, 15.218425},   {2162308.575254, 15.218461742},
    {2178485.706538, 15.218425},   {2178759.662849, 15.218445786}, {2185334.0208, 15.218425},
    {2187525.481425, 15.218425},   {2188621.191481, 15.218437494},
};

namespace {

constexpr double kJ2000 = 2451545.0;
constexpr double kModernFrom = 2436935.0;  // 1960-01-01: the full ephemeris from here on
constexpr double kTropicalYear = 365.2422;
constexpr double kLunation = 29.5306;

// Month numbers of the sequence values 0..11: value 0 is the eleventh month
// (the month of the winter solstice), value 2 the first month.
constexpr int kMonthNames[12] = {11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// Fraction of the day d (days from J2000 at noon) that has passed since
// Beijing midnight, in seconds.
double SecondsAfterMidnight(double d) { return (d + 0.5 - std::floor(d + 0.5)) * 86400; }

char DigitAt(std::string_view digits, long long i) {
    if (i < 0 || i >= static_cast<long long>(digits.size())) return '0';
    return digits[static_cast<size_t>(i)];
}

}  // namespace

// Until this runs, the views are empty, so every correction digit reads '0' and the ephemeris
// solvers fall back to Ephemeris().
void SSQ_class::InitCalculator() {
    newMoonCorrections_ = NewMoonCorrectionDigits();
    termCorrections_ = TermCorrectionDigits();
    ephemeris_ = &Ephemeris();
}

char SSQ_class::TermCorrection(long long i) const { return DigitAt(termCorrections_, i); }
char SSQ_class::NewMoonCorrection(long long i) const { return DigitAt(newMoonCorrections_, i); }

// v is the mean elongation rate in radians per century. One step removes the main periodic terms
// and turns TT into UT by the parabola −20 + 32·(t + 1.8)² seconds, where t + 1.8 is (year − 1820)
// / 100. The return adds 8 h for Beijing time.
double SSQ_class::NewMoonLow(double W) {
    const double v = 7771.37714500204;
    double t = (W + 1.08472) / v;
    t -= (-0.0000331 * t * t + 0.10976 * std::cos(0.785 + 8328.6914 * t) + 0.02224 * std::cos(0.187 + 7214.0629 * t) -
          0.03342 * std::cos(4.669 + 628.3076 * t)) /
             v +
         (32 * (t + 1.8) * (t + 1.8) - 20) / 86400 / 36525;
    return t * 36525 + 1.0 / 3;
}

// The same scheme for the Sun, with a second step driven by L, the longitude at that t in units of
// 1e−7 radian.
double SSQ_class::TermLow(double W) {
    const double v = 628.3319653318;
    double t = (W - 4.895062166) / v;
    t -= (53 * t * t + 334116 * std::cos(4.67 + 628.307585 * t) + 2061 * std::cos(2.678 + 628.3076 * t) * t) / v /
         10000000;
    const double L = 48950621.66 + 6283319653.318 * t + 53 * t * t + 334166 * std::cos(4.669257 + 628.307585 * t) +
                     3489 * std::cos(4.6261 + 1256.61517 * t) + 2060.6 * std::cos(2.67823 + 628.307585 * t) * t -
                     994 - 834 * std::sin(2.1824 - 33.75705 * t);
    t -= (L / 10000000 - W) / 628.332 + (32 * (t + 1.8) * (t + 1.8) - 20) / 86400 / 36525;
    return t * 36525 + 1.0 / 3;
}

double SSQ_class::TermHigh(double W) const {
    const MEphemeris& e = ephemeris_ ? *ephemeris_ : Ephemeris();
    double d = e.TimeOfSunLongitudeFast(W) * 36525;
    d = d - DeltaTDays(d) + 1.0 / 3;
    const double s = SecondsAfterMidnight(d);
    // Only within 1200 s of midnight can the fast solver's error of minutes change the day, so
    // only there is the full series run; new moons use an 1800 s window.
    if (s < 1200 || s > 86400 - 1200) d = e.TimeOfSunLongitude(W) * 36525 - DeltaTDays(d) + 1.0 / 3;
    return d;
}

double SSQ_class::NewMoonHigh(double W) const {
    const MEphemeris& e = ephemeris_ ? *ephemeris_ : Ephemeris();
    double d = e.TimeOfElongationFast(W) * 36525;
    d = d - DeltaTDays(d) + 1.0 / 3;
    const double s = SecondsAfterMidnight(d);
    if (s < 1800 || s > 86400 - 1800) d = e.TimeOfElongation(W) * 36525 - DeltaTDays(d) + 1.0 / 3;
    return d;
}

int SSQ_class::NearestTermOrNewMoon(double jd, std::string_view kind) const {
    const bool term = kind == "气";
    const MeanFitPair* table = term ? MeanTermFit : MeanNewMoonFit;
    const int count = term ? 35 : 11;
    // Roughly half a period: terms are about 15.2 days apart and lunations about 29.5, so counting
    // from J + pc and flooring picks the nearest event, not the previous one.
    const double pc = term ? 7 : 14;
    const double J = jd + kJ2000;
    const double f1 = table[0].start - pc;
    const double f2 = (term ? MeanTermFitEnd : MeanNewMoonFitEnd) - pc;
    const double f3 = kModernFrom;

    // Before the fits and from 1960 on, the ephemeris decides. 2451259 and 2451551 lie near the W
    // = 0 term and new moon, so the floored count is the event's index and W is its accumulated
    // angle.
    if (J < f1 || J >= f3) {
        if (term) {
            const double W = FloorToInt((J + pc - 2451259) / kTropicalYear * 24) * kPi / 12;
            return FloorToInt(TermHigh(W) + 0.5);
        }
        const double W = FloorToInt((J + pc - 2451551) / kLunation) * kPi2;
        return FloorToInt(NewMoonHigh(W) + 0.5);
    }

    if (J < f2) {
        int i = 0;
        while (i + 1 < count && table[i + 1].start <= J + pc) ++i;
        // Gives the last mean event at or before J + pc. E.g. first new-moon pair with J 1457700:
        // floor((1457714 − 1457698.23) / 29.53) = 0, so D = 1457698.23 and the day number is
        // 1457698 − 2451545.
        const double D = table[i].start + table[i].period * std::floor((J + pc - table[i].start) / table[i].period);
        int day = FloorToInt(D + 0.5);
        // The mean fit misses this one new moon (astronomical year −103) by a day.
        if (day == 1683460) day = 1683461;
        return day - static_cast<int>(kJ2000);
    }

    int day;
    char digit;
    if (term) {
        const double W = FloorToInt((J + pc - 2451259) / kTropicalYear * 24) * kPi / 12;
        day = FloorToInt(TermLow(W) + 0.5);
        digit = TermCorrection(FloorToInt((J - f2) / kTropicalYear * 24));
    } else {
        const double W = FloorToInt((J + pc - 2451551) / kLunation) * kPi2;
        day = FloorToInt(NewMoonLow(W) + 0.5);
        digit = NewMoonCorrection(FloorToInt((J - f2) / kLunation));
    }
    // The digit '1' moves the formula's day one later and '2' one earlier; any other digit keeps
    // the day.
    if (digit == '1') return day + 1;
    if (digit == '2') return day - 1;
    return day;
}

// Adding 183 days, about half a year, makes the floor pick the solstice nearest jd. E.g. jd 0:
// floor(−172 / 365.2422) = −1, so the guess is −10.24.
double SSQ_class::SolsticeGuess(double jd) {
    // 355 is the winter solstice of 2000 as a day number.
    return std::floor((jd - 355 + 183) / kTropicalYear) * kTropicalYear + 355;
}

void SSQ_class::LayoutLunarYear(double jd) {
    double W = SolsticeGuess(jd);
    // If the true solstice near the guess falls after jd, the layout opens one tropical year
    // earlier, with the solstice before jd.
    if (NearestTermOrNewMoon(W, "气") > jd) W -= kTropicalYear;
    LayoutFrom(W);
}

void SSQ_class::LayoutFrom(double W) {
    for (int i = 0; i < 25; ++i) terms[i] = NearestTermOrNewMoon(W + 15.2184 * i, "气");
    earlierTerms[0] = NearestTermOrNewMoon(W - 15.2, "气");
    earlierTerms[1] = NearestTermOrNewMoon(W - 30.4, "气");

    double w = NearestTermOrNewMoon(terms[0], "朔");
    // newMoons[0] must be the new moon on or before the solstice, so the month that holds the
    // solstice is month 0, the eleventh.
    if (w > terms[0]) w -= 29.53;
    for (int i = 0; i < 15; ++i) newMoons[i] = NearestTermOrNewMoon(w + kLunation * i, "朔");

    leapIndex = 0;
    for (int i = 0; i < 14; ++i) {
        monthLengths[i] = newMoons[i + 1] - newMoons[i];
        monthNumbers[i] = i;
    }

    // Adding 190 days pushes the December solstice into the following year; e.g. terms[0] −10
    // gives 2000.
    const int YY = FloorToInt((terms[0] + 190) / kTropicalYear) + 2000;

    if (YY < -721 || YY > -104) {
        // A thirteenth new moon no later than the next solstice means 13 months lie between the
        // two solstices, which makes a leap year.
        if (newMoons[13] <= terms[24]) {
            int i = 1;
            while (i <= 12 && newMoons[i + 1] > terms[2 * i]) ++i;
            leapIndex = i;
            for (; i < 14; ++i) {
                --monthNumbers[i];
                if (monthNumbers[i] < 1) monthNumbers[i] = 12;
            }
        }
        for (int i = 0; i < 14; ++i) {
            const int Dm = newMoons[i] + static_cast<int>(kJ2000);
            const int v = monthNumbers[i];
            int number = kMonthNames[hex::floorMod(v, 12)];
            // Reforms that moved the first month: 新 and 魏 (建丑), the Tang
            // experiment of 761 (建子), and 武周 (子 month as 正月, 寅 month as 一月).
            if ((Dm >= 1724360 && Dm <= 1729794) || (Dm >= 1807724 && Dm <= 1808699))
                number = kMonthNames[hex::floorMod(v + 1, 12)];
            else if (Dm >= 1999349 && Dm <= 1999467)
                number = kMonthNames[hex::floorMod(v + 2, 12)];
            else if (Dm >= 1973067 && Dm <= 1977052 && (hex::floorMod(v, 12) == 0 || v == 2))
                number = 1;
            if (Dm == 1729794 || Dm == 1808699) number = 12;
            monthNumbers[i] = number;
        }
        return;
    }

    // The ancient calendars: months counted from an anchor new moon, no leap
    // index; a month past the twelfth takes the anchor's thirteenth number.
    double anchor[3];
    int thirteenth[3];
    int start[3];
    bool have[3] = {false, false, false};
    // Anchors are computed for the year before YY, YY itself and the year after, each by the
    // calendar whose range holds that year, so a month near a year boundary finds its own count.
    for (int k = 0; k < 3; ++k) {
        const int yy = YY + k - 1;
        if (yy >= -220) {
            anchor[k] = NearestTermOrNewMoon(
                1640641 - kJ2000 + std::floor(0.866 + (yy + 220) * 12.369) * kLunation, "朔");
            thirteenth[k] = 10;
            // With start 11 the anchor month is numbered 10 and its eleventh successor 9, and the
            // thirteenth month is 10; with start 2 the months run 1 to 12 and the thirteenth is
            // 13.
            start[k] = 11;
        } else if (yy >= -479) {
            anchor[k] = NearestTermOrNewMoon(
                1546083 - kJ2000 + std::floor(0.5 + (yy + 479) * 12.368422) * kLunation, "朔");
            thirteenth[k] = 13;
            start[k] = 2;
        } else if (yy >= -721) {
            anchor[k] = NearestTermOrNewMoon(
                1457698 - kJ2000 + std::floor(0.342 + (yy + 721) * 12.368422) * kLunation, "朔");
            thirteenth[k] = 13;
            start[k] = 2;
        } else {
            continue;
        }
        have[k] = true;
    }
    int earliest = 0;
    while (!have[earliest]) ++earliest;  // only k = 0 can be missing (year −721)
    for (int i = 0; i < 14; ++i) {
        int k = 2;
        while (k >= 0 && !(have[k] && newMoons[i] >= anchor[k])) --k;
        // A month before every computed anchor counts from the earliest one.
        if (k < 0) k = earliest;
        // Adding 15 days rounds to whole lunations; e.g. 59 days after the anchor gives floor(74 /
        // 29.5306) = 2.
        const int f = FloorToInt((newMoons[i] - anchor[k] + 15) / kLunation);
        monthNumbers[i] = f < 12 ? kMonthNames[hex::floorMod(f + start[k], 12)] : thirteenth[k];
    }
}
