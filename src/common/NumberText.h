#pragma once
// Numbers as the program writes and reads them in its files and texts: always
// with a decimal point, whatever locale the process runs under (a German or
// Russian desktop would otherwise turn 116.4 into "116,4" in every snprintf,
// and read "116.4" as 116). Every conversion of a fractional number to or from
// text in the core goes through here.
#include <clocale>
#include <locale.h>
#include <string>
#include <string_view>

namespace hex {

// "%.*f" of the C locale: `decimals` digits after the point.
std::string FormatFixed(double value, int decimals);
// "%.*g" of the C locale: at most `digits` significant digits.
std::string FormatGeneral(double value, int digits);

// The whole text as a decimal number (blanks before it allowed, as the C
// library's reader allows them). Texts this program wrote under a locale with
// a decimal comma ("116,416664") read as meant: a single comma in a number
// that has no point is its decimal separator. False for anything else, for a
// number out of the double's range and for infinities and NaN.
bool ParseDecimal(std::string_view text, double& out);

// While it lives, the C library's number conversions on the calling thread
// (printf, strtod, localeconv) use the C locale; the other categories stay as
// the process has them. For code that converts through the C library and
// cannot be changed to the functions above (the script interpreter).
class CNumericScope {
public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    locale_t own_ = static_cast<locale_t>(0);
    locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace hex
