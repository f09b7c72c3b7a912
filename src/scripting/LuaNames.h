#pragma once
// Chinese names in Lua scripts. Stock Lua reads identifiers of ASCII letters,
// digits and '_' only, but scripts call 输出 and 主卦六亲. Before a script is
// loaded, every identifier holding a non-ASCII byte is renamed to an ASCII
// form (strings and comments, long brackets included, are left alone); the
// functions are registered under both forms, and error messages get the
// original names back.
#include <string>
#include <string_view>

namespace hex::luanames {

// The ASCII form of a name: "__hx" and the hexadecimal UTF-8 bytes of the
// whole name. An ASCII name is returned as it is.
std::string AsciiName(std::string_view name);
// The name behind an ASCII form; false when `token` is not one that AsciiName
// makes (an ASCII name of the user's that only looks like one stays as it is).
bool OriginalName(std::string_view token, std::string& name);

// The script with its non-ASCII identifiers renamed; `renamed` (when given)
// receives how many identifiers were renamed. A script without such
// identifiers comes back byte for byte.
std::string RenameIdentifiers(std::string_view source, int* renamed = nullptr);
// A message with every ASCII form in it turned back into its name.
std::string RestoreNames(std::string_view message);

}  // namespace hex::luanames
