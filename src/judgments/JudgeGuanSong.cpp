// Lawsuit: the world line is the querent's side and the response line the
// other side; 父母 is the case file, 官鬼 the judge, 妻财 being in the right,
// 兄弟 loss of money and 子孙 mediation. A sign that favours the other side is
// bad for the querent, one that harms it is good.
#include <string>

#include "chart/LineEval.h"
#include "common/FloorMod.h"
#include "judgments/RuleVocabulary.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topic;
using hex::floorMod;

namespace {
// Judges a lawsuit chart: JudgeGuanSong opens the topic, runs a fixed series of numbered rules,
// each adding at most one good, neutral or bad sentence to the context's filter, and then calls
// EndTopic on the same text. The rules read the chart only through the ChartWords view and the
// LineEval records it hands out for the world, the response, each relative and the use god. Three
// small helpers count help for a branch, find the lowest moving line of a relative and test
// whether two line positions fall in the same three-line half.
constexpr int kTopicIndex = 9;

// The branch gets help from the month, the day and the moving lines: the
// moving lines count once however many of them help.
int HelpCount(const ChartWords& w, int branch) {
    // Ranges from 0 to 3, because the month, the day and the moving lines can each add at most
    // one.
    int n = 0;
    for (int i = 0; i < 6; ++i) {
        if (w.MovingAt(i) && RelationIn(w.BranchAt(i), branch, {2, 3})) {
            ++n;
            // Stops at the first helping moving line, so two helping moving lines still add only
            // 1.
            break;
        }
    }
    if (RelationIn(w.MonthBranch(), branch, {2, 3})) ++n;
    if (RelationIn(w.DayBranch(), branch, {2, 3})) ++n;
    return n;
}

// The lowest moving line of a relative, or -1.
int LowestMoving(const ChartWords& w, int relative) {
    for (int i = 0; i < 6; ++i)
        if (w.MovingAt(i) && w.RelativeAt(i) == relative) return i;
    return -1;
}

bool SameHalf(int a, int b) { return (floorMod(a, 6) < 3) == (floorMod(b, 6) < 3); }
}  // namespace

// Every sentence is added between BeginTopic and EndTopic, so a new rule must be placed between
// those two calls.
void JudgeGuanSong(CHexloreEx& engine, std::string& text) {
    TopicContext ctx(engine);
    const ChartWords& w = ctx.words;
    MExplainFilter& f = ctx.filter;
    BeginTopic(ctx, kTopicIndex, text);

    const LineEval& world = w.World();
    const LineEval& response = w.Response();
    const LineEval& brother = w.Rel(kXiongDi);
    const LineEval& offspring = w.Rel(kZiSun);
    const LineEval& officer = w.Rel(kGuanGui);
    const LineEval& parent = w.Rel(kFuMu);
    const LineEval& useGod = w.Rel(w.Chart().useRelative);
    const int W = w.W();
    const int R = w.R();
    const int year = w.YearBranch();
    const int month = w.MonthBranch();
    const int day = w.DayBranch();

    // Always adds exactly one of the three strength sentences.
    if (Weak(world))
        f.AddBad("世爻偏弱，自己这方胜算偏低。");
    else if (Middle(world))
        f.AddNeutral("世爻平和，不利、有利因素各半。");
    else
        f.AddGood("世爻偏强，比较容易赢得官司。");

    // 1: always one of three.
    if (world.score > response.score)
        f.AddGood("世比应强，容易赢得官司。");
    else if (world.score == response.score)
        f.AddNeutral("世应比和，官司打得难解难分。");
    else
        f.AddBad("应比世强，官司不好取胜。");
    // 2, 3
    // A still 辰 line is its own tomb but turns into nothing.
    if (Prosperous(world) && W == kGuanGui && Moving(world) && world.changeCode == kChangeTomb)
        f.AddBad("世爻逢旺鬼，化入墓，自己有凶。");
    // Mirrors the world rule, but with the good and bad sides swapped because it concerns the
    // other party.
    if (Prosperous(response) && R == kGuanGui && Moving(response) && response.changeCode == kChangeTomb)
        f.AddGood("应爻逢旺鬼，化入墓，对方有凶。");
    // 4
    if (Controls(world.element, response.element))
        f.AddGood("世克应，我方压制对方。");
    else if (floorMod(world.element - response.element, 5) == 2)
        f.AddBad("应克世，对方压制我方。");
    // 5
    if (PunishPairIndex(world.branch, response.branch) > 0) f.AddNeutral("世应相刑，双方互相谩骂、攻击。");
    // 6
    if (w.RelativeOfBranch(year) == kGuanGui) f.AddNeutral("太岁临官鬼，官司必升级。");
    // 7, 8
    if (HelpCount(w, world.branch) >= 2) f.AddGood("世爻得日、月、动爻生扶，必得贵人之力而取胜。");
    // Needs at least two of the three sources, e.g. the day and one moving line, but not two
    // moving lines alone.
    if (HelpCount(w, response.branch) >= 2) f.AddBad("应爻得日、月、动爻生扶，对方有高人帮忙，官司阻力大。");
    // 9, 10
    if (Moving(world)) f.AddNeutral("世爻发动，我方谋划多种方案。");
    if (Moving(response)) f.AddNeutral("应爻发动，对方使用各种手段。");
    // 11, 12
    if (W == kQiCai) f.AddGood("世爻临财，我方有理。");
    if (R == kQiCai) f.AddBad("应爻临财，对方有理。");
    // 13
    if (Present(brother) && Moving(brother)) f.AddBad("兄弟发动，多有争吵，不容分辨。");
    // 14, 15
    if (w.IsVoidBranch(world.branch) && w.IsVoidBranch(response.branch))
        f.AddGood("世应俱空，双方都有息事宁人，和解的意思。");
    // Independent of the void check above, so both sentences can be added.
    if (Relation(world.branch, response.branch) == 2) f.AddGood("世应六合，双方有和解之意。");
    // 16: always one of two.
    if (W != kFuMu && (Absent(parent) || Still(parent)))
        f.AddNeutral("父母爻不临世或者静止，对方告我。");
    else
        f.AddNeutral("父母爻持世或者发动，为我告对方。");
    // 17
    if (Present(parent) && Prosperous(parent) && Present(officer) && Prosperous(officer) &&
        (Moving(parent) || Moving(officer)))
        f.AddGood("父母官爻两全并且旺相，官司可成。");
    // 18, 19
    if ((W == kXiongDi && Moving(world) && world.changeCode == kChangeSame) ||
        (Present(brother) && Moving(brother) && brother.changeCode == kChangeSame))
        f.AddBad("兄弟持世或者发动，并且化兄弟，难免破财。");
    if ((W == kZiSun && world.changeCode == kChangeSame) ||
        (Present(offspring) && Moving(offspring) && offspring.changeCode == kChangeSame))
        f.AddGood("子孙持世或者发动，遇难呈祥。");
    // 20, 21
    if (Absent(officer)) f.AddBad("官爻未上卦，无官断案。");
    if (Twice(officer)) f.AddBad("内外有官，事必两处，权不归一，主事情反复折腾。");
    // 22
    if ((W == kGuanGui && R == kXiongDi) || (W == kXiongDi && R == kGuanGui))
        f.AddBad("世临官鬼克应，或应临官鬼克世，原告、被告两方都有罪责。");
    // 23
    if (Absent(parent)) f.AddBad("父母爻为案卷，为文书状子，卦无父母，案卷未成。");
    // 24: both sentences speak of the file changing, so a still 父母 line
    // (whose changed relative reads 兄弟 on a chart without moving lines, and
    // whose 辰 branch is its own tomb) gives neither.
    if (Present(parent) && Moving(parent)) {
        // Reached only for a moving 父母 line; 化财 is tested before 化兄 and 化墓, so at most one of the
        // two sentences is added.
        const int changed = w.ChangedRelativeOf(parent);
        if (changed == kQiCai)
            f.AddBad("父母爻为案卷，化财为有破绽。");
        else if (changed == kXiongDi || parent.changeCode == kChangeTomb)
            f.AddBad("父母爻为案卷，化兄、化墓，皆为文书不强。");
    }
    // 25
    {
        // Each of the year and the month can score twice, once for controlling and once for
        // clashing, so the year alone can reach the threshold of 2.
        int n = 0;
        if (Controls(ElementOfBranch(year), parent.element)) ++n;
        if (Clash(year, parent.branch)) ++n;
        if (Controls(ElementOfBranch(month), parent.element)) ++n;
        if (Clash(month, parent.branch)) ++n;
        // The threshold is 2 out of the 4 possible hits.
        if (n >= 2) f.AddBad("父母爻为案卷，被月建、太岁冲克，上司必要驳回。");
    }
    // 26, 27
    if (W == kQiCai) f.AddNeutral("占讼以财爻为理，世临财爻，我有理。");
    if (R == kQiCai) f.AddNeutral("占讼以财爻为理，应临财爻，他有理。");
    // 28, 29
    const char* kRuin = "再化兄或加白虎，必主倾家荡产。";
    if (W == kXiongDi && Moving(world)) {
        std::string s = "兄弟是破耗之神，在世爻上发动，广耗资金。";
        if (w.SpiritOf(world) == kBaiHu || w.ChangedRelativeOf(world) == kXiongDi) s += kRuin;
        f.AddBad(s);
    }
    if (R == kXiongDi && Moving(response)) {
        std::string s = "兄弟是破耗之神，在世爻上发动，对方广耗资金。";
        if (w.SpiritOf(response) == kBaiHu || w.ChangedRelativeOf(response) == kXiongDi) s += kRuin;
        f.AddGood(s);
    }
    // 30, 31
    if (W == kGuanGui) f.AddBad("世爻持官鬼，我方无理。");
    if (R == kGuanGui) f.AddGood("应爻持官鬼，他方没理。");
    // 32, 33
    // Only a moving line changes into anything.
    if (Moving(world) && w.ChangedRelativeOf(world) == kGuanGui) f.AddBad("世爻化鬼，恐因官事而丧命。");
    if (Moving(response) && w.ChangedRelativeOf(response) == kGuanGui) f.AddGood("应爻变鬼，他方因官司而丧命。");
    // 34
    {
        bool tomb = false;
        // A single match among the world, the officer and the use god is enough; the sentence is
        // added only once.
        for (const LineEval* r : {&world, &officer, &useGod})
            if (Moving(*r) && r->changeCode == kChangeTomb && !Clash(day, r->branch)) tomb = true;
        if (tomb) f.AddBad("世墓、鬼墓、用爻化墓，日辰无冲，皆是入狱之象。");
    }
    // 35
    if (Absent(offspring) || Void(offspring)) f.AddNeutral("卦无子孙或子孙空亡，中间无人劝和，即无人从中调解。");
    // 36, 37
    if (Moving(world) && (world.branch == month || world.branch == day))
        f.AddGood("世动我必使谋设计，月建、日辰加临，必有贵人可依，此计可施。");
    if (Moving(response) && (response.branch == month || response.branch == day))
        f.AddBad("应动他有诡计，临月日，必有靠山，对我不利。");
    // 38
    if (Moving(response)) {
        const int changed = w.ChangedRelativeOf(response);
        if (changed == kGuanGui || changed == kXiongDi ||
            Controls(ElementOfBranch(w.ChangedBranchOf(response)), response.element))
            f.AddGood("应动他有诡计，若化鬼、化兄、化回头克，诡计难施。");
    }
    // 39
    const bool friendly = RelationIn(world.branch, response.branch, {2, 3});
    // Needs the world and the response to be related by code 2 or 3, and no moving line anywhere
    // in the chart.
    if (!w.AnyMoving() && friendly) f.AddGood("世应生合比和，而六爻安静，双方不劝自然议和。");
    // 40
    if (!friendly) {
        // Only the lowest moving 子孙 line is used as the mediator.
        const int mediator = LowestMoving(w, kZiSun);
        if (mediator >= 0) {
            std::string s = "世应虽不生合，而子孙发动者，必有劝和之人在中间劝解。";
            if (SameHalf(mediator, world.line) || (Moving(world) && w.ChangedRelativeOf(world) == kZiSun))
                s += "与世爻同宫或世爻化出子孙，我方亲友在中间调解。";
            else if (SameHalf(mediator, response.line) || (Moving(response) && w.ChangedRelativeOf(response) == kZiSun))
                s += "与应爻同宫或应爻化出福德，是他方亲友在中间调解。";
            f.AddGood(s);
        }
    }
    // 41
    {
        // Collects up to four clauses and adds them as one good sentence.
        std::string s;
        if (Relation(year, world.branch) == 2) s += "喜见太岁生合世爻，主有天恩赦免。";
        if (Relation(month, world.branch) == 2) s += "月建生合，上司审出。";
        if (Relation(day, world.branch) == 2) s += "日辰生合，从轻发落。";
        for (int i = 0; i < 6; ++i) {
            // Only the first moving 父母 line that combines with the world branch contributes, so
            // the clause appears at most once.
            if (w.MovingAt(i) && w.RelativeAt(i) == kFuMu && Relation(w.BranchAt(i), world.branch) == 2) {
                s += "父母发动生合，申诉后获免。";
                break;
            }
        }
        // The prefix is added only when at least one clause matched; otherwise nothing is added.
        if (!s.empty()) f.AddGood("若是服刑期间卜卦，" + s);
    }

    EndTopic(ctx, text);
}
