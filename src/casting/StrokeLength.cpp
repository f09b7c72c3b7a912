/*
 * Looks up stroke counts by code point. A code point in the dense range indexes a character table
 * that holds two entries per code point, traditional then simplified. Any other code point is
 * binary-searched in the sorted sparse table, and a code point found in neither gives 0.
 */
#include "casting/StrokeLength.h"

#include <algorithm>

#include "common/TextUtil.h"

int MStrokeLength::GetStrokes(std::string_view character, bool simplified) const {
    if (character.empty()) return 0;
    // Only the first character matters; decoding the first four bytes is enough.
    const std::u32string cps = hex::toU32(character.substr(0, 4));
    return cps.empty() ? 0 : GetStrokes(cps.front(), simplified);
}

int MStrokeLength::GetStrokes(char32_t cp, bool simplified) const {
    using namespace stroke_data;
    if (cp >= kDenseFirst && cp <= kDenseLast) {
        // Entry pairs sit side by side, so kDenseFirst + 3 read simplified is index 2·3 + 1 = 7.
        const std::size_t i = 2 * static_cast<std::size_t>(cp - kDenseFirst) + (simplified ? 1 : 0);
        return kDense[i] - '0';
    }
    const StrokeEntry* end = kSparse + kSparseCount;
    const StrokeEntry* it = std::lower_bound(kSparse, end, cp,
                                             [](const StrokeEntry& e, char32_t c) { return e.codePoint < c; });
    if (it == end || it->codePoint != cp) return 0;
    return simplified ? it->simplified : it->traditional;
}
