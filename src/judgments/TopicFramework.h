#pragma once
// The frame every topic judgment runs in: the topic table, the context a
// topic reads (the chart engine's chart, cast and explanation filter, and the
// words of the rules), the header / compose / timing steps, and the core of
// the main window's dispatcher.
//
// Adding a topic: write `void JudgeXxx(CHexloreEx& engine, std::string& text)`
// in its own file (declared in judgments/Topics.h), open it with
// BeginTopic(ctx, index, text), add sentences through ctx.filter, close it with
// EndTopic (and AppendTiming for the four timing topics), and put the function
// into its row of the table in TopicFramework.cpp.
#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "chart/HexloreEx.h"
#include "chart/TextStore.h"
#include "judgments/RuleVocabulary.h"

// What a topic reads: everything but the filter is read only.
struct TopicContext {
    explicit TopicContext(CHexloreEx& engine, const hex::TextStore& texts = hex::TextStore::Program());

    CHexloreEx& engine;
    const ChartData& chart;
    const CastInput& cast;
    MExplainFilter& filter;
    const hex::TextStore& texts;
    topic::ChartWords words;

    // The use line of a selector 0..12 (as `useGod`): line index, count (0 =
    // hidden, taken from the palace's pure hexagram) and branch.
    struct UseLine {
        int line = 0;
        int count = 0;
        int branch = 0;
    };
    UseLine SelectUseLine(int selector) const;

    // DescribeLine's sentence with its score 0..2 and change code (left 0 when
    // no line moves).
    struct Description {
        std::string text;
        int score = 0;
        int changeCode = 0;
    };
    Description Describe(std::string_view label, int line, int branch) const;

    // A numbered text of the program's string table.
    std::string Text(int id) const { return texts.String(id); }
};

using TopicFunction = void (*)(CHexloreEx& engine, std::string& text);

struct TopicInfo {
    std::string_view name;        // topic name, also the header's %s
    std::string_view button;      // object name of the main window's button
    std::string_view caption;     // the button's caption
    int tag;                      // the button's Tag, kept as AnalysisView
    TopicFunction function;       // nullptr while the topic is not built yet
    std::string_view headerNote;  // full-width parenthesised note, may be empty
    bool timing;                  // ends with the "定应期" block
};

inline constexpr int kTopicCount = 11;
// By topic index: 0 财运 .. 10 阴宅.
const std::array<TopicInfo, kTopicCount>& TopicTable();
// The topic index of a button Tag (2..12), or -1 (1 is the explanation button).
int TopicIndexOfTag(int tag);

// "%s预测：" + note + "\r\n\r\n" of a topic; empty for an index out of range.
std::string TopicHeader(int index);

// Frame step 1-2: the text becomes the topic's header, the filter is cleared.
void BeginTopic(TopicContext& ctx, int index, std::string& text);
// The three classes a topic gives its sentences.
enum class SentenceClass { Neutral, Good, Bad };
void AddSentence(MExplainFilter& filter, SentenceClass cls, std::string_view text);

// Each "%s" or "%d" of `pattern` is replaced by the next argument, in order
// (numbers are passed as text: std::to_string).
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args);

// Frame step 3, the opening of a topic that describes a line: SelectUseLine
// for `selector` gives line L, count n and branch b; the running text is
// `lead(use)` (the topic's "%d爻妻财", or its not-on-the-chart sentence and
// hidden-line literal when n = 0), then DescribeLine(label, L, b), then the
// sentence for the score, and is added with that score's class.
struct ScoredSentence {
    SentenceClass cls;
    std::string_view text;
};
struct Opening {
    TopicContext::UseLine use;
    TopicContext::Description description;
    std::string running;  // the sentence as added
};
Opening OpenUseGod(TopicContext& ctx, int selector, std::string_view label,
                   const std::function<std::string(const TopicContext::UseLine&)>& lead,
                   const std::array<ScoredSentence, 3>& byScore);

// Frame step 5: the composed sentences, when there are any.
void EndTopic(TopicContext& ctx, std::string& text);
// Frame step 6 (wealth, traveller, illness, lost article): "\r\n●定应期:" and
// the timing sentences of the described use god, whatever the filter keeps.
void AppendTiming(TopicContext& ctx, std::string& text, int count, int score, int line, int branch);

// The refusal shown (information icon, OK button) when no valid chart exists.
inline constexpr std::string_view kNoChartMessage = "请先起一个正确的卦";
inline constexpr std::string_view kNoChartCaption = "提示";

// The dispatcher's core. With no valid chart (or no engine) it returns false
// and leaves `text` alone: the window then shows kNoChartMessage and changes
// nothing. Otherwise `text` becomes the topic's reading (empty for an index
// outside 0..10) and it returns true; the window replaces the whole memo text
// with it and, when the sender is a topic button, sets AnalysisView to its Tag.
bool ShowTopic(CHexloreEx* engine, bool chartValid, int index, std::string& text);
