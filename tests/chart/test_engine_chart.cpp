// Whole charts of three fixed casts, every field worked out by hand from the
// Na Jia, relative, spirit, use-line and evaluation rules (not taken from the
// program's output).
#include <gtest/gtest.h>

#include <string>

#include "chart/HexloreEx.h"

namespace {

enum Branch { 亥 = 0, 子, 丑, 寅, 卯, 辰, 巳, 午, 未, 申, 酉, 戌 };
enum Stem { 癸 = 0, 甲, 乙, 丙, 丁, 戊, 己, 庚, 辛, 壬 };
enum Trigram { 乾 = 0, 兑, 离, 震, 巽, 坎, 艮, 坤 };
enum Element { 水 = 0, 木, 火, 土, 金 };
enum Relative { 兄弟 = 0, 子孙, 妻财, 官鬼, 父母 };
enum Spirit { 玄武 = 0, 青龙, 朱雀, 勾陈, 螣蛇, 白虎 };
enum State { 旺 = 0, 相, 休, 囚, 死 };

LineBytes Bytes(int a, int b, int c, int d, int e, int f) {
    return {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c),
            static_cast<uint8_t>(d), static_cast<uint8_t>(e), static_cast<uint8_t>(f)};
}

GuaInfo Gua(const char* lines, int palace, int generation, int world, int upper, int lower, int palaceElement) {
    GuaInfo g;
    g.palace = static_cast<uint8_t>(palace);
    g.generation = static_cast<uint8_t>(generation);
    g.world = static_cast<uint8_t>(world);
    g.response = static_cast<uint8_t>((world + 3) % 6);
    g.upper = static_cast<uint8_t>(upper);
    g.lower = static_cast<uint8_t>(lower);
    g.palaceElement = static_cast<uint8_t>(palaceElement);
    g.lines = lines;
    return g;
}

// line, branch, count, score, digit, element, state, change code, relative,
// dark moving, void, changed void, trigram
LineEval Eval(int line, int branch, int count, int score, int digit, int element, int state, int code,
              int relative, int dark, int isVoid, int changedVoid, int trigram) {
    LineEval e;
    e.line = static_cast<uint8_t>(line);
    e.branch = static_cast<uint8_t>(branch);
    e.count = static_cast<uint8_t>(count);
    e.score = static_cast<uint32_t>(score);
    e.digit = static_cast<uint8_t>(digit);
    e.element = static_cast<uint8_t>(element);
    e.state = static_cast<uint8_t>(state);
    e.changeCode = static_cast<uint8_t>(code);
    e.relative = static_cast<uint8_t>(relative);
    e.darkMoving = static_cast<uint8_t>(dark);
    e.isVoid = static_cast<uint8_t>(isVoid);
    e.changedVoid = static_cast<uint8_t>(changedVoid);
    e.trigram = static_cast<uint8_t>(trigram);
    return e;
}

LineEval WithCount(LineEval e, int count) {
    e.count = static_cast<uint8_t>(count);
    return e;
}

std::string ChangedOf(std::string s) {
    for (char& ch : s) ch = ch == '3' ? '2' : ch == '4' ? '1' : ch;
    return s;
}

ChartData Compute(const char* lines, int useGod, int birthYear, const MPillarSet& pillars,
                  const ChartSettings& settings = {}) {
    CastInput in;
    in.mainLines = lines;
    in.changedLines = ChangedOf(lines);
    in.useGod = static_cast<uint8_t>(useGod);
    in.birthYear = static_cast<int16_t>(birthYear);
    ChartData chart;
    std::string error;
    EXPECT_TRUE(ComputeChartOnPillars(in, settings, pillars, chart, error)) << error;
    return chart;
}

// Field by field, so a failure names the field.
void ExpectSameChart(const ChartData& got, const ChartData& want) {
    EXPECT_EQ(got.pillars, want.pillars);
    EXPECT_EQ(got.spirit, want.spirit);
    EXPECT_EQ(got.guaShen, want.guaShen);
    EXPECT_EQ(got.branch, want.branch);
    EXPECT_EQ(got.relative, want.relative);
    EXPECT_EQ(got.stem, want.stem);
    EXPECT_EQ(got.changedBranch, want.changedBranch);
    EXPECT_EQ(got.changedRelative, want.changedRelative);
    EXPECT_EQ(got.changedStem, want.changedStem);
    EXPECT_EQ(got.useLine, want.useLine);
    EXPECT_EQ(got.useCount, want.useCount);
    EXPECT_EQ(got.useBranch, want.useBranch);
    EXPECT_EQ(got.useRelative, want.useRelative);
    EXPECT_EQ(got.useElement, want.useElement);
    EXPECT_EQ(got.useElements, want.useElements);
    EXPECT_EQ(got.useRelative2, want.useRelative2);
    EXPECT_EQ(got.useRelatives, want.useRelatives);
    EXPECT_EQ(got.mainGua, want.mainGua);
    EXPECT_EQ(got.mutualGua, want.mutualGua);
    EXPECT_EQ(got.changedGua, want.changedGua);
    EXPECT_EQ(got.oppositeGua, want.oppositeGua);
    EXPECT_EQ(got.reversedGua, want.reversedGua);
    EXPECT_EQ(got.movingCount, want.movingCount);
    EXPECT_EQ(got.birthPillar, want.birthPillar);
    EXPECT_EQ(got.hidden, want.hidden);
    EXPECT_EQ(got.hasHidden, want.hasHidden);
    EXPECT_EQ(got.voidBranch, want.voidBranch);
    EXPECT_EQ(got.outerEcho, want.outerEcho);
    EXPECT_EQ(got.innerEcho, want.innerEcho);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(got.useEvals[r], want.useEvals[r]) << "useEvals " << r;
    EXPECT_EQ(got.worldEval, want.worldEval);
    EXPECT_EQ(got.responseEval, want.responseEval);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(got.lineEvals[k], want.lineEvals[k]) << "lineEvals " << k;
    EXPECT_EQ(got.middleLines, want.middleLines);
    EXPECT_EQ(got, want);  // nothing else differs either
}

}  // namespace

// 地天泰, no moving line, use god 妻财; 丙寅 month, 戊午 day.
TEST(EngineChart, StillCastOfTai) {
    const MPillarSet pillars{41, 3, 55, 49, 1};
    ChartData w;
    w.pillars = pillars;
    w.spirit = Bytes(勾陈, 螣蛇, 白虎, 玄武, 青龙, 朱雀);  // 戊 day
    w.guaShen = 寅;                                      // yang world line on the third line
    w.branch = Bytes(子, 寅, 辰, 丑, 亥, 酉);
    w.relative = Bytes(妻财, 官鬼, 兄弟, 兄弟, 妻财, 子孙);
    w.stem = Bytes(甲, 甲, 甲, 癸, 癸, 癸);
    w.changedBranch = w.branch;
    w.changedRelative = {};
    w.changedStem = w.stem;
    // 妻财 on 子 (line 0) and 亥 (line 4), equally far from the world (line 2): the lower one.
    w.useLine = 0;
    w.useCount = 2;
    w.useBranch = 子;
    w.useElement = 水;
    w.useRelative = w.useRelative2 = 妻财;
    w.useElements = {金, 土, 火, 木};
    w.useRelatives = {子孙, 兄弟, 父母, 官鬼};
    w.mainGua = Gua("222111", 坤, 4, 2, 坤, 乾, 土);
    w.mutualGua = Gua("221211", 兑, 8, 2, 震, 兑, 金);     // 雷泽归妹
    w.changedGua = w.mainGua;
    w.oppositeGua = Gua("111222", 乾, 4, 2, 乾, 坤, 金);   // 天地否
    w.reversedGua = w.oppositeGua;
    w.movingCount = 0;
    w.birthPillar = 7;  // 1990 庚午
    w.hidden[0] = {5, 巳};  // 父母 missing: 巳 on the second line of 坤为地
    w.hasHidden = 1;
    w.voidBranch = {子, 丑};
    // Month 寅 (wood), day 午: 火 and 金 gain from the day.
    const LineEval l0 = Eval(0, 子, 1, 0, 1, 水, 休, 0, 妻财, 0, 1, 1, 乾);
    const LineEval l1 = Eval(1, 寅, 1, 1, 1, 木, 旺, 0, 官鬼, 0, 0, 0, 乾);
    const LineEval l2 = Eval(2, 辰, 1, 0, 1, 土, 死, 7, 兄弟, 0, 0, 0, 乾);  // a still 辰 is its own tomb
    const LineEval l3 = Eval(3, 丑, 1, 0, 2, 土, 死, 0, 兄弟, 0, 1, 1, 坤);
    const LineEval l4 = Eval(4, 亥, 1, 0, 2, 水, 休, 0, 妻财, 0, 0, 0, 坤);
    const LineEval l5 = Eval(5, 酉, 1, 1, 2, 金, 囚, 0, 子孙, 0, 0, 0, 坤);
    w.lineEvals = {l0, l1, l2, l3, l4, l5};
    w.useEvals = {WithCount(l2, 2),  // 兄弟 on 辰 and 丑: the world line
                  l5, WithCount(l0, 2), l1,
                  // 父母 hidden: 巳 at line 1, 相 and 帝旺 on the day; the still line keeps it
                  Eval(1, 巳, 0, 2, 1, 火, 相, 0, 父母, 0, 0, 0, 乾)};
    w.worldEval = l2;
    w.responseEval = l5;
    w.middleLines = {3, 4};

    ExpectSameChart(Compute("222111", 2, 1990, pillars), w);
}

// 天风姤 with its first and fifth lines moving into 火天大有; 妻财 hidden
// under the second line; 壬申 month, 丙子 day.
TEST(EngineChart, TwoMovingLinesAndAHiddenUseGod) {
    const MPillarSet pillars{41, 9, 13, 25, 0};
    ChartData w;
    w.pillars = pillars;
    w.spirit = Bytes(朱雀, 勾陈, 螣蛇, 白虎, 玄武, 青龙);  // 丙 day
    w.guaShen = 午;                                      // yin world line on the first line
    w.branch = Bytes(丑, 亥, 酉, 午, 申, 戌);
    w.relative = Bytes(父母, 子孙, 兄弟, 官鬼, 兄弟, 父母);
    w.stem = Bytes(辛, 辛, 辛, 壬, 壬, 壬);
    w.changedBranch = Bytes(子, 寅, 辰, 酉, 未, 巳);
    w.changedRelative = Bytes(子孙, 妻财, 父母, 兄弟, 父母, 官鬼);  // against 乾's metal
    w.changedStem = Bytes(甲, 甲, 甲, 己, 己, 己);
    w.useLine = 1;  // from 乾为天: 寅 on the second line
    w.useCount = 0;
    w.useBranch = 寅;
    w.useElement = 木;
    w.useRelative = w.useRelative2 = 妻财;
    w.useElements = {水, 金, 土, 火};
    w.useRelatives = {子孙, 兄弟, 父母, 官鬼};
    w.mainGua = Gua("131114", 乾, 2, 0, 乾, 巽, 金);
    w.mutualGua = Gua("111111", 乾, 1, 5, 乾, 乾, 金);
    w.changedGua = Gua("121111", 乾, 8, 2, 离, 乾, 金);    // 火天大有
    w.oppositeGua = Gua("222221", 坤, 2, 0, 坤, 震, 土);   // 地雷复
    w.reversedGua = Gua("211111", 坤, 6, 4, 兑, 乾, 土);   // 泽天夬
    w.movingCount = 2;
    w.birthPillar = 57;  // birth year 0
    w.hidden[0] = {5, 寅};
    w.hasHidden = 1;
    w.voidBranch = {申, 酉};
    w.outerEcho = 0;
    w.innerEcho = 1;  // 巽 into 乾: 反吟
    // Month 申 (metal), day 子: 水 木 土 gain from the day.
    const LineEval l0 = Eval(0, 丑, 1, 1, 4, 土, 休, 6, 父母, 0, 0, 0, 巽);  // into its partner 子
    const LineEval l1 = Eval(1, 亥, 1, 2, 1, 水, 相, 0, 子孙, 0, 0, 0, 巽);
    const LineEval l2 = Eval(2, 酉, 1, 1, 1, 金, 旺, 0, 兄弟, 0, 1, 0, 巽);
    const LineEval l3 = Eval(3, 午, 1, 0, 1, 火, 囚, 0, 官鬼, 0, 0, 1, 乾);
    const LineEval l4 = Eval(4, 申, 1, 1, 3, 金, 旺, 4, 兄弟, 0, 1, 0, 乾);  // 未 generates it
    const LineEval l5 = Eval(5, 戌, 1, 1, 1, 土, 休, 0, 父母, 0, 0, 0, 乾);
    w.lineEvals = {l0, l1, l2, l3, l4, l5};
    w.useEvals = {WithCount(l4, 2),  // 兄弟 on 酉 and 申: the moving one
                  l1,
                  Eval(1, 寅, 0, 1, 1, 木, 死, 0, 妻财, 0, 0, 0, 巽),
                  l3,
                  WithCount(l0, 2)};  // 父母 on 丑 and 戌: the moving one
    w.worldEval = l0;
    w.responseEval = l3;
    w.middleLines = {1, 2};

    ExpectSameChart(Compute("131114", 2, 0, pillars), w);
}

// 火地晋 (游魂 of 乾) with its third line moving into 火山旅; 乾 from 午 and
// every hidden spirit listed; use god the world line; 丙子 month, 癸亥 day.
TEST(EngineChart, WanderingSoulWithAllHiddenSpirits) {
    const MPillarSet pillars{41, 13, 0, 49, 0};
    ChartSettings settings;
    settings.qiangua = 1;
    settings.fushen = 1;
    ChartData w;
    w.pillars = pillars;
    w.spirit = Bytes(玄武, 青龙, 朱雀, 勾陈, 螣蛇, 白虎);  // 癸 day
    w.guaShen = 卯;                                      // yang world line on the fourth line
    w.branch = Bytes(未, 巳, 卯, 酉, 未, 巳);
    w.relative = Bytes(父母, 官鬼, 妻财, 兄弟, 父母, 官鬼);
    w.stem = Bytes(乙, 乙, 乙, 己, 己, 己);
    w.changedBranch = Bytes(辰, 午, 申, 酉, 未, 巳);
    w.changedRelative = Bytes(父母, 官鬼, 兄弟, 兄弟, 父母, 官鬼);
    w.changedStem = Bytes(丙, 丙, 丙, 己, 己, 己);
    w.useLine = 3;
    w.useCount = 1;
    w.useBranch = 酉;
    w.useElement = 金;
    w.useRelative = w.useRelative2 = 兄弟;
    w.useElements = {土, 火, 木, 水};
    w.useRelatives = {父母, 官鬼, 妻财, 子孙};
    w.mainGua = Gua("121422", 乾, 7, 3, 离, 坤, 金);
    w.mutualGua = Gua("212122", 兑, 5, 3, 坎, 艮, 金);     // 水山蹇
    w.changedGua = Gua("121122", 离, 2, 0, 离, 艮, 火);    // 火山旅
    w.oppositeGua = Gua("212111", 坤, 7, 3, 坎, 乾, 土);   // 水天需
    w.reversedGua = Gua("222121", 坎, 7, 3, 坤, 离, 水);   // 地火明夷
    w.movingCount = 1;
    w.birthPillar = 17;  // -100: 庚辰
    // 乾为天 from 午: 午 申 戌 子 寅 辰, grouped by relative, bottom first.
    w.hidden = {HiddenSpirit{5, 申}, {3, 子}, {2, 寅}, {6, 午}, {4, 戌}, {1, 辰}};
    w.hasHidden = 1;
    w.voidBranch = {子, 丑};
    w.outerEcho = 0;
    w.innerEcho = 1;  // 坤 into 艮: 反吟
    // Month 子 (water), day 亥: 水 木 土 gain from the day.
    const LineEval l0 = Eval(0, 未, 1, 1, 2, 土, 囚, 0, 父母, 0, 0, 0, 坤);
    const LineEval l1 = Eval(1, 巳, 1, 0, 2, 火, 死, 0, 官鬼, 0, 0, 0, 坤);
    const LineEval l2 = Eval(2, 卯, 1, 2, 4, 木, 相, 3, 妻财, 0, 0, 0, 坤);  // 申 controls it
    const LineEval l3 = Eval(3, 酉, 1, 0, 1, 金, 休, 0, 兄弟, 0, 0, 0, 离);
    const LineEval l4 = Eval(4, 未, 1, 1, 2, 土, 囚, 0, 父母, 0, 0, 0, 离);
    const LineEval l5 = Eval(5, 巳, 1, 0, 1, 火, 死, 0, 官鬼, 0, 0, 0, 离);
    w.lineEvals = {l0, l1, l2, l3, l4, l5};
    w.useEvals = {l3,
                  // 子孙 hidden: 子 under the fourth line, 旺 and void
                  Eval(3, 子, 0, 2, 1, 水, 旺, 0, 子孙, 0, 1, 0, 离),
                  l2,
                  WithCount(l1, 2),   // 官鬼 on the second and sixth lines, equally far: the lower
                  WithCount(l0, 2)};  // 父母 on the first and fifth: the response line
    w.worldEval = l3;
    w.responseEval = l0;
    w.middleLines = {1, 2};

    ExpectSameChart(Compute("121422", 5, -100, pillars, settings), w);
}
