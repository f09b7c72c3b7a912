/*
 * Writes the classic-text parts of a chart (the Yi Jing texts and the lesson texts) and the
 * hexagram-image analysis. The two classic parts are built once per hexagram and kind by a
 * per-thread ClassicBlocks cache, then replayed block by block into each chart text. The cache
 * forgets everything when the text store's serial or the indent changes. WriteGuaImageAnalysis
 * picks the body and use trigrams, relates their elements, and weighs the strength of the
 * surrounding trigrams. It then appends the body trigram's plum-blossom judgments from a file
 * loaded through a path-keyed FileCache.
 */
#include "chart/ClassicText.h"

#include <array>
#include <memory>

#include "chart/FileStamp.h"
#include "chart/LineEval.h"
#include "common/AppDir.h"
#include "common/Constants.h"
#include "common/IniFile.h"

using hex::floorMod;

namespace {

std::string_view trigramName(int t) { return hex::kTrigrams[floorMod(t, 8)]; }
int trigramElement(int t) { return hex::kTrigramElement[floorMod(t, 8)]; }

// Bodies of the classic-text blocks: 宋体 in the default size and colour.
hex::TextFormat bodyFormat(const ChartTextInput& in) {
    hex::TextFormat f = DefaultTextFormat(in);
    // The body family is fixed to 宋体, as the headings are, so the engine font never reaches the
    // cached blocks.
    f.family = "宋体";
    return f;
}

// The classic blocks depend only on the hexagram, the text store and the
// indent of the formats, so each is written once per hexagram and then
// copied into every chart text of that hexagram.
class ClassicBlocks {
public:
    using Writer = void (*)(const ChartTextInput&, hex::RichText&);
    const std::vector<hex::TextBlock>& Get(const ChartTextInput& in, int kind, Writer write) {
        const hex::TextStore& texts = in.Texts();
        // A new store serial or a new indent marks every slot unbuilt; the old blocks stay until
        // each slot is rewritten.
        if (texts.Serial() != serial_ || in.settings.ileft != indent_) {
            for (auto& k : built_) k.fill(false);
            serial_ = texts.Serial();
            indent_ = in.settings.ileft;
        }
        // The slot is the wrapped hexagram number; kind 0 is the Yi Jing part and kind 1 the
        // lesson part.
        const int n = floorMod(in.chart.mainGua.Number(), 64);
        std::vector<hex::TextBlock>& blocks = blocks_[kind][n];
        if (!built_[kind][n]) {
            hex::RichText text;
            write(in, text);
            // Only the finished blocks are kept; the temporary RichText is discarded.
            blocks = text.Blocks();
            built_[kind][n] = true;
        }
        // The reference points into this thread's cache, so callers copy from it at once.
        return blocks;
    }

private:
    uint64_t serial_ = 0;
    int indent_ = 0;
    std::array<std::array<bool, 64>, 2> built_{};
    std::array<std::array<std::vector<hex::TextBlock>, 64>, 2> blocks_;
};

ClassicBlocks& Blocks() {
    // One per thread: a search or a script may write chart texts beside the window.
    thread_local ClassicBlocks blocks;
    return blocks;
}

void appendBlocks(hex::RichText& out, const std::vector<hex::TextBlock>& blocks) {
    // Each block keeps its own format, so headings and bodies replay exactly as written.
    for (const hex::TextBlock& b : blocks) out.Append(b.text, b.format);
}

void writeYiJingBlocks(const ChartTextInput& in, hex::RichText& out);
void writeLessonBlocks(const ChartTextInput& in, hex::RichText& out);

// The plum-blossom judgments of dat/meihy.dat: per trigram, the eight topics.
constexpr std::string_view kMeihyTopics[8] = {"家宅", "婚姻", "求名", "生产", "疾病", "交易", "官讼", "出行"};
using MeihyTable = std::array<std::array<std::string, 8>, 8>;

std::shared_ptr<const MeihyTable> LoadMeihy(const std::string& path) {
    const hex::IniFile meihy(path);
    auto table = std::make_shared<MeihyTable>();
    for (int t = 0; t < 8; ++t) {
        const std::string section = std::string(trigramName(t)) + "卦";
        // The section is the trigram name plus 卦 and the key is the topic. A missing entry stays
        // empty and is skipped when written.
        for (int k = 0; k < 8; ++k) (*table)[t][k] = meihy.ReadString(section, kMeihyTopics[k], "");
    }
    return table;
}

std::shared_ptr<const MeihyTable> Meihy(const std::string& path) {
    static hex::FileCache<std::shared_ptr<const MeihyTable>> cache;
    // The function-local cache is keyed by path; the table is handed out as a const shared_ptr, so
    // each holder keeps it alive.
    return cache.Get(path, LoadMeihy);
}

}  // namespace

void LoadYiJingText(int n, std::vector<std::string>& list, const hex::TextStore& texts) {
    list.clear();
    for (int k = 0; k <= 6; ++k) {
        // Each hexagram uses seven text strings: hexagram n reads 100 + 7n through 106 + 7n.
        std::string_view s = texts.String(100 + 7 * n + k);
        // A 'y' in the very first place is text, not a joint, so the split stops there.
        for (size_t p = s.find('y'); p != std::string_view::npos && p > 0; p = s.find('y')) {
            list.emplace_back(s.substr(0, p));
            s.remove_prefix(p + 1);
        }
        if (!s.empty()) list.emplace_back(s);
    }
    // Hexagrams 0 and 56 each get two fixed closing lines after the stored ones.
    if (n == 0) {
        list.push_back("用九：见群龙无首，吉。");
        list.push_back("象曰：用九，天德不可为首也。");
    } else if (n == 56) {
        list.push_back("用六：利永贞。");
        list.push_back("象曰：用六永贞，以大终也。");
    }
}

const std::string& ReadGuaSection(int m, const hex::TextStore& texts) {
    return texts.Section(hex::TextSection::Gua, m);
}

const std::string& ReadYaoDuanSection(int n, const hex::TextStore& texts) {
    return texts.Section(hex::TextSection::YaoDuan, n);
}

void WriteYiJingText(const ChartTextInput& in, hex::RichText& out) {
    appendBlocks(out, Blocks().Get(in, 0, writeYiJingBlocks));
}

void WriteLessonText(const ChartTextInput& in, hex::RichText& out) {
    appendBlocks(out, Blocks().Get(in, 1, writeLessonBlocks));
    // The caret goes back to the start of the text: the pane's renderer does that.
}

namespace {

void writeYiJingBlocks(const ChartTextInput& in, hex::RichText& out) {
    const hex::TextStore& texts = in.Texts();
    const int n = in.chart.mainGua.Number();
    const hex::TextFormat heading = HeadingTextFormat(in, "宋体");
    const hex::TextFormat body = bodyFormat(in);

    AddTextLine(out, "\r\n易经卦爻辞(原文)：", heading);
    std::vector<std::string> items;
    LoadYiJingText(n, items, texts);
    std::string b;
    // Item 0 is marked ◆. Items 1 and 2 are indented, with a blank line after item 2. From item 3
    // on, items alternate between ◇ and an indent.
    for (size_t i = 0; i < items.size(); ++i) {
        if (i == 0)
            b += "◆" + items[i] + "\r\n";
        else if (i == 1)
            b += "  " + items[i] + "\r\n";
        else if (i == 2)
            b += "  " + items[i] + "\r\n\r\n";
        else
            b += ((i - 3) % 2 == 0 ? "◇" : "  ") + items[i] + "\r\n";
    }
    AddTextLine(out, b, body);

    AddTextLine(out, "易经卦爻辞(白话)：", heading);
    // The plain-language texts are strings 1600 + n, 1700 + n and 1800 + n.
    AddTextLine(out,
                "【古经】" + texts.String(1600 + n) + "\r\n\r\n" + "【彖传】" + texts.String(1700 + n) +
                    "\r\n\r\n" + "【象传】" + texts.String(1800 + n) + "\r\n",
                body);
}

void writeLessonBlocks(const ChartTextInput& in, hex::RichText& out) {
    const hex::TextStore& texts = in.Texts();
    const int n = in.chart.mainGua.Number();
    // The lesson judgment and the Gua section use n + 1, while the YaoDuan section uses n itself.
    const int m = n + 1;
    const hex::TextFormat heading = HeadingTextFormat(in, "宋体");
    const hex::TextFormat body = bodyFormat(in);

    AddTextLine(out, "六十四金钱课：", heading);
    AddTextLine(out, "主卦断：" + texts.String(1400 + m), body);
    AddTextLine(out, "\r\n卦象解说：", heading);
    AddTextLine(out, ReadGuaSection(m, texts), body);
    AddTextLine(out, "六爻古断：", heading);
    AddTextLine(out, ReadYaoDuanSection(n, texts) + "\r\n", body);
}

}  // namespace

std::string WriteTrigramEchoNotes(const ChartData& chart) {
    std::string s;
    // Outer and inner are checked separately, so a chart can get one note for each; codes other
    // than 1 and 2 add nothing.
    if (chart.outerEcho == 1) s += "\r\n  ◇外卦反吟，有他人或它物不安之像，不利测事。";
    if (chart.outerEcho == 2) s += "\r\n  ◇外卦伏吟，有他人或它物忧虑呻吟之像，不利测事。";
    if (chart.innerEcho == 1) s += "\r\n  ◇内卦反吟，有求测人不安之像，不利测事。";
    if (chart.innerEcho == 2) s += "\r\n  ◇内卦伏吟，有求测人忧虑呻吟之像，不利测事。";
    return s;
}

bool BodyTrigramIsUpper(const ChartData& chart) {
    if (chart.movingCount == 1) {
        const std::string& lines = chart.mainGua.lines;
        for (int line = 0; line < 6 && line < static_cast<int>(lines.size()); ++line)
            if (lines[5 - line] == '3' || lines[5 - line] == '4') return line < 3;
    }
    return chart.mainGua.world >= 3;
}

void WriteGuaImageAnalysis(const ChartTextInput& in, hex::RichText& out) {
    const ChartData& c = in.chart;
    AddTextLine(out, "卦像解析：　", HeadingTextFormat(in, in.fontName));

    std::string a;
    if (c.movingCount > 0)
        a += "★互卦：" + std::string(hex::kHexagramNames[floorMod(c.mutualGua.Number(), 64)]) + "(" +
             std::string(trigramName(c.mutualGua.palace)) + "宫)。\r\n";

    const bool bodyUpper = BodyTrigramIsUpper(c);
    const int body = bodyUpper ? c.mainGua.upper : c.mainGua.lower;
    // The use trigram is always the other trigram of the main hexagram.
    const int use = bodyUpper ? c.mainGua.lower : c.mainGua.upper;
    auto trigramPart = [&](int t) {
        int score = 0;
        std::string season;
        TrigramSeasonStrength(c, t, score, season);
        return std::string(trigramName(t)) + std::string(hex::kElements[trigramElement(t)]) + season;
    };
    a += "  ◇体卦为" + std::string(bodyUpper ? "上卦" : "下卦") + trigramPart(body);
    a += "\n  ◇用卦为" + std::string(bodyUpper ? "下卦" : "上卦") + trigramPart(use);

    static constexpr std::string_view kRelation[5] = {
        "体用比和，百事顺遂，谋事易成。", "用生体，为外力助我，有进益之喜。", "用克体，百事凶，不利办事。",
        "体克用，局势被我所控，诸事吉。", "体生用，有耗损之患，须花费代价。"};
    const int bodyElement = trigramElement(body);
    // The difference of the element codes, wrapped into 0..4, selects the sentence; equal elements
    // give 0, 比和.
    a += kRelation[floorMod(bodyElement - trigramElement(use), 5)];

    if (c.movingCount > 0) {
        int helpCount = 0, helpSum = 0, hinderCount = 0, hinderSum = 0;
        // These are the five trigrams around the body: the use trigram and both trigrams of the
        // mutual and the changed hexagram. The body itself is not counted.
        for (int t : {use, int(c.mutualGua.upper), int(c.mutualGua.lower), int(c.changedGua.upper),
                      int(c.changedGua.lower)}) {
            int score = 0;
            std::string season;
            TrigramSeasonStrength(c, t, score, season);
            const int e = trigramElement(t);
            // A trigram helps when it shares the body's element or generates it; every other
            // trigram counts as hindering, whatever its relation.
            if (e == bodyElement || hex::ElementGenerates(e) == bodyElement) {
                ++helpCount;
                helpSum += score;
            } else {
                ++hinderCount;
                hinderSum += score;
            }
        }
        a += "\n  ◇查主、互、变三卦，生助体卦的卦数有 " + std::to_string(helpCount) +
             "个,力量:" + std::to_string(helpSum) + "。克泄耗体卦的卦数有 " + std::to_string(hinderCount) +
             "个,力量:" + std::to_string(hinderSum) + "。";
        const int d = helpSum - hinderSum;
        // The thresholds apply to help minus hinder: 60 reads as strong help, -50 to 50 as
        // balanced, and -51 as blocked.
        if (d > 50)
            a += "体卦得生有力，外来助力大，百事顺利。";
        else if (d >= -50)
            a += "生克力量均衡，体卦不得生也不得助，要看体卦自身论断。";
        else
            a += "体卦被扼制，事物发展中遇到的阻力大，谋事难成。";
    }
    if (c.mainGua.generation == 7) a += "\n  ◇卦遇游魂，出门多为远行，办事不能持久，心无定向，迁改无常。";
    if (c.mainGua.generation == 8) a += "\n  ◇卦遇归魂，足不出户，论事拘泥不变，易墨守成规。";
    a += WriteTrigramEchoNotes(c);

    a += "\r\n\r\n★梅花易数断：\r\n";
    const std::shared_ptr<const MeihyTable> meihy =
        Meihy(in.meihyPath.empty() ? hex::AppPath("dat/meihy.dat") : in.meihyPath);
    const std::array<std::string, 8>& judgments = (*meihy)[floorMod(body, 8)];
    for (int k = 0; k < 8; ++k) {
        if (judgments[k].empty()) continue;
        a.append("  ").append(kMeihyTopics[k]).append("：").append(judgments[k]).append("\n");
    }
    // The commentary is string 1500 + number + 1, using the unwrapped hexagram number.
    a += "\r\n★主卦解说：" + in.Texts().String(1500 + c.mainGua.Number() + 1);
    AddTextLine(out, a, DefaultTextFormat(in));
}
