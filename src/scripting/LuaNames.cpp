#include "scripting/LuaNames.h"

namespace hex::luanames {

namespace {

constexpr std::string_view kPrefix = "__hx";
constexpr char kHex[] = "0123456789abcdef";

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsNameStart(unsigned char c) { return IsAsciiLetter(c) || c == '_' || c >= 0x80; }
bool IsNamePart(unsigned char c) { return IsNameStart(c) || IsDigit(c); }
bool IsAsciiNameStart(unsigned char c) { return IsAsciiLetter(c) || c == '_'; }
bool IsAsciiNamePart(unsigned char c) { return IsAsciiNameStart(c) || IsDigit(c); }
bool IsHexDigit(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int HexValue(unsigned char c) {
    if (IsDigit(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Level of a long bracket "[", "="*level, "[" opening at `i`, or -1.
int OpeningLevel(std::string_view s, size_t i) {
    if (i >= s.size() || s[i] != '[') return -1;
    size_t j = i + 1;
    while (j < s.size() && s[j] == '=') ++j;
    if (j < s.size() && s[j] == '[') return static_cast<int>(j - i - 1);
    return -1;
}

// End (one past the closing bracket) of a long bracket of `level` whose
// opening starts at `i`; the end of the text when it is never closed.
size_t LongBracketEnd(std::string_view s, size_t i, int level) {
    size_t j = i + static_cast<size_t>(level) + 2;
    while (j < s.size()) {
        if (s[j] == ']') {
            size_t k = j + 1;
            int eq = 0;
            while (k < s.size() && s[k] == '=') {
                ++k;
                ++eq;
            }
            if (eq == level && k < s.size() && s[k] == ']') return k + 1;
            j = k;  // "]==" of another level may still start a closing bracket at k
        } else {
            ++j;
        }
    }
    return s.size();
}

// End of a quoted string starting at `i`: after the closing quote, or at the
// line break or text end where Lua reports it unfinished.
size_t QuotedEnd(std::string_view s, size_t i) {
    const char quote = s[i];
    size_t j = i + 1;
    while (j < s.size()) {
        const char c = s[j];
        if (c == '\\') {
            j += 2;
        } else if (c == quote) {
            return j + 1;
        } else if (c == '\n' || c == '\r') {
            return j;
        } else {
            ++j;
        }
    }
    return s.size();
}

// End of a numeral as Lua reads it: hexadecimal digits, points and signed
// exponents, plus any name bytes touching it. Lua rejects such a numeral
// whatever follows, so it is left as written (renaming a name glued to it
// would make the renamed text read differently a second time).
size_t NumeralEnd(std::string_view s, size_t i) {
    bool hexNumeral = s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X');
    size_t j = hexNumeral ? i + 2 : i;
    const char e1 = hexNumeral ? 'p' : 'e', e2 = hexNumeral ? 'P' : 'E';
    while (j < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[j]);
        if ((c == e1 || c == e2) && j + 1 < s.size() && (s[j + 1] == '+' || s[j + 1] == '-')) {
            j += 2;
        } else if (IsHexDigit(c) || c == '.' || IsNamePart(c)) {
            ++j;
        } else {
            break;
        }
    }
    return j;
}

}  // namespace

std::string AsciiName(std::string_view name) {
    bool ascii = true;
    for (unsigned char c : name)
        if (c >= 0x80) ascii = false;
    if (ascii) return std::string(name);
    std::string out(kPrefix);
    out.reserve(kPrefix.size() + 2 * name.size());
    for (unsigned char c : name) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

bool OriginalName(std::string_view token, std::string& name) {
    if (token.size() <= kPrefix.size() || token.substr(0, kPrefix.size()) != kPrefix) return false;
    const std::string_view hex = token.substr(kPrefix.size());
    if (hex.size() % 2 != 0) return false;
    std::string out;
    bool ascii = true;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const unsigned char a = static_cast<unsigned char>(hex[i]), b = static_cast<unsigned char>(hex[i + 1]);
        // Only lower-case digits come out of AsciiName.
        if (!IsHexDigit(a) || !IsHexDigit(b) || (a >= 'A' && a <= 'F') || (b >= 'A' && b <= 'F')) return false;
        const unsigned char c = static_cast<unsigned char>(HexValue(a) * 16 + HexValue(b));
        if (c >= 0x80) ascii = false;
        if (!IsNamePart(c) || (i == 0 && !IsNameStart(c))) return false;
        out.push_back(static_cast<char>(c));
    }
    if (ascii) return false;
    name = std::move(out);
    return true;
}

std::string RenameIdentifiers(std::string_view s, int* renamed) {
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    int count = 0;
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t end = i + 1;
        if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            const int level = OpeningLevel(s, i + 2);
            if (level >= 0) {
                end = LongBracketEnd(s, i + 2, level);
            } else {
                end = i + 2;
                while (end < s.size() && s[end] != '\n' && s[end] != '\r') ++end;
            }
        } else if (c == '[') {
            const int level = OpeningLevel(s, i);
            if (level >= 0) end = LongBracketEnd(s, i, level);
        } else if (c == '"' || c == '\'') {
            end = QuotedEnd(s, i);
        } else if (IsDigit(c) || (c == '.' && i + 1 < s.size() && IsDigit(static_cast<unsigned char>(s[i + 1])))) {
            end = NumeralEnd(s, i);
        } else if (IsNameStart(c)) {
            bool ascii = true;
            end = i;
            while (end < s.size() && IsNamePart(static_cast<unsigned char>(s[end]))) {
                if (static_cast<unsigned char>(s[end]) >= 0x80) ascii = false;
                ++end;
            }
            if (!ascii) {
                out += AsciiName(s.substr(i, end - i));
                ++count;
                i = end;
                continue;
            }
        }
        out.append(s.substr(i, end - i));
        i = end;
    }
    if (renamed) *renamed = count;
    return out;
}

std::string RestoreNames(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (IsAsciiNameStart(c)) {
            size_t end = i;
            while (end < s.size() && IsAsciiNamePart(static_cast<unsigned char>(s[end]))) ++end;
            const std::string_view token = s.substr(i, end - i);
            std::string name;
            if (OriginalName(token, name))
                out += name;
            else
                out.append(token);
            i = end;
        } else {
            out.push_back(static_cast<char>(c));
            ++i;
        }
    }
    return out;
}

}  // namespace hex::luanames
