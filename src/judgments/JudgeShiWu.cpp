// A lost or stolen article: 妻财 is the article, whatever use god the case
// chose. The 妻财 line is described, what the article is like and where to
// look are told (direction, inner or outer half, own palace or another, line,
// storehouse, element and spirit), whether it was lost or stolen and by whom,
// and the timing of the described line closes the reading.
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

// Passed to BeginTopic to select this topic's slot.
constexpr int kTopicIndex = 8;

// By BranchRelation(flying line, hidden 妻财) 1..5.
constexpr std::array<std::string_view, 5> kFlyingOnHidden = {
    "飞神和伏神相冲，财爻不能出，失物难寻。",
    "飞神和伏神相合，财爻不能出，须待冲飞神之日，方能找到。",
    "飞神生扶伏神，财爻有用，失物可寻。",
    "飞神克耗伏神，财爻不能出，失物找寻较难。",
    "飞神对伏神作用力小，伏神若生旺就可用。",
};

// By the element of the 妻财 branch.
constexpr std::array<std::string_view, 5> kNature = {
    "财爻属水，失物具有水的属性。", "财爻属木，失物具有木的属性。", "财爻属火，失物具有火的属性。",
    "财爻属土，失物具有土的属性。", "财爻属金，失物具有金的属性。",
};

// The four storehouse branches.
std::string_view StorehouseOf(int branch) {
    // Only the four earth storehouse branches get a sentence. Every other branch yields an empty
    // view, which rule 26 tests with empty(), so those branches add nothing.
    switch (branch) {
        case kChou: return "丑土为金库，物在铜器、铁器中，或墙内砖壁角处。";
        case kChen: return "辰土为水库，物在水沟、溪畔、河边等。";
        case kWei: return "未土是木库，可在蔬菜果园中寻找，或埋于田野草地、树林中。";
        case kXu: return "戌土为火库，可在炉灶内外寻找，或埋于灰土内，高坡、冶炼、锅炉等处找。";
        default: return {};
    }
}

}  // namespace

// Builds the reading in a fixed order: BeginTopic, the opening from OpenUseGod, the line-level
// notes, the numbered rules, EndTopic, then AppendTiming. The timing takes the count, score, line
// and branch from the opening, so it always speaks of the line the opening described.
void JudgeShiWu(CHexloreEx& engine, std::string& text) {
    TopicContext ctx(engine);
    const ChartWords& w = ctx.words;
    MExplainFilter& f = ctx.filter;
    BeginTopic(ctx, kTopicIndex, text);

    // Opening: the 妻财 line, neutral whatever its strength.
    const Opening open = OpenUseGod(
        ctx, kQiCai, "财爻",
        [](const TopicContext::UseLine& u) {
            // Lines are shown one-based, so row 0 reads as 1.
            const std::string no = std::to_string(u.line + 1);
            // A count of one or more means 妻财 appears in the hexagram and the line is named
            // directly. A count of zero means only a hidden line was found, so the text warns that
            // the search is hard and then names the hidden row.
            if (u.count >= 1) return " " + no + "爻妻财";
            return "财爻未上卦，失物寻找比较困难。可看伏神 " + no + "爻妻财";
        },
        {{{SentenceClass::Neutral, "财爻偏弱，丢失财物不多，或者不重要。"},
          {SentenceClass::Neutral, "财爻不旺也不弱，失物一般。"},
          {SentenceClass::Neutral, "财爻偏强，丢失财物较多，或者对自己比较重要。"}}});
    // L and b are the row and branch the opening chose, which is the hidden row when count is
    // zero. The line-level notes and the timing use them, while the numbered rules read the 妻财
    // record from ChartWords instead.
    const int L = open.use.line;
    const int b = open.use.branch;
    // Only a hidden 妻财 gets the flying-line note. The visible branch at row L sits over it, and
    // the relation code of that branch to the hidden one picks a sentence. Code 2, for example,
    // gives index 1, the 合 sentence, and any code outside 1..5 adds nothing.
    if (open.use.count == 0) {
        const int r = Relation(w.BranchAt(L), b);
        if (r >= 1 && r <= 5) f.AddNeutral(kFlyingOnHidden[r - 1]);
    }
    // This compares characters: values above '2' cover the '3' and '4' that MovingAt treats as
    // moving. A hidden 妻财 is skipped because its row's value belongs to the flying line.
    if (open.use.count >= 1 && w.ValueAt(L) > '2') f.AddNeutral("财为动爻，失物不在原地，已经移动。");
    // Voidness is tested on the branch itself, so it applies to a hidden 妻财 as well as a visible
    // one.
    if (w.IsVoidBranch(b)) f.AddNeutral("财爻逢空亡，待冲空或出空之时失物可得。");
    // ElementOfBranch returns 0..4 in the order of kNature, so a branch of element 木 picks index
    // 1.
    f.AddNeutral(kNature[ElementOfBranch(b)]);
    // An odd branch index takes the yang sentence and an even one the yin sentence, so exactly one
    // of the two is always added.
    if (b % 2 == 1)
        f.AddGood("财爻为阳，失物在公开之地，容易看见，容易找回。");
    else
        f.AddBad("财爻为阴，失物隐蔽难寻，或者被人捡走，难以找回。");
    {
        // Rows 3..5 belong to the upper trigram and rows 0..2 to the lower one. The trigram's
        // direction word completes the sentence.
        const int t = w.TrigramAt(L);
        f.AddNeutral(FormatText("财爻入%s宫，失物可往%s方寻找。", {TrigramName(t), TrigramDirection(t)}));
    }

    const LineEval& world = w.World();
    const LineEval& response = w.Response();
    const LineEval& offspring = w.Rel(kZiSun);
    const LineEval& wealth = w.Rel(kQiCai);
    const LineEval& officer = w.Rel(kGuanGui);
    const int W = w.W();
    // inner and ownPalace are fixed once from the 妻财 record and reused by rules 7, 12, 20, 21, 23,
    // 24 and 25.
    const bool inner = Inner(wealth);
    const bool ownPalace = w.TrigramAt(wealth.line) == w.Palace();

    // One pass over the six rows notes whether any moving line is 子孙 or 兄弟. Rules 3 and 15 use
    // these flags, which cover every moving row rather than one record per relative.
    bool offspringMoves = false;
    bool brotherMoves = false;
    for (int i = 0; i < 6; ++i) {
        if (!w.MovingAt(i)) continue;
        offspringMoves = offspringMoves || w.RelativeAt(i) == kZiSun;
        brotherMoves = brotherMoves || w.RelativeAt(i) == kXiongDi;
    }

    // 1
    if (W == kZiSun && w.MovingCount() <= 1) f.AddNeutral("子孙持世，卦比较安静，东西不是被偷，是自己丢失。");
    // 2
    if (Absent(officer) && Moving(world)) f.AddNeutral("卦无官鬼，世爻发动，是自己丢失，不是被偷。");
    // 3
    if (offspringMoves) f.AddGood("子孙爻动于卦中，财物未失。");
    // 4
    if (Absent(officer)) f.AddGood("鬼不出现，多为自己遗忘，财物未丢失。");
    // 5
    if (w.Generation() == kWanderingSoul) f.AddGood("卦遇游魂，多为自己忘记。");
    // 6
    if (RelationIn(response.branch, world.branch, {2, 3})) f.AddGood("世应相生合，财物不会丢。");
    // 7
    f.AddNeutral(inner ? "财爻在内卦，物品丢失在家中。" : "财爻在外卦，物品丢失在外面。");
    // 8: the branch of the 子孙 side of the change, named as a branch.
    {
        // The value -1 marks no match. The 妻财-into-子孙 case is tried first, so when both cases
        // hold, the changed branch of 妻财 is the one named.
        int branch = -1;
        if (Present(wealth) && w.ChangedRelativeOf(wealth) == kZiSun)
            branch = w.ChangedBranchOf(wealth);
        else if (Present(offspring) && w.ChangedRelativeOf(offspring) == kQiCai)
            branch = offspring.branch;
        if (branch >= 0)
            f.AddNeutral(FormatText("财化子孙或子孙化财，物品丢失可能和属%s的动物有关。", {BranchName(branch)}));
    }
    // 9
    if (Twice(officer)) f.AddNeutral("卦中多个鬼爻，多人合盗。");
    // 10
    if (Present(officer)) f.AddNeutral(Yang(officer) ? "鬼爻为阳，盗贼多为男性。" : "鬼爻为阴，盗贼多为女性。");
    // 11
    if (RelationIn(officer.branch, world.branch, {2, 3}) && w.Generation() == kReturningSoul)
        f.AddGood("卦遇归魂，又生世合世，贼有自首之意。");
    // 12
    if (inner && Moving(wealth) && wealth.changeCode == kChangeSame && w.ChangedPalace() == w.Palace())
        f.AddNeutral("财在内卦，又化本宫内卦之财。物品在家里，或是家里人拿了。");
    // 13
    if (w.Generation() == kReturningSoul) f.AddNeutral("卦遇归魂，许是亲戚，或沾亲带故之人拿了。");
    // 14
    if (floorMod(world.branch - officer.branch, 12) == 6) f.AddBad("官鬼冲世爻，小偷是仇人。");
    // 15
    if (brotherMoves && Weak(wealth)) f.AddBad("卦逢兄动，又财弱。财物失散难找。");
    // 16
    if (w.MovingCount() > 2) f.AddBad("动爻太多，情况复杂，寻找失物要多番折腾。");
    // 17
    if (Moving(wealth) && wealth.changeCode == kChangeTomb) f.AddBad("财化入墓。财物深藏不可见。");
    // 18
    if (Void(wealth) || (Moving(wealth) && ChangedVoid(wealth))) f.AddBad("财爻空亡，或动化空亡，所失之物找不回来。");
    // 19
    if (Strong(wealth) && Prosperous(wealth)) {
        // Inside rule 19, a void 妻财 turns the good sentence into a neutral one that warns of loss.
        if (Void(wealth))
            f.AddNeutral("旺相、空亡虽可寻回，但有折损。");
        else
            f.AddGood("财爻得月令有气，或在生旺之地，其物未散，必然可寻。");
    }
    // 20: always exactly one.
    if (inner && ownPalace)
        f.AddNeutral("财在内卦，又属本宫，其物未出家门。");
    else if (!inner && !ownPalace)
        f.AddNeutral("财在外卦，又属他宫，物已出外，寻找难见。");
    else if (inner)
        f.AddNeutral("财爻虽在内卦，但不在本宫，其物在屋之外。");
    else
        f.AddNeutral("财虽在外卦，却属本宫，其物在宅内，而不在屋外。");
    // 21
    if (OnLine(wealth, 6) && ownPalace) f.AddNeutral("财在六爻(上爻)又在本宫，所失之物在屋上。");
    // 22
    if (Still(wealth) && w.IsWorldLine(wealth.line)) f.AddGood("财爻安静持世，其物易找到。");
    // 23
    if (inner && wealth.element == kHuo) f.AddNeutral("财爻临火在内卦，必在灶边、香火、炉、电器旁。");
    // 24, 25
    if (OnLine(wealth, 5) && !ownPalace) f.AddNeutral("财爻在他宫，物在远处，财临五爻物在路边。");
    if (OnLine(wealth, 4) && !ownPalace) f.AddNeutral("财爻在他宫，物在远处，财临四爻物在门前。");
    // 26
    if (const std::string_view store = StorehouseOf(wealth.branch); !store.empty()) f.AddNeutral(store);
    // 27-30
    const int spirit = w.SpiritOf(wealth);
    // Rules 27-29 pair the element of 妻财 with a spirit. Rule 30, for 火, needs no spirit, so an
    // inner 火 妻财 also gets rule 23.
    if (wealth.element == kJin && spirit == kTengShe) f.AddNeutral("财爻属金，在墙壁顶端，加螣蛇在瓦楞下。");
    // When the day branch relates to 妻财 with code 2, the 木 sentence gains the extra phrase.
    if (wealth.element == kMu && spirit == kGouChen)
        f.AddNeutral(Relation(w.DayBranch(), wealth.branch) == 2 ? "财爻属木在梁上，临勾陈在储藏间，日辰作合在阁板上。"
                                                                 : "财爻属木在梁上，临勾陈在储藏间。");
    if (wealth.element == kShui && spirit == kXuanWu) f.AddNeutral("财爻属水在屋漏处，加玄武在房中暗角处。");
    if (wealth.element == kHuo) f.AddNeutral("财爻属火在天窗边或在厨灶屋内。");
    // 31
    if (Void(officer) || Absent(officer)) f.AddGood("鬼在空亡或无官鬼，自己遗失或忘记，非被盗窃。");

    // EndTopic closes the filtered sentences before AppendTiming adds the timing text after them.
    EndTopic(ctx, text);
    AppendTiming(ctx, text, open.use.count, open.description.score, L, b);
}
