// The tools' data as shipped: every text present and well formed, each Ling
// Qi oracle matching its entry of the source, the phrase and omen books.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chart/TextStore.h"
#include "common/IniFile.h"
#include "common/TextUtil.h"
#include "tools/LingQi.h"
#include "tools/PhraseBook.h"

namespace {

// Reads the whole file into a string through hex::readTextFile, ignoring its result, so a failed
// read leaves the string empty and the later checks on its contents fail instead.
std::string readFile(const std::string& path) {
    std::string s;
    hex::readTextFile(path, s);
    return s;
}

// Indexed by a count of 1 to 4; slot 0 is never read because figureText skips zero counts.
const char* kCountDigits[5] = {"", "一", "二", "三", "四"};

// Builds the figure text from the three counts in upper, middle, lower order, leaving out any zero
// count; for example (2, 0, 3) gives "二上三下" and (0, 0, 0) gives an empty string.
std::string figureText(int u, int m, int l) {
    std::string s;
    if (u) s += std::string(kCountDigits[u]) + "上";
    if (m) s += std::string(kCountDigits[m]) + "中";
    if (l) s += std::string(kCountDigits[l]) + "下";
    return s;
}

// The verses of a poem line "诗曰：a，b；c，d。" (or its traditional form).
std::u32string bareChars(std::string_view s) {
    std::u32string out;
    for (char32_t c : hex::toU32(s))
        if (c != U'，' && c != U'；' && c != U'。' && c != U'　') out += c;
    return out;
}

}  // namespace

TEST(ToolData, EveryTextIsPresentAndWellFormed) {
    const hex::TextStore& t = hex::TextStore::Program();
    const char* digits[10] = {"○", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    // The 384 lots are stored at ids 1001 to 1384.
    for (int lot = 1; lot <= 384; ++lot) {
        const std::string s = t.String(1000 + lot);
        // Spells the lot number digit by digit with "○" for zero; lot 7 gives "第○○七签" and lot 384
        // gives "第三八四签".
        const std::string head = std::string("第") + digits[lot / 100] + digits[lot / 10 % 10] + digits[lot % 10] + "签";
        EXPECT_EQ(s.rfind(head + "签诗：", 0), 0u) << lot << " " << s;
        const size_t p = s.find("解签：");
        ASSERT_NE(p, std::string::npos) << lot;
        // The offset must pass the heading by more than 12 bytes, so some poem text stands before
        // "解签：".
        EXPECT_GT(p, head.size() + 12) << lot;     // a poem
        EXPECT_GT(s.size(), p + 12) << lot;       // an explanation
    }
    const char* palaces[6] = {"大安", "留连", "速喜", "赤口", "小吉", "空亡"};
    for (int i = 0; i < 6; ++i) {
        // The six texts at ids 6700 to 6705 follow the order of the palaces array.
        const std::string v = t.String(6700 + i);
        EXPECT_EQ(hex::charCount(v), 70u) << v;
        EXPECT_EQ(v.rfind(palaces[i], 0), 0u) << v;
    }
    EXPECT_TRUE(t.Missing().empty());
}

TEST(ToolData, EachLingQiOracleMatchesItsSourceEntry) {
    // The source lines are code, tab, heading, tab, poem; blank lines and lines starting with '#'
    // are skipped.
    std::map<int, std::pair<std::string, std::string>> source;  // code → heading, poem
    std::istringstream in(readFile(HEX_FIXTURES_DIR "/lingqi_source.tsv"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t a = line.find('\t'), b = line.find('\t', a + 1);
        source[std::stoi(line.substr(0, a))] = {line.substr(a + 1, b - a - 1), line.substr(b + 1)};
    }
    // There are 125 codes, one for each choice of three counts from 0 to 4 (5 × 5 × 5).
    ASSERT_EQ(source.size(), 125u);

    const hex::TextStore& t = hex::TextStore::Program();
    for (int u = 0; u <= 4; ++u)
        for (int m = 0; m <= 4; ++m)
            for (int l = 0; l <= 4; ++l) {
                // The three counts become decimal digits; u = 2, m = 0, l = 3 gives 203, and the
                // stored text must then begin with "203=".
                const int code = 100 * u + 10 * m + l;
                const std::string stored = t.String(tools::LingQiId(u, m, l));
                SCOPED_TRACE(code);
                ASSERT_EQ(stored.rfind(std::to_string(code) + "=", 0), 0u);
                ASSERT_TRUE(source.count(code));
                const auto& [heading, poem] = source[code];
                const std::vector<std::string> lines = hex::splitLines(tools::LingQiOracle(stored));
                ASSERT_GE(lines.size(), 6u);
                // The figure named in the oracle and in the source heading is the one of the id.
                const std::string figure = figureText(u, m, l);
                // Code 0 has an empty figure text, so its heading is compared whole instead of
                // being searched for a figure.
                if (code == 0) {
                    EXPECT_EQ(heading, "純隂鏝卦");
                } else {
                    EXPECT_EQ(lines[1].rfind(figure + "　", 0), 0u) << lines[1];
                    EXPECT_NE(heading.find(")" + figure), std::string::npos) << heading;
                }
                EXPECT_EQ(lines[2].rfind("象曰：", 0), 0u);
                // The first poem is the source's, in simplified characters.
                std::string shown;
                for (const std::string& x : lines)
                    if (x.rfind("诗曰：", 0) == 0) {
                        shown = x.substr(std::string("诗曰：").size());
                        break;
                    }
                const std::u32string a = bareChars(shown), b = bareChars(poem);
                ASSERT_EQ(a.size(), b.size()) << shown << " / " << poem;
                size_t same = 0;
                for (size_t i = 0; i < a.size(); ++i) same += a[i] == b[i];
                // t2s changes many characters; another entry's poem would share almost none.
                EXPECT_GE(same * 3, a.size()) << shown << " / " << poem;
            }
}

TEST(ToolData, PhraseBookAndOmenBook) {
    const std::string dat = HEX_RESOURCES_DIR "/dat/meihy.dat";
    const hex::IniFile ini(dat);
    for (std::string_view c : tools::kDuanYuCategories) {
        // "tol" gives the entry count of each category; keys 1 to n must be nonempty and key n + 1
        // absent, so the count is exact.
        const int n = ini.ReadInteger(c, "tol", 0);
        EXPECT_GE(n, 10) << c;
        for (int i = 1; i <= n; ++i) EXPECT_FALSE(ini.ReadString(c, std::to_string(i), "").empty()) << c << i;
        EXPECT_FALSE(ini.ValueExists(c, std::to_string(n + 1))) << c;
    }
    // The trigram sections the chart engine reads are still there.
    EXPECT_FALSE(ini.ReadString("乾卦", "家宅", "").empty());

    const std::string omens = readFile(HEX_RESOURCES_DIR "/dat/zazhan.txt");
    const std::vector<std::string> cats = tools::ZaZhanCategories(omens);
    EXPECT_GE(cats.size(), 10u);
    // Every section of the file is reachable from the list.
    for (const std::string& line : hex::splitLines(omens))
        if (line.size() > 2 && line.front() == '[' && line != "[end]")
            EXPECT_NE(std::find(cats.begin(), cats.end(), line.substr(1, line.size() - 2)), cats.end()) << line;
    for (const std::string& c : cats) {
        // Each section must have at least 12 lines and must not run on into the "[end]" marker.
        const std::string text = tools::ZaZhanSection(omens, c);
        EXPECT_GE(hex::splitLines(text).size(), 12u) << c;
        EXPECT_EQ(text.find("[end]"), std::string::npos) << c;
    }
}
