#include "common/NameCleaner.h"

#include <cstring>

#include "common/TextUtil.h"

namespace hex {

bool SanitizeName(std::string& text, int maxChars) {
    if (text.empty()) {
        text = "甲";
        return true;
    }
    // Every character of the set is ASCII, and in UTF-8 no byte of a
    // multi-byte character is below 0x80, so a byte match is always a whole
    // character.
    std::string kept;
    kept.reserve(text.size());
    bool removed = false;
    for (char c : text) {
        if (c != '\0' && std::strchr(kNameRemovalSet, c) != nullptr) {
            removed = true;
            continue;
        }
        kept.push_back(c);
    }
    if (maxChars > 0 && charCount(kept) > static_cast<size_t>(maxChars))
        kept = cutToChars(kept, static_cast<size_t>(maxChars));
    text = std::move(kept);
    return removed;
}

}  // namespace hex
