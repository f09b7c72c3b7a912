#pragma once
// The two reading books of stock texts: the judgment phrases by topic, kept as
// category sections of dat/meihy.dat (key tol = how many, keys 1..tol one
// phrase each), and the book of omens, dat/zazhan.txt (first line: category
// names each followed by a comma; a section per category from a line
// "[name]" to the next "[end]"). Both files are only read.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The phrase book's categories in list order.
inline constexpr std::array<std::string_view, 11> kDuanYuCategories = {
    "天气", "求财", "求官", "学业", "婚姻", "词讼", "房屋", "病伤", "行人", "六神", "杂项"};

inline constexpr const char* kMeiHyFile = "dat/meihy.dat";
inline constexpr const char* kZaZhanFile = "dat/zazhan.txt";

// The phrases of one category as shown: "i:phrase\n" for i = 1..tol. False
// (text untouched) when the file does not exist.
bool DuanYuText(const std::string& path, std::string_view category, std::string& text);

// The category names of the omen book's text: each piece of its first line
// that a comma closes, empty pieces included; text after the last comma is
// not a category.
std::vector<std::string> ZaZhanCategories(std::string_view fileText);
// The lines of a category's section, each followed by "\r\n"; empty when the
// key line is absent. A section without "[end]" runs to the end of the text.
std::string ZaZhanSection(std::string_view fileText, std::string_view category);

}  // namespace tools
