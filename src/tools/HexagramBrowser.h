#pragma once
// The hexagram-text browser's content: the hexagrams of a palace, the line
// figure of a chosen hexagram and the classic's texts laid out for reading.
// The browser window only fills its lists and labels from here.
#include <array>
#include <string>
#include <vector>

namespace tools {

// The eight long names of a palace (0 = 乾 … 7 = 坤) in generation order.
std::vector<std::string> ZhouYiPalaceNames(int palace);

// The six-line string (top line first, '1' yang, '2' yin) of the hexagram at
// `index` within `palace`, made from the nature words of its name. False for a
// palace or index outside 0..7.
bool ZhouYiLines(int palace, int index, std::string& lines);

// The line symbols of a six-line string, top line first: "━━━　" for yang,
// "━　━　" for yin.
std::array<std::string, 6> ZhouYiLineSymbols(const std::string& lines);

// The classic's texts of a hexagram (LoadYiJingText) laid out for reading: "※"
// and the judgement, its two commentaries indented, then each line text after
// "★" with its image commentary indented, pairs separated by a blank line.
std::string ZhouYiMemoText(const std::vector<std::string>& texts);

}  // namespace tools
