#pragma once
// The Chinese lunisolar calendar: solar terms, new moons and the layout of a
// lunar year.
//
// A day number is a Beijing civil day counted from 2000-01-01 = 0 (the Julian
// day at noon minus 2451545). The day of a term or new moon is found by the
// rule of its era: the mean-term and mean-lunation fits of the historical
// calendars, a short formula corrected by a digit table for the centuries
// before 1960, and the full ephemeris before the first historical calendar
// and from 1960 on.
#include <string_view>

class MEphemeris;

// Start Julian day and mean period (days) of one historical fit.
struct MeanFitPair {
    double start;
    double period;
};

class SSQ_class {
public:
    // Mean new moons of the historical calendars (11 pairs) and the Julian
    // day where the corrected short formula takes over.
    static const MeanFitPair MeanNewMoonFit[11];
    static constexpr double MeanNewMoonFitEnd = 1947168.0;
    // Mean terms of the historical calendars (35 pairs) and their end.
    static const MeanFitPair MeanTermFit[35];
    static constexpr double MeanTermFitEnd = 2322147.76;

    SSQ_class() = default;

    // Points the calculator at the correction digits and the ephemeris. Run
    // once when the owner is built.
    void InitCalculator();

    // Day number of the term ("气") or new moon ("朔", or any other kind)
    // nearest to the day number jd.
    int NearestTermOrNewMoon(double jd, std::string_view kind) const;

    // Days from J2000 (Beijing time) at which the Sun's longitude, or the
    // Moon–Sun elongation, reaches W: short formulas.
    static double TermLow(double W);
    static double NewMoonLow(double W);
    // The same from the ephemeris: a fast estimate, refined with the full
    // series only near Beijing midnight, where its error could move the day.
    double TermHigh(double W) const;
    double NewMoonHigh(double W) const;

    // Lays out the lunar year around day number jd.
    void LayoutLunarYear(double jd);
    // The two halves of LayoutLunarYear, for owners that keep a laid-out year:
    // the first guess of the opening solstice of jd's year (before it is
    // checked against jd), and the layout from the checked opening value.
    static double SolsticeGuess(double jd);
    void LayoutFrom(double W);

    // The correction digit of the term or new moon whose mean index is i;
    // '0' outside the table.
    char TermCorrection(long long i) const;
    char NewMoonCorrection(long long i) const;

    // ---- the layout of the last LayoutLunarYear ------------------------------
    int leapIndex = 0;          // 1..13, 0 = no leap month
    int monthNumbers[14] = {};  // 1..12; 13 (or 10) for a thirteenth month
    int terms[25] = {};         // the opening winter solstice and the 24 terms after it
    int earlierTerms[2] = {};   // 15.2 and 30.4 days before the opening solstice
    int newMoons[15] = {};      // month i runs from newMoons[i] to newMoons[i + 1]
    int monthLengths[14] = {};

private:
    std::string_view newMoonCorrections_;
    std::string_view termCorrections_;
    const MEphemeris* ephemeris_ = nullptr;
};

// The expanded correction digits (0 none, 1 a day later, 2 a day earlier),
// one per mean lunation from JD 1947154 and one per twenty-fourth of a
// tropical year from JD 2322140.76, up to 1960.
std::string_view NewMoonCorrectionDigits();
std::string_view TermCorrectionDigits();
