// Examinations and study (also office): 父母 stands for the studies and the
// marks, 官鬼 for the rank or the school gained. Both are described, 官鬼's
// element names a field of study, then forty-one fixed signs are tested.
#include <algorithm>
#include <array>
#include <string>

#include "chart/LineEval.h"
#include "common/FloorMod.h"
#include "judgments/RuleVocabulary.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topic;
using hex::floorMod;

namespace {

// Reads an examination, study or office question as good, bad and neutral sentences.
// DescribeUseGod runs for 父母 and then for 官鬼: each time it selects the line, describes it and
// files the sentence by score. The branch it returns for 官鬼 picks the field-of-study text.
// Forty-one numbered signs then test the world, the response, each relative, the year, month and
// day, and the moving lines, adding sentences in rule order between BeginTopic and EndTopic. The
// index selects this topic in BeginTopic.
constexpr int kTopicIndex = 5;

// By the element of the 官鬼 branch.
constexpr std::array<std::string_view, 5> kField = {
    "专业是和水有关的，比如：水利、水产、渔业、航海、饮料、游泳、旅馆、自由业、服务业、贸易、新闻业等较具流动变化之行业。",
    "专业是和木有关的，比如：园艺、种植、林业、木材、家俱、纺织、纸业、文教、学术、宗教、医疗、公务等。",
    "专业是和火有关的，比如：灯饰、炉具、眼镜、电子、爆竹、电焊、煤炭、天然气、美容美发、加工、百货业等。",
    "专业是和土有关的，比如：矿产、陶瓷、房地产、水泥、畜牧业、建筑、土产、饲料、仓储、供书等较固定之行业。",
    "专业是和金有关的，比如：金属、机械、银行、电器、钟表、刀具、车辆、运输、金融、证券、科技、武术等。",
};

// The literals of one described use god.
struct UseGodWords {
    // relative is what SelectUseLine looks for. label is both the name printed in the sentence and
    // the name passed to Describe.
    int relative;
    std::string_view label;
    std::string_view absent;          // said before the hidden line when it is not on the chart
    std::array<std::string_view, 3> verdict;  // by score
};

const UseGodWords kParent = {
    kFuMu,
    "父母",
    "父母不上卦，学习成绩不太出众，或者考试时发挥不理想。",
    {"父母爻主学习成绩，今父母爻偏弱，成绩不太好。", "父母爻主学习成绩，今父母爻平和，成绩平时一般。",
     "父母爻主学习成绩，今父母爻偏强，成绩比较好，有考上的希望。"},
};
const UseGodWords kOfficer = {
    kGuanGui,
    "官鬼",
    "官鬼不上卦，难以考上理想学校。",
    {"官鬼爻主功名，今官鬼爻偏弱，成绩就算好，也难有好的学校或专业。", "官鬼爻主功名，今官鬼爻平和，主平时一般。",
     "官鬼爻主功名，今官鬼爻偏强，成绩就算不太理想，也能考上适合的学校或专业。"},
};

// Describes one use god and returns the branch it was described with.
int DescribeUseGod(TopicContext& ctx, const UseGodWords& g) {
    // A u.count of zero means the relative is not on the chart and u points at the hidden line, so
    // the absent text goes in front of it.
    const auto u = ctx.SelectUseLine(g.relative);
    const std::string lineNo = std::to_string(u.line + 1);
    std::string s;
    if (u.count >= 1)
        s = " " + lineNo + "爻" + std::string(g.label) + "，";
    else
        s = std::string(g.absent) + "可看伏神 " + lineNo + "爻" + std::string(g.label) + "，";
    const auto d = ctx.Describe(g.label, u.line, u.branch);
    s += d.text;
    // The verdict index is clamped to 0..2, but the class uses the raw score. A score of -1 picks
    // verdict[0] and is filed Bad; a score of 5 picks verdict[2] and is filed Good.
    s += g.verdict[std::clamp(d.score, 0, 2)];
    if (d.score <= 0)
        ctx.filter.AddBad(s);
    else if (d.score == 1)
        ctx.filter.AddNeutral(s);
    else
        ctx.filter.AddGood(s);
    // Returns the selected line's branch, hidden or not, so the caller's field sentence uses the
    // same line that was just described.
    return u.branch;
}

}  // namespace

void JudgeKaoXue(CHexloreEx& engine, std::string& text) {
    TopicContext ctx(engine);
    const ChartWords& w = ctx.words;
    MExplainFilter& f = ctx.filter;
    BeginTopic(ctx, kTopicIndex, text);

    // 父母 is described before 官鬼, which fixes their order in the text. Its branch is not used.
    DescribeUseGod(ctx, kParent);
    const int officerBranch = DescribeUseGod(ctx, kOfficer);
    {
        const int e = ElementOfBranch(officerBranch);
        // e % 5 keeps the index inside the five entries, ordered 水 木 火 土 金.
        f.AddNeutral("鬼爻为" + std::string(ElementName(e)) + "，学习" + std::string(kField[e % 5]));
    }

    const LineEval& world = w.World();
    const LineEval& response = w.Response();
    const LineEval& brother = w.Rel(kXiongDi);
    const LineEval& offspring = w.Rel(kZiSun);
    const LineEval& wealth = w.Rel(kQiCai);
    const LineEval& officer = w.Rel(kGuanGui);
    const LineEval& parent = w.Rel(kFuMu);
    const int W = w.W();
    const int year = w.YearBranch();
    const int month = w.MonthBranch();
    const int day = w.DayBranch();
    const int worldIndex = world.line % 6;
    // Compares rows mod 6, so a relative counts as on the world line when it shares the world's
    // row.
    const auto onWorldLine = [&](const LineEval& r) { return r.line % 6 == worldIndex; };

    // 1
    if (w.RelativeAt(4) == kZiSun) f.AddGood("子孙临岁君（五爻）：必志气远大，文才出众。");
    // 2
    if (Prosperous(officer) && Prosperous(parent) && (W == kGuanGui || W == kFuMu))
        f.AddGood("父母、官鬼旺而持世，利于金榜题名。");
    // 3: the flying line over the missing one is clashed by the month or the day.
    if (Prosperous(world) && (Absent(officer) != Absent(parent))) {
        // Absent(officer) != Absent(parent) is an exclusive or: exactly one of the two is hidden,
        // and hidden names that one. The main branch on its row is the flying branch.
        const LineEval& hidden = Absent(officer) ? officer : parent;
        const int flying = w.BranchAt(hidden.line);
        if (Relation(month, flying) == 1 || Relation(day, flying) == 1)
            f.AddGood("世爻旺相，父爻、官爻有一而伏藏不现，得日月冲飞神，定会金榜题名。");
    }
    // 4
    if (Present(officer) && officer.branch == year && (onWorldLine(officer) || W == kFuMu))
        f.AddGood("太岁入官星，生世或持世，定登黄榜。");
    // 5
    if (Present(officer) && Prosperous(officer) && Strong(officer) && (onWorldLine(officer) || W == kFuMu))
        f.AddGood("官旺生世持世，能助衰父，遂登科之志。");
    // 6
    if (Moving(response) && RelationIn(response.branch, world.branch, {2, 3}) &&
        (RelationIn(month, world.branch, {2, 3}) || RelationIn(day, world.branch, {2, 3})))
        f.AddGood("应爻动而生合世爻，日月又生世，必得推荐之力。");
    // 7
    if (Present(parent) && Prosperous(parent) && w.ChangedRelativeAt(parent.line) == kGuanGui)
        f.AddGood("父母旺相，化官鬼回头生，可登科甲。");
    // 8
    for (int i = 0; i < 6; ++i) {
        // Only the first 青龙 row from the bottom is checked; the loop breaks there whether or not
        // that row moved.
        if (w.SpiritAt(i) != kQingLong) continue;
        if (w.MovingAt(i) && Generates(w.ElementAt(i), world.element)) f.AddGood("龙动生世，双喜临门。");
        break;
    }
    // 9
    if (Void(parent) && Present(wealth) && Present(officer) && Moving(wealth))
        f.AddGood("父爻遇空亡，若财爻动生官，侥幸得名。 ");
    // 10
    if (Absent(officer) && Present(offspring) && w.ChangedRelativeAt(offspring.line) == kGuanGui && NotWeak(parent) &&
        RelationIn(w.ChangedBranchAt(offspring.line), world.branch, {2, 3}))
        f.AddGood("主卦无官，若子孙爻变出官鬼，生合世爻，父母有气。可登科甲。 ");
    // 11
    if (Relation(world.branch, response.branch) == 2) f.AddGood("世应相合利登科。");
    // 12
    {
        // No triple and the two punishment kinds are skipped. Any other kind is read as an element
        // through kind % 5.
        const int kind = engine.TripleBranchKind(officer.branch, parent.branch, world.branch);
        if (kind != kTripleNone && kind != kPunishPower && kind != kPunishUngrateful) {
            // frame is the formation element minus the palace element, mod 5. 0 is the palace's
            // own element (兄弟), 3 is the element controlling it (官鬼) and 4 is the element
            // generating it (父母). For example, a 金 4 palace with a 火 2 formation gives
            // floorMod(-2,5) = 3. Frames 1 and 2 add nothing.
            const int frame = floorMod(kind % 5 - w.PalaceElement(), 5);
            const int officerElement = officer.element;
            // True when a branch's element equals the 官鬼 element or generates it; either the month
            // or the day is enough.
            const auto helps = [&](int branch) {
                const int e = ElementOfBranch(branch);
                return e == officerElement || Generates(e, officerElement);
            };
            if (frame == 3 || frame == 4)
                f.AddGood("父母、官鬼、世爻合成官局、父局，金榜连捷。");
            else if (frame == 0 && (helps(month) || helps(day)))
                f.AddGood("父母、官鬼、世爻合成兄弟局，遇日月生扶官星，定然得意。");
        }
    }
    // 13
    if ((w.AllPairsAre(1) && w.AnyMoving() && w.AllPairsAre(1, true)) || w.MovingCount() >= 3)
        f.AddNeutral(Declining(world) ? "卦逢六冲变六冲，或六爻乱动，世衰定考劣等。"
                                      : "卦逢六冲变六冲，或六爻乱动，世旺考平常。");
    // 14
    if (W == kQiCai && Prosperous(world) && Strong(world)) f.AddBad("财旺持世，难登科甲。");
    // 15
    if ((W == kZiSun || W == kQiCai) && Moving(world)) f.AddBad("子孙或财爻动而持世，白费心机。");
    // 16
    if (Void(world) && Still(world) && Declining(world)) f.AddBad("世爻空破，难遂青云之志。");
    // 17
    if (Declining(world) && (Relation(month, world.branch) == 1 || Relation(day, world.branch) == 1))
        f.AddBad("世爻休囚，被日月冲破，难登科甲。");
    // 18
    if (Present(parent) && Prosperous(parent) &&
        (parent.changeCode == kChangeControlled || Relation(month, parent.branch) == 1 ||
         Relation(day, parent.branch) == 1))
        f.AddBad("父母旺相，化回头克或被冲克，中途必因事放弃考试。");
    // 19
    if (Present(offspring) && Present(wealth) && Moving(offspring) && Moving(wealth))
        f.AddBad("子孙、财爻同时发动，名落孙山。");
    // 20
    if (w.MovingCount() >= 3) f.AddBad("六爻乱动，空费纸墨。");
    // 21-23
    if (world.changeCode == kChangeRetreat) f.AddBad("世爻化退，临场三阻必无信心。");
    // Rules 21 to 23 are independent, so every retreat adds its own Bad sentence.
    if (Present(parent) && parent.changeCode == kChangeRetreat) f.AddBad("父母化退，学识渐腐。");
    if (Present(officer) && officer.changeCode == kChangeRetreat) f.AddBad("官鬼化退，皓首无成。");
    // 24
    if (Present(wealth) && w.SpiritOf(wealth) == kBaiHu && (Moving(wealth) || onWorldLine(wealth)))
        f.AddBad("白虎临财爻持世或发动，难登黄甲。");
    // 25
    if (Present(offspring) && Moving(offspring)) f.AddBad("子孙发动，即使学识高也不要去考场。");
    // 26
    if ((Void(world) && Declining(world) && Still(world)) || (Void(officer) && Declining(officer) && Still(officer)))
        f.AddBad("凡世爻与官星有一空破者，考试难有指望。");
    // 27
    {
        bool found = false;
        for (int i = 0; i < 6; ++i)
            found = found || (w.MovingAt(i) && Prosperous(w.Line(i)) && w.RelativeAt(i) == kZiSun);
        if (found) f.AddBad("子孙爻是剥官之神,考学求官谋职最忌子孙旺而发动。");
    }
    // 28: the world's tomb, reckoned from the yang stem of its element.
    {
        // The tomb is looked up with the yang stem of the world's element. A stage index of 8 is
        // what this rule treats as the tomb.
        const int stem = YangStemOf(world.element);
        bool tomb = engine.StageIndex(stem, response.branch) == 8;
        for (int i = 0; i < 6; ++i)
            tomb = tomb || (w.MovingAt(i) && i != worldIndex && engine.StageIndex(stem, w.BranchAt(i)) == 8);
        if (tomb) f.AddBad("应爻是世之墓，或动爻为世之墓皆不吉。");
    }
    // 29
    {
        bool found = false;
        for (int i = 0; i < 6; ++i) found = found || (w.MovingAt(i) && w.RelativeAt(i) == kGuanGui);
        if (found) f.AddNeutral("遇官鬼发动，则是寝食不安。");
    }
    // 30
    if (CountIs(officer, 2) && CountIs(parent, 2)) f.AddBad("参加考试，若中出两官两父，必遇难答之题，考不出好成绩。");
    // 31
    if (Prosperous(parent)) {
        // The month, the day and each moving line whose element generates 父母 each add one. For
        // example, month and day both generating plus one moving line gives 3, the smallest total
        // that fires.
        int support = 0;
        if (Generates(ElementOfBranch(month), parent.element)) ++support;
        if (Generates(ElementOfBranch(day), parent.element)) ++support;
        for (int i = 0; i < 6; ++i)
            if (w.MovingAt(i) && Generates(w.ElementAt(i), parent.element)) ++support;
        if (support >= 3) f.AddGood("父母爻旺而得日月动爻生扶考分必高。");
    }
    // 32
    if (Present(officer) && Strong(officer) && Prosperous(officer) && Present(parent) && Strong(parent) &&
        Prosperous(parent))
        f.AddGood("父母爻旺，考分必高，官鬼得地，功名可达。");
    // 33
    for (int i = 0; i < 6; ++i) {
        const LineEval& line = w.Line(i);
        const int spirit = w.SpiritAt(i);
        if (spirit == kQingLong && w.MovingAt(i) && Prosperous(line))
            f.AddGood("青龙是吉庆福德之神，旺相发动，求谋方可如意，有加官晋级之喜。");
        // The else-if limits each 朱雀 row to one sentence: praise when it is prosperous, not void
        // and on the use relative, otherwise blame when it is void or weak and declining.
        if (spirit == kZhuQue) {
            if (Prosperous(line) && !Void(line) && w.RelativeAt(i) == ctx.chart.useRelative)
                f.AddGood("朱雀主文印之神，占仕途文章，朱雀要临用而旺，临旺则文章振发。");
            else if (Void(line) || (Declining(line) && NotStrong(line)))
                f.AddBad("朱雀主文印之神，占仕途文章，衰弱空破，文书必难成就，考卷必遭破损或有漏答之题。");
        }
    }
    // 34
    if (Absent(brother) || (Present(brother) && PrisonOrDeath(brother) && NotStrong(brother)) || Void(brother))
        f.AddGood("兄弟为参赛对手，若不上卦，或落空亡死绝定能考取。");
    // 35
    if (W == kQiCai || (Present(wealth) && Moving(wealth))) f.AddNeutral("妻财乃克文书之神，求职功名见之，则有喜有忧。");
    // 36
    if ((Present(brother) && Moving(brother) && Prosperous(brother)) ||
        (ElementOfBranch(month) == brother.element && ElementOfBranch(day) == brother.element))
        f.AddBad("兄弟发动或日月俱为兄弟，竞争对手必强。");
    // 37
    if (Present(parent) && Prosperous(parent) && W == kGuanGui) f.AddGood("凡占仕途功名最好是父母旺相，官鬼持世。");
    // 38
    if (Absent(wealth) && Void(wealth)) f.AddNeutral("卦中无财爻，本宫伏财再居空亡者，属于贫困生。");
    // 39: always exactly one.
    if (Prosperous(officer) && Prosperous(parent))
        f.AddGood("如果是测职务，父旺官旺，是在大部门、大机关中任高级职务。");
    else if (Declining(officer) && Prosperous(parent))
        f.AddGood("如果是测职务，父旺官衰，是在大部门、大机关中任普通职务。");
    else if (Prosperous(officer) && Declining(parent))
        f.AddGood("如果是测职务，官旺父衰，单位小而职务高。");
    else
        f.AddNeutral("如果是测职务，官父两衰，必在小单位又是普通职务。");
    // 40: void of itself, with nothing hurting the world line.
    if (Void(world)) {
        const auto hurts = [&](int branch) {
            // A branch hurts when its element controls the world's element or when it stands 6
            // branches away (the clash). For example, world 3 and branch 9 give floorMod(-6,12) =
            // 6.
            return Controls(ElementOfBranch(branch), world.element) || floorMod(branch - world.branch, 12) == 6;
        };
        bool hurt = hurts(day);
        // The day and every moving line are tested, but the month is not. The void counts as
        // self-made only when none of them hurts.
        for (int i = 0; i < 6; ++i) hurt = hurt || (w.MovingAt(i) && hurts(w.BranchAt(i)));
        if (!hurt)
            f.AddBad("动爻日辰不伤世爻，而世爻自落空亡，此为无故自空。必为不能去成，原因在自身，或放弃就读，或他故不去考试。");
    }
    // 41
    if (Generates(ElementOfBranch(year), world.element) || Relation(year, world.branch) == 2) {
        bool shown = false;
        // The year branch must also appear on some row; generating or combining with the world is
        // not enough on its own.
        for (int i = 0; i < 6; ++i) shown = shown || w.BranchAt(i) == year;
        if (shown) f.AddGood("太岁为天子之爻，凡是预测功名，最喜见之，生合世身，则必高榜有名。");
    }

    // EndTopic closes the reading; this function appends no timing.
    EndTopic(ctx, text);
}
