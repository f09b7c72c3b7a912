#pragma once
// The loops the topic sweeps share: every line string on a few pillar sets,
// and the still hexagrams on every day of every month, each case cast on one
// engine and handed to the sweep's checks; plus the small text helpers the
// checks use.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "TopicFixture.h"

namespace topictest {

inline bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
inline bool EndsWith(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// How many sentences are any of `texts`.
inline int CountAny(const std::vector<std::string>& s, std::initializer_list<const char*> texts) {
    int n = 0;
    for (const char* t : texts) n += CountOf(s, t);
    return n;
}

inline int CountStartingWith(const std::vector<std::string>& s, std::string_view p) {
    int n = 0;
    for (const auto& x : s) n += StartsWith(x, p) ? 1 : 0;
    return n;
}

// The line string of a code 0..4095, two bits a line (top line first), moving
// digits included.
inline std::string LinesOf(int code) {
    std::string s(6, '1');
    for (int k = 0; k < 6; ++k) s[k] = static_cast<char>('1' + (code >> (2 * k)) % 4);
    return s;
}

// The still line string of a code 0..63, one bit a line.
inline std::string StillLinesOf(int code) {
    std::string s(6, '1');
    for (int k = 0; k < 6; ++k) s[k] = (code >> k) & 1 ? '2' : '1';
    return s;
}

// How a sweep case names itself in failure messages.
inline std::string SweepWhat(const std::string& lines, int month, int day) {
    return lines + " month " + std::to_string(month) + " day " + std::to_string(day);
}

using SweepCheck = void (*)(CHexloreEx&, const std::string&);

// Runs the checks in turn, stopping at the first fatal failure.
inline void CheckInTurn(CHexloreEx& engine, const std::string& what, std::initializer_list<SweepCheck> checks) {
    for (SweepCheck check : checks) {
        check(engine, what);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// One pillar set of the all-line-strings sweep.
struct SweepDay {
    int month, day;
    uint8_t qiangua = 0;
    int useGod = 2;
    int year = 41;
};

// Every line string on each of `days`: `check(engine, what)` after each cast.
template <class Check>
void SweepAllLineStrings(std::initializer_list<SweepDay> days, Check check) {
    CHexloreEx engine;
    for (const SweepDay& d : days) {
        ChartSettings settings;
        settings.qiangua = d.qiangua;
        for (int code = 0; code < 4096; ++code) {
            const std::string lines = LinesOf(code);
            ASSERT_TRUE(Cast(engine, lines, Pillars(d.month, d.day, d.year), settings, d.useGod)) << lines;
            check(engine, SweepWhat(lines, d.month, d.day));
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// The year and use god a still-hexagram case is cast with.
struct StillCast {
    int year = 41;
    int useGod = 2;
};

// The 64 still hexagrams on every day of the cycle in every month, cast as
// `castOf(code, month, day)` says; `check(engine, what)` after each cast, or
// `check(engine, what, day)` when the check wants the day.
template <class CastOf, class Check>
void SweepStillHexagrams(CastOf castOf, Check check) {
    CHexloreEx engine;
    for (int code = 0; code < 64; ++code) {
        const std::string lines = StillLinesOf(code);
        for (int month = 0; month < 12; ++month) {
            for (int day = 0; day < 60; ++day) {
                const StillCast c = castOf(code, month, day);
                ASSERT_TRUE(Cast(engine, lines, Pillars(month, day, c.year), {}, c.useGod)) << lines;
                const std::string what = SweepWhat(lines, month, day);
                if constexpr (std::is_invocable_v<Check&, CHexloreEx&, const std::string&, int>)
                    check(engine, what, day);
                else
                    check(engine, what);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

template <class Check>
void SweepStillHexagrams(Check check) {
    SweepStillHexagrams([](int, int, int) { return StillCast{}; }, check);
}

}  // namespace topictest
