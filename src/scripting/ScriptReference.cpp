/*
 * Builds the function reference as formatted text from the single function table: a title, the
 * introduction paragraphs and the sample's description, then one entry per function in the order
 * ReferenceOrder gives. Each entry gets a section title when its function opens a section, a
 * heading of name and argument list, the description with notes drawn from the argument words, and
 * the example script and its printed lines, indented. Text is gathered as runs of one font, size,
 * weight and colour, and Add joins a run onto the previous one when the format matches.
 * WriteScriptReference turns the document into RTF and writes it, creating the target folder
 * first.
 */
#include "scripting/ScriptReference.h"

#include <filesystem>
#include <string_view>

#include "common/TextUtil.h"
#include "scripting/ScriptFunctions.h"

namespace hex::script {

namespace {

// 天山遁 with lines 二 and 上 moving into 泽风大过: a chart with a hidden use
// god, moving lines and stars, so most examples print something telling.
constexpr ReferenceSample kSample{"311142", {2024, 2, 19, 10, 30}, 1, "张三", 2};

// Section titles, each before the function that opens its section.
struct Section {
    const char* firstFunction;
    const char* title;
};
// Titles are matched by exact function name wherever ReferenceOrder places that function, so a
// title stays with its function even if the order moves it.
constexpr Section kSections[] = {
    {"输出", "一、输出与输入"},       {"天干", "二、名称表"},
    {"公历", "三、卦例与历法"},       {"天干五行", "四、五行与藏干"},
    {"天干相合", "五、干支关系"},     {"四柱数", "六、四柱、十二运与空亡"},
    {"主卦", "七、主卦"},             {"变卦", "八、变卦"},
    {"互卦", "九、互卦、错卦、综卦"},
};

constexpr const char* kTitle = "解释语言——脚本函数说明";

constexpr const char* kIntro[] = {
    "脚本用Lua 5.3语言编写，可以使用Lua的标准库，另有下面131个中文名字的函数：它们读取最近一次运行脚本时"
    "排出的卦，向解释结果输出文字，或者弹出输入框请用户输入。",
    "查找函数：在“函数名”框里输入函数名的一部分后按回车，含有这几个字的函数都标成蓝色，并跳到第一个的说明；"
    "在列表里单击函数名也会跳到它的说明。在脚本编辑页选中脚本里的函数名，再按“函数说明”，也能查到。",
    "约定：爻位从初爻（最下一爻）数起为1到6。天干数0癸 1甲 2乙 3丙 4丁 5戊 6己 7庚 8辛 9壬；"
    "地支数0亥 1子 2丑 3寅 4卯 5辰 6巳 7午 8未 9申 10酉 11戌；五行数0水 1木 2火 3土 4金；"
    "六亲数0兄弟 1子孙 2妻财 3官鬼 4父母；八卦数0乾 1兑 2离 3震 4巽 5坎 6艮 7坤；"
    "六神0玄武 1青龙 2朱雀 3勾陈 4螣蛇 5白虎；六十甲子数1为甲子，0为癸亥。",
    "整数参数缺少、不是数或带小数时按0计算；名称函数的序号按表长取余数，例如地支数13就是子。"
    "文字参数缺少时按空文字计算，数也可以当文字用。",
    "日期表：键0为-1，键1到5依次为年、月、日、时、分。日期表作参数时，后一个参数说明读取其中的几项（最多5项），"
    "没有读取的项按0计算；月为0即上一年的十二月，日为0即上个月的最后一天。",
    "名称或比较：带方括号名称参数的函数，不给名称时返回名称，给了名称时返回真假，表示是否相同（神煞和阴阳看是否包含）。",
    "输出函数没有返回值，其余的函数各返回一个值。输出只接受文字或数字，真假值要先用Lua的tostring变成文字。",
};

// The chart the examples run over, as the introduction describes it.
constexpr const char* kSampleText =
    "下面每个函数都有一段示例脚本和它的输出。示例所用的卦例：公历2024年2月19日10时30分起卦"
    "（甲辰年 丙寅月 癸丑日 丁巳时），得天山遁，二爻、上爻动，变泽风大过；求测人张三，男，用神妻财。"
    "读取电脑时间、随机数和输入框的示例，输出的是真假检查的结果或按注释里的输入得到的结果。";

// Further notes for an entry, from the words of its argument list.
std::string ArgumentNotes(std::string_view args) {
    std::string notes;
    // Notes follow the words the argument list contains: "(爻位, [名称])" gets the line-position note
    // and the optional-argument note.
    if (args.find("爻位") != std::string_view::npos) notes += "爻位为1到6，从初爻数起。";
    if (args.find('[') != std::string_view::npos) notes += "方括号里的参数可以不给。";
    if (args.find("日期表") != std::string_view::npos)
        notes += "日期表的键1到5为年、月、日、时、分，项数说明读取其中几项。";
    return notes;
}

// Formats of the reference.
RtfRun Run(std::string text, const char* font, int halfPoints, bool bold, uint32_t colour) {
    RtfRun r;
    r.text = std::move(text);
    r.font = font;
    r.halfPoints = halfPoints;
    r.bold = bold;
    r.color = colour;
    return r;
}
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kHeadingBlue = 0x8B0000;   // 0x00BBGGRR: dark blue
constexpr uint32_t kSectionRed = 0x000080;    // dark red
constexpr uint32_t kCodeGreen = 0x006400;     // dark green
constexpr uint32_t kOutputBrown = 0x00458B;   // brown

void Add(RtfDocument& doc, RtfRun run) {
    // A run in the previous run's format is appended to it; the bold 示例： header and the green
    // example lines still stay separate runs.
    if (!doc.runs.empty() && doc.runs.back().SameFormat(run))
        doc.runs.back().text += run.text;
    else
        doc.runs.push_back(std::move(run));
}

// Every line of `text` ("\n" between lines) as an indented paragraph.
void AddIndented(RtfDocument& doc, std::string_view text, uint32_t colour) {
    // Each line is indented with four spaces and ends its own paragraph with CRLF.
    for (const std::string& line : splitLines(text)) Add(doc, Run("    " + line + "\r\n", "宋体", 21, false, colour));
}

}  // namespace

const ReferenceSample& ReferenceSampleCast() { return kSample; }

std::string ReferenceHeading(const ScriptFunctionInfo& f) { return std::string(f.name) + f.arguments; }

std::vector<size_t> ReferenceOrder() {
    const ScriptFunctionTable& table = ScriptFunctions();
    // An entry waits for the entries of the names it ends with.
    auto endsWith = [](std::string_view s, std::string_view tail) {
        // Only a strictly longer name can wait, so a name never waits for itself or for an
        // identical name.
        return s.size() > tail.size() && s.substr(s.size() - tail.size()) == tail;
    };
    std::vector<bool> placed(table.size(), false);
    std::vector<size_t> order;
    std::vector<size_t> waiting;
    // Ready when no unplaced function's name is a tail of this one's name.
    auto ready = [&](size_t i) {
        for (size_t j = 0; j < table.size(); ++j)
            if (!placed[j] && endsWith(table[i].name, table[j].name)) return false;
        return true;
    };
    for (size_t i = 0; i < table.size(); ++i) {
        // With 算四柱 before 四柱 in the table, 算四柱 waits here; once 四柱 is placed, the waiting list is
        // scanned and 算四柱 follows it.
        if (!ready(i)) {
            waiting.push_back(i);
            continue;
        }
        placed[i] = true;
        order.push_back(i);
        // The scan runs after every placement, and an entry placed during it can free entries
        // later in the waiting list.
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (ready(*it)) {
                placed[*it] = true;
                order.push_back(*it);
                it = waiting.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Anything still waiting after the last placement is appended in table order.
    order.insert(order.end(), waiting.begin(), waiting.end());
    return order;
}

RtfDocument ScriptReferenceDocument() {
    const ScriptFunctionTable& table = ScriptFunctions();
    RtfDocument doc;
    Add(doc, Run(std::string(kTitle) + "\r\n\r\n", "黑体", 32, true, kHeadingBlue));
    for (const char* p : kIntro) Add(doc, Run(std::string(p) + "\r\n\r\n", "宋体", 21, false, kBlack));
    Add(doc, Run(std::string(kSampleText) + "\r\n\r\n", "宋体", 21, false, kBlack));

    for (size_t i : ReferenceOrder()) {
        const ScriptFunctionInfo& f = table[i];
        for (const Section& s : kSections)
            if (std::string_view(s.firstFunction) == f.name)
                Add(doc, Run(std::string(s.title) + "\r\n\r\n", "黑体", 28, true, kSectionRed));
        Add(doc, Run(ReferenceHeading(f) + "\r\n", "黑体", 24, true, kHeadingBlue));
        // The description is closed with a full stop, then followed by the notes ArgumentNotes
        // derives.
        Add(doc, Run("说明：" + std::string(f.result) + "。" + ArgumentNotes(f.arguments) + "\r\n", "宋体", 21,
                     false, kBlack));
        Add(doc, Run("示例：\r\n", "宋体", 21, true, kBlack));
        AddIndented(doc, f.example, kCodeGreen);
        Add(doc, Run("输出：\r\n", "宋体", 21, true, kBlack));
        AddIndented(doc, f.printed, kOutputBrown);
        Add(doc, Run("\r\n", "宋体", 21, false, kBlack));
    }
    return doc;
}

std::string ScriptReferenceRtf() { return RtfWrite(ScriptReferenceDocument()); }

bool WriteScriptReference(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // Errors creating the folder are ignored; only the write itself decides the result.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    return writeFileAtomic(path, ScriptReferenceRtf());
}

}  // namespace hex::script
