/*
 * Turns a cast time, an added number, numbers, Chinese characters or three numbers into the main
 * and changed line strings. ComputeTimeCastInfo runs first and fills a TimeCastInfo from the clock
 * and corrected dates. TimeCastLines and LifetimeCastLines then sum the fields of that
 * TimeCastInfo. Every line computation ends in LinesOfSums, which takes an upper sum, a lower sum
 * and a moving total. The Check functions validate dialog text and report failures through an
 * error string, which they clear on success.
 */
#include "casting/TimeCast.h"

#include <algorithm>
#include <cstdio>

#include "calendar/YiDateEx.h"
#include "casting/CastRules.h"
#include "casting/Numbers.h"
#include "casting/StrokeLength.h"
#include "common/Constants.h"
#include "common/FloorMod.h"
#include "common/TextUtil.h"

namespace casting {

namespace {

bool InRange(int year) { return year >= kMinYear && year <= kMaxYear; }

// A sexagenary number's branch as an ordinal 子 1 … 亥 12.
int BranchOrdinal(int pillar) {
    // floorMod keeps a negative pillar in 0..11, and 0 maps to 12: pillar 24 gives 12, pillar 13
    // gives 1, pillar -1 gives 11.
    const int b = hex::floorMod(pillar, 12);
    return b == 0 ? 12 : b;
}

// An empty text counts as all digits, so callers reject empties on their own.
bool AllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Lines from two sums and a moving total.
void LinesOfSums(long long upper, long long lower, long long moving, std::string& mainLines,
                 std::string& changedLines) {
    LinesOfTrigrams(TrigramOfSum(upper), TrigramOfSum(lower), MovingLineOfTotal(moving), mainLines, changedLines);
}

}  // namespace

bool ComputeTimeCastInfo(MYiDateEx& dates, const CastClock& clock, const CastClock& corrected, int timegua,
                         TimeCastInfo& info, std::string& error, bool withKe) {
    // The clock date gives the year pillar and the solar-term month; the corrected date gives the
    // day, hour and ke.
    const MDateRec c = clock.Date();
    MDateRec w = corrected.Date();
    if (!InRange(c.year) || !InRange(w.year)) {
        error = "日期超出范围：年份应在-4712到9999之间";
        return false;
    }
    MDateRec next = w;
    // Hour 23 belongs to the next lunar day, and moving forward can push the year past the range,
    // hence the second check.
    if (next.hour == 23) dates.NextDay(next);
    if (!InRange(next.year)) {
        error = "日期超出范围：年份应在-4712到9999之间";
        return false;
    }
    MDateRec lunar;
    dates.SolarToLunar(next, lunar);
    // SolarToLunar's failure is read only through a non-empty LastError.
    if (!dates.LastError().empty()) {
        error = dates.LastError();
        return false;
    }
    MPillarSet p;
    if (!dates.FourPillars(c, w, p)) {
        error = dates.LastError();
        return false;
    }
    TimeCastInfo out;
    out.yearPillar = p.year;
    out.dayPillar = p.day;
    out.hourPillar = p.hour;
    out.kePillar = p.ke;
    if (timegua == 0) {
        std::array<MDateRec, 3> bracket;
        // A negative bracket index means failure.
        const int b = dates.MonthBracket(c, bracket);
        if (b < 0) {
            error = dates.LastError();
            return false;
        }
        // A bracket index of 3 gives (3 + 22) mod 12 = 1. An index of 2 gives 0, which becomes 12.
        const int m = hex::floorMod(b + 22, 12);
        out.month = m == 0 ? 12 : m;
    } else {
        out.month = lunar.month;
    }
    out.lunarDay = lunar.day;
    out.yearBranch = BranchOrdinal(p.year);
    const int stem = hex::floorMod(p.year, 10);
    // Same folding as the branch: a stem remainder of 0 becomes 10.
    out.yearStem = stem == 0 ? 10 : stem;
    out.hourBranch = BranchOrdinal(p.hour);
    out.keBranch = BranchOrdinal(p.ke);
    out.corrected = corrected;

    // snprintf truncates rather than overflows if the fields are unusually wide.
    char head[96];
    std::snprintf(head, sizeof head, "公:%d-%d-%d_%d:%d:%d", corrected.year, corrected.month, corrected.day,
                  corrected.hour, corrected.minute, corrected.second);
    out.hint = head;
    out.hint += "，农:" + hex::SexagenaryName(p.year) + "年" + std::to_string(out.month) + "月" +
                std::to_string(out.lunarDay) + "日";
    out.hint += std::string(hex::kBranches[static_cast<size_t>(hex::BranchOf(p.hour))]) + "时";
    if (withKe) out.hint += std::string(hex::kBranches[static_cast<size_t>(hex::BranchOf(p.ke))]) + "刻";
    // The result is built in a local copy, so `info` is left untouched on every failure path.
    info = std::move(out);
    error.clear();
    return true;
}

bool TimeCastLines(const TimeCastInfo& info, int dateStyle, int added, std::string& mainLines,
                   std::string& changedLines) {
    const long long y = info.yearBranch, m = info.month, d = info.lunarDay, h = info.hourBranch, k = info.keBranch;
    const long long a = added;
    switch (dateStyle) {
    case 0:
        // Example: Y 5, M 3, D 10, H 7, added 0 give an upper sum of 18, a lower sum of 25 and a
        // moving total of 25. In styles 0 and 1 the moving total equals the lower sum.
        LinesOfSums(y + m + d, y + m + d + h + a, y + m + d + h + a, mainLines, changedLines);
        return true;
    case 1:
        LinesOfSums(y + m + d + h, y + m + d + h + k + a, y + m + d + h + k + a, mainLines, changedLines);
        return true;
    case 2: {
        const long long hour = info.corrected.hour, minute = info.corrected.minute;
        LinesOfSums(hour, minute, hour + minute + a, mainLines, changedLines);
        return true;
    }
    case 3: {
        const long long minute = info.corrected.minute, second = info.corrected.second;
        LinesOfSums(minute, second, minute + second + a, mainLines, changedLines);
        return true;
    }
    default:
        // An unknown style leaves both line strings unchanged.
        return false;
    }
}

bool LifetimeCastLines(const TimeCastInfo& info, int base, std::string& mainLines, std::string& changedLines) {
    // Any base other than 0 uses the branch. With stem 3, M 4, D 6 and H 2, s is 13 and the lower
    // sum and moving total are both 15.
    const long long x = base == 0 ? info.yearStem : info.yearBranch;
    const long long s = x + info.month + info.lunarDay;
    LinesOfSums(s, s + info.hourBranch, s + info.hourBranch, mainLines, changedLines);
    return true;
}

bool CheckAddedNumber(int kind, std::string_view text, const MStrokeLength& strokes, int& added,
                      std::string& error, AddedRefusal& refusal) {
    refusal = AddedRefusal::None;
    error.clear();
    if (kind == 2) {
        // Text that is not a number reads as 0, so it is refused just like 0 or a negative.
        const int v = IntegerOr(text, 0);
        if (v <= 0) {
            error = "请输入1至999之间的数";
            refusal = AddedRefusal::Plain;
            return false;
        }
        added = v;
        return true;
    }
    if (kind == 1) {
        // One character of display width 2: the edit holds two bytes of GBK.
        const std::u32string cps = hex::toU32(text);
        // A width other than 2 is a Plain refusal. After that, a text that is not exactly one code
        // point, is U+FFFD, or does not encode as two GBK bytes is an InvalidCharacter refusal.
        if (hex::displayWidth(text) != 2) {
            error = "请输入一个汉字。";
            refusal = AddedRefusal::Plain;
            return false;
        }
        if (cps.size() != 1 || cps[0] == U'\uFFFD' || hex::gbkBytesOf(cps[0]).size() != 2) {
            error = "请输入一个汉字。";
            refusal = AddedRefusal::InvalidCharacter;
            return false;
        }
        // The traditional count is used whatever stroke style the dialog is set to.
        const int n = strokes.GetStrokes(cps[0], false);
        if (n == 0) {
            error = "找不到“" + std::string(text) + "”这个汉字的笔划";
            refusal = AddedRefusal::NotFound;
            return false;
        }
        added = n;
        return true;
    }
    // Any kind other than 1 or 2 adds 0.
    added = 0;
    return true;
}

int QuickAddedNumber(int kind, std::string_view text, const MStrokeLength& strokes) {
    if (kind == 2) return IntegerOr(text, 0);
    // Only the first character of the text counts, and a missing character gives 0.
    if (kind == 1) return strokes.GetStrokes(text, false);
    return 0;
}

// ---- numbers, characters, three numbers -----------------------------------------------

bool CheckNumberText(std::string_view text, std::string& error) {
    const std::string t = hex::trim(text);
    if (!AllDigits(t)) {
        error = "应该输入数字！";
        return false;
    }
    // A trimmed empty text passes the digit test and is refused here.
    if (t.size() < 2) {
        error = "请输入大于或等于0的数字，2位数到40位数。";
        return false;
    }
    error.clear();
    return true;
}

bool CastByNumbers(const NumberCastParams& params, int hour, CastInput& cast, std::string& error) {
    // The cast is changed only after NumbersToGua succeeds.
    CastInput out = cast;
    if (!::NumbersToGua(params, hour, out, error)) return false;
    out.castText = params.mode == 0 ? params.first : params.first + "，" + params.second;
    cast = std::move(out);
    return true;
}

bool CheckCharacterLine(std::string_view text, const MStrokeLength& strokes, std::string& error) {
    const std::string t = hex::trim(text);
    const int width = hex::displayWidth(t);
    // An ASCII letter has width 1, so "ab" fails here. "abcd" passes the width test but then fails
    // the stroke lookup.
    if (width < 4 || width % 2 != 0) {
        error = "请输入至少两个汉字！";
        return false;
    }
    for (const std::string& c : hex::splitChars(t)) {
        if (strokes.GetStrokes(c, false) <= 0) {
            error = "找不到 " + c + " 这个汉字的笔画数！";
            return false;
        }
    }
    error.clear();
    return true;
}

bool CastByCharacters(const HanZiCastParams& params, int hour, const MStrokeLength& strokes, CastInput& cast,
                      std::string& error) {
    // movingMethod is unsigned, so the single `> 2` test covers every invalid value.
    if (hour < 0 || hour > 23 || params.movingMethod > 2) {
        error = "时辰或动爻起法不正确";
        return false;
    }
    const bool simplified = params.strokeStyle != 0;
    auto sum = [&](const std::vector<std::string>& chars, size_t from, size_t to) {
        long long s = 0;
        for (size_t i = from; i < to; ++i) s += strokes.GetStrokes(chars[i], simplified);
        return s;
    };
    long long upper = 0, lower = 0;
    if (params.mode == 0) {
        const std::vector<std::string> chars = hex::splitChars(params.first);
        // An odd count puts the extra character in the lower sum: with 5 characters, 2 go upper
        // and 3 go lower.
        const size_t half = chars.size() / 2;
        upper = sum(chars, 0, half);
        lower = sum(chars, half, chars.size());
    } else {
        const std::vector<std::string> a = hex::splitChars(params.first), b = hex::splitChars(params.second);
        upper = sum(a, 0, a.size());
        lower = sum(b, 0, b.size());
    }
    const long long h = HourNumber(hour);
    // Method 0 adds the hour number to both sums, method 1 uses the hour number alone, and method
    // 2 uses the two stroke sums alone.
    const long long moving = params.movingMethod == 0 ? h + upper + lower : params.movingMethod == 1 ? h : upper + lower;
    std::string mainLines, changedLines;
    LinesOfSums(upper, lower, moving, mainLines, changedLines);
    // Sums are narrowed to 16 bits for the cast record.
    cast.upperNumber = static_cast<int16_t>(upper);
    cast.lowerNumber = static_cast<int16_t>(lower);
    cast.totalNumber = static_cast<int16_t>(upper + lower);
    cast.mainLines = std::move(mainLines);
    cast.changedLines = std::move(changedLines);
    cast.castText = params.mode == 0 ? params.first : params.first + "，" + params.second;
    error.clear();
    return true;
}

bool CheckThreeNumbers(const std::array<std::string, 3>& texts, int strokeStyle, const MStrokeLength& strokes,
                       ThreeNumParams& params, std::string& mainLines, std::string& changedLines,
                       std::string& error, int& focus) {
    // Only an empty box sets focus. A mixed set or a bad value leaves it at -1.
    focus = -1;
    std::array<std::string, 3> t;
    std::array<bool, 3> numeric{};
    for (size_t i = 0; i < 3; ++i) {
        t[i] = hex::trim(texts[i]);
        if (t[i].empty()) {
            error = "请输入起卦数字或者汉字！";
            focus = static_cast<int>(i);
            return false;
        }
        numeric[i] = AllDigits(t[i]);
    }
    if (numeric[0] != numeric[1] || numeric[1] != numeric[2]) {
        error = "请输入三个数字，或者三个汉字，不能数字、汉字混杂！";
        return false;
    }
    // `params` is updated before the values are checked, so a refused call leaves the new texts in
    // it.
    params.strokeStyle = static_cast<uint8_t>(strokeStyle);
    params.kind = numeric[0] ? 1 : 0;
    params.inputs = t;
    std::array<int, 3> n{};
    for (size_t i = 0; i < 3; ++i) {
        if (numeric[0]) {
            n[i] = IntegerOr(t[i], 0);
            if (n[i] <= 0) {
                error = "请输入大于0的数字！";
                return false;
            }
        } else {
            // In character mode each box is looked up by its first character in the chosen stroke
            // style.
            n[i] = strokes.GetStrokes(t[i], strokeStyle != 0);
            if (n[i] <= 0) {
                error = "找不到这个字的笔画：" + t[i];
                return false;
            }
        }
    }
    for (size_t i = 0; i < 3; ++i) params.numbers[i] = static_cast<uint8_t>(n[i]);
    // The first number is the upper sum, the second the lower sum and the third the moving total.
    LinesOfSums(n[0], n[1], n[2], mainLines, changedLines);
    error.clear();
    return true;
}

std::string ThreeNumbersText(const ThreeNumParams& p) {
    // Numbers are shown as typed; characters are shown with their stroke counts in parentheses.
    if (p.kind != 0) return "数字：" + p.inputs[0] + "、" + p.inputs[1] + "、" + p.inputs[2];
    std::string out = "汉字：";
    for (size_t i = 0; i < 3; ++i) {
        if (i) out += "、";
        out += p.inputs[i] + "(" + std::to_string(p.numbers[i]) + ")";
    }
    return out;
}

}  // namespace casting
