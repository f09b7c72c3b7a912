/*
 * Builds the frame every topic reading runs in: a fixed table of eleven topics, lookups by button
 * Tag, the header text, and the steps a judgment takes in order. BeginTopic replaces the text with
 * the header and clears the filter, sentences then go into ctx.filter (directly or through
 * OpenUseGod), and EndTopic appends what the filter composes. ShowTopic sends an index to its
 * row's function or, for a row without one, runs only those two frame steps. TopicContext holds
 * references into the engine, so it must not outlive it.
 */
#include "judgments/TopicFramework.h"

#include "chart/LineEval.h"
#include "judgments/Topics.h"

// Every member but `words` and `texts` is a reference into the engine; `words` is built from the
// same chart.
TopicContext::TopicContext(CHexloreEx& e, const hex::TextStore& t)
    : engine(e), chart(e.Chart()), cast(e.Cast()), filter(e.Filter()), texts(t), words(e.Chart()) {}

TopicContext::UseLine TopicContext::SelectUseLine(int selector) const {
    UseLine u;
    engine.SelectUseLine(selector, u.line, u.count, u.branch);
    return u;
}

// The leading :: calls the free DescribeLine, which fills score, change code and sentence through
// out parameters.
TopicContext::Description TopicContext::Describe(std::string_view label, int line, int branch) const {
    Description d;
    ::DescribeLine(chart, label, line, branch, d.score, d.changeCode, d.text);
    return d;
}

namespace {

// Index order is the common topic-name table; Tags follow the reading order of
// the button grid (Tag 1 is the explanation button).
const std::array<TopicInfo, kTopicCount> kTopics = {{
    {"财运", "SbtoCaiYun", "财运", 5, &JudgeCaiYun, "（察看妻财、子孙，生旺有情就有财，反之无财）", true},
    {"行人", "SbtoXingRen", "行人", 12, &JudgeXingRen, "", true},
    {"住宅", "SbtoFangWu", "住宅", 7, &JudgeFangWu, "", false},
    {"疾病", "SbtoJiBing", "疾病", 8, &JudgeJiBing, "（鬼爻为病患，测病当察此爻）", true},
    {"天气", "SbtoTianQi", "天气", 11, &JudgeTianQi, "", false},
    {"考学", "SbtoKaoXue", "考学", 10, &JudgeKaoXue, "（关键在于父母、官鬼二爻）", false},
    {"生意", "SbtoShengYi", "生意", 6, &JudgeShengYi, "（世为自己，应为他人，财为货物，当察三者，以断生意成败）",
     false},
    {"婚姻", "SbtoHunYun", "婚姻", 9, &JudgeHunYun, "（男看妻财，女看官鬼，配合世应）", false},
    {"失物", "SbtoShiWu", "失物", 4, &JudgeShiWu, "（不同的物品选择不同用神，主要看妻财爻）", true},
    {"官讼", "BtoGuanSong", "官讼", 3, &JudgeGuanSong, "（凡遇讼事打官司，世为自己，应为他人）", false},
    {"阴宅", "SpeedButton1", "阴宅", 2, &JudgeYinZhai, "（世爻为坐山，应爻为案山，青龙左山，白虎右山，综合分析）", false},
}};

}  // namespace

const std::array<TopicInfo, kTopicCount>& TopicTable() { return kTopics; }

// Linear scan returning the first row with that Tag; e.g. tag 5 gives 0, tag 1 matches no row and
// gives -1.
int TopicIndexOfTag(int tag) {
    for (int i = 0; i < kTopicCount; ++i)
        if (kTopics[i].tag == tag) return i;
    return -1;
}

// E.g. index 1, with an empty note, gives "行人预测：\r\n\r\n".
std::string TopicHeader(int index) {
    if (index < 0 || index >= kTopicCount) return {};
    const TopicInfo& t = kTopics[index];
    std::string s(t.name);
    s += "预测：";
    s += t.headerNote;
    s += "\r\n\r\n";
    return s;
}

void BeginTopic(TopicContext& ctx, int index, std::string& text) {
    text = TopicHeader(index);
    // Cleared here so sentences left from the previous topic never reach this topic's EndTopic.
    ctx.filter.Clear();
}

void AddSentence(MExplainFilter& filter, SentenceClass cls, std::string_view text) {
    switch (cls) {
        case SentenceClass::Neutral: filter.AddNeutral(text); break;
        case SentenceClass::Good: filter.AddGood(text); break;
        case SentenceClass::Bad: filter.AddBad(text); break;
    }
}

// Placeholders take the arguments in order; once the arguments run out, later placeholders stay
// literal, and extra arguments are dropped: "%s x %d" with {"a"} gives "a x %d".
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'd') &&
            next != args.end()) {
            out += *next++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

Opening OpenUseGod(TopicContext& ctx, int selector, std::string_view label,
                   const std::function<std::string(const TopicContext::UseLine&)>& lead,
                   const std::array<ScoredSentence, 3>& byScore) {
    Opening o;
    o.use = ctx.SelectUseLine(selector);
    o.description = ctx.Describe(label, o.use.line, o.use.branch);
    // A score outside 0..2 falls back to the score-0 sentence.
    const ScoredSentence& s = byScore[o.description.score >= 0 && o.description.score <= 2 ? o.description.score : 0];
    // The whole running sentence, not only the score sentence, is added with the score's class.
    o.running = lead(o.use) + o.description.text + std::string(s.text);
    AddSentence(ctx.filter, s.cls, o.running);
    return o;
}

void EndTopic(TopicContext& ctx, std::string& text) {
    const std::string composed = ctx.filter.Compose();
    if (!composed.empty()) text += composed;
}

bool ShowTopic(CHexloreEx* engine, bool chartValid, int index, std::string& text) {
    // Returns before `text` is touched, so the caller's memo text survives the refusal.
    if (engine == nullptr || !chartValid) return false;
    std::string out;
    // An index outside the table still returns true, with `text` emptied.
    if (index >= 0 && index < kTopicCount) {
        const TopicInfo& t = kTopics[index];
        if (t.function != nullptr) {
            t.function(*engine, out);
        } else {
            // A topic not built yet still shows its frame.
            TopicContext ctx(*engine);
            BeginTopic(ctx, index, out);
            EndTopic(ctx, out);
        }
    }
    // Assigned only at the end, so `text` is never left half built.
    text = std::move(out);
    return true;
}
