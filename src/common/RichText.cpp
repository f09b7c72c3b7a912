/*
 * Builds formatted text as a list of blocks, joining each appended piece onto the last block when
 * the formats are equal; PlainText concatenates the blocks' texts.
 */
#include "common/RichText.h"

namespace hex {

void RichText::Append(std::string_view text, const TextFormat& format) {
    if (text.empty()) return;
    if (!blocks_.empty() && blocks_.back().format == format)
        blocks_.back().text.append(text);
    else
        blocks_.push_back({format, std::string(text)});
}

std::string RichText::PlainText() const {
    std::string out;
    for (const TextBlock& b : blocks_) out += b.text;
    return out;
}

}  // namespace hex
