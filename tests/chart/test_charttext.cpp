// The whole chart text of two fixed casts in both layouts, written out by hand
// from the layout rules (see test_charttext_fixtures.h for the casts), the
// format of every block, the memo, and the header variants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/ChartText.h"
#include "chart/test_charttext_fixtures.h"

using namespace charttext_fixture;

namespace {

// Header of cast A: Beijing time, coins (no method line), 正月 初十日, 巳 hour.
const std::string kHeaderA =
    "求测人：张三(年命：庚午),预测地:北京\n"
    "起卦方式：铜钱摇卦   占问事宜：%s%d求财\r\n"
    "起卦公历：2024年2月19日10时30分(北京时间)\r\n"
    "起卦农历：二○二四年 正月 初十日 巳时\r\n"
    "立春:2024年2月4日16时27分，惊蛰:2024年3月5日10时23分\r\n";

// Pillar line, name line, chart table with a hidden 妻财 on row 5 (10 blanks elsewhere), stars of 癸丑.
const std::string kTablesA =
    "\r\n"
    "干支：甲辰年  丙寅月  癸丑日  丁巳时  (卦身：午)\r\n"
    "\r\n"
    "卦名　天风姤(乾宫2)  之  火天大有(乾宫8)  [空亡:寅、卯]\r\n"
    "\r\n"
    "白虎          ━━━　父母戌土      ━━━　官鬼巳火 应 \r\n"
    "\r\n"
    "螣蛇          ━━━○兄弟申金      ━　━　父母未土    \r\n"
    "\r\n"
    "勾陈          ━━━　官鬼午火 应   ━━━　兄弟酉金    \r\n"
    "\r\n"
    "朱雀          ━━━　兄弟酉金      ━━━　父母辰土 世 \r\n"
    "\r\n"
    "青龙 妻财寅木 ━━━　子孙亥水      ━━━　妻财寅木    \r\n"
    "\r\n"
    "玄武          ━　━ｘ父母丑土 世   ━━━　子孙子水    \r\n"
    "\r\n"
    "\r\n"
    "神煞：驿马-亥　桃花-午　日禄-子　贵人-卯、巳　太极-巳、申\r\n"
    "　　　羊刃-丑　华盖-丑　将星-酉　劫煞-寅　灾煞-卯　金舆-寅　\r\n"
    "\r\n";

// Use-god analysis of cast A: hidden use god, flying spirit, two moving lines.
const std::string kAnalysisA =
    "爻像解析：\r\n"
    "【用神】\r\n"
    "　　未上卦，可借 2爻妻财寅木伏神为用。用神寅木旺于月令,冠带于日辰,逢空亡。(劫煞-金舆)(2.0)\r\n"
    "　　用神在内卦反吟。\r\n"
    "\r\n"
    "  ◇综合判断：用神偏强。此卦吉利，事多顺利，谋望可成。\n"
    "  ◇世爻克耗用神，此卦阻扰用神，破坏阻力强，干扰事物的发展。\n"
    "  ◇动爻过多，可直接看世爻和用神断卦。\n"
    "  ★飞神：2爻子孙亥水休于月令,衰于日辰,亥寅飞神与月令六合。(驿马)(-0.5)\n"
    "  ◇飞神和伏神相合，冲开飞神之日，伏神可用，其事可谋。\n"
    "\n"
    "★原神：2爻子孙亥水休于月令,衰于日辰,亥寅2爻与月令六合。(驿马)(-0.5)\n"
    "  ◇原神偏弱，主所测事物得外力之助甚少。\n"
    "★忌神：3爻兄弟酉金囚于月令,墓于日辰。(将星)(0.9)\n"
    "  ◇5爻兄弟申金囚于月令,墓于日辰,化回头生,申寅5爻与月令相冲。(太极)(-1.0)\n"
    "  ◇忌神平和，主所测事物遇外部阻力不大，尚不构成对自身的威胁。\r\n"
    "\r\n"
    "【世爻】\r\n"
    "　　父母丑土死于月令,衰于日辰,化耗气,化六合。(羊刃-华盖)(1.0)\n"
    "  ◇父母爻持世：为辛苦劳碌之神，主劳碌奔波，测婚姻、子孙不利，但利文书、考试。\n"
    "  ◇应爻官鬼午火相于月令,养于日辰,午丑应爻与日辰相害。(桃花)(1.0)\n"
    "  ◇应爻生扶世爻，为他人来助我，得人和。\r\n"
    "\r\n"
    "【定应期】\r\n"
    "  ○用神伏藏，要到出现之 寅年月日时或冲飞神之 巳年月日时，所测之事才会发生。\r\n"
    "  ○用神逢空亡，要到出空之期或填实之寅、卯年月日时，所测之事才会应验。\r\n"
    "  ○应期可在春夏之交，辰、巳年月日时。\r\n"
    "\r\n"
    "【吉神凶煞】\r\n"
    "1爻值:羊刃-华盖-  2爻值:驿马-       3爻值:将星-       \r\n"
    "4爻值:桃花-       5爻值:太极-       6爻值:            \r\n";

// Classic texts, lesson, explanation and old judgments of 姤 (stand-in texts).
const std::string kClassicA =
    "\r\n"
    "易经卦爻辞(原文)：\r\n"
    "◆姤：经文。\r\n"
    "  彖曰：彖文。\r\n"
    "  象曰：象文。\r\n"
    "\r\n"
    "◇初六：一。\r\n"
    "  象曰：一象。\r\n"
    "◇九二：二。\r\n"
    "  象曰：二象。\r\n"
    "◇九三：三。\r\n"
    "  象曰：三象。\r\n"
    "◇九四：四。\r\n"
    "  象曰：四象。\r\n"
    "◇九五：五。\r\n"
    "  象曰：五象。\r\n"
    "◇上九：六。\r\n"
    "  象曰：六象。\r\n"
    "\r\n"
    "易经卦爻辞(白话)：\r\n"
    "【古经】姤白话。\r\n"
    "  初六白话。\r\n"
    "\r\n"
    "【彖传】姤彖注。\r\n"
    "\r\n"
    "【象传】姤象注。\r\n"
    "\r\n"
    "六十四金钱课：\r\n"
    "主卦断：姤课。\r\n"
    "断曰：姤断。\r\n"
    "\r\n"
    "卦象解说：\r\n"
    "天风姤（姤卦）\r\n"
    "中下卦\r\n"
    "\r\n"
    "\r\n"
    "六爻古断：\r\n"
    "占天时:风。\r\n"
    "占婚姻:慎。\r\n"
    "\r\n"
    "\r\n"
    "\r\n";

// Five-hexagram table with moving lines.
const std::string kFiveA =
    "干支：  甲辰年  丙寅月  癸丑日  丁巳时\r\n"
    "\r\n"
    "　\r\n"
    "　天风姤        乾为天        火天大有      地雷复        泽天夬        \r\n"
    "  【主卦】      【互卦】      【变卦】      【错卦】      【综卦】\r\n"
    "  ▅▅▅▅▅　  ▅▅▅▅▅　  ▅▅▅▅▅　  ▅▅　▅▅　  ▅▅　▅▅　\r\n"
    "  ▅▅▅▅▅○  ▅▅▅▅▅　  ▅▅　▅▅　  ▅▅　▅▅　  ▅▅▅▅▅　\r\n"
    "  ▅▅▅▅▅　  ▅▅▅▅▅　  ▅▅▅▅▅　  ▅▅　▅▅　  ▅▅▅▅▅　\r\n"
    "\r\n"
    "  ▅▅▅▅▅　  ▅▅▅▅▅　  ▅▅▅▅▅　  ▅▅　▅▅　  ▅▅▅▅▅　\r\n"
    "  ▅▅▅▅▅　  ▅▅▅▅▅　  ▅▅▅▅▅　  ▅▅　▅▅　  ▅▅▅▅▅　\r\n"
    "  ▅▅　▅▅ｘ  ▅▅▅▅▅　  ▅▅▅▅▅　  ▅▅▅▅▅　  ▅▅▅▅▅　\r\n"
    "\r\n"
    "\r\n";

// Plum-blossom analysis: two moving lines, body = the world line's trigram.
const std::string kPlumA =
    "卦像解析：　\r\n"
    "★互卦：乾为天(乾宫)。\r\n"
    "  ◇体卦为下卦巽木旺于月令。\n"
    "  ◇用卦为上卦乾金囚于月令。用克体，百事凶，不利办事。\n"
    "  ◇查主、互、变三卦，生助体卦的卦数有 0个,力量:0。克泄耗体卦的卦数有 5个,力量:280。体卦被扼制，事物发展中遇到的阻力大，谋事难成。\r\n"
    "  ◇内卦反吟，有求测人不安之像，不利测事。\r\n"
    "\r\n"
    "★梅花易数断：\r\n"
    "  求名：巽名。\n"
    "  疾病：巽病。\n"
    "\r\n"
    "★主卦解说：天风姤--姤解。\r\n";

// Header of cast B: true solar time, time cast with ke, leap month.
const std::string kHeaderB =
    "求测人：李四(年命：庚申),预测地:广州,经度:112.5,纬度:23.1\r\n"
    "起卦方式：时间起卦   占问事宜：问事\r\n"
    "时间：2023年4月1日8时5分(年月日时刻)\r\n"
    "起卦公历：2023年4月1日8时5分(北京时间)\r\n"
    "起卦公历：2023年4月1日7时35分(真太阳时)\r\n"
    "起卦农历：二○二三年 闰二月十一日 辰时\r\n"
    "惊蛰:2023年3月6日4时36分，清明:2023年4月5日8时13分\r\n";

// Stems shown, no hidden spirit (4 blanks), no moving line (rows end "\n\n").
const std::string kTablesB =
    "\r\n"
    "干支：癸卯年  乙卯月  庚午日  庚辰时  甲申刻  (卦身：巳)\r\n"
    "\r\n"
    "卦名　乾为天(乾宫1)  [空亡:戌、亥]\r\n"
    "\r\n"
    "螣蛇    ━━━　父母壬戌土 世   \n"
    "\n"
    "勾陈    ━━━　兄弟壬申金      \n"
    "\n"
    "朱雀    ━━━　官鬼壬午火      \n"
    "\n"
    "青龙    ━━━　父母甲辰土 应   \n"
    "\n"
    "玄武    ━━━　妻财甲寅木      \n"
    "\n"
    "白虎    ━━━　子孙甲子水      \n"
    "\n"
    "\r\n"
    "神煞：驿马-申　桃花-卯　日禄-申　贵人-寅、午　太极-寅、亥\r\n"
    "　　　羊刃-酉　华盖-戌　将星-午　劫煞-亥　灾煞-子　金舆-戌　\r\n"
    "\r\n";

// Use god = world line: no world-on-use sentence; six-clash hexagram.
const std::string kAnalysisB =
    "爻像解析：\r\n"
    "【用神】\r\n"
    "　　取 6爻父母戌土为用。用神戌土死于月令,胎于日辰,逢空亡,戌卯用神与月令六合。(华盖-金舆)(0.5)\r\n"
    "　　主卦是六冲卦。\r\n"
    "\r\n"
    "  ◇综合判断：用神偏弱。不利测事，目的较难达到，可等待时机，不可贸然行事。\n"
    "  ◇无动爻，可直接看世爻和用神断卦。\n"
    "\n"
    "★原神：4爻官鬼午火相于月令,帝旺于日辰,午午4爻与日辰自刑。(贵人-将星)(3.0)\n"
    "  ◇原神偏强，外力之助影响大，能有效地促进事物自身的发展。\n"
    "★忌神：2爻妻财寅木旺于月令,死于日辰。(贵人-太极)(1.0)\n"
    "  ◇忌神平和，主所测事物遇外部阻力不大，尚不构成对自身的威胁。\r\n"
    "\r\n"
    "【世爻】\r\n"
    "　　父母戌土死于月令,胎于日辰,逢空亡,戌卯世爻与月令六合。(华盖-金舆)(0.5)\n"
    "  ◇父母爻持世：为辛苦劳碌之神，主劳碌奔波，测婚姻、子孙不利，但利文书、考试。\n"
    "  ◇应爻父母辰土死于月令,胎于日辰,辰卯应爻与月令相害。(0.0)\n"
    "  ◇应爻和世爻相冲，不得人和之助，与人合作之事不能成。\r\n"
    "\r\n"
    "【定应期】\r\n"
    "  ○用神不旺，要到生旺之年月日时，所测之事才会发生。\r\n"
    "  ○用神逢空亡，要到出空之期或填实之戌、亥年月日时，所测之事才会应验。\r\n"
    "  ○用神被月令合住，应期可发生在冲用神之 辰年月日时。\r\n"
    "  ○应期可在秋、九十月之交，戌、亥年月之时，五金年月日时。\r\n"
    "\r\n"
    "【吉神凶煞】\r\n"
    "1爻值:灾煞-       2爻值:贵人-太极-  3爻值:            \r\n"
    "4爻值:贵人-将星-  5爻值:驿马-日禄-  6爻值:华盖-金舆-  \r\n";

// 乾 ends with 用九.
const std::string kClassicB =
    "\r\n"
    "易经卦爻辞(原文)：\r\n"
    "◆乾：经文。\r\n"
    "  彖曰：彖文。\r\n"
    "  象曰：象文。\r\n"
    "\r\n"
    "◇初九：一。\r\n"
    "  象曰：一象。\r\n"
    "◇九二：二。\r\n"
    "  象曰：二象。\r\n"
    "◇九三：三。\r\n"
    "  象曰：三象。\r\n"
    "◇九四：四。\r\n"
    "  象曰：四象。\r\n"
    "◇九五：五。\r\n"
    "  象曰：五象。\r\n"
    "◇上九：六。\r\n"
    "  象曰：六象。\r\n"
    "◇用九：见群龙无首，吉。\r\n"
    "  象曰：用九，天德不可为首也。\r\n"
    "\r\n"
    "易经卦爻辞(白话)：\r\n"
    "【古经】乾白话。\r\n"
    "  初九白话。\r\n"
    "\r\n"
    "【彖传】乾彖注。\r\n"
    "\r\n"
    "【象传】乾象注。\r\n"
    "\r\n"
    "六十四金钱课：\r\n"
    "主卦断：乾课。\r\n"
    "断曰：乾断。\r\n"
    "\r\n"
    "卦象解说：\r\n"
    "乾为天（乾卦）  刚健\r\n"
    "上上卦\r\n"
    "\r\n"
    "\r\n"
    "六爻古断：\r\n"
    "占天时:晴。\r\n"
    "\r\n"
    "\r\n"
    "\r\n";

// Five-hexagram table without moving lines: the main hexagram only.
const std::string kFiveB =
    "干支：  癸卯年  乙卯月  庚午日  庚辰时  甲申刻\r\n"
    "\r\n"
    "　\r\n"
    "　乾为天        \r\n"
    "  【主卦】\r\n"
    "  ▅▅▅▅▅　\r\n"
    "  ▅▅▅▅▅　\r\n"
    "  ▅▅▅▅▅　\r\n"
    "  ▅▅▅▅▅　\r\n"
    "  ▅▅▅▅▅　\r\n"
    "  ▅▅▅▅▅　\r\n"
    "\r\n"
    "\r\n";

// Plum-blossom analysis without moving lines.
const std::string kPlumB =
    "卦像解析：　\r\n"
    "  ◇体卦为上卦乾金囚于月令。\n"
    "  ◇用卦为下卦乾金囚于月令。体用比和，百事顺遂，谋事易成。\r\n"
    "\r\n"
    "★梅花易数断：\r\n"
    "  家宅：乾宅。\n"
    "  出行：乾行。\n"
    "\r\n"
    "★主卦解说：乾为天--乾解。\r\n";

// Takes the input by value so that overriding displayStyle does not change the caller's fixture.
// WriteChartText picks the layout from that style: 0 gives the six-line text and 1 the
// hexagram-image text.
ChartTextOutput Written(ChartTextInput in, int style) {
    in.cast.displayStyle = static_cast<uint8_t>(style);
    ChartTextOutput out;
    WriteChartText(in, out);
    return out;
}

}  // namespace

TEST(ChartText, WholeTextOfTwoCastsInBothLayouts) {
    struct Case {
        const char* name;
        ChartTextInput in;
        int style;
        std::string expected;
    };
    // Both layouts share the header and the classic part. The six-line layout places tables and
    // use-god analysis between them, and the hexagram-image layout places the five-hexagram table
    // and the plum-blossom analysis there.
    const Case cases[] = {
        {"A six-line", CastA(), 0, kHeaderA + kTablesA + kAnalysisA + kClassicA},
        {"A hexagram-image", CastA(), 1, kHeaderA + kFiveA + kPlumA + kClassicA},
        {"B six-line", CastB(), 0, kHeaderB + kTablesB + kAnalysisB + kClassicB},
        {"B hexagram-image", CastB(), 1, kHeaderB + kFiveB + kPlumB + kClassicB},
    };
    // The whole plain text is compared at once, so any change to spacing or line endings anywhere
    // fails the case.
    for (const Case& c : cases) EXPECT_EQ(Written(c.in, c.style).text.PlainText(), c.expected) << c.name;
}

TEST(ChartText, MemoIsTheAnalysisPartFoundByPosition) {
    ChartTextInput in = CastA();
    // A question holding the heading must not move the analysis part.
    in.cast.question = "爻像解析：何时";
    ChartTextOutput out;
    out.memo = "old";
    WriteYaoText(in, out);
    // WriteYaoText replaces the earlier memo "old" with the analysis and classic parts of the
    // six-line text.
    EXPECT_EQ(out.memo, kAnalysisA + kClassicA);
    EXPECT_EQ(AnalysisText(out, 0), out.memo);
    // AnalysisText with style 1 finds nothing when the output holds a six-line text.
    EXPECT_EQ(AnalysisText(out, 1), "");  // no hexagram-image analysis in a six-line text

    // WriteGuaText rewrites the text but keeps the memo from the six-line call. AnalysisText(out,
    // 1) then reads the plum-blossom part from the new text.
    WriteGuaText(in, out);
    EXPECT_EQ(out.memo, kAnalysisA + kClassicA) << "the hexagram-image layout leaves the memo alone";
    EXPECT_EQ(AnalysisText(out, 1), kPlumA + kClassicA);
    EXPECT_EQ(AnalysisText(out, 0), "");

    ChartTextOutput nothing;
    // An output that was never written gives an empty analysis.
    EXPECT_EQ(AnalysisText(nothing, 0), "");
    in.cast.displayStyle = 2;  // an unknown style writes no text
    WriteChartText(in, nothing);
    EXPECT_TRUE(nothing.text.Empty());
    // A layout of -1 marks that no layout was written.
    EXPECT_EQ(nothing.layout, -1);
}

TEST(ChartText, FormatOfEveryBlock) {
    // Each expected block gives its starting text, font family, size step, bold flag and color in
    // the order the blocks must appear. Chart parts use 楷体; classic-text headings are 宋体, one step
    // larger, bold and blue.
    constexpr uint32_t black = 0, blue = kTextBlue, red = kTextRed, green = kTextGreen;
    struct Block {
        const char* starts;
        const char* family;
        int step;
        bool bold;
        uint32_t color;
    };
    // Cast B uses the chart font 楷体 and an indent of 12 points.
    const std::vector<Block> sixLine = {
        {"求测人：", "楷体", 0, false, black},   {"\r\n干支：", "楷体", 0, false, blue},
        {"卦名", "楷体", 0, false, red},         {"螣蛇", "楷体", 0, false, black},
        {"神煞：", "楷体", 0, false, green},     {"爻像解析：", "楷体", 1, true, blue},
        {"【用神】", "楷体", 1, true, red},      {"　　取 6爻", "楷体", 0, false, black},
        {"【世爻】", "楷体", 1, true, red},      {"　　父母", "楷体", 0, false, black},
        {"【定应期】", "楷体", 1, true, red},    {"  ○用神不旺", "楷体", 0, false, black},
        {"\r\n【吉神凶煞】", "楷体", 1, true, red}, {"1爻值:", "楷体", 0, false, black},
        {"\r\n易经卦爻辞(原文)：", "宋体", 1, true, blue}, {"◆乾", "宋体", 0, false, black},
        {"易经卦爻辞(白话)：", "宋体", 1, true, blue},   {"【古经】", "宋体", 0, false, black},
        {"六十四金钱课：", "宋体", 1, true, blue},       {"主卦断：", "宋体", 0, false, black},
        {"\r\n卦象解说：", "宋体", 1, true, blue},       {"乾为天（乾卦）", "宋体", 0, false, black},
        {"六爻古断：", "宋体", 1, true, blue},           {"占天时", "宋体", 0, false, black},
    };
    // For the image layout only the first six blocks are checked. Blocks after the classic heading
    // are not compared.
    const std::vector<Block> image = {
        {"求测人：", "楷体", 0, false, black},       {"干支：", "楷体", 0, false, blue},
        {"　\r\n　乾为天", "楷体", 0, false, black}, {"卦像解析：　", "楷体", 1, true, blue},
        {"  ◇体卦为上卦", "楷体", 0, false, black},  {"\r\n易经卦爻辞(原文)：", "宋体", 1, true, blue},
    };
    for (int style : {0, 1}) {
        const ChartTextOutput out = Written(CastB(), style);
        const std::vector<Block>& want = style == 0 ? sixLine : image;
        const auto& blocks = out.text.Blocks();
        // ASSERT_GE stops before indexing past the end; only the six-line layout must match the
        // expected block count exactly.
        ASSERT_GE(blocks.size(), want.size()) << style;
        if (style == 0) EXPECT_EQ(blocks.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            const hex::TextBlock& b = blocks[i];
            // rfind with start position 0 succeeds only at the very start, so this checks that the
            // block begins with the expected text.
            EXPECT_EQ(b.text.rfind(want[i].starts, 0), 0u) << style << " block " << i << ": " << b.text.substr(0, 40);
            EXPECT_EQ(b.format.family, want[i].family) << style << " block " << i;
            EXPECT_EQ(b.format.sizeStep, want[i].step) << style << " block " << i;
            EXPECT_EQ(b.format.bold, want[i].bold) << style << " block " << i;
            EXPECT_EQ(b.format.color, want[i].color) << style << " block " << i;
        }
        // Every block in both layouts, checked or not above, must carry cast B's 12-point indent.
        for (const hex::TextBlock& b : blocks) EXPECT_EQ(b.format.indent, 12) << b.text.substr(0, 40);
    }
}

TEST(ChartText, HiddenColumnWithStemsForEveryRelative) {
    // Cast A with Na Jia stems and hidden spirits for all five relatives: the
    // pure 乾 hexagram fills every row; its rows 4-6 take the inner stem 甲.
    ChartTextInput base = CastA();
    ChartSettings s;
    s.nagan = 1;
    s.fushen = 1;
    // Rebuilt from cast A's cast and pillars with stems on and hidden spirits for every relative,
    // so each row gets a filled hidden column.
    ChartTextInput in = Build(base.cast, s, base.chart.pillars);
    hex::RichText out;
    WriteChartTable(in, out);
    // The table rows are the last block that WriteChartTable appends.
    const std::string table = out.Blocks().back().text;
    EXPECT_EQ(table,
              "白虎 父母壬戌土 ━━━　父母壬戌土      ━━━　官鬼己巳火 应 \r\n\r\n"
              "螣蛇 兄弟壬申金 ━━━○兄弟壬申金      ━　━　父母己未土    \r\n\r\n"
              "勾陈 官鬼壬午火 ━━━　官鬼壬午火 应   ━━━　兄弟己酉金    \r\n\r\n"
              "朱雀 父母甲辰土 ━━━　兄弟辛酉金      ━━━　父母甲辰土 世 \r\n\r\n"
              "青龙 妻财甲寅木 ━━━　子孙辛亥水      ━━━　妻财甲寅木    \r\n\r\n"
              "玄武 子孙甲子水 ━　━ｘ父母辛丑土 世   ━━━　子孙甲子水    \r\n\r\n\r\n");

    // Stems shown but only the missing relative hidden: the other rows get 12 blanks.
    s.fushen = 0;
    in = Build(base.cast, s, base.chart.pillars);
    // Cleared so the second table is written into an empty text.
    out.Clear();
    WriteChartTable(in, out);
    const std::string rows = out.Blocks().back().text;
    // With stems shown, an empty hidden column is 12 blanks wide rather than the 10 of cast A's
    // text without stems. Row 5 still shows the hidden relative that the hexagram lacks.
    EXPECT_EQ(rows.rfind("白虎            ━━━　父母壬戌土", 0), 0u) << rows.substr(0, 60);
    EXPECT_NE(rows.find("青龙 妻财甲寅木 ━━━　子孙辛亥水"), std::string::npos);
}

TEST(ChartText, HeaderVariants) {
    struct Case {
        const char* name;
        void (*change)(ChartTextInput&);
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // With a longitude correction the place line gains coordinates and ends in "\r\n". Without one
    // it ends in a bare "\n". An idate of 7 is written the same as 0, as Beijing time.
    const Case cases[] = {
        {"local mean time", [](ChartTextInput& in) { in.settings.idate = 2; },
         {"预测地:北京,经度:116.4,纬度:39.9\r\n起卦方式：", "起卦公历：2024年2月19日10时30分(地方时)\r\n"},
         {"真太阳时"}},
        {"an unknown correction reads as none", [](ChartTextInput& in) { in.settings.idate = 7; },
         {"预测地:北京\n起卦方式：", "(北京时间)\r\n起卦农历"},
         {"经度", "地方时", "真太阳时"}},
        {"numbers", [](ChartTextInput& in) {
             // A number cast adds its digits, then the total and the upper and lower trigram
             // numbers, as two lines before the Gregorian date.
             in.cast.method = 3; in.cast.castText = "15"; in.cast.totalNumber = 6;
             in.cast.upperNumber = 1; in.cast.lowerNumber = 5; },
         {"求财\r\n数字：15\r\n总数：6，上卦数：1，下卦数：5\r\n起卦公历"}, {}},
        {"characters", [](ChartTextInput& in) {
             // A character cast writes the characters and their stroke count in place of the
             // digits and total.
             in.cast.method = 4; in.cast.castText = "天"; in.cast.totalNumber = 4;
             in.cast.upperNumber = 4; in.cast.lowerNumber = 4; },
         {"求财\r\n汉字：天\r\n笔画数：4，上卦数：4，下卦数：4\r\n"}, {}},
        {"three numbers", [](ChartTextInput& in) { in.cast.method = 8; in.cast.castText = "3 5 7"; },
         {"求财\r\n3 5 7\r\n起卦公历"}, {}},
        {"time, hour only", [](ChartTextInput& in) { in.cast.method = 1; in.cast.castText = "t"; in.cast.timeStyle = 0; },
         {"时间：t(年月日时)\r\n"}, {}},
        {"time, hour and minute", [](ChartTextInput& in) { in.cast.method = 1; in.cast.castText = "t"; in.cast.timeStyle = 2; },
         {"时间：t(时分)\r\n"}, {}},
        {"time, minute and second", [](ChartTextInput& in) { in.cast.method = 1; in.cast.castText = "t"; in.cast.timeStyle = 3; },
         {"时间：t(分秒)\r\n"}, {}},
        {"a lifetime cast has no time text, so no time line", [](ChartTextInput& in) {
             // A lifetime cast with an empty time text, or the "n" it is stored back as, writes no
             // time line.
             in.cast.method = 1; in.cast.castText.clear(); in.cast.timeStyle = 0; },
         {"求财\r\n起卦公历"}, {"时间："}},
        {"a stored lifetime case reads its empty time text back as \"n\"", [](ChartTextInput& in) {
             in.cast.method = 1; in.cast.castText = "n"; in.cast.timeStyle = 0; },
         {"求财\r\n起卦公历"}, {"时间："}},
        {"first day, eleventh month, hour 23", [](ChartTextInput& in) { in.lunarDate = {2024, 11, 1, 23, 10}; },
         {"年 十一月 初一日 子时"}, {"闰"}},
        {"day 30, hour 1 is 丑", [](ChartTextInput& in) { in.lunarDate = {2024, 12, 30, 1, 0}; },
         {"年 十二月 三十日 丑时"}, {}},
        {"day 11 has no 初", [](ChartTextInput& in) { in.lunarDate = {2024, 3, 11, 0, 0}; },
         {"年 三月 十一日 子时"}, {"初"}},
        {"leap first month", [](ChartTextInput& in) { in.lunarDate = {2024, 1, 20, 12, 0}; in.cast.leapMonth = 1; },
         {"年 闰正月二十日 午时"}, {}},
        {"years before year 1", [](ChartTextInput& in) {
             // Gregorian year 0 is written as "-1年", and lunar year -5 as "前六年".
             in.workingDate = {0, 3, 1, 8, 0}; in.lunarDate = {-5, 2, 1, 8, 0}; },
         {"起卦公历：-1年3月1日8时0分", "起卦农历：前六年 二月 初一日 辰时"}, {}},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh cast A, so changes from one case do not carry over to the
        // next.
        ChartTextInput in = CastA();
        c.change(in);
        const std::string header = FormatHeader(in);
        for (const std::string& s : c.present) EXPECT_NE(header.find(s), std::string::npos) << c.name << ": " << s;
        for (const std::string& s : c.absent) EXPECT_EQ(header.find(s), std::string::npos) << c.name << ": " << s;
    }
}

TEST(ChartText, KePillarOnlyForTimeCastsWithMinutes) {
    struct Case {
        int method, timeStyle;
        bool ke;
    };
    // A ke pillar appears only for a time cast (method 1) whose time style is 1 to 3. Style 0 or
    // any other method omits it.
    const Case cases[] = {{1, 0, false}, {1, 1, true}, {1, 2, true}, {1, 3, true}, {0, 1, false}, {3, 2, false}};
    for (const Case& c : cases) {
        ChartTextInput in = CastA();
        in.cast.method = static_cast<uint8_t>(c.method);
        in.cast.timeStyle = static_cast<uint8_t>(c.timeStyle);
        hex::RichText six, five;
        WriteChartTable(in, six);
        WriteFiveGuaTable(in, five);
        // Looking for the ke right after the hour pillar checks both that it is present and where
        // it sits. The first block of both the six-line table and the five-hexagram table holds
        // the pillar line.
        const std::string withKe = "丁巳时  甲子刻";
        EXPECT_EQ(six.Blocks()[0].text.find(withKe) != std::string::npos, c.ke) << c.method << "/" << c.timeStyle;
        EXPECT_EQ(five.Blocks()[0].text.find(withKe) != std::string::npos, c.ke) << c.method << "/" << c.timeStyle;
    }
}
