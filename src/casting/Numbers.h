#pragma once
// Whole numbers typed by the user: blanks around them are allowed, then an
// optional sign and decimal digits, nothing else.
#include <string_view>

namespace casting {

bool ParseInteger(std::string_view text, long long& value);
// The typed number, or `fallback` when the text is not a number or does not
// fit an int.
int IntegerOr(std::string_view text, int fallback);

}  // namespace casting
