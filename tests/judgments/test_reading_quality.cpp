// How the readings read, over every line string on a few days: the eleven
// topics and the chart analysis never tell of a change on a line that does not
// move, a reading never says the same sentence twice, every timing sentence
// stands on its own line, and the star table keeps its columns.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "SweepHarness.h"
#include "TopicFixture.h"
#include "chart/ChartText.h"
#include "chart/LineEval.h"
#include "chart/UseGodAnalysis.h"
#include "common/Constants.h"
#include "common/TextUtil.h"
#include "judgments/RuleVocabulary.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topictest;
using namespace topic;

namespace {

constexpr std::string_view kTiming = "\r\n●定应期:";

std::vector<std::string> Split(std::string_view text, std::string_view by) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(by, at);
        if (end == std::string_view::npos) end = text.size();
        if (end > at) out.emplace_back(text.substr(at, end - at));
        at = end + by.size();
    }
    return out;
}

// The blocks of a reading (marriage has three, cut by its divider lines),
// each as its sentences; the timing block apart.
struct Reading {
    std::vector<std::vector<std::string>> blocks;
    std::string timing;
};

Reading Read(int topic, const std::string& text) {
    Reading r;
    std::string body = text.substr(TopicHeader(topic).size());
    const size_t t = body.find(kTiming);
    if (t != std::string::npos) {
        r.timing = body.substr(t + kTiming.size());
        body.resize(t);
    }
    for (const std::string& block : Split(body, "============="))
        r.blocks.push_back(Split(block, "\r\n\r\n"));
    return r;
}

// Words that speak of a change but tell none of a still line: a kind of
// trade, an illness, a disagreement, the kept residence signs, sentences that
// give a change only as one of two ways ("…或动化空亡"), and the timing
// sentence that a use god on (or hidden under) a still tomb line is given.
constexpr std::string_view kNotAChange[] = {
    "流动变化", "化妆品", "液化气", "消化不良", "必有变，", "初爻土化土", "三爻父化父", "或动化空亡", "或动而化空",
    "化回头克或被冲克", "用神化入墓库",
};

bool TellsOfAChange(std::string s) {
    for (std::string_view w : kNotAChange)
        for (size_t at; (at = s.find(w)) != std::string::npos;) s.erase(at, w.size());
    return s.find("化") != std::string::npos || s.find("变") != std::string::npos;
}

bool Has(const std::vector<std::string>& sentences, std::string_view part) {
    for (const auto& s : sentences)
        if (s.find(part) != std::string::npos) return true;
    return false;
}

// Sentences of the topics that name the change of a particular line, and
// what must then hold of the chart.
struct ChangeSentence {
    int topic;
    const char* part;
    std::function<bool(const ChartWords&)> holds;
};

std::vector<ChangeSentence> ChangeSentences() {
    const auto moves = [](const LineEval& r) { return Moving(r); };
    return {
        {9, "世爻化鬼", [=](const ChartWords& w) { return moves(w.World()); }},
        {9, "应爻变鬼", [=](const ChartWords& w) { return moves(w.Response()); }},
        {9, "世爻逢旺鬼，化入墓", [=](const ChartWords& w) { return moves(w.World()); }},
        {9, "应爻逢旺鬼，化入墓", [=](const ChartWords& w) { return moves(w.Response()); }},
        {9, "并且化兄弟",
         [=](const ChartWords& w) {
             return (w.W() == kXiongDi && moves(w.World())) || (Present(w.Rel(kXiongDi)) && moves(w.Rel(kXiongDi)));
         }},
        {9, "皆是入狱之象",
         [=](const ChartWords& w) {
             return moves(w.World()) || moves(w.Rel(kGuanGui)) || moves(w.Rel(w.Chart().useRelative));
         }},
        {8, "又化本宫内卦之财", [=](const ChartWords& w) { return moves(w.Rel(kQiCai)); }},
        {8, "财化入墓", [=](const ChartWords& w) { return moves(w.Rel(kQiCai)); }},
        {8, "日辰作合", [](const ChartWords& w) { return Relation(w.DayBranch(), w.Rel(kQiCai).branch) == 2; }},
        {2, "鬼化入墓", [=](const ChartWords& w) { return moves(w.Rel(kGuanGui)); }},
        {3, "如是化墓", [=](const ChartWords& w) { return moves(w.World()); }},
    };
}

void CheckTopics(CHexloreEx& engine, const std::string& what) {
    const ChartWords w(engine.Chart());
    static const std::vector<ChangeSentence> changes = ChangeSentences();
    for (int t = 0; t < kTopicCount; ++t) {
        std::string text;
        TopicTable()[t].function(engine, text);
        const Reading r = Read(t, text);
        const std::string name(TopicTable()[t].name);
        for (const auto& block : r.blocks) {
            for (size_t i = 0; i < block.size(); ++i) {
                for (size_t j = i + 1; j < block.size(); ++j)
                    ASSERT_NE(block[i], block[j]) << name << " says a sentence twice: " << what;
                if (!w.AnyMoving())
                    ASSERT_FALSE(TellsOfAChange(block[i])) << name << ", nothing moves: " << block[i] << " " << what;
                // Nor within one sentence: a verdict or a clause said twice.
                const std::vector<std::string> clauses = Split(block[i], "。");
                for (size_t x = 0; x < clauses.size(); ++x)
                    for (size_t y = x + 1; y < clauses.size(); ++y)
                        ASSERT_NE(clauses[x], clauses[y]) << name << ": " << block[i] << " " << what;
            }
            for (const ChangeSentence& c : changes)
                if (c.topic == t && Has(block, c.part)) ASSERT_TRUE(c.holds(w)) << name << ": " << c.part << " " << what;
        }
        if (!TopicTable()[t].timing) continue;
        ASSERT_FALSE(r.timing.empty()) << name << " " << what;
        for (const std::string& line : Split(r.timing, "\r\n"))
            ASSERT_EQ(line.rfind("  ○", 0), 0u) << name << " timing line: " << line << " " << what;
        for (const std::string& line : Split(r.timing, "\r\n"))
            ASSERT_EQ(line.find("○", 3), std::string::npos) << name << " two timing sentences: " << line << " " << what;
    }
}

std::string Analysis(CHexloreEx& engine) {
    ChartTextInput in;
    in.cast = engine.Cast();
    in.chart = engine.Chart();
    hex::RichText out;
    WriteUseGodAnalysis(in, out);
    return out.PlainText();
}

// Every line described in the chart analysis: a change part only for a line
// that moves; one timing sentence per line.
void CheckAnalysis(CHexloreEx& engine, const std::string& what) {
    const ChartData& c = engine.Chart();
    const ChartWords w(c);
    for (int line = 0; line < 6; ++line) {
        int score = 0, code = 0;
        std::string text;
        DescribeLine(c, "世爻", line, c.branch[line], score, code, text);
        ASSERT_EQ(text.find(",化") != std::string::npos, w.MovingAt(line)) << text << " " << what;
    }
    const std::string a = Analysis(engine);
    if (!w.AnyMoving()) ASSERT_EQ(a.find(",化"), std::string::npos) << what;
    const size_t from = a.find("【定应期】\r\n");
    const size_t to = a.find("\r\n\r\n【吉神凶煞】");
    ASSERT_NE(from, std::string::npos) << what;
    ASSERT_NE(to, std::string::npos) << what;
    const std::string timing = a.substr(from + std::string("【定应期】\r\n").size(), to - from - 17);
    for (const std::string& line : Split(timing, "\r\n")) {
        ASSERT_EQ(line.rfind("  ○", 0), 0u) << line << " " << what;
        ASSERT_EQ(line.find("○", 3), std::string::npos) << "two timing sentences: " << line << " " << what;
    }
    // The single moving line's spirit is named once.
    for (std::string_view spirit : hex::kSpirits) {
        const std::string twice = std::string(spirit) + "发动，" + std::string(spirit);
        ASSERT_EQ(a.find(twice), std::string::npos) << what;
    }
}

}  // namespace

TEST(ReadingQuality, EveryLineStringEveryTopicAndTheAnalysis) {
    SweepAllLineStrings({{3, 1, 0, 2}, {8, 26, 1, 4}, {11, 43, 0, 0}}, [](CHexloreEx& engine, const std::string& what) {
        CheckAnalysis(engine, what);
        if (::testing::Test::HasFatalFailure()) return;
        CheckTopics(engine, what);
    });
}

// The star table: the cells of a column line up in both rows by display
// width, on every day (some days put three stars on one branch).
TEST(ReadingQuality, StarTableColumnsAlignOnEveryDay) {
    int wide = 0;
    SweepStillHexagrams([&](CHexloreEx& engine, const std::string& what) {
        const std::string a = Analysis(engine);
        const size_t at = a.find("【吉神凶煞】\r\n");
        ASSERT_NE(at, std::string::npos) << what;
        const std::vector<std::string> rows = Split(a.substr(at + std::string("【吉神凶煞】\r\n").size()), "\r\n");
        ASSERT_GE(rows.size(), 2u) << what;
        for (int k = 0; k < 3; ++k) {
            const std::string top = std::to_string(k + 1) + "爻值:";
            const std::string bottom = std::to_string(k + 4) + "爻值:";
            const size_t p = rows[0].find(top), q = rows[1].find(bottom);
            ASSERT_NE(p, std::string::npos) << what;
            ASSERT_NE(q, std::string::npos) << what;
            ASSERT_EQ(hex::displayWidth(rows[0].substr(0, p)), hex::displayWidth(rows[1].substr(0, q)))
                << rows[0] << "\n" << rows[1] << " " << what;
        }
        if (hex::displayWidth(rows[0]) > 3 * (6 + 12) || hex::displayWidth(rows[1]) > 3 * (6 + 12)) ++wide;
    });
    EXPECT_GT(wide, 0);  // the sweep meets cells wider than twelve columns
}

// 山泽损 (main 144211, changed 111211) on a 寅 month and a 甲子 day, use god
// 子孙: 子孙 (金) is not on the chart; its 申 hides under 丑 on the second line,
// which does not move and so stays 丑, the tomb of 金: the timing gives the
// tomb sentence.
TEST(ReadingQuality, HiddenUseGodUnderAStillTombLine) {
    CHexloreEx engine;
    ASSERT_TRUE(Cast(engine, "144211", Pillars(3, 1), {}, 1));
    const std::string tomb = "  ○用神化入墓库，要到冲库之 未年月日时，所测之事才会应验。";
    const std::string a = Analysis(engine);
    EXPECT_NE(a.find("  ○用神伏藏，要到出现之 申年月日时或冲飞神之 未年月日时，所测之事才会发生。\r\n"), std::string::npos);
    EXPECT_NE(a.find("\r\n" + tomb + "\r\n"), std::string::npos) << a.substr(a.find("【定应期】"));
}
