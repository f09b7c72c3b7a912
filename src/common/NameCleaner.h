#pragma once
// Makes user-typed text usable as part of a file name and as a blank-free item
// of the blank-separated category list.
#include <string>

namespace hex {

// Removes every " * < > ? \ / | : ' and blank, then keeps at most maxChars
// characters (0 = no cut; characters, not bytes). An empty text becomes "甲".
// True when the text was empty or lost a removable character; a cut alone is
// not a change, so callers can tell "typed something unusable" from "too long".
bool SanitizeName(std::string& text, int maxChars);

// The characters SanitizeName removes.
inline constexpr char kNameRemovalSet[] = "\"*<>?\\/|:' ";

}  // namespace hex
