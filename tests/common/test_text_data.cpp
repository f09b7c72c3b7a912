// Checks the text data shipped under resources/: the string tables
// (text/strings/*.tsv), the hexagram explanations (text/jiegua/*.txt), the
// judgments by topic (text/yaoduan/*.txt) and the trigram sections of
// dat/meihy.dat. The readers in the program trust these files, so any gap,
// stray escape or text filed under the wrong hexagram shows up here first.
//
// Decision kept in the data: every classic entry of a hexagram (k = 0) starts
// with the hexagram's own name and a full-width colon ("乾：元亨利贞。…"),
// as the classic itself prints it (坎 is printed 习坎).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/Constants.h"
#include "common/IniFile.h"
#include "common/TextUtil.h"

namespace fs = std::filesystem;
using namespace hex;

namespace {

// The resource root comes from the build's HEX_RESOURCES_DIR macro, and every data path below is
// relative to it.
const std::string kResources = HEX_RESOURCES_DIR;

// One string-table text with the file and line it came from, so a duplicate id can name where the
// id was first given.
struct StringEntry {
    std::string text;
    std::string file;
    int line = 0;
};

// Holds the non-empty trimmed lines between a [key] line and its [end], plus the file name for
// failure messages.
struct Section {
    std::vector<std::string> lines;
    std::string file;
};

// Everything loaded once by data(). Format faults are collected in errors rather than stopping the
// load, so one test lists them all while the others check the content that did load.
struct TextData {
    std::map<int, StringEntry> strings;
    std::map<std::string, Section> jiegua;   // key "[gua<m>]"
    std::map<std::string, Section> yaoduan;  // key "[g<n>]"
    std::vector<std::string> errors;         // format faults, "file:line: what"
};

// Returns the regular files with extension ext, sorted so that load order and duplicate reports do
// not depend on directory order. A missing directory gives an empty list, and its absence then
// shows up as missing ids or sections.
std::vector<std::string> filesIn(const std::string& dir, const std::string& ext) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ext) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Splits on LF only and keeps any CR inside the line so callers can flag it. Empty lines are kept,
// but a final empty piece is not: "a\n\nb" gives "a", "", "b", and "a\n" gives just "a".
std::vector<std::string> rawLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : bytes) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// Undoes the four escapes of the string-table format; false on any other
// backslash sequence or a raw control character.
bool unescape(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        // The table format carries tab, CR and LF only as \t, \r and \n, so a raw one is refused.
        if (c == '\t' || c == '\r' || c == '\n') return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last byte has nothing to escape.
        if (i + 1 >= in.size()) return false;
        switch (in[++i]) {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            default: return false;
        }
    }
    return true;
}

// Reads every .tsv table, where each line is <id> TAB <text> and blank or '#' lines are skipped.
// Each fault is recorded as file:line and reading moves on to the next line.
void loadStrings(TextData& d) {
    for (const std::string& path : filesIn(kResources + "/text/strings", ".tsv")) {
        std::string bytes;
        const std::string name = fs::path(path).filename().string();
        if (!readFileBytes(path, bytes) || !isValidUtf8(bytes)) {
            d.errors.push_back(name + ": unreadable or not UTF-8");
            continue;
        }
        int lineNo = 0, lastId = -1;
        for (const std::string& line : rawLines(bytes)) {
            ++lineNo;
            const std::string where = name + ":" + std::to_string(lineNo) + ": ";
            if (line.empty() || line[0] == '#') continue;
            size_t tab = line.find('\t');
            if (tab == std::string::npos || tab == 0) {
                d.errors.push_back(where + "no <id><TAB><text>");
                continue;
            }
            const std::string idText = line.substr(0, tab);
            // Only digits are accepted, so a sign or space is rejected before std::stoi, which
            // would take them.
            if (!std::all_of(idText.begin(), idText.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                d.errors.push_back(where + "id is not a number");
                continue;
            }
            int id = std::stoi(idText);
            std::string text;
            if (!unescape(line.substr(tab + 1), text)) {
                d.errors.push_back(where + "bad escape, tab or CR inside the text of id " + idText);
                continue;
            }
            // Order is checked within each file. lastId keeps the highest id seen, so after 1, 5,
            // 3, 4 both 3 and 4 are reported, and they are still stored.
            if (id <= lastId) d.errors.push_back(where + "id " + idText + " not in ascending order");
            lastId = std::max(lastId, id);
            if (text.empty()) d.errors.push_back(where + "empty text for id " + idText);
            // The first entry for an id is kept. A later one, even in another file, is reported
            // along with the first one's file and line.
            auto [it, fresh] = d.strings.emplace(id, StringEntry{text, name, lineNo});
            if (!fresh)
                d.errors.push_back(where + "id " + idText + " already given in " + it->second.file + ":" +
                                   std::to_string(it->second.line));
        }
    }
}

// Lines are trimmed and blank ones dropped. A key left open when the next key arrives is reported
// and its lines discarded. A key given twice is reported, and the later section replaces the
// earlier.
void loadSections(const std::string& dir, std::map<std::string, Section>& out, std::vector<std::string>& errors) {
    for (const std::string& path : filesIn(dir, ".txt")) {
        std::string bytes;
        const std::string name = fs::path(path).filename().string();
        if (!readFileBytes(path, bytes) || !isValidUtf8(bytes)) {
            errors.push_back(name + ": unreadable or not UTF-8");
            continue;
        }
        std::string open;
        Section cur;
        int lineNo = 0;
        for (const std::string& raw : rawLines(bytes)) {
            ++lineNo;
            const std::string where = name + ":" + std::to_string(lineNo) + ": ";
            // CR is checked on the raw line because trim would remove it.
            if (raw.find('\r') != std::string::npos) errors.push_back(where + "CR in line (LF line ends only)");
            const std::string line = trim(raw);
            // A key needs at least one character between the brackets, since "[]" has size 2.
            // "[end]" never opens a section.
            const bool isKey = line.size() > 2 && line.front() == '[' && line.back() == ']' && line != "[end]";
            if (open.empty()) {
                if (isKey) {
                    open = line;
                    cur = Section{{}, name};
                } else if (!line.empty()) {
                    errors.push_back(where + "text outside a section: " + line);
                }
                continue;
            }
            if (line == "[end]") {
                if (out.count(open)) errors.push_back(where + open + " given twice");
                out[open] = cur;
                open.clear();
            } else if (isKey) {
                errors.push_back(where + open + " not closed by [end] before " + line);
                open = line;
                cur = Section{{}, name};
            } else if (!line.empty()) {
                cur.lines.push_back(line);
            }
        }
        // A section still open at end of file is reported and never stored.
        if (!open.empty()) errors.push_back(name + ": " + open + " not closed by [end] at end of file");
    }
}

// A function-local static, so the files are read once, on first use, and shared by every test.
// C++11 guarantees this initialisation runs once.
const TextData& data() {
    static const TextData d = [] {
        TextData t;
        loadStrings(t);
        loadSections(kResources + "/text/jiegua", t.jiegua, t.errors);
        loadSections(kResources + "/text/yaoduan", t.yaoduan, t.errors);
        return t;
    }();
    return d;
}

// Returns a pointer into the shared data, or nullptr when the id is absent. The tests below skip
// absent ids, leaving EveryStringIdIsPresent to report them.
const std::string* str(int id) {
    auto it = data().strings.find(id);
    return it == data().strings.end() ? nullptr : &it->second.text;
}

// "1401..1410, 1455" style list of the ids in [first, last] that are missing.
std::string missingIds(int first, int last) {
    std::ostringstream out;
    int runStart = -1;
    // flush writes the open run ending at end: a lone id alone, or start..end for two or more.
    // runStart < 0 means no run is open.
    auto flush = [&](int end) {
        if (runStart < 0) return;
        if (out.tellp() > 0) out << ", ";
        out << runStart;
        if (end > runStart) out << ".." << end;
        runStart = -1;
    };
    for (int id = first; id <= last; ++id) {
        if (!str(id)) {
            if (runStart < 0) runStart = id;
        } else {
            flush(id - 1);
        }
    }
    // This last flush closes a run that reaches last. For example, with 1401..1410 and 1455 absent
    // from [1401, 1464], runs flush at 1411 and 1456, giving "1401..1410, 1455".
    flush(last);
    return out.str();
}

// Counts non-overlapping matches, since the search resumes after each match; "aaa" holds "aa"
// once.
size_t countOf(const std::string& s, const std::string& needle) {
    size_t n = 0;
    for (size_t p = s.find(needle); p != std::string::npos; p = s.find(needle, p + needle.size())) ++n;
    return n;
}

// rfind starting at position 0 can only match at the start, so this is a prefix test that does not
// scan the rest of the string.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::string longName(int n) { return std::string(kHexagramNames[n]); }
std::string shortName(int n) { return std::string(kHexagramShortNames[n]); }

}  // namespace

TEST(TextData, FilesAreWellFormed) {
    std::string all;
    for (const std::string& e : data().errors) all += "  " + e + "\n";
    EXPECT_TRUE(data().errors.empty()) << "format faults:\n" << all;
}

TEST(TextData, EveryStringIdIsPresent) {
    struct Range { const char* what; int first, last; };
    // The ranges are closed. 100..547 is 64 hexagrams times 7 entries (100 + 7*64 - 1 = 547), and
    // each other range holds 64 ids.
    const Range ranges[] = {
        {"classic texts", 100, 547},       {"coin lessons", 1401, 1464},
        {"popular explanations", 1501, 1564}, {"vernacular renderings", 1600, 1663},
        {"notes on the Tuan", 1700, 1763}, {"notes on the Xiang", 1800, 1863},
    };
    for (const Range& r : ranges) {
        std::string missing = missingIds(r.first, r.last);
        EXPECT_TRUE(missing.empty()) << r.what << ": missing ids " << missing;
    }
}

TEST(TextData, EverySectionIsPresent) {
    std::string gua, g;
    for (int m = 1; m <= 64; ++m)
        if (!data().jiegua.count("[gua" + std::to_string(m) + "]")) gua += " [gua" + std::to_string(m) + "]";
    // Explanation keys run [gua1]..[gua64], while judgment keys run [g0]..[g63].
    for (int n = 0; n < 64; ++n)
        if (!data().yaoduan.count("[g" + std::to_string(n) + "]")) g += " [g" + std::to_string(n) + "]";
    EXPECT_TRUE(gua.empty()) << "explanation sections missing:" << gua;
    EXPECT_TRUE(g.empty()) << "judgment sections missing:" << g;
}

// The classic entries split at 'y' into statement / commentary parts; a stray
// or missing 'y' would shift every part after it.
TEST(TextData, ClassicEntriesSplitIntoTheirParts) {
    // Only entries 2 to 5 are used. k = 0 has no label, and k = 1 and 6 are checked by their first
    // character instead.
    const char* const labelSecond[] = {"", "", "二", "三", "四", "五", ""};
    for (int n = 0; n < 64; ++n) {
        for (int k = 0; k <= 6; ++k) {
            // Hexagram n owns ids 100+7n to 100+7n+6: k = 0 is its statement and k = 1..6 its
            // lines, so n = 40 starts at 380.
            const int id = 100 + 7 * n + k;
            const std::string* s = str(id);
            if (!s) continue;
            SCOPED_TRACE("id " + std::to_string(id) + " (" + longName(n) + ")");
            // A statement holds two 'y' separators, before 彖曰 and before 象曰. Each line entry holds
            // one, before 象曰.
            EXPECT_EQ(countOf(*s, "y"), k == 0 ? 2u : 1u);
            if (k == 0) {
                const std::string name = n == 40 ? "习坎" : shortName(n);
                EXPECT_TRUE(startsWith(*s, name + "：")) << *s;
                EXPECT_NE(s->find("y彖曰："), std::string::npos);
                EXPECT_NE(s->find("y象曰："), std::string::npos);
                EXPECT_LT(s->find("y彖曰："), s->find("y象曰："));
            } else {
                // line label: 初九/初六 .. 上九/上六, one line per k, bottom first
                std::u32string u = toU32(*s);
                ASSERT_GE(u.size(), 3u);
                if (k == 1) EXPECT_EQ(u[0], U'初');
                else if (k == 6) EXPECT_EQ(u[0], U'上');
                else EXPECT_EQ(fromU32(u.substr(1, 1)), labelSecond[k]);
                EXPECT_EQ(u[2], U'：');
                EXPECT_NE(s->find("y象曰："), std::string::npos);
            }
        }
    }
}

TEST(TextData, ClassicEntriesBelongToTheirHexagramInPalaceOrder) {
    struct Case { int id; const char* prefix; };
    // The prefixes pin entries to index n: n = 1 is 姤, n = 56 is 坤 and n = 63 is 比. A text filed
    // under the wrong n therefore fails here.
    const Case cases[] = {
        {100, "乾：元亨利贞。y彖曰：大哉乾元，"},
        {101, "初九：潜龙，勿用。y象曰：潜龙勿用，阳在下也。"},
        {106, "上九：亢龙，有悔。"},
        {107, "姤：女壮，"},                 // n = 1
        {100 + 7 * 7, "大有：元亨。"},       // n = 7
        {100 + 7 * 15, "归妹：征凶，"},      // n = 15
        {100 + 7 * 56, "坤：元亨。利牝马之贞。"},
        {100 + 7 * 56 + 1, "初六：履霜，坚冰至。"},
        {100 + 7 * 63, "比：吉。"},          // n = 63
        {100 + 7 * 40, "习坎：有孚，"},      // n = 40
    };
    for (const Case& c : cases) {
        const std::string* s = str(c.id);
        if (!s) {
            ADD_FAILURE() << "id " << c.id << " missing";
            continue;
        }
        EXPECT_TRUE(startsWith(*s, c.prefix)) << "id " << c.id << ": " << *s;
    }
    // 乾 and 坤 leave their extra 用九/用六 line to the program.
    for (int id = 100; id <= 547; ++id)
        if (const std::string* s = str(id)) {
            EXPECT_EQ(s->find("用九："), std::string::npos) << id;
            EXPECT_EQ(s->find("用六："), std::string::npos) << id;
        }
}

TEST(TextData, ProgramTextsHaveTheirShape) {
    for (int n = 0; n < 64; ++n) {
        // m = n + 1 because the 1400 and 1500 blocks start at offset 1, while the 1600, 1700 and
        // 1800 blocks start at 0.
        const int m = n + 1;
        SCOPED_TRACE("hexagram " + std::to_string(n) + " " + longName(n));
        if (const std::string* s = str(1600 + n)) {
            // statement, six lines, and for 乾/坤 the extra 用九/用六 line
            const bool extra = n == 0 || n == 56;
            // Each line of the rendering follows CRLF and two spaces. That gives six for most
            // hexagrams and seven for n = 0 and n = 56.
            EXPECT_EQ(countOf(*s, "\r\n  "), extra ? 7u : 6u) << "rendering must put each line after the statement";
            if (extra) {
                EXPECT_NE(s->find(n == 0 ? "\r\n  用九：" : "\r\n  用六："), std::string::npos);
            }
            EXPECT_GE(charCount(*s), 150u);
        }
        for (int id : {1700 + n, 1800 + n})
            if (const std::string* s = str(id)) {
                EXPECT_GE(charCount(*s), 60u) << id;
            }
        if (const std::string* s = str(1400 + m)) {
            size_t judge = s->find("断曰：");
            ASSERT_NE(judge, std::string::npos) << *s;
            // Only the part before 断曰： is counted, and some text must follow the marker.
            EXPECT_EQ(countOf(s->substr(0, judge), "\r\n"), 4u) << "four verse lines before 断曰：";
            EXPECT_GT(s->size(), judge + std::string("断曰：").size());
        }
        if (const std::string* s = str(1500 + m)) {
            EXPECT_TRUE(startsWith(*s, longName(n) + "--")) << *s;
            EXPECT_NE(s->find("判曰："), std::string::npos) << *s;
        }
    }
    if (const std::string* s = str(1501)) {
        EXPECT_TRUE(startsWith(*s, "乾为天--龙御天之卦，广大包容之象。"));
    }
}

// Written texts use full-width punctuation and no text is filed twice (a
// copied entry is a text under the wrong hexagram).
TEST(TextData, ProgramTextsAreDistinctAndFullWidth) {
    std::map<std::string, int> seen;
    // i runs from 0 to 64 to cover both offsets, and absent ids are skipped. seen spans all five
    // blocks, so the same text under any two ids fails.
    for (int base : {1400, 1500, 1600, 1700, 1800}) {
        for (int i = 0; i <= 64; ++i) {
            const std::string* s = str(base + i);
            if (!s) continue;
            for (char c : *s) {
                // Bytes at or above 0x80 are parts of multi-byte characters and pass. Of ASCII,
                // only space, CR, LF, '-' and digits are allowed, so a half-width comma or colon
                // fails. Only the first bad byte of each id is reported.
                const bool allowed = !(static_cast<unsigned char>(c) < 0x80) || c == ' ' || c == '\r' ||
                                     c == '\n' || c == '-' || (c >= '0' && c <= '9');
                EXPECT_TRUE(allowed) << "id " << base + i << " has ASCII '" << c << "'";
                if (!allowed) break;
            }
            auto [it, fresh] = seen.emplace(*s, base + i);
            EXPECT_TRUE(fresh) << "id " << base + i << " repeats id " << it->second;
        }
    }
}

TEST(TextData, ExplanationSectionsNameTheirHexagram) {
    std::map<std::string, int> seen;
    for (int m = 1; m <= 64; ++m) {
        auto it = data().jiegua.find("[gua" + std::to_string(m) + "]");
        if (it == data().jiegua.end()) continue;
        const std::vector<std::string>& lines = it->second.lines;
        SCOPED_TRACE("[gua" + std::to_string(m) + "] in " + it->second.file);
        // A section needs six to twelve lines. The title and grade checks need at least two lines,
        // so a shorter section gets only the count failure.
        EXPECT_GE(lines.size(), 6u);
        EXPECT_LE(lines.size(), 12u);
        if (lines.size() < 2) continue;
        const int n = m - 1;
        // The trimmed title: long name, (short name 卦), two blanks, four characters.
        const std::string head = longName(n) + "（" + shortName(n) + "卦）  ";
        EXPECT_TRUE(startsWith(lines[0], head)) << lines[0];
        if (startsWith(lines[0], head)) {
            // What follows the head must be exactly four characters, counted as code points.
            EXPECT_EQ(charCount(lines[0].substr(head.size())), 4u) << lines[0];
        }
        // Two of 上/中/下 followed by 卦, such as 上中卦.
        std::u32string grade = toU32(lines[1]);
        const std::u32string levels = U"上中下";
        EXPECT_TRUE(grade.size() == 3 && levels.find(grade[0]) != std::u32string::npos &&
                    levels.find(grade[1]) != std::u32string::npos && grade[2] == U'卦')
            << "grade line: " << lines[1];
        std::string joined;
        for (const std::string& l : lines) joined += l + "\n";
        // Whole sections are compared after joining with LF, so text copied under another key
        // fails.
        auto [prev, fresh] = seen.emplace(joined, m);
        EXPECT_TRUE(fresh) << "same text as [gua" << prev->second << "]";
    }
}

TEST(TextData, JudgmentSectionsCoverTheTenTopics) {
    const char* const topics[] = {"占天时:", "占家宅:", "占婚姻:", "占求财:", "占功名:",
                                  "占疾病:", "占出行:", "占行人:", "占失物:", "占官讼:"};
    std::map<std::string, std::string> seen;  // judgment line -> section
    for (int n = 0; n < 64; ++n) {
        const std::string key = "[g" + std::to_string(n) + "]";
        auto it = data().yaoduan.find(key);
        if (it == data().yaoduan.end()) continue;
        const std::vector<std::string>& lines = it->second.lines;
        SCOPED_TRACE(key + " (" + longName(n) + ") in " + it->second.file);
        // The first ten lines must follow the topic order. Any further lines only need the 占…:
        // shape.
        ASSERT_GE(lines.size(), 10u);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i < 10) {
                EXPECT_TRUE(startsWith(lines[i], topics[i])) << "line " << i + 1 << ": " << lines[i];
            }
            // An ASCII colon here, not the full-width one; some text must follow it.
            size_t colon = lines[i].find(':');
            EXPECT_TRUE(startsWith(lines[i], "占") && colon != std::string::npos && colon + 1 < lines[i].size())
                << lines[i];
            // Judgment lines must be unique across all 64 sections.
            auto [prev, fresh] = seen.emplace(lines[i], key);
            EXPECT_TRUE(fresh) << "same judgment in " << prev->second << ": " << lines[i];
        }
    }
}

TEST(TextData, PlumBlossomTrigramSections) {
    const std::string path = kResources + "/dat/meihy.dat";
    ASSERT_TRUE(fs::exists(path)) << path;
    // Each trigram has a section named <trigram>卦 that must list exactly these eight keys, in this
    // order.
    IniFile ini(path);
    const std::vector<std::string> keys = {"家宅", "婚姻", "求名", "生产", "疾病", "交易", "官讼", "出行"};
    std::set<std::string> values;
    for (Names trigram : kTrigrams) {
        const std::string section = std::string(trigram) + "卦";
        SCOPED_TRACE(section);
        std::vector<std::string> got = ini.ReadSection(section);
        EXPECT_EQ(got, keys);
        for (const std::string& k : keys) {
            std::string v = ini.ReadString(section, k, "");
            // Each value needs at least ten characters and must be unique across every trigram and
            // key.
            EXPECT_GE(charCount(v), 10u) << k;
            EXPECT_TRUE(values.insert(v).second) << k << " repeats another judgment: " << v;
        }
    }
}
