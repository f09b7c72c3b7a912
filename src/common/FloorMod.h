#pragma once
// Mathematical modulo and division: the result of floorMod has the sign of
// the divisor, so floorMod(-1, 12) == 11. C++ % truncates towards zero and is
// wrong wherever a value can be negative (branch and stem arithmetic, years BC).
#include <cmath>
#include <cstdint>

namespace hex {

constexpr int floorMod(int a, int m) {
    int r = a % m;
    return (r != 0 && ((r < 0) != (m < 0))) ? r + m : r;
}

constexpr long long floorMod(long long a, long long m) {
    long long r = a % m;
    return (r != 0 && ((r < 0) != (m < 0))) ? r + m : r;
}

constexpr int floorDiv(int a, int m) {
    int q = a / m;
    return ((a % m != 0) && ((a < 0) != (m < 0))) ? q - 1 : q;
}

constexpr long long floorDiv(long long a, long long m) {
    long long q = a / m;
    return ((a % m != 0) && ((a < 0) != (m < 0))) ? q - 1 : q;
}

inline double floorModD(double a, double m) {
    return a - m * std::floor(a / m);
}

}  // namespace hex
