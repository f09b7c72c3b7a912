#include "calendar/YiDateEx.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "calendar/Eph.h"
#include "common/FloorMod.h"

namespace {
const char* const kDigits[10] = {"○", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
constexpr int kJ2000 = 2451545;
constexpr double kTropicalYear = 365.2422;
// Entries a cache may hold before it starts afresh (a layout is ~300 bytes).
constexpr size_t kCacheLimit = 512;
// Days within which a date may lie on the other side of a term than its
// closed-form estimate says: the estimate of a sectional term stays within 25
// minutes of the full solution over -4712..9999, so a tenth of a day leaves
// a margin of nearly six.
constexpr double kNearTerm = 0.1;
const char* const kYearOutOfRange = "年份超出范围（-4712～9999）！";
const char* const kNoSuchLunarDate = "不存在这个农历日期，无法转换到公历！";

// Term instants do not depend on the date service that solves them, so every
// service of the process shares what any of them solved: a new engine or a
// search's own service starts with the terms already known. The table holds
// the solved values themselves, so it changes no result.
class SharedTermTable {
public:
    bool Find(long long key, double& jd) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = table_.find(key);
        if (it == table_.end()) return false;
        jd = it->second;
        return true;
    }
    void Add(long long key, double jd) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every term of -4712..9999 would take some ten megabytes; a long
        // sweep over the whole range starts afresh instead.
        if (table_.size() >= kLimit) table_.clear();
        table_.emplace(key, jd);
    }

private:
    static constexpr size_t kLimit = 1 << 17;
    std::mutex mutex_;
    std::unordered_map<long long, double> table_;
};

SharedTermTable& SharedTerms() {
    static SharedTermTable table;
    return table;
}
}  // namespace

MYiDateEx::MYiDateEx() { ssq_.InitCalculator(); }

double MYiDateEx::ToJulianDay(const MDateRec& d) {
    work_.year = d.year;
    work_.month = d.month;
    work_.day = d.day;
    work_.hour = d.hour;
    work_.minute = d.minute;
    work_.second = 1;
    return work_.ToJD();
}

void MYiDateEx::FromJulianDay(double jd, MDateRec& out) { work_.JDToDateRounded(jd, out); }

bool MYiDateEx::IsValidDate(const MDateRec& d) {
    if (d.year == 1582 && d.month == 10 && d.day >= 5 && d.day <= 14) return false;
    int day = d.day;
    if (d.year == 1582 && d.month == 10 && day > 14) day -= 10;
    return day <= MonthLength(d.year, d.month);
}

int MYiDateEx::MonthLength(int year, int month) {
    MDateRec first{static_cast<int16_t>(year), static_cast<int16_t>(month), 1, 12, 1};
    MDateRec next = first;
    if (month >= 12) {
        next.year = static_cast<int16_t>(year + 1);
        next.month = 1;
    } else {
        next.month = static_cast<int16_t>(month + 1);
    }
    const double j1 = ToJulianDay(first);
    const double j2 = ToJulianDay(next);
    return FloorToInt(j2 - j1);
}

void MYiDateEx::NextDay(MDateRec& d) {
    const int16_t hour = d.hour;
    const int16_t minute = d.minute;
    FromJulianDay(ToJulianDay(d) + 1, d);
    // Rounding to the minute cannot move the clock here (second 1), but keep
    // the time exactly as it was.
    d.hour = hour;
    d.minute = minute;
}

int MYiDateEx::WeekDay(const MDateRec& d) {
    MDateRec noon{d.year, d.month, d.day, 12, 0};
    const double jd = ToJulianDay(noon);
    const int n = FloorToInt(jd) + 1;
    return ((n % 7) + 7) % 7;
}

std::string MYiDateEx::NumeralText(int n) {
    if (n >= 1 && n <= 9) return kDigits[n];
    if (n == 10) return "十";
    if (n >= 11 && n <= 19) return std::string("十") + kDigits[n - 10];
    if (n == 20) return "二十";
    if (n >= 21 && n <= 29) return std::string("廿") + kDigits[n - 20];
    if (n == 30) return "三十";
    std::string out;
    int v = n;
    if (n < 0) {
        out = "前";
        v = -n;
        const std::string digits = std::to_string(v);
        for (char c : digits) out += kDigits[c - '0'];
        return out;
    }
    int width = v <= 99 ? 2 : v <= 999 ? 3 : 4;
    if (v == 0) width = 4;
    std::string digits = std::to_string(v);
    while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), '0');
    for (char c : digits) out += kDigits[c - '0'];
    return out;
}

// ---- the lunar calendar and the pillars ---------------------------------------

bool MYiDateEx::CheckYear(int year) {
    if (year < kMinYear || year > kMaxYear) {
        error_ = kYearOutOfRange;
        return false;
    }
    return true;
}

int MYiDateEx::DayNumber(const MDateRec& date) {
    const MDateRec noon{date.year, date.month, date.day, 12, 0};
    return FloorToInt(ToJulianDay(noon)) - kJ2000;
}

void MYiDateEx::Layout(int d) {
    const double guess = SSQ_class::SolsticeGuess(d);
    if (!haveGuess_ || guess != guessW_) {
        auto it = guesses_.find(guess);
        if (it == guesses_.end()) {
            if (guesses_.size() >= kCacheLimit) guesses_.clear();
            it = guesses_.emplace(guess, ssq_.NearestTermOrNewMoon(guess, "气")).first;
        }
        guessTerm_ = it->second;
        guessW_ = guess;
        haveGuess_ = true;
    }
    const double W = guessTerm_ > d ? guess - kTropicalYear : guess;
    if (haveLayout_ && W == layoutW_) return;
    // The layout is a function of W alone, so a year laid out before is
    // taken as it was.
    auto it = layouts_.find(W);
    if (it != layouts_.end()) {
        ssq_ = it->second;
    } else {
        ssq_.LayoutFrom(W);
        if (layouts_.size() >= kCacheLimit) layouts_.clear();
        layouts_.emplace(W, ssq_);
    }
    layoutW_ = W;
    haveLayout_ = true;
}

void MYiDateEx::LunarOfDay(int d, int& year, int& month, int& day, bool& leap) {
    Layout(d);
    const SSQ_class& c = ssq_;
    int k = hex::floorDiv(d - c.newMoons[0], 30);
    if (k < 13 && c.newMoons[k + 1] <= d) ++k;
    // A day always lies in months 0..13; guard the index all the same.
    if (k < 0) k = 0;
    if (k > 13) k = 13;
    day = d - c.newMoons[k] + 1;
    month = c.monthNumbers[k];
    leap = c.leapIndex != 0 && c.leapIndex == k;

    double D = c.newMoons[2];
    for (int i = 0; i < 14; ++i) {
        if (c.monthNumbers[i] != 1 || (c.leapIndex != 0 && i == c.leapIndex)) continue;
        D = c.newMoons[i];
        if (D > d) {
            D -= 365;
            break;
        }
    }
    year = FloorToInt((D + 5810) / kTropicalYear + 0.5) + 1984;
}

bool MYiDateEx::SolarToLunar(const MDateRec& solar, MDateRec& lunar) {
    if (!CheckYear(solar.year)) return false;
    const int d = DayNumber(solar);
    dayNumber_ = d;
    int y, m, day;
    bool leap;
    LunarOfDay(d, y, m, day, leap);
    lunar = MDateRec{static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(day), solar.hour,
                     solar.minute};
    error_.clear();
    return leap;
}

bool MYiDateEx::LunarToSolar(const MDateRec& lunar, MDateRec& solar, bool leap, std::string& message) {
    // The first days of -4712 belong to lunar year -4713, so that year is
    // accepted here; the solar date found must lie in the range.
    if (lunar.year < kMinYear - 1 || lunar.year > kMaxYear) {
        error_ = kYearOutOfRange;
        message = error_;
        return false;
    }
    const MDateRec start{lunar.year, lunar.month, static_cast<int16_t>(lunar.month == 2 && lunar.day > 28 ? 28 : lunar.day),
                         12, 0};
    double J = ToJulianDay(start);
    const auto rank = [](int y, int m, int d, bool lp) {
        return FloorToInt(29.5 * m) + 354LL * y + d + (lp ? 30 : 0);
    };
    int y, m, d;
    bool lp;
    LunarOfDay(FloorToInt(J) - kJ2000, y, m, d, lp);
    const int step = rank(lunar.year, lunar.month, lunar.day, leap) >= rank(y, m, d, lp) ? 1 : -1;
    for (int n = 0; n <= 180; ++n, J += step) {
        const int dn = FloorToInt(J) - kJ2000;
        LunarOfDay(dn, y, m, d, lp);
        if (y == lunar.year && m == lunar.month && d == lunar.day && lp == leap) {
            dayNumber_ = dn;
            MDateRec out;
            FromJulianDay(J, out);
            if (!CheckYear(out.year)) {
                message = error_;
                return false;
            }
            out.hour = lunar.hour;
            out.minute = lunar.minute;
            solar = out;
            error_.clear();
            return true;
        }
    }
    error_ = kNoSuchLunarDate;
    message = error_;
    return false;
}

double MYiDateEx::TermJD(int year, double degrees) const {
    const double W = kPi2 * ((year - 2000) + degrees / 360 + 1);
    const double t = Ephemeris().TimeOfSunLongitude(W);
    return 36525 * t + 2451545 + 1.0 / 3 - DeltaTDays(36525 * t);
}

double MYiDateEx::TermJDFast(int year, double degrees) const {
    const double W = kPi2 * ((year - 2000) + degrees / 360 + 1);
    const double t = Ephemeris().TimeOfSunLongitudeFast(W);
    return 36525 * t + 2451545 + 1.0 / 3 - DeltaTDays(36525 * t);
}

double MYiDateEx::CachedTermJDFast(int year, int degrees) {
    const long long key = static_cast<long long>(year) * 8192 + degrees;
    auto it = fastTerms_.find(key);
    if (it != fastTerms_.end()) return it->second;
    if (fastTerms_.size() >= 16 * kCacheLimit) fastTerms_.clear();
    return fastTerms_.emplace(key, TermJDFast(year, degrees)).first->second;
}

double MYiDateEx::CachedTermJD(int year, int degrees) {
    const long long key = static_cast<long long>(year) * 8192 + degrees;
    auto it = terms_.find(key);
    if (it != terms_.end()) return it->second;
    if (terms_.size() >= 16 * kCacheLimit) terms_.clear();
    double jd = 0;
    if (!SharedTerms().Find(key, jd)) {
        jd = TermJD(year, degrees);
        SharedTerms().Add(key, jd);
    }
    return terms_.emplace(key, jd).first->second;
}

double MYiDateEx::TermMinuteJD(int year, int degrees) {
    const long long key = static_cast<long long>(year) * 8192 + degrees;
    auto it = termMinutes_.find(key);
    if (it != termMinutes_.end()) return it->second;
    if (termMinutes_.size() >= 16 * kCacheLimit) termMinutes_.clear();
    MDateRec t;
    FromJulianDay(CachedTermJD(year, degrees), t);
    return termMinutes_.emplace(key, ToJulianDay(t)).first->second;
}

int MYiDateEx::BranchOfTerm(int g) {
    while (g < 0) g += 360;
    int x = g - 285;
    if (x < 0) x += 360;
    return hex::floorMod(x / 30 + 2, 12);
}

int MYiDateEx::FastMonthBranch(int year, int month, double J) {
    int g;
    if (haveFastBracket_ && fastYear_ == year && J >= fastA_ && J < fastB_) {
        g = fastG_;
    } else {
        g = 30 * (month - 1) - 75;
        double A = CachedTermJDFast(year, g);
        double B = CachedTermJDFast(year, g + 30);
        for (;;) {
            if (J < A) {
                g -= 30;
                B = A;
                A = CachedTermJDFast(year, g);
            } else if (J >= B) {
                g += 30;
                A = B;
                B = CachedTermJDFast(year, g + 30);
            } else {
                break;
            }
        }
        fastYear_ = year;
        fastG_ = g;
        fastA_ = A;
        fastB_ = B;
        haveFastBracket_ = true;
    }
    if (J - fastA_ <= kNearTerm || fastB_ - J <= kNearTerm) return -1;
    return BranchOfTerm(g);
}

bool MYiDateEx::TermTime(int year, int month, bool sectional, MDateRec& out) {
    if (!CheckYear(year)) return false;
    const int n = 2 * (month - 1) + (sectional ? 0 : 1);
    FromJulianDay(TermJD(year, 15.0 * n - 75), out);
    error_.clear();
    return true;
}

int MYiDateEx::MonthBracket(const MDateRec& date, std::array<MDateRec, 3>& out) {
    if (!CheckYear(date.year)) return -1;
    const double J = ToJulianDay(date);
    if (!(haveBracket_ && bracketYear_ == date.year && J >= bracketA_ && J < bracketB_)) {
        int g = 30 * (date.month - 1) - 75;
        double A = CachedTermJD(date.year, g);
        double B = CachedTermJD(date.year, g + 30);
        for (;;) {
            if (J < A) {
                g -= 30;
                B = A;
                A = CachedTermJD(date.year, g);
            } else if (J >= B) {
                g += 30;
                A = B;
                B = CachedTermJD(date.year, g + 30);
            } else {
                break;
            }
        }
        FromJulianDay(A, bracketOut_[0]);
        FromJulianDay(CachedTermJD(date.year, g + 15), bracketOut_[1]);
        FromJulianDay(B, bracketOut_[2]);
        bracketYear_ = date.year;
        bracketA_ = A;
        bracketB_ = B;
        bracketG_ = g;
        haveBracket_ = true;
    }
    out = bracketOut_;
    error_.clear();
    return BranchOfTerm(bracketG_);
}

int MYiDateEx::YearTerms(int year, std::vector<MTermEntry>& list) {
    if (!CheckYear(year)) return -1;
    std::vector<MTermEntry> terms;
    terms.reserve(25);
    MDateRec t;
    int g = -60;
    do {
        g -= 15;
        FromJulianDay(TermJD(year, g), t);
    } while (t.year == year && t.year > -4714);
    for (;;) {
        g += 15;
        FromJulianDay(TermJD(year, g), t);
        if (t.year != year || t.year > kMaxYear) break;
        int x = hex::floorMod(g + 36000, 360) - 285;
        if (x < 0) x += 360;
        terms.push_back(MTermEntry{t, static_cast<int16_t>(hex::floorMod(x / 15, 24))});
    }
    list = std::move(terms);
    error_.clear();
    return static_cast<int>(list.size());
}

int MYiDateEx::CycleIndex(int stem, int branch) {
    int d = stem - branch;
    if (d < 0) d += 12;
    return stem + (d / 2) * 10;
}

int MYiDateEx::DayCycleIndex(const MDateRec& date) {
    if (!CheckYear(date.year)) return -1;
    error_.clear();
    return hex::floorMod(DayNumber(date) + kJ2000 + 50, 60);
}

bool MYiDateEx::FourPillars(const MDateRec& calendar, const MDateRec& working, MPillarSet& out) {
    if (!CheckYear(calendar.year) || !CheckYear(working.year)) return false;
    const MDateRec& C = calendar;
    const MDateRec& W = working;

    // Year and month switch at the minute their term rounds to (the month
    // bracket changes at the unrounded term, but in the seconds between,
    // 立春's new year stem would land on the old 丑 month). A date more than
    // kNearTerm away from the closed-form estimate of every term involved (good
    // to minutes) is decided without the full series; one nearer needs the
    // full solution of that one term alone, which the instance keeps.
    const double J = ToJulianDay(C);
    const double springGuess = CachedTermJDFast(C.year, 315 - 360);
    int Y;
    if (std::fabs(J - springGuess) > kNearTerm)
        Y = J < springGuess ? C.year - 1 : C.year;
    else
        Y = J < TermMinuteJD(C.year, 315 - 360) ? C.year - 1 : C.year;
    const int yearPillar = hex::floorMod(Y + 6897, 60);

    int b = FastMonthBranch(C.year, C.month, J);
    if (b < 0) {
        // Near the estimate of the term opening the bracket (A) or
        // of the one closing it (B); J is then weeks from the other.
        const int g = J - fastA_ <= kNearTerm ? fastG_ : fastG_ + 30;
        b = BranchOfTerm(J >= TermMinuteJD(C.year, g) ? g : g - 30);
    }
    int s = yearPillar % 10;
    if (s == 0) s = 10;
    if (s > 5) s -= 5;
    const int s0 = (2 * s + 1) % 10;
    int i = b - 3;
    if (i < 0) i += 12;
    const int monthPillar = CycleIndex((i + s0) % 10, (i + 3) % 12);

    // Day: the hour 23 belongs to the next day.
    int dayPillar = hex::floorMod(DayNumber(W) + kJ2000 + 50, 60);
    if (W.hour == 23) dayPillar = (dayPillar + 1) % 60;

    // Hour: 23:00–00:59 is 子.
    int h = W.hour;
    if (h % 2 == 1) h = (h + 1) % 24;
    const int k = h / 2;
    int ds = dayPillar % 10;
    if (ds == 0) ds = 5;
    const int hourPillar = CycleIndex((k + 2 * ds - 1) % 10, (k + 1) % 12);

    // Ke: each two-hour period from an odd hour cut into twelve ten-minute ke.
    int x = 60 * W.hour + W.minute - 60;
    if (x < 0) x += 1440;
    const int q = (x / 10) % 12 + 1;
    int hs = hourPillar % 10;
    if (hs == 0) hs = 5;
    const int kePillar = CycleIndex((q + 2 * hs - 2) % 10, q % 12);

    out = MPillarSet{static_cast<int16_t>(yearPillar), static_cast<int16_t>(monthPillar),
                     static_cast<int16_t>(dayPillar), static_cast<int16_t>(hourPillar), static_cast<int16_t>(kePillar)};
    error_.clear();
    return true;
}

double MYiDateEx::EquationOfTimeSeconds(const MDateRec& date) {
    if (!CheckYear(date.year)) return 0;
    const double J = MJulianDate::DateToJD(date.year, date.month, date.day + (date.hour + date.minute / 60.0) / 24);
    const double d = J - 1.0 / 3 - 2451545;
    const double t = (d + DeltaTDays(d)) / 36525;
    error_.clear();
    return EquationOfTime(t) * 86400;
}

int MYiDateEx::ToSolarTime(float longitude, MDateRec& date, int mode) {
    if (mode != 1 && mode != 2) {
        error_.clear();
        return 0;
    }
    if (!std::isfinite(longitude)) {
        error_ = "经度无效，无法换算真太阳时！";
        return 0;
    }
    if (!CheckYear(date.year)) return 0;
    const double J = ToJulianDay(date);
    const int e = mode == 1 ? static_cast<int>(std::trunc(EquationOfTimeSeconds(date))) : 0;
    const int m = FloorToInt((120 - static_cast<double>(longitude)) * 4 * 60);
    FromJulianDay(J + (e - m) / 86400.0, date);
    error_.clear();
    return e;
}
