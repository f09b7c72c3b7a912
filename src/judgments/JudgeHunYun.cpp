// Marriage. The querent's sex is not asked, so three readings follow one
// another, each collected and composed on its own: both parties (world and
// response, the go-between, the families), a man asking about a wife (妻财)
// and a woman asking about a husband (官鬼).
#include <array>
#include <initializer_list>
#include <string>

#include "chart/LineEval.h"
#include "common/FloorMod.h"
#include "judgments/RuleVocabulary.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topic;
using hex::floorMod;

namespace {
// Builds three marriage readings into one text. JudgeHunYun opens the topic once, fills the shared
// filter through BothParties, ManAsks and WomanAsks in turn, clears the filter between readings
// and calls EndTopic after each, appending a divider after the first two. The readings share the
// ChartWords view and a few helpers. AgeStage places the day branch on the twelve-stage cycle for
// an element's yang stem, and both Looks and GoBetween use it. IsOneOf and AnyLineChanges are
// small tests used by the rules.
constexpr int kTopicIndex = 7;

// The two dividers end in CRLF and are appended straight after the first and the second EndTopic
// call.
constexpr const char* kManDivider = "=============男测婚姻========\r\n";
constexpr const char* kWomanDivider = "=============女测婚姻========\r\n";

// Element sentences of a 旺相 use god; 火, 土 and 金 read the same for both.
constexpr std::array<const char*, 5> kWifeByElement = {
    "男才女貌看用神，水为用神，性情聪慧且多巧。",
    "男才女貌看用神，木为用神，身高秀丽。",
    "男才女貌看用神，火为用神，旺而红润，但发少面黄赤。",
    "男才女貌看用神，土为用神，多为敦厚，肥而不高。",
    "男才女貌看用神，金为用神，必然是男清女秀好仪容。",
};
// Both tables are indexed by floorMod(element, 5), so their order must follow the element codes.
// Element k always selects entry k, and a negative code is folded first, e.g. -1 selects entry 4.
constexpr std::array<const char*, 5> kHusbandByElement = {
    "男才女貌看用神，水为用神，精明能干。",
    "男才女貌看用神，木为用神，身高健壮。",
    "男才女貌看用神，火为用神，旺而红润，但发少面黄赤。",
    "男才女貌看用神，土为用神，多为敦厚，肥而不高。",
    "男才女貌看用神，金为用神，必然是男清女秀好仪容。",
};

// Twelve-stage position of the day branch for the yang stem of an element.
int AgeStage(const ChartWords& w, int element) { return StageIndex(YangStemOf(element), w.DayBranch()); }

// The looks of the partner: the month decides the build, the day the face.
std::string Looks(const ChartWords& w, const LineEval& r, const char* lead) {
    // A state of 2 or more selects the weak-build clause, and 0 or 1 selects the strong one.
    std::string s = lead;
    s += r.state >= 2 ? "遇月令衰，则体弱身瘦。" : "遇月令旺者，必然体胖而健壮。";
    // The face clause depends on the partner line's element, not on its branch.
    const int stage = AgeStage(w, r.element);
    // Stages 0, 2, 3 and 4 give the good-looks clause. Any other stage, e.g. 1, gives the plain
    // one, even though GoBetween counts stage 1 as young.
    s += (stage == 0 || stage == 2 || stage == 3 || stage == 4) ? "日辰旺者，容貌必佳。" : "日辰衰弱，貌必丑。";
    return s;
}

// Linear scan; an empty set always gives false.
bool IsOneOf(int v, std::initializer_list<int> set) {
    for (int x : set)
        if (x == v) return true;
    return false;
}

// The go-between: the moving middle line when exactly one moves, else the one
// in the better season state, else the one nearer the world line.
std::string GoBetween(const ChartWords& w) {
    // The candidate lines come from MiddleLine(0) and MiddleLine(1).
    const int a = w.MiddleLine(0);
    const int b = w.MiddleLine(1);
    int g;
    // The first tie-break applies when exactly one candidate is moving.
    if (w.MovingAt(a) != w.MovingAt(b)) {
        g = w.MovingAt(a) ? a : b;
    } else {
        const int sa = w.Line(a).state;
        const int sb = w.Line(b).state;
        if (sa != sb) {
            // The lower state value wins, matching Looks, where a higher state reads as weaker.
            g = sa < sb ? a : b;
        } else {
            const int worldLine = floorMod(w.World().line, 6);
            const int da = a > worldLine ? a - worldLine : worldLine - a;
            const int db = b > worldLine ? b - worldLine : worldLine - b;
            g = db < da ? b : a;
        }
    }
    std::string s = "测媒人看间爻，";
    // A yang line reads as male and a yin line as female.
    s += w.YangAt(g) ? "为男性，" : "为女性，";
    // A moving go-between always reads as older, whatever its stage.
    if (w.MovingAt(g)) {
        s += "年长之人。";
    } else {
        const int stage = AgeStage(w, w.ElementAt(g));
        if (IsOneOf(stage, {0, 1, 10, 11}))
            s += "青年人。";
        else if (IsOneOf(stage, {2, 3, 4}))
            s += "中年人。";
        else
            s += "老年人。";
    }
    return s;
}

// Some moving line of `relative` changes into `into`.
bool AnyLineChanges(const ChartWords& w, int relative, int into) {
    // Only moving lines are checked, since only they have a changed relative that counts here.
    for (int i = 0; i < 6; ++i)
        if (w.MovingAt(i) && w.RelativeAt(i) == relative && w.ChangedRelativeAt(i) == into) return true;
    return false;
}

// Covers both parties together: the world and response lines, the 父母 line as the families, the
// go-between and the chart as a whole. All findings go into the filter it is given.
void BothParties(const ChartWords& w, MExplainFilter& f) {
    const LineEval& world = w.World();
    const LineEval& response = w.Response();
    const LineEval& brother = w.Rel(kXiongDi);
    const LineEval& offspring = w.Rel(kZiSun);
    const LineEval& wealth = w.Rel(kQiCai);
    const LineEval& officer = w.Rel(kGuanGui);
    const LineEval& parent = w.Rel(kFuMu);
    const int W = w.W();
    const int day = w.DayBranch();

    // 1
    if (RelationIn(world.branch, response.branch, {2, 3, 5})) f.AddGood("世应相生合，婚姻易成而吉利。");
    // 2
    if ((W == kGuanGui || (Present(officer) && Relation(world.branch, officer.branch) == 2)) && Prosperous(officer))
        f.AddGood("官鬼持世、合世且旺相，婚美而白头到老。");
    // 3
    if (Present(wealth) && RelationIn(wealth.branch, world.branch, {2, 3}) && Moving(wealth) && Prosperous(wealth) &&
        IsOneOf(wealth.changeCode, {kChangeSame, kChangeGenerated, kChangeHarmony, kChangeAdvance}))
        f.AddGood("财爻旺动生合世爻，且化吉，夫妻恩爱定白头。");
    // 4, 5
    if (w.AllPairsAre(2)) f.AddGood("测婚之事，卦逢六合，为大吉之象。");
    if (w.AllPairsAre(1)) f.AddBad("测婚忌逢六冲，冲之婚姻难成。");
    // 6
    if (Strong(wealth) && Strong(officer)) f.AddGood("财官二爻都生旺，对象身体健康。");
    // 7, 8
    const int we = floorMod(world.element - response.element, 5);
    if (we == 4) f.AddNeutral("世生应，自己求对方。");
    if (we == 1) f.AddNeutral("应生世，对方求自己。");
    // 9, 10
    const bool worldEmpty = w.IsVoidBranch(world.branch) && Still(world);
    const bool responseEmpty = w.IsVoidBranch(response.branch) && Still(response);
    if (worldEmpty) f.AddNeutral("世空自己不实。");
    if (responseEmpty) f.AddNeutral("应空对方不实。");
    // 11, 12, 13
    if (Absent(parent)) f.AddBad("父母为文书，为主婚之人，卦无父母，定无头绪。");
    // Computed once and used by rules 12 and 35; rule 35 does not also require a present 父母 line.
    const bool dayOnParent = Relation(day, parent.branch) == 2 || day == parent.branch;
    if (Present(parent) && dayOnParent) f.AddGood("日辰与父母爻合，或日辰临父母爻，婚期已定。");
    if (Still(response)) f.AddGood("测婚应爻宜安静，必定应诺。");
    // 14, 15
    if (world.branch == response.branch && Inner(officer) == Inner(wealth) && Present(officer) && Present(wealth))
        f.AddGood("世应比和，官鬼妻财又同为一宫，亲上加亲。");
    if (world.branch == response.branch && Relation(day, world.branch) == 2)
        f.AddGood("世应比和，得日辰合世，得媒人之力。");
    // 16, 17
    const int yang = w.MainYangCount();
    // Fires only for all-yang or all-yin main charts.
    if (yang == 6 || yang == 0) f.AddBad("卦遇纯阳纯阴，婚姻不顺。");
    if (w.Palace() == kXun && w.Generation() == 2) f.AddBad("卦遇《风天小畜》，夫妻难白头。");
    // 18, 19
    if (Declining(officer) && Declining(wealth) && (w.IsVoidBranch(officer.branch) || w.IsVoidBranch(wealth.branch)))
        f.AddBad("财官休囚空破，破散之婚。");
    if (worldEmpty && responseEmpty) f.AddBad("世应俱空，不仅徒劳费力，成而终悔。");
    // 20, 21, 22
    if (Moving(brother) && Present(brother) && w.SpiritOf(brother) == kXuanWu) f.AddBad("兄弟临玄武发动，防诈骗。");
    // A branch difference of 6 mod 12, e.g. branches 0 and 6, triggers the sentence in either
    // order.
    if (floorMod(world.branch - response.branch, 12) == 6) f.AddBad("世应相冲，夫妻反目。");
    if ((Present(officer) && Moving(officer) && w.ChangedRelativeOf(officer) == kGuanGui) ||
        (Present(brother) && Moving(brother) && w.ChangedRelativeOf(brother) == kXiongDi))
        f.AddBad("鬼化鬼或兄化兄发动，婚事反复，阻隔难成。");
    // 23, 24
    if (!w.AnyMoving()) f.AddGood("六爻安静家和睦。");
    // Adds one sentence for each moving line, so two moving lines of the same relative add the
    // same sentence twice. Moving 子孙 lines add nothing.
    for (int i = 0; i < 6; ++i) {
        if (!w.MovingAt(i)) continue;
        switch (w.RelativeAt(i)) {
            case kXiongDi: f.AddBad("兄动夫妻不和。"); break;
            case kQiCai: f.AddBad("财动公婆不和。"); break;
            case kGuanGui: f.AddBad("鬼动妯娌不和。"); break;
            case kFuMu: f.AddBad("父动子侄不和。"); break;
            default: break;
        }
    }
    // 25, 26, 27
    if (w.AllPairsAre(1) && w.AnyMoving() && w.AllPairsAre(2, true)) f.AddGood("卦逢六冲变六合，散而和，离而复。");
    if (CountIs(officer, 2) && CountIs(wealth, 2)) f.AddBad("官爻两重，财爻两逢，再娶再嫁之象，或者各有所欢。");
    if (floorMod(world.branch - w.ChangedBranchOf(world), 12) == 6 || world.changeCode == kChangeRetreat)
        f.AddBad("世爻化退或化冲，婚后夫妻有二心。");
    // 28, 29, 30
    if (Moving(wealth) && Moving(officer) && Relation(wealth.branch, officer.branch) == 2)
        f.AddNeutral("财官两爻俱动相合，必是先通后娶。");
    // Stops at the first moving line whose change is void, so the sentence is added at most once.
    for (int i = 0; i < 6; ++i) {
        if (w.MovingAt(i) && ChangedVoid(w.Line(i))) {
            f.AddBad("动爻化空亡，则必有退悔之意。");
            break;
        }
    }
    if (Moving(parent) && Prosperous(parent) && (Void(offspring) || Absent(offspring)))
        f.AddBad("父母当权发动，子孙爻空亡、伏藏，此为事未定准。");
    // 31, 32
    if (world.relative == kGuanGui && response.relative == kQiCai)
        f.AddGood("世爻为官鬼，应爻为妻财，此为阴阳得位，必然夫秉男权，妻操妇道，定然夫唱妇随。");
    if (response.relative == kGuanGui && world.relative == kQiCai)
        f.AddBad("应爻持官鬼，而世爻持妻财，此为阳阴失位之象，必然夫权妻夺，或男随女嫁，即入赘为婿。");
    // 33, 34, 35
    if (Absent(parent) || Void(parent))
        f.AddNeutral("父母为主婚之人，若不上卦或空亡，必是自由恋爱，未经媒人介绍。");
    // Each moving 父母 line counts once, plus once more if it changes into 父母. A single moving 父母
    // that changes into 父母 therefore already reaches 2.
    int hosts = 0;
    for (int i = 0; i < 6; ++i) {
        if (!w.MovingAt(i) || w.RelativeAt(i) != kFuMu) continue;
        ++hosts;
        if (w.ChangedRelativeAt(i) == kFuMu) ++hosts;
    }
    if (hosts >= 2) f.AddNeutral("卦中父母两重动或父化父，为有两个主婚。");
    if (dayOnParent) f.AddNeutral("日辰与父母爻作合，或日辰为父母，可断成婚日期已经定出来了。");
    // 36
    f.AddNeutral(GoBetween(w));
}

// The opening of a man's and a woman's reading: the partner's line described.
void OpenPartner(TopicContext& ctx, int relative, std::string_view name,
                 const std::array<ScoredSentence, 3>& byScore) {
    // Copied into a std::string so the lambda, which captures by reference, has storage that lives
    // for the whole OpenUseGod call.
    const std::string label(name);
    OpenUseGod(
        ctx, relative, label,
        [&label](const TopicContext::UseLine& u) {
            const std::string n = std::to_string(u.line + 1);
            return u.count >= 1 ? " " + n + "爻" + label : "可看伏神 " + n + "爻" + label;
        },
        byScore);
}

// Runs after the filter has been cleared; OpenPartner passes the 妻财 line and three sentences for
// weak, middle and strong, in that order.
void ManAsks(TopicContext& ctx) {
    const ChartWords& w = ctx.words;
    MExplainFilter& f = ctx.filter;
    OpenPartner(ctx, kQiCai, "妻财",
                {{{SentenceClass::Bad, "财爻偏弱，主妻貌不佳，或身体、能力弱。"},
                  {SentenceClass::Neutral, "财爻平和，主妻一般。"},
                  {SentenceClass::Good, "财爻偏强，主妻貌美，或聪明能干。"}}});

    const LineEval& world = w.World();
    const LineEval& response = w.Response();
    const LineEval& wealth = w.Rel(kQiCai);
    const int W = w.W();
    const int R = w.R();
    const int day = w.DayBranch();
    // The spirit and the changed relative of the 妻财 line are looked up once and reused by several
    // rules below.
    const int wealthSpirit = w.SpiritOf(wealth);
    const int changed = w.ChangedRelativeOf(wealth);

    // 1 - 5
    if (Prosperous(wealth)) f.AddGood(kWifeByElement[floorMod(wealth.element, 5)]);
    if (!w.IsVoidBranch(wealth.branch) && Prosperous(wealth) && NotWeak(wealth)) f.AddGood("财爻不空，且旺相，吉利。");
    if (Declining(wealth) && Weak(wealth) && IsOneOf(wealthSpirit, {kGouChen, kTengShe, kBaiHu}))
        f.AddBad("财爻衰弱，临勾陈、螣蛇、白虎，相貌不佳。");
    if (R == kQiCai && Prosperous(response) && Strong(response)) f.AddGood("男遇应爻妻财而临旺地，妻貌美而德重。");
    if (wealthSpirit == kQingLong && Present(wealth)) f.AddGood("财临青龙，女方陪嫁必多。");
    // 6, 7
    if (Present(wealth) && wealth.changeCode == kChangeAdvance) f.AddGood("财化进神，嫁资多。");
    if (Present(wealth) && changed == kZiSun) f.AddGood("财化子孙，定带儿女来。");
    // 8, 9, 10, 11
    if (Declining(wealth) && Declining(response)) f.AddBad("财爻、应爻休囚，贫家之女。");
    if (Prosperous(wealth) && Prosperous(response)) f.AddGood("财爻、应爻旺相，富家贤良发福之女。");
    if (R == kGuanGui) f.AddNeutral("应临官鬼，女方嫁资不多。");
    if (w.Palace() == kQian && w.Generation() == 2) f.AddBad("遇《天风姤》卦，夫妻难白头。");
    // 12, 13, 14, 15
    if (Present(wealth) && RelationIn(wealth.branch, world.branch, {2, 3}) && wealth.changeCode == kChangeAdvance)
        f.AddGood("财爻生合世爻，化进神，忠心实意。");
    if (CountIs(wealth, 2)) f.AddBad("卦中两财，是多婚之象。");
    if (W == kQiCai) f.AddNeutral("财爻持世，妻夺夫权。");
    if (W == kXiongDi && Moving(world) && w.SpiritOf(world) == kBaiHu) f.AddBad("兄弟爻持世，又临白虎发动，对妻极为不利。");
    // 16, 17
    if (w.YangAt(world.line) && !w.YangAt(response.line))
        f.AddGood("男测女，世宜阳，应宜阴，此为阴阳得位，夫妻之道。");
    if (Absent(wealth) && w.RelativeAt(wealth.line) == kGuanGui) f.AddBad("妻财伏藏在官鬼之下，也可断女必有夫在家。");
    // 18, 19
    if (world.relative == kGuanGui && w.SpiritOf(world) == kTengShe && Strong(wealth) && Prosperous(wealth))
        f.AddNeutral("世爻临鬼蛇，而财爻得时旺相，青龙得地者，这种情况是因女方姿色过人，而设计谋圈套面娶之。");
    if (world.relative == kXiongDi && w.SpiritOf(world) == kXuanWu)
        f.AddNeutral("世爻临玄武兄弟，必因对方欠债无力偿还，而欲谋娶其家之女。");
    // 20
    {
        // Counts combinations from the month, the day and every line other than the wealth line's
        // own, folded into 0 to 5. It needs 3 or more together with a change into 子孙.
        int harmonies = 0;
        if (Relation(wealth.branch, w.MonthBranch()) == 2) ++harmonies;
        if (Relation(wealth.branch, day) == 2) ++harmonies;
        for (int i = 0; i < 6; ++i)
            if (i != floorMod(wealth.line, 6) && Relation(wealth.branch, w.BranchAt(i)) == 2) ++harmonies;
        if (harmonies >= 3 && changed == kZiSun)
            f.AddBad("财遇合多而化出子孙，必是三陪小姐，但由于化子孙则有从良之象。");
    }
    // 21
    f.AddNeutral(Looks(w, wealth, "占测女方相貌，需看财爻。"));
    // 22
    {
        // g is the wealth element minus one mod 5, e.g. element 0 gives 4. The day and each moving
        // line count once when they combine with the wealth branch or carry element g.
        const int g = floorMod(wealth.element - 1, 5);
        int help = 0;
        // The world counts at most once, by combination or by Generates.
        if (Relation(wealth.branch, world.branch) == 2 || Generates(wealth.element, world.element)) ++help;
        if (Relation(wealth.branch, day) == 2 || ElementOfBranch(day) == g) ++help;
        for (int i = 0; i < 6; ++i)
            if (w.MovingAt(i) && (Relation(wealth.branch, w.BranchAt(i)) == 2 || w.ElementAt(i) == g)) ++help;
        // Every moving line adds to help, so two matching moving lines alone reach the threshold.
        if (help >= 2) f.AddGood("财爻又代表嫁妆财物，若生合世爻，又得日辰动爻生扶，嫁妆必多而贵重。");
    }
    // 23
    switch (wealthSpirit) {
        case kQingLong: f.AddNeutral("妻财临青龙，嫁妆为家电、轿车，"); break;
        case kGouChen: f.AddNeutral("妻财临勾陈，可断嫁妆为楼房。"); break;
        case kTengShe:
        case kBaiHu: f.AddNeutral("妻财临螣蛇、白虎，则随嫁之物必是过时物品，即嫁妆不贵重不时尚。"); break;
        default: break;
    }
    // 24, 25
    if (AnyLineChanges(w, kQiCai, kQiCai)) f.AddGood("占婚遇财化财，为有赠嫁，陪嫁多。");
    if (AnyLineChanges(w, kQiCai, kZiSun)) f.AddNeutral("财爻化子，则是带子嫁夫。");
}

// The mirror of ManAsks for the 官鬼 line; it also runs on a freshly cleared filter.
void WomanAsks(TopicContext& ctx) {
    const ChartWords& w = ctx.words;
    MExplainFilter& f = ctx.filter;
    OpenPartner(ctx, kGuanGui, "官鬼",
                {{{SentenceClass::Bad, "官爻偏弱，主夫貌不佳，或身体、能力弱。"},
                  {SentenceClass::Neutral, "官爻平和，主夫一般。"},
                  {SentenceClass::Good, "官爻偏强，主夫英俊，或聪明能干。"}}});

    const LineEval& world = w.World();
    const LineEval& response = w.Response();
    const LineEval& officer = w.Rel(kGuanGui);
    const LineEval& wealth = w.Rel(kQiCai);
    const int W = w.W();
    const int officerSpirit = w.SpiritOf(officer);

    // 1 - 6
    if (Prosperous(officer)) f.AddGood(kHusbandByElement[floorMod(officer.element, 5)]);
    if (!w.IsVoidBranch(officer.branch) && Prosperous(officer) && NotWeak(officer)) f.AddGood("官爻不空，且旺相，吉利。");
    if (Declining(officer) && Weak(officer) && IsOneOf(officerSpirit, {kGouChen, kTengShe, kBaiHu}))
        f.AddBad("官爻衰弱，临勾陈、螣蛇、白虎，相貌不佳。");
    if (officerSpirit == kQingLong && Present(officer)) f.AddGood("官爻遇龙，男必贵。");
    if (Prosperous(officer) && Prosperous(response)) f.AddGood("官爻、应爻旺相，男方富有。");
    if (Declining(officer) && Declining(response)) f.AddBad("官爻、应爻休囚，男方贫穷。");
    // 7 - 11
    if (w.SpiritOf(world) == kTengShe && W == kXiongDi) f.AddBad("世临兄蛇，男家吝啬，礼不多。");
    if (CountIs(officer, 2)) f.AddBad("卦中两官，多婚之象。");
    if (W == kGuanGui) f.AddNeutral("官爻持世，妻夺夫权。");
    if (W == kZiSun) f.AddBad("女忌子孙持世，主伤夫。");
    if (!w.YangAt(world.line) && w.YangAt(response.line))
        f.AddGood("女测男，世宜阴，应宜阳，此为阴阳得位，夫妻之道。");
    // 12
    if (Absent(officer) && w.RelativeAt(officer.line) == kQiCai) f.AddBad("官鬼伏藏在财爻之下，可断男是有妇之夫。");
    // 13
    {
        const int k = floorMod(wealth.element + 3, 5);  // the element that controls 妻财
        bool movingK = false;
        // True when any moving line carries element k.
        for (int i = 0; i < 6; ++i) movingK = movingK || (w.MovingAt(i) && w.ElementAt(i) == k);
        // Requires both a day branch of element k and a moving line of element k, with the officer
        // branch not void.
        if (!w.IsVoidBranch(officer.branch) && ElementOfBranch(w.DayBranch()) == k && movingK)
            f.AddNeutral("官鬼爻不空，而动爻、日辰克妻财，必是生离改嫁。");
    }
    // 14
    if (Absent(wealth) && w.RelativeAt(wealth.line) == kGuanGui && w.IsVoidBranch(w.BranchAt(wealth.line)))
        f.AddBad("财爻伏空鬼之下，女占此卦必是未婚夫死为望门寡。");
    // 15
    f.AddNeutral(Looks(w, officer, "占测男方相貌，需看官爻。"));
}
}  // namespace

// BeginTopic runs only once, but EndTopic runs three times on the same text. Each Clear keeps one
// reading's sentences out of the next; without it, ManAsks and WomanAsks would repeat the
// BothParties findings.
void JudgeHunYun(CHexloreEx& engine, std::string& text) {
    TopicContext ctx(engine);
    BeginTopic(ctx, kTopicIndex, text);

    BothParties(ctx.words, ctx.filter);
    EndTopic(ctx, text);
    text += kManDivider;

    ctx.filter.Clear();
    ManAsks(ctx);
    EndTopic(ctx, text);
    text += kWomanDivider;

    ctx.filter.Clear();
    WomanAsks(ctx);
    EndTopic(ctx, text);
}
