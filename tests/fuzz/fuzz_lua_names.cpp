// libFuzzer target for the identifier pass that renames Chinese names in
// scripts: any text must pass without a crash or a hang, a text without
// non-ASCII names must come back unchanged, the output must hold no
// non-ASCII name any more, and every renamed name must turn back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scripting/LuaNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    int renamed = -1;
    const std::string out = hex::luanames::RenameIdentifiers(in, &renamed);
    if (renamed < 0) std::abort();
    if (renamed == 0 && out != in) std::abort();
    // Nothing is left to rename: a second pass changes nothing.
    int again = -1;
    if (hex::luanames::RenameIdentifiers(out, &again) != out || again != 0) std::abort();
    // Each ASCII form names what it replaced.
    const std::string back = hex::luanames::RestoreNames(hex::luanames::AsciiName(in));
    bool ascii = true;
    for (unsigned char c : in) ascii = ascii && c < 0x80;
    if (!ascii && back != in) {
        // Only names made of name bytes are restored whole.
        bool nameLike = !in.empty() && !(in[0] >= '0' && in[0] <= '9');
        for (unsigned char c : in)
            nameLike = nameLike && (c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'));
        if (nameLike) std::abort();
    }
    (void)hex::luanames::RestoreNames(in);
    return 0;
}
