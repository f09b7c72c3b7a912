// Illness: 官鬼 is the disease, so a weak 官鬼 is the good sign. The reading
// names organs by its element and body parts by its line and trigram, causes
// by its spirit and by what hides or changes, food by 妻财 and the cure by 子孙.
// A few signs look at the case's own use god instead. The timing of the 官鬼
// line closes the reading.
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

// Reads an illness question from the chart as good, bad and neutral sentences, then adds timing at
// the end. A TopicContext wraps the engine: its words look up lines and its filter collects
// sentences. BeginTopic must run first, and EndTopic must run before AppendTiming, which gets the
// opening 官鬼 line's count, score, line and branch. OpenUseGod describes the 官鬼 line and sorts it
// by strength. Thirty-five numbered signs then test that line, 妻财, 子孙 and the case's use god in a
// fixed order, so the sentences come out in rule order. The index picks this topic in BeginTopic.
constexpr int kTopicIndex = 3;

// By the element of the 官鬼 branch.
constexpr std::array<std::string_view, 5> kOrgans = {
    "肾、膀胱、足、阴部、泌尿、腰部、耳朵、疝气",
    "胆、肝、头、四肢、关节、筋脉、眼睛、神经",
    "小肠、心脏、肩、血液、脸部、牙齿、腹部、舌",
    "胃、脾、肋、腹、背、胸部、肚子",
    "大肠、肺、肚脐、大腿、气管、鼻子、皮肤、痔疮",
};

// By the line number 1..6 of 官鬼.
constexpr std::array<std::string_view, 6> kBodyByLine = {
    "初爻为外伤。", "二爻双脚患非常。", "三爻腰背常轻软。", "四爻腹部肚肠有病。", "五爻肾弱多气胀。", "六爻头上患为殃。",
};

// By the spirit of 官鬼's line.
constexpr std::array<std::string_view, 6> kSpirit = {
    "玄武临鬼，色欲过度，忧闷在心，阴虚等症，因玄武主暗昧之故。",
    "青龙临鬼，主酒色房事过度而虚弱无力之症。",
    "朱雀临鬼，主身热面赤，狂言乱语。",
    "勾陈临鬼，腹满肿胀，脾胃不和。",
    "螣蛇临鬼，主心惊，坐卧不安之状。",
    "白虎临鬼，跌打损伤，骨折气闷，女人主血崩、血晕、产后虚症。",
};

// A 官鬼 in the 坤 half, by its element.
constexpr std::array<std::string_view, 5> kInKun = {
    "水鬼在坤宫，患腹痛、胃酸、胃寒、腹泻等疾。",
    "木鬼在坤宫，多患肠绞痛，胃肠痉挛，或者大肠疾病等。",
    "火鬼居坤宫，患有腹痛，肠炎，胃溃疡等疾。",
    "土鬼在坤宫，患有积食、消化不良、腹胀痛等。",
    "金鬼在坤宫，为患肋痛，腰痛，内伤、胸隔疼等。",
};

// Hexagrams matched by their whole short name.
constexpr std::array<std::string_view, 5> kGroupA = {"明夷", "临", "观", "需", "贲"};
// Each group matches only when a name equals the chart's short name exactly, so a longer name that
// merely contains one of these does not match.
constexpr std::array<std::string_view, 5> kGroupB = {"丰", "蛊", "乾", "大畜", "同人"};

// Linear scan that returns true at the first equal entry and false once all five entries differ.
bool InGroup(const std::array<std::string_view, 5>& group, std::string_view name) {
    for (std::string_view g : group)
        if (g == name) return true;
    return false;
}

}  // namespace

void JudgeJiBing(CHexloreEx& engine, std::string& text) {
    TopicContext ctx(engine);
    const ChartWords& w = ctx.words;
    MExplainFilter& f = ctx.filter;
    BeginTopic(ctx, kTopicIndex, text);

    // Opening: the 官鬼 line; its strength counts against the querent.
    const Opening open = OpenUseGod(
        ctx, kGuanGui, "鬼爻",
        [](const TopicContext::UseLine& u) {
            const std::string no = std::to_string(u.line + 1);
            if (u.count >= 1) return " " + no + "爻官鬼";
            return "可看伏神 " + no + "爻官鬼";
        },
        {{{SentenceClass::Good, "鬼爻偏弱，疾病较轻，身体康复快。"},
          {SentenceClass::Good, "鬼爻平和，一般小病，服药即好。"},
          {SentenceClass::Bad, "鬼爻偏强，病情较重或为慢性病，须较长时间方能好。"}}});
    const int L = open.use.line;
    const int b = open.use.branch;
    {
        // ElementOfBranch indexes kOrgans with no modulo, so it must return 0..4 in the array's
        // order 水 木 火 土 金.
        const int e = ElementOfBranch(b);
        f.AddNeutral("鬼爻为" + std::string(ElementName(e)) + "主" + std::string(kOrgans[e]) + "等方面的病。");
    }
    f.AddNeutral("鬼在" + std::string(kBodyByLine[L % 6]));

    const LineEval& world = w.World();
    const LineEval& response = w.Response();
    const LineEval& offspring = w.Rel(kZiSun);
    const LineEval& wealth = w.Rel(kQiCai);
    const LineEval& ghost = w.Rel(kGuanGui);
    const LineEval& u = w.Rel(ctx.chart.useRelative);
    const int W = w.W();
    const int day = w.DayBranch();
    // The row the 官鬼 sits at. When it is hidden, rules 9 and 29 use this row to read the relative
    // of the line covering it.
    const int ghostRow = ghost.line % 6;
    const int ghostSpirit = w.SpiritOf(ghost);
    const int ghostTrigram = ghost.trigram;
    // Checks presence as well as movement, so rules 20 and 23 ignore a 子孙 that is not on the
    // chart.
    const auto movingPresent = [](const LineEval& r) { return Present(r) && Moving(r); };

    // 1
    if (CountIs(ghost, 2)) f.AddBad("鬼爻两现，不是身体多处有病，就是旧病复发。");
    // 2
    if (W == kXiongDi && Present(ghost) && Prosperous(ghost) && ghost.element == kJin)
        f.AddBad("凡病遇金鬼旺相而克世，必有刀伤破损之凶灾，轻者为牙痛之症。");
    // 3: by the trigram holding 官鬼 (兑 and 坎 say nothing).
    switch (ghostTrigram) {
        case kQian: f.AddNeutral("鬼在乾宫，主头痛、头晕。"); break;
        case kLi: {
            std::string running = "鬼在离宫，防眼睛、心脏、高血压之症。";
            // The 回头克 clause is appended to the same sentence, so 离 always adds exactly one
            // sentence.
            if (Present(ghost) && ghost.changeCode == kChangeControlled) running += "鬼在离宫，又化回头克，不气喘，则有昏迷之危。";
            f.AddNeutral(running);
            break;
        }
        case kZhen:
            // Under 震 a sentence appears only with 螣蛇 or 白虎; with any other spirit this trigram
            // stays silent, like 兑 and 坎.
            if (ghostSpirit == kTengShe || ghostSpirit == kBaiHu) f.AddNeutral("鬼在震宫，临螣蛇或白虎，主病在足，防折伤之苦。");
            break;
        case kXun: f.AddNeutral("鬼在巽宫，肱股之疾。"); break;
        case kGen: f.AddNeutral("鬼在艮宫，主生毒疮。"); break;
        case kKun: f.AddNeutral("鬼在坤宫，病在腹部。"); break;
        default: break;
    }
    // 4
    f.AddNeutral(kSpirit[ghostSpirit % 6]);
    // 5: six-clash turning into six-clash.
    if (w.AllPairsAre(1) && w.AnyMoving() && w.AllPairsAre(1, true)) {
        // d is the changed palace element minus the original, mod 5, in the order 水0 木1 火2 土3 金4.
        // d 3 means the new element controls the old: a 火 2 palace turning into 水 0 gives
        // floorMod(-2,5) = 3, which is Bad. d 0 means the same element, and d 4 means one that
        // generates it: 木 1 turning into 水 0 gives 4, which is Good. d 1 or 2 adds nothing.
        const int d = floorMod(w.ChangedPalaceElement() - w.PalaceElement(), 5);
        if (d == 3)
            f.AddBad("卦逢六冲变六冲，化回头克，病情加重。");
        else if (d == 0 || d == 4)
            f.AddGood("卦逢六冲变六冲，化生助，疾病快好，服药而愈。");
    }
    // 6: the main branch on the use god's line (the flying line when hidden).
    if (w.IsVoidBranch(w.BranchAt(u.line)) || (Moving(u) && w.IsVoidBranch(w.ChangedBranchOf(u))))
        f.AddGood("用神旬空，或动而化空，疾病快好，服药而愈。");
    // 7
    if (W == kGuanGui) {
        std::string running = "测病遇鬼爻持世主不利，多为原有旧疾，主病难安、难愈、危险。";
        // A tomb change on a moving world line extends the same Bad sentence instead of adding a
        // second one.
        if (Moving(world) && world.changeCode == kChangeTomb) running += "鬼爻持世，如是化墓，凶上加凶。";
        f.AddBad(running);
    }
    // 8
    if (CountIs(ghost, 2))
        f.AddBad("卦有两鬼，定是日轻夜重。");
    else
        f.AddNeutral(Inner(ghost) ? "鬼爻在内卦，有病必夜重，在家得病，内伤之症。" : "鬼爻在外卦，夜轻而日重，出外染病。");
    // 9
    if (Absent(ghost)) {
        // The 官鬼 is hidden, so the relative on its row is the flying line above it and names the
        // cause. Rule 29 reads the same row again with longer texts, so both sentences appear.
        switch (w.RelativeAt(ghostRow)) {
            case kXiongDi: f.AddNeutral("鬼不现，看伏神，鬼伏兄下，因色或财而导致口舌，绝食致病。"); break;
            case kZiSun:
                f.AddNeutral("鬼不现，看伏神，鬼父子下，不是酒醉，便是房事太过而伤风，或服补药过量而引起疾病。");
                break;
            case kQiCai: f.AddNeutral("鬼不现，看伏神，鬼伏财下，必是因食伤，或因财而起病，因房事而病。"); break;
            case kFuMu: f.AddNeutral("鬼不现，看伏神，鬼伏父下，因劳心辛苦而忧虑伤神得病。"); break;
            default: break;
        }
    }
    // 10, 11
    if (Present(ghost) && ghost.changeCode == kChangeAdvance) f.AddBad("鬼化鬼，新旧两病，鬼化进，病加重。");
    // Advance and retreat are different change codes, so at most one of these two sentences fires.
    if (Present(ghost) && ghost.changeCode == kChangeRetreat) f.AddBad("鬼化鬼，新旧两病，鬼化退，病则减。");
    // 12: the lowest two 官鬼 lines clash each other.
    if (CountIs(ghost, 2)) {
        std::array<int, 2> branches{};
        int found = 0;
        // Rows are scanned from the bottom and only the first two 官鬼 branches are kept. A gap of 6
        // on the 12-branch circle is a clash: branches 0 and 6 give floorMod(-6,12) = 6.
        for (int i = 0; i < 6 && found < 2; ++i)
            if (w.RelativeAt(i) == kGuanGui) branches[found++] = w.BranchAt(i);
        if (found == 2 && floorMod(branches[0] - branches[1], 12) == 6)
            f.AddNeutral("卦有两鬼，二鬼自冲，易感而易愈。");
    }
    // 13, 14
    if (CountIs(wealth, 1) && Moving(wealth)) f.AddNeutral(Inner(wealth) ? "财临内卦发动，主泻。" : "财临外卦发动，主吐。");
    // A count of 1 and a count of 2 exclude each other, so a moving 妻财 gives either the
    // inner/outer sentence or the combined one, never both.
    if (CountIs(wealth, 2) && Moving(wealth)) f.AddNeutral("财临内外卦又动，主上吐下泻。");
    // 15
    if (Absent(wealth)) f.AddBad("卦中无财，茶饭不思。");
    // 16: the line value (a still yang line), not the score.
    if (w.IsVoidBranch(wealth.branch) && wealth.digit < 2 && PrisonOrDeath(wealth)) f.AddBad("财遇空亡，饮食不纳。");
    // 17
    if (W == kXiongDi) f.AddNeutral("兄弟持世，因多食而生病。");
    // 18
    if (response.relative == kGuanGui || Relation(response.branch, u.branch) == 2)
        f.AddNeutral("应爻临鬼，或应爻合用神，他人传染。");
    // 19: what the use god turns into; only a moving line turns into anything
    // (a still chart's changed relatives all read 兄弟).
    if (Moving(u)) {
        // Only changes into 兄弟, 子孙 or 父母 have sentences; a change into 妻财 or 官鬼 adds nothing here.
        switch (w.ChangedRelativeOf(u)) {
            case kXiongDi: f.AddNeutral("用神化他爻，得病之因：化兄弟，不因口舌呕气，就是食物导致。"); break;
            case kZiSun: f.AddNeutral("用神化他爻，得病之因：化子孙，因酒食、玩乐、房事而得病。"); break;
            case kFuMu: f.AddNeutral("用神化他爻，得病之因：化父母，在建筑之处，或劳累而伤。"); break;
            default: break;
        }
    }
    // 20
    if (W == kZiSun || movingPresent(offspring))
        f.AddNeutral(w.IsVoidBranch(offspring.branch) ? "子孙持世或发动，临空破者，实破之日病愈。"
                                                      : "子孙持世或发动，即使病危，也有起死回生之喜，小病快愈。");
    // 21
    if (offspring.branch == day) {
        // d 0 means 子孙 shares the use god's element, and d 4 means 子孙 generates it. For example,
        // 子孙 水 0 with a use god of 木 1 gives floorMod(-1,5) = 4.
        const int d = floorMod(offspring.element - u.element, 5);
        if (d == 0 || d == 4) f.AddGood("子孙爻临日辰，生扶用神，不药而愈。");
    }
    // 22
    if (Present(ghost) && Relation(ghost.branch, day) == 1) f.AddGood("鬼被日辰冲散，大吉。");
    // 23
    if (movingPresent(offspring) && offspring.changeCode == kChangeControlled) f.AddBad("子孙动而化回头克，病好而反复。");
    // 24
    if (PrisonOrDeath(u) && u.changeCode == kChangeControlled) f.AddBad("用神衰弱，化回头之克，不利之象。");
    // 25, 26
    if (Strong(offspring)) f.AddGood("子孙为医生、药物，旺相，医术高，手到病除，用药立见良效。");
    if (Weak(offspring)) f.AddBad("子孙为医生、药物，衰弱，病慢好。");
    // 27
    if (movingPresent(u) && u.changeCode == kChangeTomb) f.AddBad("用神动而化墓，不论近病久病，皆主昏迷之象。");
    // 28
    if (Present(u) && w.ChangedRelativeOf(u) == kGuanGui && u.changeCode == kChangeControlled)
        f.AddBad("用神变鬼化回头克，其病难愈。");
    // 29
    if (Absent(ghost)) {
        switch (w.RelativeAt(ghostRow)) {
            case kXiongDi:
                f.AddNeutral("鬼伏兄下，可断因争讼口舌、纠纷争财，赌博等气忿、伤心而得病，此因兄弟爻为竞争劫财之神。");
                break;
            case kQiCai:
                f.AddNeutral("官鬼爻若伏藏在财爻之下，其病为饮食所得，伤食、过饱、饮酒过量、食物中毒等疾。");
                break;
            case kZiSun: f.AddNeutral("官鬼伏藏在子孙爻下，多是恣行房事露卧着凉等，玩耍乐极、酒醉伤身等疾。"); break;
            case kFuMu:
                f.AddNeutral(
                    "鬼伏藏于父母爻下，多患忧虑伤神、郁闷、抑郁症等，此种情况多是因为身心过劳所致，也有由于尊长、或动土修建等原因而生病。");
                break;
            default: break;
        }
        // IsWorldLine is asked about the hidden 官鬼's row, so this fires when the 官鬼 is hidden
        // beneath the world line.
        if (w.IsWorldLine(ghostRow)) f.AddBad("占病遇到鬼爻伏于世下，必是旧病复发。");
    }
    // 30, 31
    if (Present(ghost) && ghostTrigram != w.Palace())
        f.AddBad("见他宫官鬼爻出现者，则病因难明，其病必然久伏在身，治愈的时间要长。");
    // Rules 30 and 31 split on whether ghostTrigram equals the palace. A present 官鬼 that is in the
    // palace but still adds neither sentence.
    if (Present(ghost) && ghostTrigram == w.Palace() && Moving(ghost)) f.AddGood("见本宫官鬼出现发动，则容易断定病理病因。");
    // 32
    {
        const std::string_view name = w.ShortName();
        // Because of the else, a name in group A blocks the group B test, and only group A checks
        // 世入墓.
        if (InGroup(kGroupA, name) && world.changeCode == kChangeTomb)
            f.AddBad("明夷、临、观、需、贲五卦，此五卦最忌世入墓，凶兆。");
        else if (InGroup(kGroupB, name) && Moving(wealth) && Moving(ghost))
            f.AddBad("丰、蛊、乾、大畜、同人，此五卦最忌财鬼皆动，凶兆。");
    }
    // 33
    if (Absent(ghost)) f.AddBad("无官鬼上卦，其病因隐然，不易诊断何病。");
    // 34
    if (ghostSpirit == kXuanWu && ghostTrigram == kKan)
        f.AddBad("玄武临鬼爻在水宫，忧闷成疾，色欲过度而生疾、阴虚、性病，阴暗处病疾。");
    // 35
    if (ghostTrigram == kKun) f.AddNeutral(kInKun[ghost.element % 5]);

    // EndTopic must come before AppendTiming so the timing follows the closed reading. L and b
    // come from the opening use line, not from ghost.
    EndTopic(ctx, text);
    AppendTiming(ctx, text, open.use.count, open.description.score, L, b);
}
