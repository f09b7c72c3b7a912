/*
 * Parses the two stock-text files. DuanYuText opens the INI-style file itself and builds a
 * numbered listing of one category. The two ZaZhan functions work on omen-book text the caller has
 * already loaded: one takes the category names from the first line, and the other copies out one
 * bracketed section.
 */
#include "tools/PhraseBook.h"

#include <filesystem>
#include <system_error>

#include "common/IniFile.h"
#include "common/TextUtil.h"

namespace tools {

bool DuanYuText(const std::string& path, std::string_view category, std::string& text) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const hex::IniFile ini(path);
    // A missing tol key gives the default 0, and so does any count below 1. The loop is then
    // skipped, and the function still returns true with text set to an empty string.
    const int n = ini.ReadInteger(category, "tol", 0);
    std::string out;
    for (int i = 1; i <= n; ++i) {
        const std::string key = std::to_string(i);
        // For example, with tol=2, phrase 1 "a" and phrase 2 "b", this builds "1:a\n2:b\n". A
        // numbered key that is absent contributes "i:" followed by a newline.
        out += key + ":" + ini.ReadString(category, key, "") + "\n";
    }
    text = std::move(out);
    return true;
}

std::vector<std::string> ZaZhanCategories(std::string_view fileText) {
    const size_t eol = fileText.find('\n');
    std::string_view first = fileText.substr(0, eol);
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    std::vector<std::string> out;
    size_t start = 0;
    // Each comma closes one name, so "a,,b,c" yields "a", "", "b" and drops "c". A line with no
    // comma yields an empty list.
    for (size_t comma = first.find(','); comma != std::string_view::npos; comma = first.find(',', start)) {
        out.emplace_back(first.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

std::string ZaZhanSection(std::string_view fileText, std::string_view category) {
    const std::string key = "[" + std::string(category) + "]";
    std::string out;
    bool inside = false;
    for (const std::string& line : hex::splitLines(fileText)) {
        if (!inside) {
            // The key line must equal "[category]" exactly and is not copied itself. Every line
            // before it is skipped.
            inside = line == key;
            continue;
        }
        if (line == "[end]") break;
        out += line + "\r\n";
    }
    return out;
}

}  // namespace tools
