// Business: the world line is the querent, the response the other party and
// 妻财 the goods. No line is described; thirty-three fixed signs are tested.
#include <string>

#include "judgments/RuleVocabulary.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topic;

namespace {
// Reads a business question as good, bad and neutral sentences between BeginTopic and EndTopic.
// The signs read the evaluated world, response and relative lines, plus the month, day and number
// of moving lines. Several rules share the world-to-response relation, which is computed once.
// Rules run in a fixed order, so the text follows that order; where rules are chained with else,
// only one of their sentences can appear. The index selects this topic in BeginTopic.
constexpr int kTopicIndex = 6;
}  // namespace

void JudgeShengYi(CHexloreEx& engine, std::string& text) {
    TopicContext ctx(engine);
    const ChartWords& w = ctx.words;
    MExplainFilter& f = ctx.filter;
    BeginTopic(ctx, kTopicIndex, text);

    const LineEval& world = w.World();
    const LineEval& response = w.Response();
    const LineEval& wealth = w.Rel(kQiCai);
    const LineEval& offspring = w.Rel(kZiSun);
    const LineEval& brother = w.Rel(kXiongDi);
    const LineEval& officer = w.Rel(kGuanGui);
    const int W = w.W();
    const int R = w.R();
    const int month = w.MonthBranch();
    const int day = w.DayBranch();

    // 1: exactly one of four sentences.
    const int worldToResponse = Relation(world.branch, response.branch);
    if (worldToResponse == 2 || worldToResponse == 3 || worldToResponse == 5) {
        // When both lines are prosperous, the stronger harmony sentence replaces the plain one.
        if (Prosperous(world) && Prosperous(response))
            f.AddGood("世应旺而相生，同心协力，越干越兴旺。");
        else
            f.AddGood("相应相生合，双方同心。");
    } else if (worldToResponse == 1) {
        // Clash is tested only after the harmony codes, so code 1 never reaches the harm branch.
        f.AddBad("世应相冲必有变，不同心。");
    } else {
        f.AddBad("相应克害，双方不同心。");
    }
    // 2
    if (R == kXiongDi && w.SpiritOf(response) == kXuanWu) f.AddBad("应爻临玄武兄弟爻，恐遭暗中盗贼。");
    // 3
    if (R == kGuanGui && W == kXiongDi) f.AddBad("应临官鬼克世，主遭灾。");
    // 4
    if (W == kQiCai && (R == kXiongDi || R == kFuMu)) f.AddBad("世财爻，应为兄父，必遭劫或受他人之累。");
    // 5
    if (worldToResponse == 2 && (Void(world) || Void(response))) f.AddBad("世应空合，彼此定怀虚诈之心。");
    // 6
    if (Void(world) && Void(response)) f.AddBad("世应俱空莫开业。");
    // 7
    if (W == kQiCai) f.AddGood("财爻持世主财荣。");
    // 8
    if (Present(wealth) && Strong(wealth) && Present(offspring) && Strong(offspring))
        f.AddGood("财爻、子孙都生旺，财运兴隆，根据牢固。");
    // 9
    if (Present(wealth) && wealth.changeCode == 10) {
        // This sign adds two Good sentences at once, one about price and one about direction.
        f.AddGood("进货收购，遇财爻化进神，其价必涨。");
        f.AddGood("财化进宜向外发展。");
    }
    // 10
    if (Present(wealth) && wealth.changeCode == 20) f.AddBad("进货收购，遇财爻化退神，其价必落。");
    // 11
    if (Present(wealth)) {
        // A 妻财 that is neither weak nor strong adds nothing.
        if (Weak(wealth))
            f.AddNeutral("财爻衰，宜缓买。");
        else if (Strong(wealth))
            f.AddNeutral("财爻旺，急急卖。");
    }
    // 12
    if (W == kQiCai && Prosperous(world)) f.AddGood("世爻财旺，近地可出。");
    // 13
    if (world.changeCode == 20) f.AddNeutral("世化退，急回原地出售。");
    // 14
    const bool wealthOuter = Present(wealth) && !Inner(wealth);
    // wealthOuter requires presence, so a hidden 妻财 fails rules 14 and 15. Sharing the world's
    // line counts as 持世, and relation 2, 3 or 5 counts as 生合.
    if (wealthOuter && Prosperous(wealth) &&
        (wealth.line == world.line || RelationIn(wealth.branch, world.branch, {2, 3, 5})))
        f.AddNeutral("外卦财旺生合世爻或持世，宜往外地发展。");
    // 15
    if (wealthOuter && RelationIn(wealth.branch, world.branch, {1, 4}) && Moving(world) &&
        (world.changeCode == 20 || world.changeCode == 3 || world.changeCode == 5))
        f.AddBad("外卦财不生合世爻，及世动变凶，他乡花似锦，我去不逢春。");
    // 16
    if ((W == kXiongDi && Moving(world)) || (R == kXiongDi && Moving(response)))
        f.AddBad("世应临兄弟发动，不吉。");
    // 17
    if ((W == kXiongDi || R == kXiongDi) &&
        (ElementOfBranch(month) == wealth.element || ElementOfBranch(day) == wealth.element) &&
        (Relation(world.branch, month) == 1 || Relation(world.branch, day) == 1))
        f.AddGood("世应临兄弟，日月做财爻冲克世爻，反为吉。");
    // 18, 19
    const int responseToWorld = Relation(response.branch, world.branch);
    // The relation is taken from response to world here, the reverse of worldToResponse, so it is
    // computed again instead of reused.
    if (responseToWorld == 2 || responseToWorld == 3) f.AddGood("卖货要应爻生合世爻，必易成。");
    // Codes 2/3 and 1/4 do not overlap, so at most one selling sentence appears; any other code
    // adds neither.
    if (responseToWorld == 1 || responseToWorld == 4) f.AddBad("应爻冲克耗世爻，货物难卖。");
    // 20
    if (Twice(wealth)) f.AddGood("财太过，货物多。");
    // 21
    if (CountIs(wealth, 1) && Declining(wealth)) f.AddBad("财少者，货物少。");
    // 22
    if (Absent(wealth) || (Still(wealth) && Void(wealth))) f.AddBad("财空伏者，无货。");
    // 23
    if (Moving(world) && Present(wealth) && Moving(wealth))
        f.AddNeutral(Inner(wealth) ? "财动世动主易卖，财在内动宜本地。" : "财动世动主易卖，财在外动往他处。");
    // 24
    if (W == kXiongDi && Present(officer) && Moving(officer)) f.AddBad("鬼动克世，多招是非。");
    // 25
    if (Weak(wealth) && Present(brother) && Moving(brother)) f.AddBad("财衰受克事不成。");
    // 26
    if (Void(world) && Void(wealth)) f.AddBad("世与财空，开业不成。");
    // 27
    if (w.AnyEchoIs(1)) f.AddNeutral("反吟之卦，主事反复，开业又关，老店遇此必更迁。");
    // 28
    if (Present(brother) && Prosperous(brother) && Moving(brother))
        f.AddBad("兄弟是阻隔破耗之患，卖货兄动难脱手，求财兄动必遭劫。");
    // 29
    if (Present(brother) && Moving(brother)) {
        // Only 朱雀 and 玄武 get a sentence for a moving 兄弟; any other spirit adds nothing.
        const int spirit = w.SpiritOf(brother);
        if (spirit == kZhuQue)
            f.AddBad("兄弟发动，临朱雀防口舌。");
        else if (spirit == kXuanWu)
            f.AddBad("兄弟发动，临玄武防盗贼。");
    }
    // 30
    if (Still(response) && Declining(response) && Void(response)) f.AddBad("应空开张不吉。");
    // 31
    if (Present(brother) && brother.digit == 3 && Prosperous(brother)) f.AddBad("阳爻临兄，开张不满年。");
    // 32
    if (W == kXiongDi && Present(officer) && Moving(officer) && w.SpiritOf(officer) == kXuanWu)
        f.AddBad("凡买卖经商，最怕鬼临玄武来克世，必遭官方勒索及盗贼之祸。");
    // 33
    if (!w.AnyMoving())
        f.AddGood("六爻安静，开业永立。");
    else if (w.MovingCount() > 2)
        f.AddBad("六爻乱动，定不顺。");

    // With one or two moving lines rule 33 adds nothing. EndTopic closes the reading, and this
    // topic appends no timing.
    EndTopic(ctx, text);
}
