/*
 * Serves the hexagram browser from the name table hex::kHexagramNames, read as eight rows of
 * eight, so hexagram g of palace p sits at 8p + g. A name becomes its six-line string through
 * casting::HexagramLinesOfName, that string becomes display symbols, and the texts become one memo
 * string.
 */
#include "tools/HexagramBrowser.h"

#include "casting/CastRules.h"
#include "common/Constants.h"

namespace tools {

std::vector<std::string> ZhouYiPalaceNames(int palace) {
    std::vector<std::string> names;
    // A palace outside 0..7 gives an empty list, which keeps 8 * palace + g inside the table.
    if (palace < 0 || palace > 7) return names;
    for (int g = 0; g < 8; ++g) names.emplace_back(hex::kHexagramNames[static_cast<size_t>(8 * palace + g)]);
    return names;
}

bool ZhouYiLines(int palace, int index, std::string& lines) {
    if (palace < 0 || palace > 7 || index < 0 || index > 7) return false;
    // The pure hexagram (乾为天) names its trigram's word last, the others name
    // the upper and the lower trigram's word first.
    return casting::HexagramLinesOfName(hex::kHexagramNames[static_cast<size_t>(8 * palace + index)], index == 0,
                                        lines);
}

std::array<std::string, 6> ZhouYiLineSymbols(const std::string& lines) {
    std::array<std::string, 6> out;
    // Any character but '1' counts as yin, and a string shorter than six leaves the last entries
    // empty.
    for (size_t i = 0; i < out.size() && i < lines.size(); ++i)
        out[i] = std::string(hex::kLineThin[lines[i] == '1' ? 0 : 1]);
    return out;
}

std::string ZhouYiMemoText(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i == 0) {
            out += "※" + items[i] + "\r\n";
        } else if (i == 1) {
            out += "  " + items[i] + "\r\n";
        } else if (i == 2) {
            out += "  " + items[i] + "\r\n\r\n";
        } else if ((i - 3) % 2 == 0) {
            out += "★" + items[i] + "\r\n";
        } else {
            out += "  " + items[i] + "\r\n\r\n";
        }
    }
    return out;
}

}  // namespace tools
