// Wealth: 妻财 is the money sought, 子孙 (which generates it) its source and
// 兄弟 (which controls it) its robber. The 妻财 line is described, its trade,
// kind and direction named, the source and the robber surveyed, forty-two
// fixed signs tested, and the timing of the described line closes the reading.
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

// Passed to BeginTopic as this topic's index; the residence reading passes 2.
constexpr int kTopicIndex = 0;
// Text of the world line's relative: 7200 + relative.
constexpr int kWorldRelativeText = 7200;

// By the element of the 妻财 branch.
constexpr std::array<std::string_view, 5> kTrade = {
    "财爻属水，钱财多与水利、水产、渔业、茶艺、旅馆、新闻业、贸易业、演艺等较具流动变化之行业有关。",
    "财爻属木，钱财多与木材、家俱、纸业、纺织、图书、木竹手工艺等有关。",
    "财爻属火，钱财多与电器、液化气、美容、化妆品、灯饰、百货业、照明、火药等易燃物有关。",
    "财爻属土，钱财多与矿产、房地产、土产、农畜牧业、建筑等较固定行业有关。",
    "财爻属金，钱财多与金属、机械、家电、钟表、车辆运输、金融、证券、科技等有关。",
};

// By BranchRelation(flying line, hidden 妻财) 1..5.
constexpr std::array<std::string_view, 5> kFlyingOnHidden = {
    "飞神和伏神相冲，财爻不能出，求财难。",
    "飞神和伏神相合，财爻不能出，须待冲飞神之日。",
    "飞神生扶伏神，财爻有用，财可谋。",
    "飞神克耗伏神，财爻不能出，求财难。",
    "飞神对伏神作用力小，伏神若生旺就可用。",
};

// One pass of the 原神 / 忌神 survey.
struct Survey {
    // Opens the paragraph that AddSurvey builds.
    std::string_view heading;
    // The relative whose lines are gathered; every line holding it is described in turn.
    int relative;
    // Indexed by the Describe score 0 (weak), 1 (even) or 2 (strong).
    std::array<std::string_view, 3> byScore;
    // Appended when no line holds the relative.
    std::string_view none;
    // Appended only when exactly two lines hold it; one line, or three and more, get neither this
    // nor the sentence for none.
    std::string_view two;
};

// Survey of 子孙, the source that generates 妻财: a strong source reads as a large, wide source of
// money.
const Survey kSource = {"原神：",
                        kZiSun,
                        {"原神偏弱，财源较小，难有大财。", "原神平和，财源正常。", "原神偏强，财源大且广，钱财不断。"},
                        "原神子孙未上卦，没有财源或求财不得。",
                        "原神两现，财源多。"};
// Survey of 兄弟, the robber: here a strong line reads badly and an absent one reads well, the
// reverse of the source.
const Survey kRobber = {"忌神：",
                        kXiongDi,
                        {"忌神偏弱，财爻有用，利于求财。", "忌神平和，需待机发可求财。", "忌神偏强，财星被制，求财困难。"},
                        "忌神兄弟未上卦，求财阻力小，容易得财。",
                        "忌神两现，求财阻力多。"};

void AddSurvey(TopicContext& ctx, const Survey& s) {
    const ChartWords& w = ctx.words;
    const std::string name(RelativeName(s.relative));
    std::string running(s.heading);
    int found = 0;
    // Starting at -1, below every valid score, makes the first line found always get its sentence.
    int given = -1;  // the score whose sentence the paragraph already holds
    for (int i = 0; i < 6; ++i) {
        if (w.RelativeAt(i) != s.relative) continue;
        ++found;
        const auto d = ctx.Describe(name, i, w.BranchAt(i));
        running += std::to_string(i + 1) + "爻" + name + d.text;
        // Two lines of one score share their sentence.
        const int score = d.score >= 0 && d.score <= 2 ? d.score : 0;
        // Only neighbouring lines of one score share a sentence: scores 1, 2, 1 give three
        // sentences.
        if (score != given) running += s.byScore[score];
        given = score;
    }
    // Zero and two lines get a closing sentence; other counts close on the last line's text.
    if (found == 0)
        running += s.none;
    else if (found == 2)
        running += s.two;
    // Added as neutral whatever the scores, since the score sentences carry the judgment.
    ctx.filter.AddNeutral(running);
}

// True when element equals target or comes one step before it in the order 水 木 火 土 金 (the order of
// kTrade). Example: element 0 (水), target 1 (木): floorMod(-1, 5) = 4, so 水 helps 木.
bool ElementHelps(int element, int target) {
    const int d = floorMod(element - target, 5);
    return d == 0 || d == 4;
}

}  // namespace

// Appends the whole reading to text: BeginTopic, the opening on 妻财, its details, the two surveys,
// the numbered signs, EndTopic, then the timing of the use line.
void JudgeCaiYun(CHexloreEx& engine, std::string& text) {
    TopicContext ctx(engine);
    const ChartWords& w = ctx.words;
    MExplainFilter& f = ctx.filter;
    BeginTopic(ctx, kTopicIndex, text);

    // Opening: the 妻财 line.
    const Opening open = OpenUseGod(
        ctx, kQiCai, "财爻",
        [](const TopicContext::UseLine& u) {
            // u.line counts from 0; the text counts lines from 1.
            const std::string no = std::to_string(u.line + 1);
            // count of at least one means 妻财 shows in the chart; otherwise the line named holds 妻财
            // only as a hidden line.
            if (u.count >= 1) return no + "爻妻财";
            return "用神未上卦，求财较难。可看伏神 " + no + "爻妻财";
        },
        {{{SentenceClass::Bad, "财爻偏弱，钱财少或较难得到。"},
          {SentenceClass::Neutral, "财爻不旺也不弱，钱财一般。"},
          {SentenceClass::Good, "财爻偏强，钱财多而称意或财物易得。"}}});
    // With count 0, L and b are the place and branch of the hidden 妻财, not of a shown line.
    const int L = open.use.line;
    const int b = open.use.branch;
    if (open.use.count == 0) {
        // The shown line at L is the flying line over the hidden one; a relation outside 1..5 adds
        // no sentence.
        const int r = Relation(w.BranchAt(L), b);
        if (r >= 1 && r <= 5) f.AddNeutral(kFlyingOnHidden[r - 1]);
    }
    // Only a shown 妻财 can be moving; its value character above '2' is taken as moving here.
    if (open.use.count >= 1 && w.ValueAt(L) > '2') f.AddGood("财为动爻，钱财来得迅速。");
    if (w.IsVoidBranch(b)) f.AddNeutral("财爻逢空亡，待冲空或出空之时财可得。");
    // ElementOfBranch yields 0..4, the index of kTrade.
    f.AddNeutral(kTrade[ElementOfBranch(b)]);
    // An odd branch number is read as yang (正财), an even one as yin (横财).
    f.AddNeutral(b % 2 == 1 ? "财爻为阳，多为正当行业、辛勤劳动所得之正财。" : "财爻为阴，多为投机性、特殊行业之横财。");
    {
        // The trigram holding line L names both the palace and the direction of search.
        const int t = w.TrigramAt(L);
        f.AddNeutral(FormatText("财爻入%s宫，寻财之地在%s方。", {TrigramName(t), TrigramDirection(t)}));
    }
    // Picks the sentence for the relative on the world line.
    f.AddNeutral(ctx.Text(kWorldRelativeText + w.W()));
    AddSurvey(ctx, kSource);
    AddSurvey(ctx, kRobber);

    // Rel(k) gives the line evaluation for relative k; the signs below test Present, Absent or
    // Moving before leaning on it.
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
    // Moving alone does not prove the relative shows in the chart, so signs that need a shown
    // moving line use this.
    const auto movingPresent = [](const LineEval& r) { return Present(r) && Moving(r); };

    // 1
    if ((offspring.branch == month || offspring.branch == day) && Moving(offspring) && Present(wealth))
        f.AddGood("子孙临月建、日辰，动来与财相生相合，财大而求必得。");
    // 2
    if (Moving(offspring) && w.SpiritOf(offspring) == kQingLong && Present(wealth) && NotWeak(world))
        f.AddGood("子孙临青龙发动而生财合财，世旺得地，财运亨通金银来。");
    // 3
    if (Twice(wealth) && Prosperous(wealth) && Strong(world)) f.AddGood("财多财旺，世在旺地能胜财。");
    // 4
    if ((movingPresent(offspring) && w.ChangedRelativeOf(offspring) == kQiCai) ||
        (movingPresent(wealth) && w.ChangedRelativeOf(wealth) == kZiSun))
        f.AddGood("子孙动而化财，或财动而化子孙，皆主财源丰厚，求易得。");
    // 5: a triad or meeting whose element helps the world line.
    {
        // Sign 5 is tested against the three branches of world, 妻财 and 子孙; none and both
        // punishments are left out, so only triads and meetings count.
        const int kind = engine.TripleBranchKind(world.branch, wealth.branch, offspring.branch);
        if (kind != kTripleNone && kind != kPunishPower && kind != kPunishUngrateful) {
            // Kinds from 10 up carry their element plus 10, so kind 12 and kind 2 both test
            // element 2 (火).
            const int e = kind >= 10 ? kind - 10 : kind;
            if (ElementHelps(e, world.element))
                f.AddGood("世爻与财爻、子孙合局，生扶世爻，不论公私求财，必得万倍之大利。");
        }
    }
    // 6
    if (Present(officer) && w.ChangedRelativeOf(officer) == kQiCai && ElementHelps(officer.element, world.element))
        f.AddGood("官鬼化财生世爻，最利公家官方求财。");
    // 7
    if (movingPresent(officer) && ElementHelps(officer.element, world.element))
        f.AddGood("九流之士遇官鬼发动，生扶世爻，必然称心满意。");
    // 8
    if (Moving(brother) && Moving(offspring) && w.MovingCount() < 3)
        f.AddGood("兄弟发动，子孙也发动，则财愈加根深蒂固。");
    // 9
    if (W == kXiongDi) f.AddBad("世爻克财，不讲也是求财，但求财不易。");
    // 10
    if (W == kFuMu && movingPresent(wealth)) f.AddGood("测求财，得财来克世，是财寻我，凡谋易成，是易得之象。");
    // 11
    if (Twice(wealth) && Prosperous(wealth)) f.AddGood("财多财旺，求而可得，但必须待财入墓库之日方可到手。");
    // 12
    if (W == kGuanGui && movingPresent(wealth)) f.AddGood("官爻持世，财动生之，是易得之象。");
    // 13
    if ((Present(officer) && w.ChangedRelativeOf(officer) == kQiCai) ||
        (Present(wealth) && w.ChangedRelativeOf(wealth) == kGuanGui))
        f.AddNeutral("鬼化财或财化鬼，有吉有凶。");
    // 14
    if (!w.AnyMoving() && W == kGuanGui && Present(wealth)) f.AddGood("世爻安静，若得财来生之，求而易得。");
    // 15
    if (w.AllPairsAre(2) && Prosperous(wealth) && w.AnyMoving()) f.AddGood("测财遇六合卦，财爻旺相，为吉祥之象，求财吉。");
    // 16
    if (W == kQiCai && world.changeCode == kChangeAdvance) f.AddGood("财爻持世主财荣，化进神，实为锦上添花。");
    // 17
    if (Moving(brother) && Moving(officer)) f.AddNeutral("官兄同动财无伤。");
    // 18
    if (movingPresent(parent) && w.ChangedRelativeOf(parent) == kQiCai) f.AddNeutral("父化财财难得，必得经辛苦奔波方可得。");
    // 19: the day controls 妻财.
    if (W == kGuanGui && Strong(wealth) && Controls(ElementOfBranch(day), wealth.element))
        f.AddGood("财旺生合世爻，但被日辰克制，出此日必得财。");
    // 20
    if (Absent(wealth) && Absent(offspring)) f.AddBad("无财爻又无子孙爻，莫劳神费力。");
    // 21
    if (Moving(parent) && Moving(brother)) f.AddBad("父母、兄弟爻同时发动，如水中捞月一场空。");
    // 22
    if (movingPresent(brother) && Absent(officer)) f.AddBad("兄弟发动，如无官鬼爻，劫财耗财无疑。");
    // 23
    if (W == kQiCai && movingPresent(brother) && Still(officer)) f.AddBad("财爻持世，兄弟发动，不仅有劫财之患，还防口舌之非。");
    // 24
    if (movingPresent(brother) && Still(officer) && brother.branch == year)
        f.AddBad("遇兄弟爻临岁君而动于卦中，必有一年破耗之灾。");
    // 25
    if (w.AllPairsAre(1) && Still(wealth) && Present(brother) && Prosperous(brother))
        f.AddBad("卦逢六冲，用神受克，不仅无财，还须防凶灾。");
    // 26
    if (Moving(parent) && Prosperous(parent) && Declining(offspring)) f.AddBad("子孙受伤，不但无财可求，反而亏本。");
    // 27
    if (Present(wealth) && Relation(wealth.branch, day) == 2) f.AddBad("财爻被日辰合住，其财必有人把住，不能到手。");
    // 28
    if (w.IsVoidBranch(world.branch) && w.IsVoidBranch(response.branch)) f.AddBad("世应俱空，求财无得。");
    // 29
    if (movingPresent(officer) && OnLine(officer, 5)) f.AddBad("五爻为道路，若临官鬼发动，不宜出门求财。");
    // 30
    if (Prosperous(parent) && Prosperous(brother) && NotStrong(wealth)) f.AddNeutral("父兄有气，财逢绝地，安守本分为上策。");
    // 31
    if (W == kXiongDi && movingPresent(officer)) f.AddBad("官鬼克世，公私求财都不利。");
    // 32
    if (Moving(officer) && w.SpiritOf(officer) == kXuanWu)
        f.AddBad(Relation(officer.branch, world.branch) == 1
                     ? "遇官鬼发动，玄武交重，必遇劫窃。再遇冲世，恐有凶灾奇祸。不如安分守已，再等良机。"
                     : "遇官鬼发动，玄武交重，必遇劫窃。");
    // 33
    if (Relation(world.branch, response.branch) == 2 && Absent(officer))
        f.AddGood("经商贩卖求财，最喜世应生合，官鬼空亡。求财安然，更得财旺福兴，皆平安顺利而得财之兆。");
    // 34: at least three of four.
    {
        // A line hurts the world when its branch clashes the world branch (relation 1) or its
        // element controls the world element.
        const auto hurtsWorld = [&](const LineEval& r) {
            return Relation(r.branch, world.branch) == 1 || Controls(r.element, world.element);
        };
        // Counts four facts; e.g. 兄弟 moving and clashing the world plus 官鬼 moving makes 3 and the
        // sign fires, while 官鬼 moving alone makes 1.
        const int n = (Moving(brother) ? 1 : 0) + (hurtsWorld(brother) ? 1 : 0) + (Moving(officer) ? 1 : 0) +
                      (hurtsWorld(officer) ? 1 : 0);
        if (n >= 3) f.AddBad("兄弟、官鬼爻动而冲克世爻，谨防他方合谋骗我。");
    }
    // 35
    if (Moving(parent) && Moving(brother)) f.AddBad("父母爻是克子孙之煞，兄弟为劫财之神。此二爻发动，财福俱伤。");
    // 36
    if (Present(offspring) && Absent(wealth) && movingPresent(brother))
        f.AddGood("有子孙爻而无财爻，即财不上卦，得兄弟发动，财源有气，仍然有望得财，但得财迟缓。");
    // 37: always exactly one.
    if (Present(offspring) && Present(wealth))
        f.AddGood("财福俱全，求财理想。");
    else if (Absent(offspring) && Absent(wealth))
        f.AddBad("卦中既无财爻又无子孙爻，即财福二爻不上卦，求财必然无望。");
    else if (Absent(offspring))
        f.AddNeutral("有财无福，财必有限。");
    else
        f.AddBad("有福无财，财必不实。");
    // 38
    if (Void(offspring) && Void(wealth)) f.AddBad("财福俱空，求财枉然。");
    // 39, 40: the two lines between world and response.
    {
        bool brotherMoves = false;
        bool quarrel = false;
        for (int k = 0; k < 2; ++k) {
            // MiddleLine(0) and MiddleLine(1) are the two lines between world and response; only
            // moving ones count for signs 39 and 40.
            const int i = w.MiddleLine(k);
            if (!w.MovingAt(i)) continue;
            brotherMoves = brotherMoves || w.RelativeAt(i) == kXiongDi;
            const int cr = w.ChangedRelativeAt(i);
            // A moving middle line that changes into 兄弟 or 官鬼 counts as a quarrel even when it is
            // not itself 兄弟.
            quarrel = quarrel || cr == kXiongDi || cr == kGuanGui;
        }
        if (brotherMoves) f.AddNeutral("间爻见有兄弟发动，会有中间人分利。");
        if (quarrel) f.AddBad("间爻动出兄弟、官鬼，多主争斗。");
    }
    // 41: "财化兄鬼" is read only off a hidden 妻财 row whose line moves; a
    // still chart's changed relatives all read 兄弟 and would invent the change.
    if (Absent(wealth) && (Void(world) || Void(response) || Moving(world) || Moving(response))) {
        // The opening sentence always stands; the two reversals below are appended to it, so signs
        // 41 add one paragraph.
        std::string running = "内外俱无财爻，更遇世、应空动，必是赌而赊欠。";
        if (w.ChangedRelativeOf(brother) == kQiCai) running += "兄弟化财，先输后赢。";
        if (Moving(wealth)) {
            const int cr = w.ChangedRelativeOf(wealth);
            if (cr == kXiongDi || cr == kGuanGui) running += "财化兄鬼，先赢后输。";
        }
        f.AddNeutral(running);
    }
    // 42
    if (Absent(wealth) && w.ChangedRelativeOf(officer) == kQiCai)
        f.AddNeutral("卦中无财爻，而官爻化出财爻，此财利必经起诉后才可以获得。");

    // EndTopic closes the topic before AppendTiming, so the timing follows the closing text.
    EndTopic(ctx, text);
    // Timing is read for the line and branch chosen in the opening, with the opening's count and
    // score.
    AppendTiming(ctx, text, open.use.count, open.description.score, L, b);
}
