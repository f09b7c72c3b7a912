// A traveller: the person away is the use god chosen for the case. The chosen
// line is described and a direction given; the signs read the record of the
// relative the case's use god stands for, so choosing the world, the response
// or a line names that line while the signs follow its relative. The timing of
// the described line closes the reading.
#include <array>
#include <string>

#include "judgments/RuleVocabulary.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topic;

namespace {

constexpr int kTopicIndex = 1;

// Where a traveller who has set out is, by the line number 1..6 of the use god.
constexpr std::array<std::string_view, 6> kWhereByLine = {
    "初爻二爻，为刚刚起身。", "初爻二爻，为刚刚起身。", "三爻四爻，即将到家门。",
    "三爻四爻，即将到家门。", "五爻，正在途中。",       "六爻，还在原地，即仍在所去之地，归期要远。",
};

// Why a use god hidden under 官鬼 does not come back, by the spirit of its row.
constexpr std::array<std::string_view, 6> kHeldBySpirit = {
    "临玄武，被骗财失盗而不归。",   // 玄武
    "临青龙，必因酒色成病而不归。", // 青龙
    "临朱雀，必因官非口舌不归。",   // 朱雀
    "临勾陈，有跌打损伤而未归。",   // 勾陈
    "临螣蛇，有特殊牵连事情而不归。", // 螣蛇
    "临白虎，卧病刑伤而不回。",     // 白虎
};

}  // namespace

void JudgeXingRen(CHexloreEx& engine, std::string& text) {
    TopicContext ctx(engine);
    const ChartWords& w = ctx.words;
    MExplainFilter& f = ctx.filter;
    BeginTopic(ctx, kTopicIndex, text);

    const int U = ctx.chart.useRelative % 5;
    const std::string uName(RelativeName(U));

    // Opening: the chosen line.
    const Opening open = OpenUseGod(
        ctx, ctx.cast.useGod, uName,
        [&uName](const TopicContext::UseLine& u) {
            const std::string no = std::to_string(u.line + 1);
            if (u.count >= 1) return no + "爻" + uName;
            return "用神未上卦，要找之人难寻。可看伏神 " + no + "爻" + uName;
        },
        {{{SentenceClass::Bad, "用神偏弱，所测行人在外多处境不佳，做事不顺。"},
          {SentenceClass::Neutral, "用神平和，所测行人在外一切正常，即无喜事也无灾祸。"},
          {SentenceClass::Good, "用神偏强，所测行人在外工作顺利，凡事和顺，凶祸不犯。"}}});
    const int L = open.use.line;
    {
        const int from = w.TrigramAt(L);
        const int to = w.ChangedTrigramAt(L);
        if (from == to)
            f.AddNeutral(FormatText("行人在%s宫，可到%s方去找。", {TrigramName(from), TrigramDirection(from)}));
        else
            f.AddNeutral(FormatText("行人由%s宫变到%s宫，出门方向为先到%s方再到%s方。",
                                    {TrigramName(from), TrigramName(to), TrigramDirection(from), TrigramDirection(to)}));
    }

    const LineEval& u = w.Rel(U);
    const LineEval& world = w.World();
    const LineEval& response = w.Response();
    const LineEval& wealth = w.Rel(kQiCai);
    const LineEval& officer = w.Rel(kGuanGui);
    const LineEval& parent = w.Rel(kFuMu);
    const int day = w.DayBranch();
    const int row = u.line % 6;  // U's line, its hidden row when U is absent
    const int underU = w.RelativeAt(row);
    const bool uMoves = Present(u) && Moving(u);

    // 1
    if (uMoves)
        f.AddNeutral("用爻发动行人已起身，再看其居何爻，便可以断出人在何处。" + std::string(kWhereByLine[LineNo(u) - 1]));
    // 2
    if (Still(u)) {
        bool clashed = Relation(day, u.branch) == 1;
        for (int i = 0; i < 6; ++i) clashed = clashed || (w.MovingAt(i) && Relation(w.BranchAt(i), u.branch) == 1);
        if (!clashed) f.AddNeutral("用爻不动，日辰动爻又无冲，其人安居异乡没有回来的想法，断归来迟。");
    }
    // 3: always exactly one.
    f.AddNeutral(Still(u) ? "用爻静，归来缓。" : "用爻动，归来急。");
    // 4
    if (Controls(ElementOfBranch(day), world.element)) f.AddNeutral("日辰若克世，人必速回。");
    // 5
    if (RelationIn(day, world.branch, {2, 3})) f.AddNeutral("日辰生世、合世，人必归迟。");
    // 6
    if (RelationIn(u.branch, world.branch, {2, 3})) f.AddNeutral("用爻生合世爻，人已有归来之念。");
    // 7
    if (Controls(world.element, u.element)) f.AddNeutral("世爻克制用神爻，人无恋家之心，是不肯归来之象。");
    // 8
    if (uMoves && (OnLine(u, 3) || OnLine(u, 4))) f.AddNeutral("三爻为门、四爻为户，用神临门户之爻又发动，归程已近。");
    // 9-12: the moving lines.
    {
        bool retreats = false;
        bool news = false;
        bool parentMoves = false;
        for (int i = 0; i < 6; ++i) {
            if (!w.MovingAt(i)) continue;
            retreats = retreats || w.Line(i).changeCode == kChangeRetreat;
            news = news || (w.ChangedRelativeAt(i) == kFuMu && RelationIn(w.ChangedBranchAt(i), world.branch, {2, 3}));
            parentMoves = parentMoves || w.RelativeAt(i) == kFuMu;
        }
        if (retreats) f.AddNeutral("动化退神，人虽回来，但还要走。");
        if (news) f.AddNeutral("卦有动爻化出父母，父母生合世爻，即是动爻所主之人送来消息。");
        if (Present(parent) && parent.changeCode == kChangeAdvance) f.AddGood("占音信，父母化进，有喜信。");
        if (parentMoves) f.AddNeutral("凡占行人，卦中有父母动，必有音信。");
    }
    // 13
    if (Moving(officer) && OnLine(officer, 5)) f.AddBad("官鬼在五爻发动，必在路途有阻，因交通不便而未归。");
    // 14
    if (response.relative == kQiCai && Absent(u) && w.IsResponseLine(row))
        f.AddNeutral("应爻临财，用伏应下，必然身赘他家不思归。");
    // 15
    if (Absent(u) && underU == kQiCai) f.AddNeutral("用伏财下，为经营买卖之故未归。");
    // 16
    if (Absent(u) && underU == kGuanGui)
        f.AddBad("用爻伏官鬼爻下，必为凶事所绊。" + std::string(kHeldBySpirit[w.SpiritAt(row) % 6]));
    // 17
    if (Moving(world)) f.AddNeutral("世动，归心必切。");
    // 18
    if (Moving(response)) f.AddNeutral("应动，身已登程。");
    // 19
    if (Moving(world) && Moving(response) && Controls(world.element, response.element))
        f.AddNeutral("世应俱动，而世克应，行人虽已动身但去往他处，并非归来。");
    // 20
    if (Absent(u) && underU == kXiongDi) {
        std::string running = "用伏兄下，必口舌是非之事而难返。";
        const int spirit = w.SpiritAt(row);
        if (spirit == kZhuQue)
            running += "加临朱雀是因为赌博。";
        else if (spirit == kBaiHu)
            running += "临白虎为风波。";
        if (w.ChangedRelativeAt(row) == kGuanGui) running += "化官鬼为失财。";
        f.AddNeutral(running);
    }
    // 21
    if (Absent(u) && underU == kZiSun) f.AddNeutral("用伏子孙下，必为游乐、酒色，即出去玩耍而不归。");
    // 22
    if (Absent(u) && underU == kFuMu)
        f.AddNeutral("用伏父母爻下，为文书阻滞，如在网吧、书店之处逗留，或有尊长挽留而未归。");
    // 23
    if (w.IsWorldLine(row)) f.AddNeutral("用爻临世，主速归。");
    // 24
    if ((Still(parent) && Weak(parent) && PrisonOrDeath(parent)) || Void(parent) || Absent(parent) ||
        (Present(wealth) && Moving(wealth) && Present(parent)))
        f.AddBad("遇父母爻衰静、空亡、伏藏或财爻动克，皆主无音信。");

    EndTopic(ctx, text);
    AppendTiming(ctx, text, open.use.count, open.description.score, L, open.use.branch);
}
