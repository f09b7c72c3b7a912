/*
 * Pure functions on numbers and names with no window or device code, so each result follows from
 * its arguments alone.
 */
#include "common/OutputRules.h"

#include <algorithm>
#include <cctype>

#include "common/TextUtil.h"

namespace hex {

PageRect FitPictureToPage(int pictureWidth, int pictureHeight, int pageWidth, int pageHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || pageWidth <= 0 || pageHeight <= 0) return {};
    const double ratio = static_cast<double>(pictureHeight) / pictureWidth;
    // The +10 cancels the loop's first step. For a 200×100 picture on a 1000×1000 page, w starts
    // at 990, steps to 980, and h is 490 ≤ 900, giving {10, 255, 980, 490}.
    int w = static_cast<int>(pageWidth * 0.98 + 10);
    int h = 0;
    do {
        w -= 10;
        h = static_cast<int>(w * ratio);
    } while (h > pageHeight * 0.9 && w > 10);
    // At w = 10, a ratio below 0.1 truncates h to 0 and the rect comes back empty.
    if (w <= 0 || h <= 0) return {};
    return {(pageWidth - w) / 2, (pageHeight - h) / 2, w, h};
}

int ZoomStep(int zoom, int direction) {
    if (direction > 0 && zoom < 200) return zoom + 10;
    if (direction < 0 && zoom > 10) return zoom - 10;
    return zoom;
}

bool PageRangeOk(int from, int to) { return from > 0 && from <= to; }

std::string WithExtension(std::string_view name, std::string_view extension) {
    auto lower = [](std::string_view s) {
        std::string out(s);
        std::transform(out.begin(), out.end(), out.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return out;
    };
    // Only the tail is compared, without case: "A.RTF" with ".rtf" stays "A.RTF".
    if (name.size() >= extension.size() &&
        lower(name.substr(name.size() - extension.size())) == lower(extension))
        return std::string(name);
    return std::string(name) + std::string(extension);
}

std::string ImportedMusicName(std::string_view fileName) {
    std::vector<std::string> chars = splitChars(fileName);
    // Four characters, not bytes: "歌.mp3" keeps "歌". A name of four characters or fewer leaves
    // just ".mp3".
    chars.resize(chars.size() > 4 ? chars.size() - 4 : 0);
    std::string out;
    for (const std::string& c : chars)
        if (c != "." && c != "。" && c != " " && c != "　") out += c;
    return out + ".mp3";
}

std::string SkinNameOf(std::string_view fileName) {
    // A name without '.' is taken whole.
    return std::string(fileName.substr(0, fileName.find('.')));
}

}  // namespace hex
