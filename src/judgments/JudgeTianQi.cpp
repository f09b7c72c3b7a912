// Weather: every relative stands for a kind of weather. The reading looks at
// the moving lines (or the world line when nothing moves), then at nine fixed
// signs. It judges nothing good or bad, so every sentence is neutral.
#include <array>
#include <string>

#include "judgments/RuleVocabulary.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topic;

namespace {

constexpr int kTopicIndex = 4;
// Each text id is a base plus a relative 0..4. Moving-line texts therefore span 7100..7104 and
// world texts 7105..7109, and the two ranges never overlap.
constexpr int kMovingTextId = 7100;  // + relative
constexpr int kWorldTextId = 7105;   // + relative

// Indexed by relative modulo 5 to name the weather before and after a change.
constexpr std::array<std::string_view, 5> kWeatherWord = {"风起云涌", "晴明", "晴朗偶有浮云", "电闪雷鸣有浓雾",
                                                          "下雨、雪、霜或有冰雹"};
constexpr std::array<std::string_view, 3> kStrength = {
    "力量偏弱，所主像的天气状况不明显或不会发生。",
    "力量中平，所主像的天气状况如实出现。",
    "力量偏强，所主像的天气状况有较强的表现。",
};

// A score outside 0..2 falls back to the weak sentence instead of indexing past the array.
std::string_view StrengthWords(int score) { return kStrength[score >= 0 && score <= 2 ? score : 0]; }

// One half of the hexagram turns 巽 into 坎 or 坎 into 巽.
bool XunKanTurn(int from, int to) { return (from == kXun && to == kKan) || (from == kKan && to == kXun); }

}  // namespace

// Works in two phases. First the moving lines are described, or the world line when none moves;
// then the fixed signs are checked in turn. Every sentence goes in as neutral, and EndTopic closes
// the text.
void JudgeTianQi(CHexloreEx& engine, std::string& text) {
    TopicContext ctx(engine);
    const ChartWords& w = ctx.words;
    MExplainFilter& f = ctx.filter;
    BeginTopic(ctx, kTopicIndex, text);

    if (w.AnyMoving()) {
        for (int i = 0; i < 6; ++i) {
            if (!w.MovingAt(i)) continue;
            const int rel = w.RelativeAt(i);
            // Each moving line adds its relative's stock text and its described strength. When it
            // changes into another relative, it also adds a before-and-after weather sentence.
            f.AddNeutral(ctx.Text(kMovingTextId + rel));
            const auto d = ctx.Describe(RelativeName(rel), i, w.BranchAt(i));
            f.AddNeutral(std::string(RelativeName(rel)) + d.text + std::string(StrengthWords(d.score)));
            const int changed = w.ChangedRelativeAt(i);
            // A line that keeps its relative after changing gets no before-and-after sentence.
            if (changed != rel) {
                f.AddNeutral(FormatText("%s化%s天气先%s，后%s。", {RelativeName(rel), RelativeName(changed),
                                                                  kWeatherWord[rel % 5], kWeatherWord[changed % 5]}));
            }
        }
    } else {
        // With nothing moving, the world's relative picks its stock text from the second id range.
        f.AddNeutral("主卦无动爻，可看世爻论断。" + ctx.Text(kWorldTextId + w.W()));
        const auto d = ctx.Describe("世爻", w.World().line, w.World().branch);
        f.AddNeutral("世爻" + d.text + std::string(StrengthWords(d.score)));
    }

    const LineEval& world = w.World();
    const LineEval& response = w.Response();

    if (Void(response)) f.AddNeutral("应爻是太虚，逢空亡，是下雨还是天晴难以判定。");

    for (int i = 0; i < 6; ++i) {
        // The scan stops at the first moving line, other than the world line, whose element
        // controls the world's, so the sentence appears at most once.
        if (w.MovingAt(i) && !w.IsWorldLine(i) && Controls(w.ElementAt(i), world.element)) {
            f.AddNeutral("世爻为万物之主，受动爻克害，天气变化比较激烈。");
            break;
        }
    }

    // Both the response's own relative and the relative it changes into count, but only if the
    // response moves.
    if (Moving(response) && (response.relative == kZiSun || w.ChangedRelativeOf(response) == kZiSun))
        f.AddNeutral("应爻临子孙发动，或者化出子孙，当日必然大晴。");

    if (Moving(world) && world.relative == kGuanGui && world.element == kTu)
        f.AddNeutral("世爻临土鬼，并且发动，黄沙散漫于大地。");

    const int month = w.MonthBranch();
    // Only the months 亥, 子 and 丑 test the 巽/坎 turn. A half counts only when one of its three rows
    // moves.
    if (month == kHai || month == kZi || month == kChou) {
        const ChartData& c = w.Chart();
        const bool lowerMoves = w.MovingAt(0) || w.MovingAt(1) || w.MovingAt(2);
        const bool upperMoves = w.MovingAt(3) || w.MovingAt(4) || w.MovingAt(5);
        if ((lowerMoves && XunKanTurn(c.mainGua.lower, c.changedGua.lower)) ||
            (upperMoves && XunKanTurn(c.mainGua.upper, c.changedGua.upper)))
            f.AddNeutral("冬月卜卦，遇巽化坎或坎化巽，有风雪飘扬之象。");
    }

    const int mainYang = w.MainYangCount();
    const int changedYang = w.ChangedYangCount();
    // The main and changed yang counts must sum to 6, so 4 and 2 qualify, as do 3 and 3.
    if (mainYang + changedYang == 6) f.AddNeutral("得阴阳各半之卦，必然有雨。");

    // Pure yang needs all six main lines yang and at most one changed line yin. Nothing moving
    // picks the quiet wording.
    if (mainYang == 6 && changedYang >= 5)
        f.AddNeutral(w.AnyMoving() ? "纯阳卦动则主雨。" : "纯阳卦安静，占雨不雨，占晴必晴。");

    if (mainYang == 0 && changedYang <= 1)
        f.AddNeutral(w.AnyMoving() ? "纯阴卦动则主晴。" : "纯阴卦安静，占晴不晴，占雨必雨。");

    const LineEval& officer = w.Rel(kGuanGui);
    // Only the 官鬼 record is checked, and only 乾 or 震 as its trigram adds a sentence.
    if (Moving(officer) && w.SpiritOf(officer) == kTengShe) {
        if (officer.trigram == kQian)
            f.AddNeutral("官鬼发动临螣蛇，在乾宫，天上有擂鼓的声音。");
        else if (officer.trigram == kZhen)
            f.AddNeutral("官鬼发动临螣蛇，在震宫，代表雷电霹雳。");
    }

    EndTopic(ctx, text);
}
