// The lawsuit, marriage and grave-site readings over every line string and
// every day: what must hold for any chart.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "SweepHarness.h"
#include "TopicFixture.h"
#include "judgments/RuleVocabulary.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topictest;

namespace {

// Checks the lawsuit, marriage and grave-site topic outputs on the charts the sweep helpers
// supply. Each check runs the topic function into an empty string, requires its fixed header and
// no timing section, and splits the text into sentences. It then counts known sentences against
// ChartWords facts: world and response scores, relatives, elements and moving lines. The marriage
// text is further cut at two divider lines into a shared part, a wife part and a husband part.
// CheckOpening verifies the single opening sentence of each partner part, classed by its verdict.
// CheckAll runs the three checks through CheckInTurn.
const std::string kLawsuitHeader = "官讼预测：（凡遇讼事打官司，世为自己，应为他人）\r\n\r\n";
const std::string kMarriageHeader = "婚姻预测：（男看妻财，女看官鬼，配合世应）\r\n\r\n";
const std::string kGraveHeader = "阴宅预测：（世爻为坐山，应爻为案山，青龙左山，白虎右山，综合分析）\r\n\r\n";
// Each divider must occur exactly once, the man's before the woman's. The marriage check slices
// the text at them.
const std::string kManDivider = "=============男测婚姻========\r\n";
const std::string kWomanDivider = "=============女测婚姻========\r\n";

// The sentence marks of a score 0..2: weak bad, middle neutral, strong good.
constexpr std::array<std::string_view, 3> kMarkOfScore = {"☆", "●", "★"};

void CheckLawsuit(CHexloreEx& engine, const std::string& what) {
    using namespace topic;
    const ChartWords w(engine.Chart());
    std::string text;
    JudgeGuanSong(engine, text);
    ASSERT_EQ(text.rfind(kLawsuitHeader, 0), 0u) << what;
    ASSERT_EQ(text.find("定应期"), std::string::npos) << what;
    const auto s = Sentences(text, kLawsuitHeader);

    const std::array<std::string, 3> strength = {"☆世爻偏弱，自己这方胜算偏低。", "●世爻平和，不利、有利因素各半。",
                                                 "★世爻偏强，比较容易赢得官司。"};
    // The world score, cast to int, is the index into strength. For example, score 2 requires only
    // the ★ strong sentence once, and the other two not at all.
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(CountOf(s, strength[k]), static_cast<int>(w.World().score) == k ? 1 : 0) << what;
    ASSERT_EQ(CountAny(s, {"★世比应强，容易赢得官司。", "●世应比和，官司打得难解难分。", "☆应比世强，官司不好取胜。"}), 1)
        << what;
    // Exactly one of the two sentences saying who brought the suit must appear.
    ASSERT_EQ(CountAny(s, {"●父母爻不临世或者静止，对方告我。", "●父母爻持世或者发动，为我告对方。"}), 1) << what;

    // Each value is 1 when the world line (or the response line) holds 妻财, else 0. Both of the
    // paired "has reason" sentences for that side must then appear that many times.
    const int worldWealth = w.W() == kQiCai ? 1 : 0;
    const int responseWealth = w.R() == kQiCai ? 1 : 0;
    ASSERT_EQ(CountOf(s, "★世爻临财，我方有理。"), worldWealth) << what;
    ASSERT_EQ(CountOf(s, "●占讼以财爻为理，世临财爻，我有理。"), worldWealth) << what;
    ASSERT_EQ(CountOf(s, "☆应爻临财，对方有理。"), responseWealth) << what;
    ASSERT_EQ(CountOf(s, "●占讼以财爻为理，应临财爻，他有理。"), responseWealth) << what;

    // The file only changes when it moves.
    const LineEval& parent = w.Rel(kFuMu);
    if (!(Present(parent) && Moving(parent))) {
        ASSERT_EQ(CountOf(s, "☆父母爻为案卷，化兄、化墓，皆为文书不强。"), 0) << what;
        ASSERT_EQ(CountOf(s, "☆父母爻为案卷，化财为有破绽。"), 0) << what;
    }
    // Lead texts never stand alone.
    for (const auto& x : s) {
        if (StartsWith(x, "★若是服刑期间卜卦，")) ASSERT_NE(x, "★若是服刑期间卜卦，") << what;
        // A mediation sentence must go on to name whose side mediates; it may not stop after its
        // opening clause.
        if (StartsWith(x, "★世应虽不生合，而子孙发动者，")) {
            ASSERT_TRUE(EndsWith(x, "我方亲友在中间调解。") || EndsWith(x, "是他方亲友在中间调解。")) << what << x;
        }
    }
}

// One opening per partner block, classed by the verdict it ends with.
void CheckOpening(const std::vector<std::string>& s, const topic::ChartWords& w, int relative,
                  const std::array<std::string_view, 3>& verdicts, const std::string& what) {
    using namespace topic;
    const LineEval& r = w.Rel(relative);
    const std::string place = std::to_string(LineNo(r)) + "爻" + std::string(RelativeName(relative));
    // The present lead is a space plus the place, for example " 3爻妻财". The hidden lead starts with
    // 可看伏神. Either one must open the sentence body right after the mark.
    const std::string lead = Present(r) ? " " + place : "可看伏神 " + place;
    int found = 0;
    for (const auto& x : s) {
        // Sentences shorter than a mark are skipped before substr(3) is taken, because substr(3)
        // on them would throw.
        if (x.size() < 3 || !StartsWith(std::string_view(x).substr(3), lead)) continue;
        ++found;
        int k = 0;
        while (k < 3 && !EndsWith(x, verdicts[k])) ++k;
        // k stops at the first verdict the sentence ends with; 3 means none matched, and the check
        // fails. Otherwise the mark must be kMarkOfScore[k].
        ASSERT_LT(k, 3) << what << " " << x;
        ASSERT_EQ(std::string_view(x).substr(0, 3), kMarkOfScore[k]) << what << " " << x;
    }
    ASSERT_EQ(found, 1) << what << " " << lead;
}

void CheckMarriage(CHexloreEx& engine, const std::string& what) {
    using namespace topic;
    const ChartWords w(engine.Chart());
    std::string text;
    JudgeHunYun(engine, text);
    ASSERT_EQ(text.rfind(kMarriageHeader, 0), 0u) << what;
    ASSERT_EQ(text.find("定应期"), std::string::npos) << what;
    const size_t man = text.find(kManDivider);
    const size_t woman = text.find(kWomanDivider);
    ASSERT_NE(man, std::string::npos) << what;
    ASSERT_NE(woman, std::string::npos) << what;
    ASSERT_LT(man, woman) << what;
    // Searching again from one past each divider shows that each divider appears only once.
    ASSERT_EQ(text.find(kManDivider, man + 1), std::string::npos) << what;
    ASSERT_EQ(text.find(kWomanDivider, woman + 1), std::string::npos) << what;

    // Each part uses its own leading divider as its header. The shared part runs up to the man
    // divider, the wife part lies between the two dividers, and the husband part runs from the
    // woman divider to the end.
    const auto both = Sentences(text.substr(0, man), kMarriageHeader);
    const auto wife = Sentences(text.substr(man, woman - man), kManDivider);
    const auto husband = Sentences(text.substr(woman), kWomanDivider);

    int goBetween = 0;
    for (const auto& x : both) goBetween += StartsWith(x, "●测媒人看间爻，") ? 1 : 0;
    ASSERT_EQ(goBetween, 1) << what;
    ASSERT_EQ(CountOf(both, "★六爻安静家和睦。"), w.AnyMoving() ? 0 : 1) << what;
    // One sentence per relative that moves (two lines of one relative share it).
    int quarrels = 0, expected = 0;
    // Every shared sentence ending in 不和。 counts as one quarrel.
    for (const auto& x : both) quarrels += EndsWith(x, "不和。") ? 1 : 0;
    bool counted[5] = {};
    for (int i = 0; i < 6; ++i) {
        const int r = w.RelativeAt(i);
        if (!w.MovingAt(i) || r == kZiSun || counted[r]) continue;
        // counted stops a relative on two moving lines from adding twice, and 子孙 is skipped. For
        // example, two moving 兄弟 lines and one moving 父母 line expect 2 quarrels.
        counted[r] = true;
        ++expected;
    }
    ASSERT_EQ(quarrels, expected) << what;

    // The wife part opens on 妻财 and the husband part on 官鬼, each with its own three verdicts.
    CheckOpening(wife, w, kQiCai,
                 {"财爻偏弱，主妻貌不佳，或身体、能力弱。", "财爻平和，主妻一般。", "财爻偏强，主妻貌美，或聪明能干。"}, what);
    CheckOpening(husband, w, kGuanGui,
                 {"官爻偏弱，主夫貌不佳，或身体、能力弱。", "官爻平和，主夫一般。", "官爻偏强，主夫英俊，或聪明能干。"}, what);
    int looks = 0;
    // Each partner part must contain exactly one of its own looks sentences.
    for (const auto& x : wife) looks += StartsWith(x, "●占测女方相貌，需看财爻。") ? 1 : 0;
    ASSERT_EQ(looks, 1) << what;
    looks = 0;
    for (const auto& x : husband) looks += StartsWith(x, "●占测男方相貌，需看官爻。") ? 1 : 0;
    ASSERT_EQ(looks, 1) << what;
}

void CheckGraveSite(CHexloreEx& engine, const std::string& what) {
    using namespace topic;
    const ChartWords w(engine.Chart());
    std::string text;
    JudgeYinZhai(engine, text);
    ASSERT_EQ(text.rfind(kGraveHeader, 0), 0u) << what;
    ASSERT_EQ(text.find("定应期"), std::string::npos) << what;
    const auto s = Sentences(text, kGraveHeader);

    // Exactly one world-mountain sentence and exactly one response-mountain sentence must appear,
    // whatever the strength or motion.
    ASSERT_EQ(CountAny(s, {"●世爻不旺，坐山乃平常山峰。", "●世爻生旺，坐山高耸。",
                           "●世爻生旺并且发动，坐山高大雄壮，有好穴地。"}),
              1)
        << what;
    ASSERT_EQ(CountAny(s, {"●应爻不旺，案山乃平常山峰。", "●应爻生旺，案山高耸。", "●应爻生旺并且发动，案山耸立秀丽。"}), 1)
        << what;
    static constexpr std::array<const char*, 5> kFront = {
        "●应爻为案山，属水，乃一起一伏，作祥云状。", "●应爻为案山，属木，案有文笔峰。",
        "●应爻为案山，属火，旗山文笔，有笔架峰。", "●应爻为案山，属土，为方山，高如御屏，低如横琴。",
        "●应爻为案山，属金，多尖山。"};
    // kFront is indexed by element code. Only the sentence for the response line's element may
    // appear, and it must appear once.
    for (int e = 0; e < 5; ++e) ASSERT_EQ(CountOf(s, kFront[e]), e == w.Response().element ? 1 : 0) << what;
    ASSERT_EQ(CountAny(s, {"●间爻(世应之间的二爻)安静，明堂积水成池。", "●间爻(世应之间的二爻)有发动，明堂水流倾泻。"}), 1)
        << what;
    if (OnLine(w.World(), 6)) {
        for (const auto& x : s) ASSERT_FALSE(StartsWith(x.substr(3), "上爻是水口，与世爻")) << what;
    }
    bool water = false;
    for (int i = 0; i < 6; ++i) water = water || w.ElementAt(i) == kShui;
    // A chart with no water line requires exactly one of the two no-water sentences; any water
    // line forbids both.
    ASSERT_EQ(CountAny(s, {"●卦中无水爻可言无水，必须推究玄武，更值空亡，此地决然无水。", "●卦中无水爻，此地缺水。"}),
              water ? 0 : 1)
        << what;
}

void CheckAll(CHexloreEx& engine, const std::string& what) {
    CheckInTurn(engine, what, {&CheckLawsuit, &CheckMarriage, &CheckGraveSite});
}

}  // namespace

// Every line string, moving digits included, on a few pillar sets (with and
// without the 午 start of 乾's Na Jia), with another use god for the case.
// Each pillar set: month, day, 乾 start, use god, year.
TEST(LawsuitMarriageGraveSweep, AllLineStrings) {
    SweepAllLineStrings({{3, 1, 0, 2, 41}, {0, 0, 0, 3, 0}, {14, 59, 1, 4, 11}, {47, 30, 0, 1, 59}}, &CheckAll);
}

// The 64 still hexagrams on every day of the cycle in every month.
TEST(LawsuitMarriageGraveSweep, StillHexagramsEveryDayAndMonth) {
    // The lambda builds a StillCast from one value, (month * 7 + day) % 60. For example, month 2
    // on day 5 gives 19.
    SweepStillHexagrams([](int, int month, int day) { return StillCast{(month * 7 + day) % 60}; }, &CheckAll);
}
