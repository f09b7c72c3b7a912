/*
 * Reads whole numbers typed by the user. ParseInteger accepts trimmed text with an optional sign
 * and digits, and IntegerOr narrows the result to int or returns a fallback.
 */
#include "casting/Numbers.h"

#include <climits>

#include "common/TextUtil.h"

namespace casting {

bool ParseInteger(std::string_view text, long long& value) {
    const std::string t = hex::trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        // This refuses before multiplying, slightly early: values just below LLONG_MAX are
        // rejected too.
        if (v > (LLONG_MAX - 9) / 10) return false;
        v = v * 10 + (t[i] - '0');
    }
    value = negative ? -v : v;
    return true;
}

int IntegerOr(std::string_view text, int fallback) {
    long long v = 0;
    if (!ParseInteger(text, v) || v < INT_MIN || v > INT_MAX) return fallback;
    return static_cast<int>(v);
}

}  // namespace casting
