#pragma once
// The program's numbered texts and its two sectioned explanation texts
// (hexagram explanations "[gua<m>]" and line judgments by topic "[g<n>]"),
// compiled into the program from resources/text/. Readers never fail: a
// missing text reads as empty (a missing section as "\r\n"), and the start-up
// code asks `TextStoreIncomplete()` once so that gaps are reported instead of
// silently showing blanks.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hex {

// One file compiled into the program: group "strings", "jiegua" or "yaoduan".
struct EmbeddedText {
    std::string_view group;
    std::string_view name;
    std::string_view data;
};
// The compiled-in files, each group in file-name order (generated source).
std::span<const EmbeddedText> EmbeddedTexts();

enum class TextSection {
    Gua,      // "[gua1]" .. "[gua64]": explanation of hexagram number + 1
    YaoDuan,  // "[g0]" .. "[g63]": old line judgments by topic of hexagram number
};

class TextStore {
public:
    // String table lines "<id>\t<text>" ('#' starts a comment line); the text
    // knows the escapes \r \n \t \\. Faults are kept in Problems(); the first
    // text given for an id wins.
    void AddStringTable(std::string_view tsv, std::string_view origin);
    // Appends text to a sectioned resource; files are concatenated in the order added.
    void AddSectionText(TextSection which, std::string_view text);

    bool Has(int id) const { return strings_.count(id) != 0; }
    // The text of an id; empty when there is none.
    const std::string& String(int id) const;
    // The lines between the section's key line and its "[end]" line, each
    // trimmed and followed by "\r\n", plus one more "\r\n"; "\r\n" alone when
    // the key is missing. Sections are cut out once, when their text is added,
    // so a lookup neither scans nor allocates.
    const std::string& Section(TextSection which, int index) const;
    bool HasSection(TextSection which, int index) const;

    // Format faults met while reading, "file:line: what".
    const std::vector<std::string>& Problems() const { return problems_; }
    // The ids and section keys the program reads that this store lacks, as
    // compact runs ("1401-1410", "[gua7]").
    std::vector<std::string> Missing() const;

    // The store built from the compiled-in texts, once.
    static const TextStore& Program();

    // Differs between any two stores of different content in the process
    // (each store, and each addition to it, takes a new number), so what is
    // built from a store's texts can be kept under it.
    uint64_t Serial() const { return serial_; }

private:
    struct Sectioned {
        std::string text;                               // every file added, in order
        std::unordered_map<int, std::string> sections;  // index -> finished section text
    };
    Sectioned& sectioned(TextSection which) { return which == TextSection::Gua ? gua_ : yaoDuan_; }
    const Sectioned& sectioned(TextSection which) const { return which == TextSection::Gua ? gua_ : yaoDuan_; }
    static void index(TextSection which, Sectioned& s);

    std::unordered_map<int, std::string> strings_;
    Sectioned gua_;
    Sectioned yaoDuan_;
    std::vector<std::string> problems_;
    uint64_t serial_ = NextSerial();

    static uint64_t NextSerial();
};

// True when the program's own texts have gaps or format faults.
bool TextStoreIncomplete();
// What is missing or faulty in the program's texts (empty when complete).
std::vector<std::string> TextStoreMissing();
// The message the program shows once at start when its texts are incomplete;
// empty when they are complete.
std::string TextStoreMessage();

}  // namespace hex
