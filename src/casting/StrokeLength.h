#pragma once
// Stroke counts of Chinese characters in traditional and in simplified
// writing, for the character casts, the added character of the time cast and
// the lot tool. The table covers every GBK ideograph and is compiled into the
// program (generated/stroke_table.cpp); it is looked up by code point.
#include <cstddef>
#include <cstdint>
#include <string_view>

struct StrokeEntry {
    char32_t codePoint;
    uint8_t traditional;
    uint8_t simplified;
};

namespace stroke_data {
extern const char32_t kDenseFirst;
extern const char32_t kDenseLast;
extern const char kDense[];
extern const StrokeEntry kSparse[];  // sorted by code point
extern const std::size_t kSparseCount;
extern const std::size_t kCharacterCount;
}  // namespace stroke_data

class MStrokeLength {
public:
    // The strokes of the first character of a UTF-8 text in simplified writing
    // when `simplified`, else in traditional writing; 0 for an empty text or a
    // character missing from the table (ASCII included).
    int GetStrokes(std::string_view character, bool simplified) const;
    int GetStrokes(char32_t codePoint, bool simplified) const;

    // Number of characters in the table.
    static std::size_t Count() { return stroke_data::kCharacterCount; }
};
