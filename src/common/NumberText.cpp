/*
 * Converts doubles to and from text with std::to_chars and std::from_chars, which never consult
 * the locale. CNumericScope instead swaps the calling thread's locale for one whose numeric
 * category is C, for code that goes through the C library.
 */
#include "common/NumberText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace hex {

std::string FormatFixed(double value, int decimals) {
    char buf[400];  // the widest double in fixed notation with a few decimals
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // When to_chars finds the buffer too small, the value is written in general form with 17
    // digits instead.
    return r.ec == std::errc() ? std::string(buf, r.ptr) : FormatGeneral(value, 17);
}

std::string FormatGeneral(double value, int digits) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    return std::string(buf, r.ptr);
}

bool ParseDecimal(std::string_view text, double& out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    std::string t(text.substr(i));
    // from_chars takes no plus sign; the C library's reader does.
    if (!t.empty() && t[0] == '+') {
        t.erase(0, 1);
        // "+", "++1" and "+-1" are refused.
        if (t.empty() || t[0] == '+' || t[0] == '-') return false;
    }
    const size_t comma = t.find(',');
    // "116,5" becomes "116.5". "1,234.5" keeps its comma and fails, and so does "1,2,3".
    if (comma != std::string::npos && t.find(',', comma + 1) == std::string::npos &&
        t.find('.') == std::string::npos)
        t[comma] = '.';
    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // Trailing text, a value out of range (ec set) and infinity or NaN all give false, and out is
    // left as it was.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

CNumericScope::CNumericScope() {
    // The thread's present locale with only its number part replaced.
    const locale_t base = duplocale(uselocale(static_cast<locale_t>(0)));
    if (base == static_cast<locale_t>(0)) return;
    // On success newlocale takes over base. Only on failure must base be freed here.
    own_ = newlocale(LC_NUMERIC_MASK, "C", base);
    if (own_ == static_cast<locale_t>(0)) {
        freelocale(base);
        return;
    }
    previous_ = uselocale(own_);
}

CNumericScope::~CNumericScope() {
    // own_ stays null when construction failed; nothing was swapped and nothing is restored.
    if (own_ == static_cast<locale_t>(0)) return;
    uselocale(previous_);
    freelocale(own_);
}

}  // namespace hex
