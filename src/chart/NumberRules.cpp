/*
 * Turns numbers into main and changed line strings, top line first: a trigram number, a
 * three-digit code, or two digit sums with the hour number. Both casting paths join the upper and
 * lower trigrams upper first, copy the result as the changed hexagram, then mark one moving line
 * in both strings.
 */
#include "chart/NumberRules.h"

#include <algorithm>
#include <limits>

#include "common/Constants.h"

namespace {

// Marks line m (1..6, from the bottom) moving in main and flipped in changed.
void MoveLine(int m, std::string& mainLines, std::string& changedLines) {
    const size_t i = static_cast<size_t>(6 - m);
    const bool yang = mainLines[i] == '1';
    mainLines[i] = yang ? '3' : '4';
    changedLines[i] = yang ? '2' : '1';
}

// Remainder 1..7 of a sum gives 乾..艮, remainder 0 gives 坤.
int TrigramOfSum(long sum) {
    // Example: sum 9 leaves 1 and gives trigram 0; sum 16 leaves 0, so r is -1 and the result is
    // 7. An empty digit string sums to 0 and also gives 7.
    const int r = static_cast<int>(sum % 8) - 1;
    return r < 0 ? 7 : r;
}

bool DigitSum(const std::string& s, long& sum) {
    sum = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        sum += c - '0';
    }
    return true;
}

}  // namespace

bool TrigramToLines(int trigram, std::string& out) {
    if (trigram < 0 || trigram > 7) return false;
    out = hex::TrigramLines(trigram);
    return true;
}

bool NumberToGua(int code, std::string& mainLines, std::string& changedLines, std::string& error) {
    const int u = code / 100, l = (code / 10) % 10, m = code % 10;
    if (code < 0 || u > 8 || l > 8 || m > 6) {
        error = "卦码不正确：上卦、下卦应为0到8，动爻应为0到6";
        return false;
    }
    std::string upper, lower;
    TrigramToLines((u == 0 ? 8 : u) - 1, upper);
    TrigramToLines((l == 0 ? 8 : l) - 1, lower);
    std::string main = upper + lower;
    std::string changed = main;
    MoveLine(m == 0 ? 6 : m, main, changed);
    mainLines = std::move(main);
    changedLines = std::move(changed);
    error.clear();
    return true;
}

int HourNumber(int hour) {
    // An odd hour counts as the next even hour: 23 wraps to 0 and gives 1, 1 gives 2, and 21 and
    // 22 both reach 12, which wraps to 0 and is read as 12.
    const int h = (hour % 2 != 0) ? (hour + 1) % 24 : hour;
    const int n = (h / 2 + 1) % 12;
    return n == 0 ? 12 : n;
}

bool NumbersToGua(const NumberCastParams& p, int hour, CastInput& cast, std::string& error) {
    if (hour < 0 || hour > 23) {
        error = "时辰不正确：小时应为0到23";
        return false;
    }
    if (p.movingMethod > 2) {
        error = "动爻起法不正确";
        return false;
    }
    long s1 = 0, s2 = 0;
    bool digits;
    if (p.mode != 0) {
        digits = DigitSum(p.first, s1) && DigitSum(p.second, s2);
    } else {
        // With one string the first half is the shorter: "12345" splits into "12" and "345", with
        // sums 3 and 12.
        const size_t half = p.first.size() / 2;
        digits = DigitSum(p.first.substr(0, half), s1) && DigitSum(p.first.substr(half), s2);
    }
    if (!digits) {
        error = "应该输入数字！";
        return false;
    }
    // The sums are stored in 16-bit fields.
    if (s1 + s2 > std::numeric_limits<int16_t>::max()) {
        error = "数字太长";
        return false;
    }
    std::string upper, lower;
    TrigramToLines(TrigramOfSum(s1), upper);
    TrigramToLines(TrigramOfSum(s2), lower);
    std::string main = upper + lower;
    std::string changed = main;
    const long h = HourNumber(hour);
    const long moving = p.movingMethod == 0 ? s1 + s2 + h : p.movingMethod == 1 ? h : s1 + s2;
    const int m = static_cast<int>(moving % 6);
    MoveLine(m == 0 ? 6 : m, main, changed);

    cast.upperNumber = static_cast<int16_t>(s1);
    cast.lowerNumber = static_cast<int16_t>(s2);
    cast.totalNumber = static_cast<int16_t>(s1 + s2);
    cast.mainLines = std::move(main);
    cast.changedLines = std::move(changed);
    error.clear();
    return true;
}
