#pragma once
// Formatted text that the core writes and a window renders: a list of blocks,
// each with one format. Blocks do not imply line breaks; the text carries its
// own "\r\n".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hex {

struct TextFormat {
    std::string family = "宋体";  // font family (Windows names are mapped by the window layer)
    int sizeStep = 0;               // relative size step against the base size
    bool bold = false;
    uint32_t color = 0;             // 0x00BBGGRR, as the original colour values
    int indent = 0;                 // first-line indent in points

    bool operator==(const TextFormat&) const = default;
};

struct TextBlock {
    TextFormat format;
    std::string text;
};

class RichText {
public:
    void Clear() { blocks_.clear(); }
    // Appends text with a format; joins onto the last block when the format is the same.
    void Append(std::string_view text, const TextFormat& format);
    void Append(std::string_view text) { Append(text, current_); }
    void SetFormat(const TextFormat& f) { current_ = f; }
    const TextFormat& Format() const { return current_; }

    const std::vector<TextBlock>& Blocks() const { return blocks_; }
    std::string PlainText() const;
    bool Empty() const { return blocks_.empty(); }

private:
    std::vector<TextBlock> blocks_;
    TextFormat current_;
};

}  // namespace hex
