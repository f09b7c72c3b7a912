// Grave site, read as a landscape: the world line is the hill behind the
// grave (坐山), the response the hill in front (案山), the top line the water
// outlet, the two middle lines the open ground in front, the 青龙 and 白虎
// lines the left and right hills, and the lines of element 水 the waters.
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
constexpr int kTopicIndex = 10;
constexpr int kTop = 5;  // line 6, the water outlet

// Holds three sentences for one hill. AddHill always picks exactly one of them.
struct Hill {
    const char* weak;
    const char* strongStill;
    const char* strongMoving;
};

// Strength is tested first, so a line that is not strong gets the weak sentence whether or not it
// moves.
void AddHill(MExplainFilter& f, const LineEval& r, const Hill& h) {
    if (!Strong(r))
        f.AddNeutral(h.weak);
    else if (Still(r))
        f.AddNeutral(h.strongStill);
    else
        f.AddNeutral(h.strongMoving);
}

// Holds a side hill's two sentences. The spirit field holds the row index from LineOfSpirit, which
// rules 25-26 pass to Line and RelativeAt.
struct SideHill {
    int spirit;
    const char* hollow;
    const char* fine;
};

// Indexed by the response's element after floorMod, in the 水, 木, 火, 土, 金 order of the element
// codes. Rule 20 always adds one of these.
constexpr std::array<const char*, 5> kFrontHillByElement = {
    "应爻为案山，属水，乃一起一伏，作祥云状。",
    "应爻为案山，属木，案有文笔峰。",
    "应爻为案山，属火，旗山文笔，有笔架峰。",
    "应爻为案山，属土，为方山，高如御屏，低如横琴。",
    "应爻为案山，属金，多尖山。",
};
}  // namespace

// Adds landscape sentences in a fixed order: the hills behind and in front, the outlet, the open
// ground, the side hills, the waters, the descendants, then the whole-hexagram signs. Rules 1, 2
// and 20 always add a sentence, and every other rule depends on the chart.
void JudgeYinZhai(CHexloreEx& engine, std::string& text) {
    TopicContext ctx(engine);
    const ChartWords& w = ctx.words;
    MExplainFilter& f = ctx.filter;
    BeginTopic(ctx, kTopicIndex, text);

    const LineEval& world = w.World();
    const LineEval& response = w.Response();
    const LineEval& top = w.Line(kTop);
    const LineEval& officer = w.Rel(kGuanGui);
    const LineEval& parent = w.Rel(kFuMu);
    const LineEval& offspring = w.Rel(kZiSun);
    const LineEval& wealth = w.Rel(kQiCai);
    // These are the two rows that MiddleLine reports between world and response. The open-ground
    // rules read them as a pair.
    const LineEval& mid0 = w.Line(w.MiddleLine(0));
    const LineEval& mid1 = w.Line(w.MiddleLine(1));
    const LineEval& line1 = w.Line(0);
    const LineEval& line2 = w.Line(1);
    const int W = w.W();
    const int R = w.R();
    // Wrapped into 0..5 so that rules 3 and 36 can compare it with row numbers.
    const int worldLine = floorMod(world.line, 6);

    // 1, 2: always one each.
    AddHill(f, world, {"世爻不旺，坐山乃平常山峰。", "世爻生旺，坐山高耸。", "世爻生旺并且发动，坐山高大雄壮，有好穴地。"});
    AddHill(f, response,
            {"应爻不旺，案山乃平常山峰。", "应爻生旺，案山高耸。", "应爻生旺并且发动，案山耸立秀丽。"});
    // 3: the outlet against the hill behind; nothing when the world is the outlet.
    if (worldLine != kTop) {
        // Codes 1 and 4 block the good sentence, and code 1 alone gives the bad one. Any other
        // code without 青龙, 妻财 or 子孙 on the outlet adds nothing.
        const int r = Relation(w.BranchAt(kTop), world.branch);
        const int rel = w.RelativeAt(kTop);
        if (r != 1 && r != 4 && (w.SpiritAt(kTop) == kQingLong || rel == kQiCai || rel == kZiSun))
            f.AddGood("上爻是水口，与世爻相生合是为有情，临青龙或妻财、福神等，水口重关锁，必有奇峰秀岭于其所。");
        else if (r == 1)
            f.AddBad("上爻是水口，与世爻相冲，水口山直无情。");
    }
    // 4, 5
    if (Void(top)) f.AddBad("上爻是水口，遇空亡，水口散漫，路无关锁。");
    if (top.relative == kGuanGui && top.element == kTu) f.AddNeutral("上爻是水口，带土鬼，水口有庙。");
    // 6 - 10: the open ground.
    if (Strong(mid0) && Strong(mid1)) f.AddGood("间爻(世应之间的二爻)旺相，明堂开阔。");
    if (Weak(mid0) && Weak(mid1)) f.AddNeutral("间爻(世应之间的二爻)无气，明堂狭窄。");
    if (Still(mid0) && Still(mid1)) f.AddNeutral("间爻(世应之间的二爻)安静，明堂积水成池。");
    if (Moving(mid0) || Moving(mid1)) f.AddNeutral("间爻(世应之间的二爻)有发动，明堂水流倾泻。");
    if (mid0.element == kShui || mid1.element == kShui) f.AddNeutral("水在间爻，乃腰带水。");
    // 11
    {
        // Codes 2 and 3 give the good sentence, a clash (code 1) gives the neutral one, and any
        // other code adds nothing.
        const int r = Relation(response.branch, world.branch);
        if (r == 2 || r == 3)
            f.AddGood("应爻生合世爻，亦主明堂开阔。");
        else if (r == 1)
            f.AddNeutral("应爻冲世爻，此山狭窄。");
    }
    // 12, 13
    if (Strong(line1) && Strong(line2)) f.AddGood("初爻二爻为坐山，生旺，坐山高厚。");
    // Either of rows 0 and 1 being void is enough here, but weakness must hold for both.
    if ((Weak(line1) && Weak(line2)) || Void(line1) || Void(line2))
        f.AddBad("初爻二爻为坐山，休废或空亡，坐山微薄。");
    // 14
    switch (world.branch) {
        // Branches outside these eight add nothing for rule 14.
        case kHai:
        case kZi: f.AddNeutral("世爻为坐之山，临亥子，墓穴出水，或近池塘水井。"); break;
        case kChou:
        case kChen:
        case kWei:
        case kXu: f.AddNeutral("世爻为坐之山，临辰戌丑未，居平坦阔地。"); break;
        case kYin:
        case kMao: f.AddNeutral("世爻为坐之山，为木，山林茂盛。"); break;
        default: break;
    }
    // 15, 16
    if ((world.branch == kChen || world.branch == kSi) && W == kGuanGui) f.AddBad("世爻为坐之山，临辰巳带杀，主有地风。");
    // This needs the world to be void, carry 白虎 and be 官鬼 itself.
    if (w.SpiritOf(world) == kBaiHu && Void(world) && W == kGuanGui) f.AddBad("世爻为坐之山，白虎带杀逢空，穴中白蚁成群。");
    // 17, 18
    if (Moving(officer) && Void(officer)) f.AddBad("鬼动遇空亡，必是废穴。");
    // Compares row numbers, so any 官鬼 row above the world row counts.
    if (Moving(officer) && officer.line > world.line) f.AddBad("鬼在世上动，坐下有古墓伏尸。");
    // 19, 20, 21, 22
    if (Strong(response) && R == kZiSun) f.AddGood("应爻为案山，带子孙旺相。其山耸拔秀丽。");
    f.AddNeutral(kFrontHillByElement[floorMod(response.element, 5)]);
    if (Strong(response) && !Strong(world)) f.AddNeutral("应爻旺胜世爻，案山高，坐山低。");
    // A twelve-step offset of 6 is a clash. The response must also be 官鬼 for the sentence to
    // apply.
    if (floorMod(response.branch - world.branch, 12) == 6 && R == kGuanGui)
        f.AddBad("应爻带杀冲克世爻，则做捶胸拭泪之状，大象虽吉亦不佳。");
    // 23, 24
    if (w.SpiritOf(response) == kQingLong) f.AddGood("应爻与青龙共位，案山多有盘龙状。");
    if (w.SpiritOf(response) == kXuanWu) f.AddGood("应爻与玄武共位，案山作回龙顾祖。");
    // 25, 26: every chart carries both spirits, so both hills exist.
    const int dragonLine = w.LineOfSpirit(kQingLong);
    const int tigerLine = w.LineOfSpirit(kBaiHu);
    const SideHill sides[] = {
        {dragonLine, "青龙是左山，临空亡，左山凹缺。", "青龙是左山，生旺带财福，左山高耸秀丽。"},
        {tigerLine, "白虎是右山，临空亡，右山凹缺。", "白虎是右山，生旺带财福，右山高耸秀丽。"},
    };
    // Void wins over strength: a void side hill gets only the hollow sentence, even when it is
    // strong.
    for (const SideHill& s : sides) {
        const LineEval& r = w.Line(s.spirit);
        const int rel = w.RelativeAt(s.spirit);
        if (Void(r))
            f.AddNeutral(s.hollow);
        else if (Strong(r) && (rel == kZiSun || rel == kQiCai))
            f.AddGood(s.fine);
    }
    // 27
    if (w.MovingAt(dragonLine) || w.MovingAt(tigerLine)) f.AddBad("青龙或白虎发动，两边山多有风吹来。");
    // 28, 29, 30
    if (Twice(officer)) f.AddBad("卦中官鬼多见，坐下恐有旧坟。");
    if (w.SpiritOf(world) == kGouChen)
        f.AddGood("勾陈乃龙人之祖，临世爻，来龙必远，一起一伏，如活龙，亦主坐山高大。");
    if (w.SpiritOf(response) == kZhuQue) f.AddNeutral("朱雀亦为案山，临应爻，两重案山。");
    // 31
    if (Void(w.Line(tigerLine))) f.AddBad("卦中值白虎空亡，穴中有白蚁。");
    // 32 - 34: the waters.
    int waters[6];
    // waters collects the 水 rows from the bottom up. Only the lowest two get the per-water checks,
    // while rule 34 counts them all.
    int waterCount = 0;
    for (int i = 0; i < 6; ++i)
        if (w.ElementAt(i) == kShui) waters[waterCount++] = i;
    // With no 水 line, the void state of the 玄武 row decides between the two no-water sentences.
    if (waterCount == 0) {
        if (Void(w.Line(w.LineOfSpirit(kXuanWu))))
            f.AddNeutral("卦中无水爻可言无水，必须推究玄武，更值空亡，此地决然无水。");
        else
            f.AddNeutral("卦中无水爻，此地缺水。");
    }
    for (int k = 0; k < waterCount && k < 2; ++k) {
        const LineEval& r = w.Line(waters[k]);
        // Code 1 reads as a clash and code 2 as a harmony. Other codes go straight on to the void
        // and strength checks.
        const int rel = Relation(r.branch, world.branch);
        if (rel == 1)
            f.AddNeutral("水爻与世相冲，水必割脚，或者冲心射肋。");
        else if (rel == 2)
            f.AddNeutral("水爻与世相合，水必来朝亦有情。");
        if (Void(r)) f.AddBad("水爻空亡，过穴反跳。");
        if (Strong(r) && Moving(r)) f.AddNeutral("水爻生旺且发动，水势大而奔腾。");
        if (Weak(r) && Still(r)) f.AddNeutral("水爻衰弱静止，池塘水。");
    }
    if (waterCount >= 2) f.AddNeutral("水爻多见，河流、池塘多。");
    // 35
    if (Weak(officer) && Still(officer) && Still(parent) && (Strong(offspring) || Strong(wealth)))
        f.AddGood("官鬼为尸无气，父母为坟安静，福旺家兴。");
    // 36
    if (worldLine == 0 || worldLine == 1)
        f.AddGood("得一世二世卦，可断子孙后代吉，富贵繁荣，宜出英才之后嗣，后代中有当大官发大财之人。");
    else if (worldLine == 4 || worldLine == 5)
        f.AddBad("世居五爻六爻者，后人不生男孩，但生女孩。古人叫作“绝嗣无人，端为世居五六。”");
    // 37
    if (w.Generation() == kPureGeneration || w.Generation() == kWanderingSoul)
        f.AddNeutral("纯卦或者游魂卦，后人多离开家乡，外出谋生发展。");
    // 38
    for (int i = 0; i < 6; ++i) {
        // The first moving line that is both strong and prosperous adds the sentence once and ends
        // the scan.
        const LineEval& r = w.Line(i);
        if (Moving(r) && Strong(r) && Prosperous(r)) {
            f.AddBad("卦中动爻有气而旺，可断是墓地距离市区太近，喧闹不安。");
            break;
        }
    }
    // 39, 40
    if (w.SpiritOf(world) == kQingLong && Strong(world) && Prosperous(world)) f.AddGood("青龙临穴爻又得日月旺，为穴正龙真。");
    // TrigramAt on the world row picks the lower or upper trigram, which must be 艮.
    if (world.element == kShui && Prosperous(world) && w.TrigramAt(world.line) == kGen)
        f.AddGood("水爻旺而临世，再居艮宫不受刑克，为山环水抱的风水宝地。");
    // 41
    {
        // ClashHarmonyKind is applied to both the main and the changed branches. The sentence
        // needs kinds 1 and 3 in either order, so the same kind twice adds nothing.
        const int main = ClashHarmonyKind(w.Chart().branch);
        const int changed = ClashHarmonyKind(w.ChangedHexagramBranches());
        if ((main == 1 && changed == 3) || (main == 3 && changed == 1))
            f.AddGood("三合兼六合的卦象，所葬墓穴必是聚气藏风之地。");
    }

    EndTopic(ctx, text);
}
