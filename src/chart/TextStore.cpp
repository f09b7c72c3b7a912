/*
 * Builds the text store and answers lookups without failing. AddStringTable parses id-tab-text
 * lines into strings_ and records every format fault in problems_. AddSectionText appends to one
 * of two section buffers and recuts every section of that buffer. Each addition takes a new serial
 * from a process-wide counter. Missing checks the store against fixed id ranges and the 64 keys of
 * each section kind; the free functions at the end combine that with Problems of the compiled-in
 * store into the start-up message.
 */
#include "chart/TextStore.h"

#include <algorithm>
#include <atomic>
#include <charconv>

#include "common/TextUtil.h"

namespace hex {

namespace {

// Both ends are inclusive.
struct IdRange {
    int first;
    int last;
};

// Every numbered text the chart engine reads: the classic (100 + 7n + k),
// coin lessons, popular explanations, renderings and notes, the use-god and
// timing texts, and the weather and wealth texts of the topics; the tools'
// Zhuge lots, hour-lesson verdicts and Ling Qi oracles.
constexpr IdRange kRequiredIds[] = {
    {100, 547},   {1401, 1464}, {1501, 1564}, {1600, 1663}, {1700, 1763},
    {1800, 1863}, {6605, 6614}, {6620, 6625}, {7100, 7109}, {7200, 7204},
    {7210, 7217},
    {1001, 1384}, {6700, 6705}, {8000, 8124},
};

// "[g" is also the start of "[gua", but parseKey still rejects "[gua5]" as a YaoDuan key because
// "ua5" is no number.
std::string_view keyPrefix(TextSection which) { return which == TextSection::Gua ? "[gua" : "[g"; }

std::string sectionKey(TextSection which, int index) {
    return std::string(keyPrefix(which)) + std::to_string(index) + "]";
}

// Undoes the four escapes; false (keeping the rest as it stands) on any other.
bool unescape(std::string_view in, std::string& out) {
    // Example: "a\\qb" (a, backslash, q, b) becomes the same four characters with ok false; a lone
    // trailing backslash is kept as well.
    bool ok = true;
    out.clear();
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const size_t slash = in.find('\\', i);
        // Copies the plain run up to the backslash, or the rest of the input when none is left.
        out.append(in.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i));
        if (slash == std::string_view::npos) break;
        i = slash;
        if (i + 1 >= in.size()) {
            ok = false;
            out += '\\';
            break;
        }
        switch (in[i + 1]) {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            default:
                ok = false;
                out += '\\';
                // Moves only past the backslash, so the unknown character is copied as plain text
                // on the next pass, and a backslash right after it can still start an escape.
                ++i;
                continue;
        }
        i += 2;
    }
    return ok;
}

void appendRun(std::vector<std::string>& out, int first, int last) {
    // For example, (5, 5) gives "5" and (5, 9) gives "5-9".
    out.push_back(first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last));
}

}  // namespace

uint64_t TextStore::NextSerial() {
    // The atomic counter makes serials distinct across threads; fetch_add returns the old value,
    // so the first serial is 1.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1);
}

void TextStore::AddStringTable(std::string_view tsv, std::string_view origin) {
    // A new serial is taken even when the table adds nothing.
    serial_ = NextSerial();
    size_t start = 0;
    int lineNo = 0;
    while (start < tsv.size()) {
        size_t end = tsv.find('\n', start);
        // A last line without '\n' is still read; start then moves past the end and the loop
        // stops.
        if (end == std::string_view::npos) end = tsv.size();
        std::string_view line = tsv.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        // Strips the '\r' of CRLF files before the empty and comment checks, so a line holding
        // only "\r" is skipped.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const auto where = [&] { return std::string(origin) + ":" + std::to_string(lineNo) + ": "; };
        const size_t tab = line.find('\t');
        int id = 0;
        // Parses only the part before the tab; with no tab the range is empty and parsing fails.
        // The checks reject an empty id, a line without a tab, and an id with trailing characters
        // such as "12x". from_chars accepts a leading '-', so negative ids pass.
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + (tab == line.npos ? 0 : tab), id);
        if (tab == line.npos || tab == 0 || ec != std::errc() || ptr != line.data() + tab) {
            problems_.push_back(where() + "no <id><TAB><text>");
            continue;
        }
        std::string text;
        // A bad escape is reported, but the partly unescaped text is still stored.
        if (!unescape(line.substr(tab + 1), text)) problems_.push_back(where() + "unknown escape in id " + std::to_string(id));
        // emplace never overwrites, so the first text of an id stays; the report carries the
        // location of the later line.
        if (!strings_.emplace(id, std::move(text)).second)
            problems_.push_back(where() + "id " + std::to_string(id) + " given twice");
    }
}

void TextStore::AddSectionText(TextSection which, std::string_view text) {
    serial_ = NextSerial();
    Sectioned& target = sectioned(which);
    // Adds a newline so the last line of one file does not merge with the first line of the next.
    if (!target.text.empty() && target.text.back() != '\n') target.text += '\n';
    target.text.append(text);
    // Reindexes the whole buffer, so a section key in one file can take body lines from the file
    // added after it.
    index(which, target);
}

namespace {

// The lines of a text as the section reader sees them: split at '\n', each
// trimmed; no line after a final '\n'.
class LineWalker {
public:
    // Walks trimmed lines of a view, starting at offset from.
    explicit LineWalker(std::string_view text, size_t from = 0) : text_(text), pos_(from) {}
    // The next trimmed line and the offset after it; false at the end.
    bool Next(std::string_view& line, size_t& after) {
        if (pos_ >= text_.size()) return false;
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = text_.substr(pos_, end - pos_);
        const size_t b = line.find_first_not_of(" \t\r\n");
        // A line of only spaces, tabs or CRs becomes empty.
        line = b == std::string_view::npos ? std::string_view() : line.substr(b, line.find_last_not_of(" \t\r\n") - b + 1);
        // After a last line without '\n', pos_ passes the end of the text, so the next call
        // returns false.
        pos_ = end + 1;
        after = pos_;
        return true;
    }

private:
    std::string_view text_;
    size_t pos_;
};

// The index of a key line ("[gua12]", "[g5]": the number written as
// std::to_string writes it), or false when the line is no key of this kind.
bool parseKey(TextSection which, std::string_view line, int& index) {
    const std::string_view prefix = keyPrefix(which);
    // The shortest key is the prefix, one digit and ']'.
    if (line.size() < prefix.size() + 2 || line.substr(0, prefix.size()) != prefix || line.back() != ']')
        return false;
    const std::string_view digits = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // The round trip through std::to_string rejects forms such as "[g05]" and "[g-0]", even though
    // both parse to a number.
    return ec == std::errc() && ptr == digits.data() + digits.size() && std::to_string(index) == digits;
}

}  // namespace

void TextStore::index(TextSection which, Sectioned& s) {
    // Sections are rebuilt from scratch on every addition, so earlier results are replaced.
    s.sections.clear();
    LineWalker lines(s.text);
    std::string_view line;
    size_t after = 0;
    while (lines.Next(line, after)) {
        int n = 0;
        // The first key line of a number wins; a key inside another section
        // still opens its own.
        if (!parseKey(which, line, n) || s.sections.count(n) != 0) continue;
        std::string out;
        LineWalker body(s.text, after);
        std::string_view l;
        size_t next = 0;
        // A body ends at "[end]" or at the end of the buffer; without "[end]" it runs on through
        // any later key lines.
        while (body.Next(l, next) && l != "[end]") {
            out += l;
            out += "\r\n";
        }
        // An empty body yields "\r\n", the same text Section returns for a missing key; only
        // HasSection tells the two apart.
        out += "\r\n";
        s.sections.emplace(n, std::move(out));
    }
}

const std::string& TextStore::String(int id) const {
    // A static empty string, so a missing id can be returned by reference like a found one.
    static const std::string kNone;
    const auto it = strings_.find(id);
    return it == strings_.end() ? kNone : it->second;
}

const std::string& TextStore::Section(TextSection which, int index) const {
    static const std::string kMissing = "\r\n";
    const Sectioned& s = sectioned(which);
    const auto it = s.sections.find(index);
    return it == s.sections.end() ? kMissing : it->second;
}

bool TextStore::HasSection(TextSection which, int index) const { return sectioned(which).sections.count(index) != 0; }

std::vector<std::string> TextStore::Missing() const {
    std::vector<std::string> out;
    for (const IdRange& r : kRequiredIds) {
        int runStart = -1;
        // Runs one id past the range so an open run is always closed. For example, with 102 to 104
        // missing in 100..547, the result is "102-104".
        for (int id = r.first; id <= r.last + 1; ++id) {
            const bool missing = id <= r.last && !Has(id);
            if (missing && runStart < 0) runStart = id;
            if (!missing && runStart >= 0) {
                appendRun(out, runStart, id - 1);
                runStart = -1;
            }
        }
    }
    // Section keys are listed one by one, not as runs: gua 1..64 and g 0..63.
    for (int m = 1; m <= 64; ++m)
        if (!HasSection(TextSection::Gua, m)) out.push_back(sectionKey(TextSection::Gua, m));
    for (int n = 0; n <= 63; ++n)
        if (!HasSection(TextSection::YaoDuan, n)) out.push_back(sectionKey(TextSection::YaoDuan, n));
    return out;
}

const TextStore& TextStore::Program() {
    // Built once by a static local; files outside the three groups are ignored. The order of
    // EmbeddedTexts decides which duplicate id wins and the order in which sections are
    // concatenated.
    static const TextStore store = [] {
        TextStore s;
        for (const EmbeddedText& f : EmbeddedTexts()) {
            if (f.group == "strings")
                s.AddStringTable(f.data, f.name);
            else if (f.group == "jiegua")
                s.AddSectionText(TextSection::Gua, f.data);
            else if (f.group == "yaoduan")
                s.AddSectionText(TextSection::YaoDuan, f.data);
        }
        return s;
    }();
    return store;
}

std::vector<std::string> TextStoreMissing() {
    const TextStore& s = TextStore::Program();
    std::vector<std::string> out = s.Missing();
    // Missing ids come first, then format problems, in reading order.
    out.insert(out.end(), s.Problems().begin(), s.Problems().end());
    return out;
}

// Rebuilds the full list on each call.
bool TextStoreIncomplete() { return !TextStoreMissing().empty(); }

std::string TextStoreMessage() {
    const std::vector<std::string> missing = TextStoreMissing();
    if (missing.empty()) return {};
    std::string msg = "程序的文本数据不完整，以下文本缺失或有误，相应内容将显示为空白：\r\n";
    constexpr size_t kShown = 20;
    // Shows at most 20 items joined by "、". For example, with 25 items, 20 are shown, followed by
    // "……（共25项）".
    for (size_t i = 0; i < missing.size() && i < kShown; ++i) msg += (i ? "、" : "") + missing[i];
    if (missing.size() > kShown) msg += "……（共" + std::to_string(missing.size()) + "项）";
    return msg;
}

}  // namespace hex
