// Residence: no use god. The world line is the owner; every line is a part of
// the house and a member of the family, read bottom up (foundation and well,
// kitchen, door and bed, gate, people, roof and ancestors), then the relatives,
// the spirits, the hexagram as a whole and the balance of its elements.
#include <algorithm>
#include <array>
#include <string>

#include "chart/LineEval.h"
#include "common/Constants.h"
#include "common/FloorMod.h"
#include "judgments/RuleVocabulary.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topic;
using hex::floorMod;

namespace {

// Passed to BeginTopic as this topic's index; the wealth reading passes 0.
constexpr int kTopicIndex = 2;

// By line index (line 1 first).
constexpr std::array<std::string_view, 6> kHousePart = {"宅基、井", "宅舍、灶", "门、床",
                                                        "房间、窗户", "屋旁马路", "栋梁、墙壁"};
constexpr std::array<std::string_view, 6> kFamilyMember = {"小孩", "妻子", "兄弟", "母亲", "父亲", "祖上"};

// The line sentence of step 4, by score.
struct LineWords {
    // Follows "N爻" and carries the strength word.
    std::string_view lead;
    // Filled by Fill with kHousePart[i] and kFamilyMember[i], in that order.
    std::string_view rest;  // two %s: house part, family member
};
// Indexed by the Describe score clamped to 0..2.
constexpr std::array<LineWords, 3> kLineWords = {{
    {"偏弱，在房屋上表现为", "%s较为破旧，在人口上表现为%s身体不好或命运较差。"},
    {"平和，在房屋上表现为", "%s半新半旧，在人口上表现为%s为普通的正常人。"},
    {"偏强，在房屋上表现为", "%s崭新而坚固，在人口上表现为%s体健聪明或福气佳。"},
}};

// Fills the two %s of a literal in order.
std::string Fill(std::string_view pattern, std::string_view a, std::string_view b) {
    // Replaces the first two "%s" with a and then b; a third "%s" and a lone '%' are copied as
    // they are.
    std::string out;
    std::string_view args[2] = {a, b};
    int next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // The i + 1 test keeps a '%' at the very end from reading past the pattern.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next < 2) {
            out += args[next++];
            // Skips the 's' of the "%s" just filled.
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// The tomb (墓) branch of an element: eight stages past its 长生.
int TombBranchOf(int element) { return floorMod(LifeBranchOfElement(floorMod(element, 5)) + 8, 12); }

// 丑, 辰, 未 and 戌 are the four earth storehouses.
bool EarthStorehouse(int branch) { return branch == kChou || branch == kChen || branch == kWei || branch == kXu; }

// 金 changing into 土 or 土 into 金.
bool EarthMetalTurn(int from, int to) { return (from == kTu && to == kJin) || (from == kJin && to == kTu); }

// Score 0 or below goes out as bad, 1 as neutral, 2 and above as good; negative scores need no
// clamp here.
void AddByScore(MExplainFilter& f, int score, const std::string& s) {
    if (score <= 0)
        f.AddBad(s);
    else if (score == 1)
        f.AddNeutral(s);
    else
        f.AddGood(s);
}

}  // namespace

// Appends the residence reading to text; unlike the wealth reading no use god is opened and no
// timing closes it, only EndTopic.
void JudgeFangWu(CHexloreEx& engine, std::string& text) {
    TopicContext ctx(engine);
    const ChartWords& w = ctx.words;
    MExplainFilter& f = ctx.filter;
    BeginTopic(ctx, kTopicIndex, text);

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
    // line % 6 turns the line number into an index 0..5, the same index that n - 1 gives in the
    // lambdas below.
    const int worldIndex = world.line % 6;
    const int responseIndex = response.line % 6;

    // Line n (1..6) of the main hexagram.
    const auto rel = [&](int n) { return w.RelativeAt(n - 1); };
    const auto br = [&](int n) { return w.BranchAt(n - 1); };
    const auto el = [&](int n) { return w.ElementAt(n - 1); };
    const auto sp = [&](int n) { return w.SpiritAt(n - 1); };
    const auto moving = [&](int n) { return w.MovingAt(n - 1); };
    // Prosperity of line n's element against the month branch alone.
    const auto prosperous = [&](int n) { return ProsperousAgainstMonth(el(n), month); };
    // The element of line n after its change.
    const auto changedEl = [&](int n) { return ElementOfBranch(w.ChangedBranchAt(n - 1)); };
    // Whether line n's branch falls in the void branches.
    const auto voidLine = [&](int n) { return w.IsVoidBranch(br(n)); };
    // A line clashed by branch x: (x - the line's branch) mod 12 = 6.
    const auto clashedBy = [&](int n, int x) { return floorMod(x - br(n), 12) == 6; };
    // 桃花 of the day falls on one branch only, so the star list decides it.
    const auto peach = [&](int branch) { return engine.ShenShaOf(branch).find("桃花") != std::string::npos; };

    // The owner.
    {
        // The owner paragraph comes first, before the six line paragraphs.
        const auto d = ctx.Describe("世爻", world.line, world.branch);
        std::string s = "世爻" + std::string(RelativeName(W)) + d.text;
        static constexpr std::array<std::string_view, 3> kOwner = {
            "世爻偏弱，此房较为破旧或主人多有不顺之事。", "世爻平和，此房一般或主人为普通人。",
            "世爻偏强，房屋高大而辉煌或宅主事业兴旺发达。"};
        // The sentence index is clamped to 0..2, while AddByScore gets the raw score to choose
        // bad, neutral or good.
        s += kOwner[std::clamp(d.score, 0, 2)];
        AddByScore(f, d.score, s);
    }
    if (w.Generation() == kWanderingSoul) f.AddNeutral("卦遇游魂，住不安稳，多动之像。");
    if (w.Generation() == kReturningSoul) f.AddNeutral("卦遇归魂，常住之宅，家宅安稳平静。");

    // The house and the family, line by line.
    for (int i = 0; i < 6; ++i) {
        // Each line gets a described paragraph whose score also picks its house-and-family
        // sentence.
        const std::string label = std::to_string(i + 1) + "爻";
        const auto d = ctx.Describe(label, i, w.BranchAt(i));
        const LineWords& lw = kLineWords[std::clamp(d.score, 0, 2)];
        const std::string s = label + std::string(lw.lead) + Fill(lw.rest, kHousePart[i], kFamilyMember[i]);
        AddByScore(f, d.score, s);
    }

    // Line 1: the foundation and the well; the two halves as house and people.
    const int halves = floorMod(hex::kTrigramElement[w.Lower() % 8] - hex::kTrigramElement[w.Upper() % 8], 5);
    if (halves == 3) f.AddBad("内卦为宅，外卦为人，宅克人不吉。");
    if (halves == 2) f.AddGood("内卦为宅，外卦为人，人克宅吉。");
    if (rel(1) == kQiCai || rel(1) == kZiSun) f.AddGood("初爻为房屋根基，临妻财、子孙吉。");
    if (rel(1) == kGuanGui) f.AddBad("初爻为房屋根基，临官鬼凶。");
    {
        static constexpr std::array<std::string_view, 5> kWell = {
            "初爻临水，则井水清澈。", "初爻临木，则井边有树。", "初爻临火，则井水常干。",
            "初爻临土，则井水混浊。", "初爻临金，则井水清而莹洁。"};
        // el(1) % 5 keeps the index within the five wells.
        f.AddNeutral(std::string(kWell[el(1) % 5]));
    }
    if (voidLine(1) && rel(1) == kGuanGui) f.AddNeutral("初爻临鬼又空，必是破废之井。");
    // Only a storehouse branch clashed by month or day counts as a broken foundation.
    if (EarthStorehouse(br(1)) && (clashedBy(1, month) || clashedBy(1, day)))
        f.AddBad("初爻临辰戌丑未之土，被日月冲破者，其宅基不是新的，有破缺。");
    if (EarthMetalTurn(el(1), changedEl(1))) f.AddGood("初爻土化金、金化土，为新开之基。");
    // A still 土 line 1 counts: its changed branch is its own.
    if (el(1) == kTu && changedEl(1) == kTu) f.AddBad("初爻土化土，为坟之基。");
    if ((rel(1) == kGuanGui || rel(1) == kFuMu) && sp(1) == kBaiHu)
        f.AddBad("初爻临官鬼、父母发动临白虎，伤小口、佣人。");
    if (br(1) == TombBranchOf(officer.element)) f.AddBad("初爻临官鬼之墓者，其宅基原有古墓。");
    if ((br(1) == kHai || br(1) == kZi) && sp(1) == kBaiHu) f.AddNeutral("初爻亥子水临白虎，房屋附近有桥梁。");
    if (br(1) == kYin && (sp(1) == kQingLong || sp(1) == kZhuQue) && rel(1) != kGuanGui)
        f.AddGood("初爻临寅木吉神，其宅有好猫捕鼠。");
    if (el(1) == kMu && rel(1) == kGuanGui) f.AddBad("初爻木值官鬼，主其家左方附近有树根穿破屋基。");

    // Line 2: the dwelling and the kitchen.
    if (worldIndex == 1 && rel(2) == kFuMu && !prosperous(2)) f.AddBad("二爻临父母持世，休囚，房屋破落不堪。");
    if (el(2) == kMu && rel(2) == kGuanGui) f.AddNeutral("木爻官鬼居二爻，灶上有横梁。");
    if (el(2) == kHuo && rel(2) == kGuanGui && sp(2) == kZhuQue) f.AddBad("二爻火鬼并朱雀，主有火灾。");
    if (worldIndex == 1 && rel(2) == kGuanGui) f.AddNeutral("世鬼居二爻，此屋不是祖产。");
    if (EarthMetalTurn(el(2), changedEl(2))) f.AddGood("二爻土化金、金化土，乃是新造之屋。");
    if (rel(2) == kZiSun && prosperous(2)) f.AddGood("二爻临子孙，旺相有气，家安丰足。");
    if (el(2) == kMu && clashedBy(2, day)) f.AddBad("二爻临木，被日辰冲破，其锅破碎。");
    if (el(2) == kTu && (clashedBy(2, day) || clashedBy(2, month)) && sp(2) == kXuanWu)
        f.AddBad("二爻临土并玄武，被日月冲克，灶前不洁或是破灶。");
    if (rel(2) == kGuanGui && prosperous(2) && sp(2) == kQingLong) f.AddGood("二爻官旺临青龙，主有官职。");
    if (responseIndex == 1) f.AddNeutral("二爻临应爻，主有外人同居，或寄居。");
    if (peach(br(2)) && sp(2) == kXuanWu) f.AddBad("桃花玄武居二爻，防男女淫乱。");
    if (rel(2) == kGuanGui && sp(2) == kBaiHu) f.AddBad("二爻官鬼临白虎，有脓血之灾。");
    if (el(2) == kShui) f.AddNeutral("二爻临水，池塘沼泽填土为基。");
    if (moving(2)) {
        static constexpr std::array<std::string_view, 5> kMoving = {
            "二爻临水动，傍水居。", "二爻临木动，风水恶。", "二爻临火动，闹路中，有口舌。",
            "二爻临土动，生瘟气。", "二爻临金动，公事至。"};
        f.AddNeutral(std::string(kMoving[el(2) % 5]));
    }
    if (rel(2) == kGuanGui || (worldIndex == 1 && br(2) == day))
        f.AddNeutral("二爻临世并日辰，或官鬼居二爻，主他人之屋，或租借之屋。");
    if (rel(2) == kGuanGui && moving(2)) f.AddNeutral("二爻官鬼宜安静，动则住不久。");
    if (clashedBy(2, day)) f.AddBad("二爻被冲破，夫妻少恩情，各有主张。");

    // Line 3: the door and the bed.
    if (rel(3) == kXiongDi && br(3) == kMao) f.AddNeutral("三爻临卯木兄弟，神堂前有床榻。");
    if (rel(3) == kGuanGui && el(3) == kJin) f.AddBad("三爻金鬼，香炉破损。");
    if (rel(3) == kGuanGui && el(3) == kMu && prosperous(3)) f.AddGood("三爻木鬼青龙旺相，神牌必然新制。");
    if (rel(3) == kXiongDi && rel(4) == kXiongDi) f.AddBad("三爻四爻俱兄弟，主屋少门多，耗费钱财。");
    if (clashedBy(3, month) || clashedBy(3, day)) f.AddNeutral("日月冲克三爻，其家出入不走正门走旁门。");
    if (floorMod(br(4) - br(3), 12) == 6) f.AddBad("若四爻冲克三爻，家中门门相对，此为穿心不利。");
    if (rel(3) == kZiSun && br(3) == kMao) {
        std::string s = "三爻临卯木财福，床帐新鲜。";
        if (sp(3) == kTengShe) s += "三爻临卯木财福，会螣蛇，主妇女在床有意外惊虚。";
        f.AddNeutral(s);
    }
    // Relation 2 is a combination and 1 a clash; a year combination and a day clash can both add
    // their sentences.
    if (Relation(year, br(3)) == 2 || Relation(day, br(3)) == 2) f.AddGood("三爻为大门，与日辰太岁相合，其向大利。");
    if (Relation(year, br(3)) == 1 || Relation(day, br(3)) == 1) f.AddBad("三爻为大门，与日辰太岁相冲，其向不利。");
    if (rel(3) == kGuanGui && sp(3) == kBaiHu && moving(3))
        f.AddBad("三爻官鬼临白虎发动，多招口舌是非等不顺之事。");
    if (rel(3) == kXiongDi && sp(3) == kBaiHu && moving(3)) f.AddBad("三爻临兄弟白虎发动，破耗多端，资财不聚。");
    if (rel(3) == kFuMu && w.ChangedRelativeAt(2) == kFuMu) f.AddNeutral("三爻父化父，有两扇门。");
    if (clashedBy(3, month) || clashedBy(3, day) || clashedBy(3, year)) {
        static constexpr std::array<std::string_view, 5> kBroken = {
            "三爻为大门，如被年、月、日冲破，临兄弟，破墙败壁。", "",
            "三爻为大门，如被年、月、日冲破，临妻财，厨房破。", "三爻为大门，如被年、月、日冲破，临官鬼，厅破。",
            "三爻为大门，如被年、月、日冲破，临父母，堂屋破。"};
        // Entry 1 (子孙) is empty, so a broken gate holding 子孙 adds nothing.
        if (!kBroken[rel(3) % 5].empty()) f.AddNeutral(std::string(kBroken[rel(3) % 5]));
    }

    // Line 4 to line 6: the gate, the people, the roof.
    if (rel(4) == kZiSun && sp(4) == kQingLong) f.AddGood("四爻临财福青龙吉。");
    if (Relation(br(2), br(4)) == 2) f.AddGood("二爻与四爻相合，门楼新。");
    if (rel(4) == kGuanGui && sp(4) == kZhuQue) f.AddBad("四爻官鬼朱雀临之，有官非讼事临门。");
    if (rel(4) == kXiongDi && el(4) == kShui && sp(4) == kXuanWu) f.AddBad("四爻临兄弟亥子水玄武，必有池塘水侵家宅。");
    if (rel(4) == kXiongDi && sp(4) == kTengShe) f.AddBad("四爻兄弟临螣蛇，邻居有坑厕妨碍。");
    if (voidLine(4) && clashedBy(4, day) && !prosperous(4)) f.AddBad("四爻空亡日破之地，当无大门或破门。");
    if (rel(4) == kGuanGui) f.AddBad("四爻临官鬼，家不宁，有官非口舌之事。");
    if (rel(4) == kGuanGui && sp(4) == kTengShe && moving(4)) f.AddBad("螣蛇并官鬼动于四爻，有妖怪和梦惊之事。");
    if (rel(5) == kGuanGui) f.AddBad("五爻临鬼主分离。");
    if (rel(5) == kZiSun) f.AddGood("五爻子孙居之，人福口安。");
    if (floorMod(el(5) - el(2), 5) == 3) f.AddGood("五爻为人，克二爻，人口安宁。");
    if (rel(5) == kGuanGui && (sp(5) == kTengShe || sp(5) == kBaiHu)) f.AddBad("五爻临官鬼蛇虎，主长子有悔之事。");
    if (worldIndex == 4 && rel(5) == kQiCai && world.digit % 2 == 0) f.AddNeutral("五爻临阴财持世，主妇女掌家政。");
    if (el(5) == kShui) f.AddNeutral("五爻临水，房屋附近有水或房边有水。");
    // worldIndex 5 is the top line.
    if (worldIndex == 5) f.AddNeutral("上爻临世，必主离祖成家。");
    if (br(6) == kYou && (clashedBy(6, month) || clashedBy(6, day))) f.AddBad("上爻临酉金，被日月冲之，其家不安有灾祸。");
    if (rel(6) == kQiCai && voidLine(6) && !prosperous(6)) f.AddBad("上爻临财遇旬空，妻妾无力。");

    // The relatives.
    if (Present(parent) && Absent(offspring)) f.AddBad("卦有父母无子孙者，其家虚耗，多烦恼。");
    if (Void(parent) && Declining(parent) && Still(parent)) f.AddBad("父母空亡，宅必危。");
    if (Strong(parent) && Strong(offspring) && Strong(wealth)) f.AddGood("父子财爻都旺相，钱财兴旺之象。");
    if (Present(parent) && Moving(parent)) f.AddBad("父母爻宜静，不宜动，动则家中多烦恼之事。");
    if (W == kFuMu) f.AddNeutral("父母持世承祖居。");
    if (Present(offspring) && Absent(parent)) f.AddBad("有子孙无父母爻，其人孤独。");
    if (Present(brother) && Moving(brother) && brother.branch == kMao)
        f.AddNeutral("兄弟临卯木，当以床榻论之，发动多主再娶。");
    if (Present(officer) && Absent(wealth)) f.AddBad("有鬼无财，其家多病因，生灾不已。");
    if (Present(wealth) && Absent(officer)) f.AddBad("有财无鬼多耗散。");
    if (Present(officer) && Moving(officer) && w.SpiritOf(officer) == kBaiHu) f.AddBad("官鬼临白虎发动，此屋人有灾殃。");
    if (Present(officer) && Moving(officer) && officer.changeCode == kChangeTomb) f.AddBad("鬼化入墓，此屋不吉利。");
    if (W == kGuanGui) f.AddBad("鬼爻持世，女人染疯癫和蒙昧不明之事。");
    if (Present(officer) && Prosperous(officer) && Moving(officer) && Absent(offspring))
        f.AddBad("鬼兴无制，屋有怪异。");
    if (Present(officer) && Moving(officer) && (officer.trigram == kGen || officer.trigram == kKun))
        f.AddBad("鬼动坤艮宫中，主家中祖坟不安，兴灾作祸。");
    // A difference of 6 is a clash either way round, since 6 and -6 agree mod 12.
    if (floorMod(officer.branch - wealth.branch, 12) == 6) f.AddBad("财官相冲，夫妻反目。");
    if (Relation(wealth.branch, response.branch) == 2 && w.SpiritOf(wealth) == kXuanWu)
        f.AddBad("妻财与应相合，临玄武，主妻有外情。");
    if (Inner(wealth) && wealth.element == kShui && Strong(wealth)) f.AddNeutral("财临水而内旺，宜挖井。");
    if (Present(wealth) && Moving(wealth)) f.AddBad("财宜静不宜动，动则有耗损，而且妻有疾病，有后悔之事。");
    if (Prosperous(wealth) && Strong(wealth) && Weak(brother) && Present(offspring))
        f.AddGood("财爻无损，子孙爻出现，其宅荣丰。");
    // The month clashes 妻财, i.e. 妻财 in 月破.
    if (floorMod(month - wealth.branch, 12) == 6 && Moving(brother) && w.SpiritOf(brother) == kBaiHu)
        f.AddBad("财临月破，兄弟临白虎发动，主破夫家。");
    if (Present(wealth) && Moving(wealth) && Prosperous(wealth) && Present(offspring))
        f.AddBad("财得子孙生助动来克父母，主伤父母，爻临阳克父，爻临阴克母。");
    if (Absent(offspring)) f.AddBad("子孙为福神，卦无子孙财无源，必耗散，鬼无制，官灾是非多，为平常之屋。");
    if (Moving(offspring) && Present(offspring) && offspring.branch == day) f.AddBad("子孙临日辰动，剥官削职。");
    // Relations 2, 3 and 5 count as generating or combining.
    if (RelationIn(br(5), parent.branch, {2, 3, 5}) && rel(5) == kZiSun)
        f.AddNeutral("子孙爻临五爻与父爻相生合，是子承父业之家。");
    if (W == kQiCai && CountIs(offspring, 2)) f.AddGood("子孙内外生世，无冲克，多招财物。");
    if (RelationIn(day, world.branch, {2, 3}) && RelationIn(day, w.GuaShen(), {2, 3}))
        f.AddGood("日辰与世身相生，主双胎。");
    if (ElementOfBranch(w.GuaShen()) == world.element && world.element == response.element)
        f.AddBad("身与世应同爻，主有两姓之子。");
    if ((wealth.element == kShui || wealth.element == kMu) && w.SpiritOf(wealth) == kQingLong)
        f.AddGood("青龙临水木财爻，主得妻财。");
    if (Present(wealth) && (w.SpiritOf(wealth) == kXuanWu || w.SpiritOf(wealth) == kGouChen))
        f.AddBad("勾陈玄武临财，女多凶祸。");
    if (officer.branch == month && w.SpiritOf(officer) == kGouChen && Moving(officer))
        f.AddBad(Inner(officer) ? "勾陈临月建逢鬼，内动宅神不安。" : "勾陈临月建逢鬼，外动谋事多迟滞。");
    if (sp(4) == kTengShe && moving(4)) f.AddBad("螣蛇主怪异之事，动于四爻上，家出怪异梦惊魂。");
    if (officer.digit % 2 == 0 && w.SpiritOf(officer) == kTengShe) {
        std::string s = "螣蛇临阴鬼，多做怪梦。";
        // The first sentence already names 螣蛇临阴鬼.
        if (Moving(officer)) s += Inner(officer) ? "内动奴婢、小儿走失。" : "外动防锉墙穿壁之贼。";
        f.AddNeutral(s);
    }

    // The spirits, line by line.
    for (int n = 1; n <= 6; ++n) {
        // Each of the six lines is tested for its spirit; one line can add several sentences.
        const int s = sp(n);
        const int b = br(n);
        // n - 1 == worldIndex covers 螣蛇 sitting on the world line itself.
        if (s == kTengShe && b == month && (RelationIn(b, world.branch, {1, 4}) || n - 1 == worldIndex))
            f.AddBad("螣蛇临月建，主有牵连之事，克世临世，宅主夜梦不安。");
        if (s == kTengShe && b == month && RelationIn(b, response.branch, {1, 4}))
            f.AddBad("螣蛇临月建，主有牵连之事，克应，宅母夜梦不宁。");
        if (s == kZhuQue && (b == month || b == day) && moving(n)) f.AddBad("朱雀临日月并动爻，须防火灾。");
        if (s == kBaiHu && rel(n) == kZiSun) f.AddBad("白虎临子孙，长房不安。");
        if (s == kBaiHu && voidLine(n) && !prosperous(n) && moving(n)) f.AddBad("白虎空亡休囚而动，主远年建造破旧之屋。");
        if (s == kXuanWu && peach(b)) f.AddBad("玄武合咸池，主阴私淫乱之事。");
    }

    // The hexagram as a whole and its elements.
    if (sp(3) == kBaiHu) f.AddBad("白虎临三爻，其家有人出家为僧、道。");
    if (!w.AnyMoving()) f.AddGood("六爻俱静人宅安。");
    if (moving(6)) {
        static constexpr std::array<std::string_view, 5> kTop = {
            "卦中上爻看动静，兄动夫妻不团圆。", "卦中上爻看动静，子孙动喜事重重。",
            "卦中上爻看动静，财动克父母，女人不正。", "卦中上爻看动静，官动灾祸难言。",
            "卦中上爻看动静，父动小儿忧。"};
        f.AddNeutral(std::string(kTop[rel(6) % 5]));
    }
    {
        // The triad of world, response and 妻财 counts only with exactly two 官鬼 lines; punishments
        // are left out.
        const int kind = engine.TripleBranchKind(world.branch, response.branch, wealth.branch);
        if (kind != kTripleNone && kind != kPunishPower && kind != kPunishUngrateful && CountIs(officer, 2))
            f.AddBad("世应财爻三合，逢两鬼，当有偏正之夫。");
    }
    // Exactly one of the two sentences is always added.
    if (RelationIn(world.branch, response.branch, {2, 3, 5}))
        f.AddGood("世应相生合吉利。");
    else
        f.AddBad("世应相克害不利。");
    {
        // A month of 水 or 木 is the same element as 木 or generates it, which is taken as wood in
        // season.
        const int monthElement = ElementOfBranch(month);
        bool woodMoves = false;
        for (int n = 1; n <= 6; ++n) woodMoves = woodMoves || (el(n) == kMu && moving(n));
        if (woodMoves && (monthElement == kShui || monthElement == kMu)) f.AddGood("木爻旺相发动，其屋建造宏丽。");
    }
    {
        bool mao = false;
        for (int n = 1; n <= 6; ++n) mao = mao || br(n) == kMao;
        if (mao) f.AddNeutral("卦中现卯木，必有篱笆，或有铁栏杆、围墙之类。");
    }
    {
        static constexpr std::array<std::array<std::string_view, 2>, 5> kBalance = {{
            {"测宅，卦中无水，沟流不通。", "测宅，卦中水多，则女人旺。"},
            {"测宅，卦中无木，床榻破而桌椅损。", "测宅，卦中木多，则人清秀。"},
            {"测宅，卦中无火，香火冷而灶失修。", "测宅，卦中火多，则人事烦。"},
            {"测宅，卦中无土，看平地而起高楼。", "测宅，卦中土多，则财帛盛。"},
            {"测宅，卦中无金，家资贫而人不居。", "测宅，卦中金多，则妇女多。"},
        }};
        // Counts the six lines by element; several elements can tie at the highest count, and each
        // tied element prosperous against the month gets its sentence. Example counts {0, 2, 2, 1,
        // 1}: 水 gets the sentence for none, and 木 and 火 each may get the sentence for many.
        std::array<int, 5> count{};
        for (int n = 1; n <= 6; ++n) ++count[el(n) % 5];
        const int most = *std::max_element(count.begin(), count.end());
        for (int e = 0; e < 5; ++e) {
            if (count[e] == 0) f.AddNeutral(std::string(kBalance[e][0]));
            if (count[e] == most && ProsperousAgainstMonth(e, month)) f.AddNeutral(std::string(kBalance[e][1]));
        }
    }
    // Every line that is 白虎, moving, void and weak adds its own sentence, so several lines can add
    // several.
    for (int n = 1; n <= 6; ++n) {
        const LineEval& line = w.Line(n - 1);
        if (sp(n) != kBaiHu || !moving(n) || !voidLine(n) || !Weak(line)) continue;
        static constexpr std::array<std::string_view, 5> kOld = {
            "临兄弟断为门户破旧。", "临子孙是墙壁破损。", "临妻财为厨房、房厅、储藏间等破旧。",
            "临官鬼是台阶损坏。", "临父母是堂宇破旧。"};
        // The tail sentence is picked by the line's relative, 兄弟 first.
        f.AddBad("白虎爻发动，若再临旬空、休囚死绝无生助，可断为旧宅危房。" + std::string(kOld[rel(n) % 5]));
    }
    if (Absent(officer)) f.AddBad("占房吉凶，官鬼爻为屋宇房厅，官鬼不上卦反而不好，为无厅之象。");
    // Relations 1 and 4 count as clashing or punishing the world.
    if (Present(officer) && Moving(officer) && Absent(wealth) && RelationIn(officer.branch, world.branch, {1, 4}))
        f.AddBad("鬼动财无，再克世刑宅爻，为凶宅。此谓“有鬼无财，灾生不已。");
    if (moving(3) && peach(br(3))) f.AddBad("门庭爻发动逢桃花，此宅中女人在风情场所谋生，或淫乱败名。");
    for (int n = 1; n <= 6; ++n) {
        if (sp(n) != kTengShe || el(n) != kMu) continue;
        const LineEval& line = w.Line(n - 1);
        std::string s = "螣蛇主出怪异奇特之事，再逢木爻临宅，必有是非纠缠，精神烦恼。";
        if (Weak(line) && PrisonOrDeath(line)) s += "又临死绝无气、主人抑郁、精神失常。";
        f.AddBad(s);
        // Stops at the first 螣蛇 wood line, so this sentence appears at most once.
        break;
    }

    // Closes the topic; nothing follows in this reading.
    EndTopic(ctx, text);
}
