/*
 * Provides the UTF-8 and legacy-encoding helpers that the rest of the program uses: validation,
 * walking code points, iconv conversion between UTF-8 and GB18030 or GBK, width-aware cutting and
 * padding, file reading and atomic writing, and line splitting and trimming. Most UTF-8 walkers go
 * through utf8SeqLen, and they count a malformed byte as one character of its own rather than
 * stopping. The decoders try UTF-8 first and fall back to GB18030, converting piece by piece when
 * the whole input will not convert.
 */
#include "common/TextUtil.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace hex {

namespace {

// Length of the UTF-8 sequence at s[i] when it is well formed, else 0.
size_t utf8SeqLen(std::string_view s, size_t i, char32_t* cpOut) {
    // Requires i < s.size(). For example, E4 B8 80 gives cp = ((0x4 << 6) | 0x38) << 6 | 0x00 =
    // U+4E00 and returns 3.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        if (cpOut) *cpOut = b0;
        return 1;
    }
    size_t len;
    char32_t cp;
    // Lead bytes 0xC0 and 0xC1 (which could only start overlong forms) and 0xF5 and above are
    // rejected here.
    if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; }
    else return 0;
    // A sequence cut off by the end of the string counts as malformed.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values above U+10FFFF are invalid.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    if (cpOut) *cpOut = cp;
    return len;
}

// Converts a whole string with a descriptor opened just for this call. Any error other than a full
// buffer makes it return false, with out holding what converted before the error.
bool iconvConvert(const char* to, const char* from, std::string_view in, std::string& out) {
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Four output bytes per input byte plus some slack covers most conversions; E2BIG doubles the
    // buffer and continues.
    std::string buf(in.size() * 4 + 16, '\0');
    char* inp = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outp = buf.data();
    size_t outLeft = buf.size();
    bool ok = true;
    while (inLeft > 0) {
        size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                const size_t used = outp - buf.data();
                buf.resize(buf.size() * 2);
                // Resizing can move the buffer, so the write pointer is rebuilt from the used
                // length.
                outp = buf.data() + used;
                outLeft = buf.size() - used;
                continue;
            }
            ok = false;
            break;
        }
    }
    if (ok) {
        // Flush any shift state.
        iconv(cd, nullptr, nullptr, &outp, &outLeft);
    }
    out.assign(buf.data(), outp - buf.data());
    iconv_close(cd);
    return ok;
}

}  // namespace

// Empty input counts as valid.
bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t n = utf8SeqLen(s, i, nullptr);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Does not check cp, so callers must pass valid scalar values.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Each malformed byte becomes one U+FFFD and decoding resumes at the next byte.
std::u32string toU32(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = 0;
        const size_t n = utf8SeqLen(utf8, i, &cp);
        if (n == 0) {
            out.push_back(U'\uFFFD');
            ++i;
        } else {
            out.push_back(cp);
            i += n;
        }
    }
    return out;
}

std::string fromU32(std::u32string_view s) {
    std::string out;
    out.reserve(s.size() * 3);
    for (char32_t c : s) appendUtf8(out, c);
    return out;
}

// Counts code points; a malformed byte counts as one character.
size_t charCount(std::string_view utf8) {
    size_t n = 0, i = 0;
    while (i < utf8.size()) {
        const size_t k = utf8SeqLen(utf8, i, nullptr);
        i += k ? k : 1;
        ++n;
    }
    return n;
}

int displayWidth(std::string_view utf8) {
    int w = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = 0;
        const size_t k = utf8SeqLen(utf8, i, &cp);
        // A malformed byte is given width 2.
        if (k == 0) { w += 2; ++i; continue; }
        w += charWidth(cp);
        i += k;
    }
    return w;
}

// Returns the longest prefix whose width fits, never splitting a sequence. With width 3 and "ab"
// followed by a character whose charWidth is 2, the result is "ab", since 2 + 2 > 3.
std::string cutToWidth(std::string_view utf8, int width) {
    int w = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        // ASCII is counted as width 1 without asking charWidth.
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            if (w + 1 > width) break;
            ++w;
            ++i;
            continue;
        }
        char32_t cp = 0;
        size_t k = utf8SeqLen(utf8, i, &cp);
        const int cw = k ? charWidth(cp) : 2;
        if (k == 0) k = 1;
        if (w + cw > width) break;
        w += cw;
        i += k;
    }
    return std::string(utf8.substr(0, i));
}

// Keeps the first n characters; a malformed byte counts as one.
std::string cutToChars(std::string_view utf8, size_t n) {
    size_t i = 0, c = 0;
    while (i < utf8.size() && c < n) {
        const size_t k = utf8SeqLen(utf8, i, nullptr);
        i += k ? k : 1;
        ++c;
    }
    return std::string(utf8.substr(0, i));
}

// Counts the characters first and then skips total - n from the front, so the result never starts
// inside a sequence.
std::string lastChars(std::string_view utf8, size_t n) {
    const size_t total = charCount(utf8);
    if (total <= n) return std::string(utf8);
    size_t skip = total - n, i = 0;
    while (skip > 0 && i < utf8.size()) {
        const size_t k = utf8SeqLen(utf8, i, nullptr);
        i += k ? k : 1;
        --skip;
    }
    return std::string(utf8.substr(i));
}

// Pads to the display width with spaces. Text already as wide or wider is returned unchanged, not
// cut.
std::string padRight(std::string_view utf8, int width) {
    std::string out(utf8);
    const int w = displayWidth(utf8);
    if (w < width) out.append(static_cast<size_t>(width - w), ' ');
    return out;
}

std::string padLeft(std::string_view utf8, int width) {
    const int w = displayWidth(utf8);
    std::string out;
    if (w < width) out.append(static_cast<size_t>(width - w), ' ');
    out.append(utf8);
    return out;
}

bool gb18030ToUtf8(std::string_view in, std::string& out) {
    return iconvConvert("UTF-8", "GB18030", in, out);
}

// Invalid UTF-8 is rejected before iconv sees it, and out is then left empty.
bool utf8ToGb18030(std::string_view in, std::string& out) {
    if (!isValidUtf8(in)) {
        out.clear();
        return false;
    }
    return iconvConvert("GB18030", "UTF-8", in, out);
}

// Only one-byte ASCII results and two-byte results count. Anything else, including a failed
// conversion, gives an empty string.
std::string gbkBytesOf(char32_t cp) {
    if (cp < 0x80) return std::string(1, static_cast<char>(cp));
    std::string u8, out;
    appendUtf8(u8, cp);
    if (!iconvConvert("GBK", "UTF-8", u8, out)) return {};
    return out.size() == 2 ? out : std::string();
}

// A UTF-8 BOM is dropped. Valid UTF-8 is returned as is, and anything else is decoded as GB18030
// with replacements.
std::string decodeText(std::string_view bytes) {
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        bytes.remove_prefix(3);
    if (isValidUtf8(bytes)) return std::string(bytes);
    return decodeGb18030Lenient(bytes);
}

std::string decodeSourceText(std::string_view bytes) {
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        bytes.remove_prefix(3);
    // Counts non-ASCII bytes and the stray ones among them that form no valid UTF-8 sequence.
    size_t beyondAscii = 0, stray = 0;
    for (size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t n = utf8SeqLen(bytes, i, nullptr);
        beyondAscii += n ? n : 1;
        stray += n ? 0 : 1;
        i += n ? n : 1;
    }
    std::string gb;
    // GB18030 is used only when strays make up at least a quarter of the non-ASCII bytes and the
    // whole input converts. With 8 non-ASCII bytes of which 2 are stray, 2 * 4 >= 8, so GB18030 is
    // tried; otherwise the bytes are returned unchanged.
    if (stray > 0 && stray * 4 >= beyondAscii && gb18030ToUtf8(bytes, gb) && isValidUtf8(gb)) return gb;
    return std::string(bytes);
}

// Tries the whole input first; only when that fails does it fall back to piece-by-piece
// conversion.
std::string decodeGb18030Lenient(std::string_view bytes) {
    std::string whole;
    if (gb18030ToUtf8(bytes, whole) && isValidUtf8(whole)) return whole;
    std::string out;
    // Convert piecewise so a stray byte costs one U+FFFD, not the rest of the file.
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        std::string piece;
        bool done = false;
        // A two-byte slice is tried before a four-byte one, and a slice is accepted only if it
        // converts to exactly one character.
        for (size_t len : {2u, 4u}) {
            if (i + len <= bytes.size() && gb18030ToUtf8(bytes.substr(i, len), piece) &&
                !piece.empty() && isValidUtf8(piece) && charCount(piece) == 1) {
                out += piece;
                i += len;
                done = true;
                break;
            }
        }
        // A byte that starts no convertible slice becomes U+FFFD, and decoding resumes at the next
        // byte.
        if (!done) {
            appendUtf8(out, U'\uFFFD');
            ++i;
        }
    }
    return out;
}

// Malformed bytes become separate U+FFFD entries, as toU32 produces them.
std::vector<std::string> splitChars(std::string_view utf8) {
    std::vector<std::string> out;
    for (char32_t cp : toU32(utf8)) {
        std::string c;
        appendUtf8(c, cp);
        out.push_back(std::move(c));
    }
    return out;
}

bool readFileBytes(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    // The copy stops quietly where memory ran out: a file read in part is
    // not read.
    if (f.bad() || f.peek() != std::char_traits<char>::eof()) return false;
    // Reached only when the stream reports no error and nothing is left to read, so out never
    // holds part of a file.
    out = ss.str();
    return true;
}

bool readTextFile(const std::string& path, std::string& out) {
    std::string bytes;
    if (!readFileBytes(path, bytes)) return false;
    out = decodeText(bytes);
    return true;
}

// Writes to path + ".tmp~" and renames over path only after every step succeeded. On failure the
// temporary file is removed and path keeps its old contents.
bool writeFileAtomic(const std::string& path, std::string_view bytes) {
    const std::string tmp = path + ".tmp~";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fflush(f) == 0) && ok;
    // The data is synced to disk before the rename, so the renamed file already holds all of it.
    ok = (fsync(fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    // Every step before this one runs even after an earlier failure, so the file is always closed
    // before the temporary file is removed.
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// Splits on LF and drops one CR before it; a lone CR does not split. "a\r\nb\n" gives {"a", "b"},
// "\n" gives {""}, and empty text gives no lines.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            if (start < text.size()) {
                std::string_view l = text.substr(start);
                if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
                lines.emplace_back(l);
            }
            break;
        }
        std::string_view l = text.substr(start, end - start);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines.emplace_back(l);
        start = end + 1;
    }
    return lines;
}

// Only space, tab, CR and LF are trimmed; all-blank input gives an empty string.
std::string trim(std::string_view s) {
    const char* ws = " \t\r\n";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(ws);
    return std::string(s.substr(b, e - b + 1));
}

// Trims every byte up to 32 from both ends, NUL and other control bytes included.
std::string trimControl(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return std::string(s.substr(b, e - b));
}

// Case is folded for ASCII letters only; other bytes must match exactly, and strings of different
// byte lengths are never equal.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x < 0x80 && y < 0x80) {
            if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
            if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        }
        if (x != y) return false;
    }
    return true;
}

}  // namespace hex
