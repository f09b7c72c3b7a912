/*
 * Turns GBK text into blank-separated pinyin initials, letters and digits, with one blank after
 * each input character. ToPinyin walks the bytes and handles a two-byte character by its lead row:
 * full-width ASCII, numbered list marks and Greek letters by arithmetic, and everything else
 * through the syllable tables. ToPinyinUtf8 converts UTF-8 to GBK and takes the same path.
 */
#include "records/ImCode.h"

#include "common/TextUtil.h"

namespace {

// GBK row 0xA2 from trail 0xA1: the number each numbered list mark stands for
// (six runs: dotted, parenthesised, circled, bracketed and Roman numerals).
std::string rowA2(unsigned char trail) {
    struct Run {
        unsigned char first, last;
    };
    static const Run runs[] = {{0xA1, 0xAA}, {0xB1, 0xC4}, {0xC5, 0xD8}, {0xD9, 0xE2}, {0xE5, 0xEE}, {0xF1, 0xFC}};
    for (const Run& r : runs)
        if (trail >= r.first && trail <= r.last) return std::to_string(trail - r.first + 1);
    return {};
}

// GBK row 0xA6: the Greek capitals at 0xA1.. and small letters at 0xC1.., 24 each.
std::string rowA6(unsigned char trail) {
    static const char* const latin[24] = {"A", "B", "G", "D", "E",  "Z",  "E",  "TH", "I", "K", "L", "M",
                                          "N", "X", "O", "P", "R", "S", "T", "U", "PH", "KH", "PS", "O"};
    // Capitals and small letters share one table, so trails 0xA3 and 0xC3 both give latin[2], "G".
    if (trail >= 0xA1 && trail <= 0xB8) return latin[trail - 0xA1];
    if (trail >= 0xC1 && trail <= 0xD8) return latin[trail - 0xC1];
    return {};
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

ImCode::ImCode() {
    for (int c = 'A'; c <= 'Z'; ++c) upper_.set(static_cast<size_t>(c));
    for (int c = 'a'; c <= 'z'; ++c) lower_.set(static_cast<size_t>(c));
    for (int c = '0'; c <= '9'; ++c) digits_.set(static_cast<size_t>(c));
}

int ImCode::SyllableOf(unsigned char lead, unsigned char trail) {
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) return 0;
    // Each lead byte has 191 trail values (0x40..0xFE): lead 0x82 with trail 0x41 reads entry 192.
    // A result of 0 means no syllable.
    return hex::kPinyinIndex[(lead - 0x81) * 191 + (trail - 0x40)];
}

std::string ImCode::ToPinyin(std::string_view gbk, int flags) const {
    std::string out;
    if (flags < 0) return out;
    const size_t n = gbk.size();
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        // A lead byte in the last position sees trail 0, so it falls to the single-byte branch.
        const auto t = i + 1 < n ? static_cast<unsigned char>(gbk[i + 1]) : 0;
        if (b >= 0x81 && t >= 0x40) {
            ++i;
            if (b == 0xA3) {
                // In the full-width row, trail 0xC1 minus 0x80 gives 'A'. It is kept, uppercased,
                // only when it is a letter or digit.
                const auto c = static_cast<unsigned char>(t - 0x80);
                if (t >= 0x80 && letterOrDigit(c)) out.push_back(upper(static_cast<char>(c)));
            } else if (b == 0xA2) {
                if (t >= 0xA1) out += rowA2(t);
            } else if (b == 0xA6) {
                out += rowA6(t);
            } else if (const int s = SyllableOf(b, t); s > 0) {
                const char* syl = hex::kPinyinSyllables[s];
                out.push_back(upper(syl[0]));
                if (flags & kWholeSyllable) out += syl + 1;
            } else if (flags & kMarkUnknown) {
                out.push_back('?');
            }
        } else if (letterOrDigit(b) || (flags & kKeepSingleBytes)) {
            out.push_back(static_cast<char>(b));
        }
        out.push_back(' ');
    }
    return out;
}

std::string ImCode::ToPinyinUtf8(std::string_view utf8, int flags) const {
    std::string gbk;
    for (char32_t cp : hex::toU32(utf8)) {
        const std::string b = hex::gbkBytesOf(cp);
        // A code point with no GBK bytes becomes a single '?', which then goes through the
        // single-byte branch.
        gbk += b.empty() ? std::string("?") : b;
    }
    return ToPinyin(gbk, flags);
}
