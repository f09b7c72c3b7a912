// The function reference of the script editor: every function has an entry
// that the editor's search ("name(") finds first, and every entry's example
// prints in the machine what the entry says it prints.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "common/Rtf.h"
#include "common/TextUtil.h"
#include "scripting/ScriptFunctions.h"
#include "scripting/ScriptReference.h"

using hex::script::ScriptFunctions;

namespace {

std::vector<std::string> ReferenceLines() {
    std::vector<std::string> lines;
    const std::string text = hex::RtfRead(hex::script::ScriptReferenceRtf()).PlainText();
    size_t from = 0;
    for (size_t eol; (eol = text.find("\r\n", from)) != std::string::npos; from = eol + 2)
        lines.push_back(text.substr(from, eol - from));
    lines.push_back(text.substr(from));
    return lines;
}

// One entry as a reader sees it.
struct Entry {
    size_t line = 0;  // of the heading
    std::string code, printed;
};

bool Indented(const std::string& s) { return s.rfind("    ", 0) == 0; }

// The indented lines after `label`, without their indent, joined by `join`.
std::string Block(const std::vector<std::string>& lines, size_t& i, const char* label, const char* join) {
    EXPECT_LT(i, lines.size());
    if (i >= lines.size()) return {};
    EXPECT_EQ(lines[i], label);
    std::string out;
    bool first = true;
    for (++i; i < lines.size() && Indented(lines[i]); ++i) {
        if (!first) out += join;
        out += lines[i].substr(4);
        first = false;
    }
    return out;
}

Entry ParseEntry(const std::vector<std::string>& lines, const std::string& heading) {
    Entry e;
    for (e.line = 0; e.line < lines.size() && lines[e.line] != heading; ++e.line) {
    }
    EXPECT_LT(e.line, lines.size()) << heading;
    if (e.line >= lines.size()) return e;
    size_t i = e.line + 1;
    EXPECT_TRUE(i < lines.size() && lines[i].rfind("说明：", 0) == 0) << heading;
    ++i;
    e.code = Block(lines, i, "示例：", "\n");
    e.printed = Block(lines, i, "输出：", "\r\n");
    return e;
}

// Answers the input box the way the examples' comments say.
class ExampleHost : public ScriptHost {
public:
    bool InputText(const std::string&, const std::string& prompt, std::string& value) override {
        value = prompt.find("数") != std::string::npos ? "42" : "李四";
        return true;
    }
};

scripttest::Cast SampleCast() {
    const auto& s = hex::script::ReferenceSampleCast();
    return scripttest::Cast{s.mainLines, s.date, s.useGod, s.sex, s.name, "[set]\n"};
}

}  // namespace

TEST(ScriptReference, EveryFunctionIsFoundAtItsOwnHeading) {
    const std::string text = hex::RtfRead(hex::script::ScriptReferenceRtf()).PlainText();
    std::set<size_t> order;
    for (size_t i : hex::script::ReferenceOrder()) order.insert(i);
    EXPECT_EQ(order.size(), ScriptFunctions().size());
    for (const auto& f : ScriptFunctions()) {
        const std::string heading = "\r\n" + hex::script::ReferenceHeading(f) + "\r\n";
        const size_t own = text.find(heading);
        ASSERT_NE(own, std::string::npos) << f.name;
        // The editor selects the first "name(" of the text: it must be the heading's.
        EXPECT_EQ(text.find(std::string(f.name) + "("), own + 2) << f.name;
    }
}

TEST(ScriptReference, EveryExamplePrintsWhatItsEntrySays) {
    const std::vector<std::string> lines = ReferenceLines();
    scripttest::ChartMachine m(SampleCast());
    ExampleHost host;
    m.Machine().SetHost(&host);
    int run = 0;
    for (const auto& f : ScriptFunctions()) {
        const Entry e = ParseEntry(lines, hex::script::ReferenceHeading(f));
        // The document shows what the table holds, line for line.
        EXPECT_EQ(e.code, f.example) << f.name;
        EXPECT_NE(e.code.find(std::string(f.name) + "("), std::string::npos) << f.name;
        m.Machine().Reset();
        ASSERT_TRUE(m.RunText(e.code)) << f.name << ": " << m.Machine().LastError();
        std::string out = scripttest::AfterBanner(m.Machine().GetOutput());
        if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.resize(out.size() - 2);
        EXPECT_EQ(out, e.printed) << f.name;
        ++run;
    }
    EXPECT_EQ(run, 131);
}

TEST(ScriptReference, TheRuntimeFolderHoldsTheCurrentReference) {
    std::string shipped;
    ASSERT_TRUE(hex::readFileBytes(std::string(HEX_RUNTIME_DIR) + "/" + hex::script::kReferenceFile, shipped));
    EXPECT_EQ(shipped, hex::script::ScriptReferenceRtf());
    // Readable by a Windows rich edit: GBK escapes only, no raw bytes above 0x7F.
    for (unsigned char ch : shipped) ASSERT_LT(ch, 0x80);
}
