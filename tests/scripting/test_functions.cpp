// Every script function over two fixed charts: one snippet per case and the
// text it gives. The chart values are checked once more against the chart
// text the engine wrote for the same cast.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "scripting/ScriptFunctions.h"

using scripttest::ChartMachine;

namespace {

// One row per snippet: Eval wraps expr in 输出(__show(...)), runs it on the chosen chart and
// compares the text after the banner, minus its final "\r\n", with expected.
struct Case {
    // Only 'B' selects chart B in EveryFunctionOverTwoCharts; any other character runs on chart A.
    char chart;  // 'A' or 'B' (the functions that read no chart use A)
    // Spliced inside __show(...), so it must be one Lua expression. Tables come back as sorted
    // "k=v," pairs and floats with five decimals, e.g. "0=-1,1=2,2=6," for the moving lines of
    // chart A.
    const char* expr;
    // If the expression itself writes output, that text comes first. So 输出('甲') or '-' gives
    // "甲\r\n-": the inner line, then the shown value with its own line end cut.
    const char* expected;
};

// TheCasesCoverEveryFunction demands that each name in the function table starts a call in some
// expr here, unless it is listed in that test's kElsewhere. A new script function therefore needs
// a row here or a test of its own.
const Case kCases[] = {
    // output (the value of an output function is nothing)
    {'A', "输出('甲') or '-'", "甲\r\n-"},
    // name tables
    {'A', "天干(1)", "甲"}, {'A', "天干(-1)", "壬"}, {'A', "天干(10.5)", "癸"},
    {'A', "天干数('甲')", "1"}, {'A', "天干数('癸')", "0"}, {'A', "天干数('子')", "0"},
    {'A', "地支(13)", "子"}, {'A', "地支(-13)", "戌"}, {'A', "地支数('戌')", "11"},
    {'A', "五行(7)", "火"}, {'A', "五行数('金')", "4"},
    {'A', "六亲(3)", "官鬼"}, {'A', "六亲数('父母')", "4"},
    {'A', "六十四卦(64)", "乾"}, {'A', "六十四卦(65, true)", "天风姤"}, {'A', "六十四卦(-1)", "比"},
    {'A', "六十四卦(7, 1)", "火天大有"}, {'A', "六十四卦数('大有')", "7"}, {'A', "六十四卦数('天风姤')", "0"},
    {'A', "先天卦(9)", "兑"}, {'A', "先天卦数('坤')", "7"},
    {'A', "十二运星(4)", "帝旺"}, {'A', "十二运星(-1)", "养"},
    // the case and the calendar
    {'A', "公历(-1)", "0=-1,1=2024,2=2,3=19,4=10,5=30,"}, {'A', "公历(0)", "2024"}, {'A', "公历(2)", "19"},
    {'A', "公历(-2)", "10"}, {'A', "公历(9)", "30"},
    {'A', "农历(-1)", "0=-1,1=2024,2=1,3=10,4=10,5=30,6=0,"}, {'A', "农历(1)", "1"},
    {'B', "农历(-1)", "0=-1,1=2023,2=2,3=11,4=8,5=0,6=1,"},
    {'A', "农历闰月()", "false"}, {'B', "农历闰月()", "true"},
    {'A', "性别('男')", "true"}, {'A', "性别('女')", "false"}, {'B', "性别('女')", "true"}, {'B', "性别()", "false"},
    {'A', "姓名()", "张三"}, {'B', "姓名()", "李四"},
    {'A', "节气时间(2000, 1, 1)", "0=-1,1=2000,2=12,3=21,4=21,5=37,"},
    {'A', "节气时间(2024, 3, 0)", "0=-1,1=2024,2=2,3=4,4=16,5=27,"},
    {'A', "节气时间(2024, 4, 0)", "0=-1,1=2024,2=3,3=5,4=10,5=22,"},
    {'A', "节气时间(2023, 2, 0)", "0=-1,1=2024,2=1,3=6,4=4,5=49,"},
    {'A', "节气时间(2024, 12, 1)", "0=-1,1=2024,2=11,3=22,4=3,5=56,"},
    {'A', "现时()", "0=-1,1=2025,2=6,3=7,4=8,5=9,"},
    {'A', "儒略日({2000, 1, 1, 12, 0}, 5)", "2451545.00001"},
    {'A', "儒略日({2000, 1, 1, 12, 0}, 3)", "2451544.50001"},
    {'A', "公转农({2023, 4, 1}, 3)", "0=-1,1=2023,2=2,3=11,4=0,5=0,6=1,"},
    {'A', "公转农({2024, 2, 19, 10, 30}, 9)", "0=-1,1=2024,2=1,3=10,4=10,5=30,6=0,"},
    {'A', "算四柱({2024, 2, 19, 10, 30}, 5)", "0=-1,1=41,2=3,3=50,4=54,"},
    // elements and hidden stems
    {'A', "天干五行(1)", "木"}, {'A', "天干五行数(9)", "0"}, {'A', "地支五行(2)", "土"}, {'A', "地支五行数(9)", "4"},
    {'A', "藏干(1, 1)", "癸"}, {'A', "藏干(2, 2)", "辛"}, {'A', "藏干(2, -1)", "己"}, {'A', "藏干(0, 1)", "甲"},
    {'A', "藏干数(3, 1)", "5"}, {'A', "藏干数(11, 2)", "4"}, {'A', "藏干数量(2)", "3"}, {'A', "藏干数量(1)", "1"},
    {'A', "藏干数量(7)", "2"},
    // relations: either order, sets for three and four branches
    {'A', "天干相合(6, 1)", "true"}, {'A', "天干相合(1, 2)", "false"}, {'A', "天干相合(0, 5)", "true"},
    {'A', "五合土(6, 1)", "true"}, {'A', "五合土(2, 7)", "false"}, {'A', "五合金(7, 2)", "true"},
    {'A', "五合水(8, 3)", "true"}, {'A', "五合木(4, 9)", "true"}, {'A', "五合火(0, 5)", "true"},
    {'A', "地支六合(2, 1)", "true"}, {'A', "地支六合(1, 1)", "false"}, {'A', "地支六合(3, 12)", "true"},
    {'A', "子丑合(2, 1)", "true"}, {'A', "寅亥合(0, 3)", "true"}, {'A', "卯戌合(11, 4)", "true"},
    {'A', "辰酉合(10, 5)", "true"}, {'A', "巳申合(9, 6)", "true"}, {'A', "午未合(8, 7)", "true"},
    {'A', "午未合(7, 7)", "false"},
    {'A', "地支相害(8, 1)", "true"}, {'A', "地支相害(1, 2)", "false"}, {'A', "子未害(8, 1)", "true"},
    {'A', "丑午害(7, 2)", "true"}, {'A', "寅巳害(6, 3)", "true"}, {'A', "卯辰害(5, 4)", "true"},
    {'A', "申亥害(0, 9)", "true"}, {'A', "酉戌害(11, 10)", "true"},
    {'A', "地支相冲(7, 1)", "true"}, {'A', "地支相冲(1, 7)", "true"}, {'A', "地支相冲(1, 6)", "false"},
    {'A', "子午冲(7, 1)", "true"}, {'A', "丑未冲(8, 2)", "true"}, {'A', "寅申冲(9, 3)", "true"},
    {'A', "卯酉冲(10, 4)", "true"}, {'A', "辰戌冲(11, 5)", "true"}, {'A', "巳亥冲(0, 6)", "true"},
    {'A', "巳亥冲(6, 12)", "true"},
    {'A', "地支三合(8, 0, 4)", "true"}, {'A', "地支三合(8, 0, 5)", "false"}, {'A', "三合木(8, 4, 12)", "true"},
    {'A', "三合火(11, 3, 7)", "true"}, {'A', "三合金(2, 10, 6)", "true"}, {'A', "三合水(5, 1, 9)", "true"},
    {'A', "三合水(1, 1, 9)", "false"},
    {'A', "三合土(8, 2, 11, 5)", "true"}, {'A', "三合土(8, 2, 11, 11)", "false"},
    {'A', "地支三会(1, 0, 2)", "true"}, {'A', "地支三会(1, 0, 3)", "false"}, {'A', "三会木(5, 4, 3)", "true"},
    {'A', "三会火(8, 7, 6)", "true"}, {'A', "三会金(11, 9, 10)", "true"}, {'A', "三会水(2, 1, 12)", "true"},
    {'A', "无礼刑(4, 1)", "true"}, {'A', "无礼刑(1, 4)", "true"}, {'A', "无礼刑(1, 1)", "false"},
    {'A', "无恩刑(9, 6, 3)", "true"}, {'A', "恃势刑(8, 11, 2)", "true"}, {'A', "恃势刑(8, 11, 3)", "false"},
    {'A', "自刑(5, 5)", "true"}, {'A', "自刑(12, 0)", "true"}, {'A', "自刑(1, 1)", "false"},
    // pillars and stages
    {'A', "四柱数(-1)", "0=-1,1=41,2=3,3=50,4=54,"}, {'A', "四柱数(2)", "50"}, {'A', "四柱数(-2)", "50"},
    {'A', "四柱(0)", "甲辰"}, {'A', "四柱(2)", "癸丑"}, {'A', "四柱(-5)", "甲辰"}, {'A', "四柱(7)", "丁巳"},
    {'A', "纳音(0)", "覆灯火"}, {'A', "纳音(1)", "炉中火"},
    {'A', "天干十二运(1, 0, '长生')", "true"}, {'A', "天干十二运(1, 0, '沐浴')", "false"},
    {'A', "天干十二运数(1, 4)", "4"}, {'A', "天干十二运数(2, 7)", "0"}, {'A', "天干十二运数(11, 4)", "4"},
    {'A', "日空亡(0)", "寅"}, {'A', "日空亡(7)", "卯"}, {'B', "日空亡(0)", "午"},
    {'A', "空亡(1, 0)", "戌"}, {'A', "空亡(1, 1)", "亥"}, {'A', "空亡(-59, 0)", "戌"},
    {'A', "五行生克(0, 1, '泄')", "true"}, {'A', "五行生克(0, 3, '克')", "true"}, {'A', "五行生克(0, 0, '比')", "true"},
    {'A', "五行生克(0, 2, '耗')", "true"}, {'A', "五行生克(0, 4, '生')", "true"}, {'A', "五行生克(9, 0, '比')", "true"},
    {'A', "五行生克(0, 4, '克')", "false"},
    // the main hexagram
    {'A', "主卦()", "遁"}, {'A', "主卦('遁')", "true"}, {'A', "主卦('天山遁')", "false"}, {'B', "主卦()", "大有"},
    {'A', "主卦宫位()", "0"}, {'A', "主卦宫序()", "3"}, {'B', "主卦宫序()", "8"},
    {'A', "主卦上()", "0"}, {'A', "主卦下()", "6"}, {'B', "主卦上()", "2"},
    {'A', "卦身()", "未"}, {'A', "卦身('未')", "true"}, {'B', "卦身()", "寅"},
    {'A', "主卦六亲(6)", "父母"}, {'A', "主卦六亲(2, '官鬼')", "true"}, {'A', "主卦六亲(2, '')", "官鬼"},
    {'A', "主卦天干(1)", "丙"}, {'A', "主卦天干(4)", "壬"},
    {'A', "主卦地支(6)", "戌"}, {'A', "主卦地支(1, '辰')", "true"}, {'B', "主卦地支(1)", "午"},
    {'A', "主卦五行(4)", "火"}, {'A', "主卦五行(4, '土')", "false"},
    {'A', "主卦阴阳(6)", "老阳"}, {'A', "主卦阴阳(2)", "老阴"}, {'A', "主卦阴阳(1)", "少阴"},
    {'A', "主卦阴阳(3, '阳')", "true"}, {'A', "主卦阴阳(6, '阳')", "true"}, {'A', "主卦阴阳(1, '阳')", "false"},
    {'A', "主卦旺衰(6)", "死"}, {'A', "主卦旺衰(4)", "相"}, {'A', "主卦旺衰(3, '囚')", "true"},
    {'A', "主卦神煞(2)", "桃花 "}, {'A', "主卦神煞(3)", ""}, {'A', "主卦神煞(2, '桃')", "true"},
    {'A', "主卦世爻()", "2"}, {'A', "主卦世爻(2)", "true"}, {'A', "主卦世爻(5)", "false"},
    {'A', "主卦世爻('x')", "false"}, {'B', "主卦世爻()", "3"},
    {'A', "主卦应爻()", "5"}, {'A', "主卦应爻(5)", "true"}, {'B', "主卦应爻()", "6"},
    {'A', "动爻()", "0=-1,1=2,2=6,"}, {'B', "动爻()", "0=-1,"}, {'A', "动爻(2)", "true"}, {'A', "动爻(1)", "false"},
    {'A', "动爻(9)", "false"},
    {'A', "伏神六亲(2)", "妻财"}, {'A', "伏神六亲(1, '子孙')", "true"}, {'B', "伏神六亲(4)", "子孙"},
    {'A', "伏神地支(2)", "寅"}, {'A', "伏神地支(1)", "子"}, {'B', "伏神地支(1)", "午"}, {'B', "伏神地支(4)", "子"},
    {'A', "六神(1)", "玄武"}, {'A', "六神(6, '白虎')", "true"}, {'B', "六神(1)", "螣蛇"},
    {'A', "查用神('妻财')", "-2"}, {'A', "查用神('官鬼')", "2"}, {'A', "查用神('兄弟')", "5"},
    {'A', "查用神('父母')", "6"}, {'A', "查用神('子孙')", "-1"}, {'A', "查用神('foo')", "0"},
    {'B', "查用神('妻财')", "-5"}, {'B', "查用神('子孙')", "-4"},
    // the changed hexagram
    {'A', "变卦()", "大过"}, {'A', "变卦('大过')", "true"}, {'B', "变卦()", "大有"},
    {'A', "变卦宫位()", "3"}, {'A', "变卦宫序()", "7"}, {'A', "变卦上()", "1"}, {'A', "变卦下()", "4"},
    {'A', "变卦六亲(4)", "子孙"}, {'B', "变卦六亲(6)", "兄弟"},
    {'A', "变卦天干(1)", "辛"}, {'A', "变卦天干(6)", "丁"},
    {'A', "变卦地支(4)", "亥"}, {'A', "变卦地支(1, '丑')", "true"},
    {'A', "变卦五行(4)", "水"},
    {'A', "变卦阴阳(6)", "少阴"}, {'A', "变卦阴阳(2)", "少阳"}, {'A', "变卦阴阳(2, '老')", "false"},
    {'A', "变卦旺衰(4)", "休"},
    {'A', "变卦神煞(1)", "羊刃 华盖 "}, {'A', "变卦神煞(1, '华盖')", "true"},
    {'A', "变卦世爻()", "4"}, {'A', "变卦世爻(4)", "true"}, {'A', "变卦应爻()", "1"},
    // derived hexagrams
    {'A', "互卦()", "姤"}, {'B', "互卦()", "夬"}, {'A', "错卦()", "临"}, {'B', "错卦('比')", "true"},
    {'A', "综卦()", "大壮"}, {'B', "综卦()", "同人"},
    {'A', "互卦上()", "0"}, {'A', "互卦下()", "4"}, {'A', "错卦上()", "7"}, {'A', "错卦下()", "1"},
    {'A', "综卦上()", "3"}, {'A', "综卦下()", "0"},
};

class ScriptFunctions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {}
};

// Output functions, the input box and the generator need their own look.
class RecordingHost : public ScriptHost {
public:
    // Records caption and prompt on every call, even once the answers run out, so the counts match
    // the number of boxes asked for. Answers are taken front first; running out and "<cancel>"
    // both return false, and value is left as it was.
    bool InputText(const std::string& caption, const std::string& prompt, std::string& value) override {
        captions.push_back(caption);
        prompts.push_back(prompt);
        if (answers.empty()) return false;
        const std::string a = answers.front();
        answers.erase(answers.begin());
        if (a == "<cancel>") return false;
        value = a;
        return true;
    }
    // answers is filled by the test before the run. captions and prompts grow by one entry per
    // call.
    std::vector<std::string> answers, captions, prompts;
};

}  // namespace

// Names go into a set, so a duplicate name leaves the count below 131. Each entry must also have a
// function pointer and an argument text longer than one character.
TEST(ScriptFunctionSet, TableHas131DistinctNames) {
    const auto& table = hex::script::ScriptFunctions();
    std::set<std::string> names;
    for (const auto& f : table) {
        names.insert(f.name);
        EXPECT_NE(f.function, nullptr);
        EXPECT_GT(std::string(f.arguments).size(), 1u) << f.name;
    }
    EXPECT_EQ(names.size(), 131u);
}

// Both charts are built once and reused, so a case that changes machine state could affect later
// rows. The failure message names the chart and the expression.
TEST(ScriptFunctionSet, EveryFunctionOverTwoCharts) {
    ChartMachine a(scripttest::kChartA), b(scripttest::kChartB);
    for (const Case& c : kCases) {
        ChartMachine& m = c.chart == 'B' ? b : a;
        EXPECT_EQ(m.Eval(c.expr), c.expected) << "chart " << c.chart << ": " << c.expr;
    }
}

// Fields a date table leaves out read as 0, and a month or day of 0 is worked
// out as the date before the 1st: each call must give what the same date
// written out in full gives.
TEST(ScriptFunctionSet, DateTablesWithZeroFieldsAreWorkedOut) {
    // The date in the cast does not matter here; only the machine is used.
    ChartMachine m(scripttest::kChartA);
    struct Same {
        const char* shortForm;
        const char* fullForm;
    };
    // Each pair must show the same text. A 0 month or day steps back: {2024, 3, 0} is 2024-02-29
    // (a leap year), and {2024} is month 0 of 2024 (December 2023) with day 0, so 2023-11-30. The
    // second argument limits how many fields are read: 公转农({2024, 2, 19, 10, 30}, 2) reads only
    // year and month, so day 0 gives 2024-01-31. With 0 fields, or an empty table, the date works
    // out as {-1, 11, 30}. Across the 1582 switch, 1582-10-15 minus 1582-09-30 is 5 days, not 15.
    const Same cases[] = {
        {"儒略日({2024, 3, 0}, 3)", "儒略日({2024, 2, 29}, 3)"},
        {"儒略日({2023, 3}, 2)", "儒略日({2023, 2, 28}, 3)"},
        {"儒略日({2024, 0, 15, 6, 30}, 5)", "儒略日({2023, 12, 15, 6, 30}, 5)"},
        {"儒略日({2024}, 1)", "儒略日({2023, 11, 30}, 3)"},
        {"儒略日({1582, 10, 0}, 3)", "儒略日({1582, 9, 30}, 3)"},
        {"儒略日({1582, 10, 15}, 3) - 儒略日({1582, 10, 0}, 3)", "5.0"},
        {"公转农({2000, 1, 0}, 3)", "公转农({1999, 12, 31}, 3)"},
        {"公转农({2024, 3, 0, 10, 30}, 5)", "公转农({2024, 2, 29, 10, 30}, 5)"},
        {"公转农({2024, 0, 0}, 3)", "公转农({2023, 11, 30}, 3)"},
        {"公转农({2024, 2, 19, 10, 30}, 2)", "公转农({2024, 1, 31}, 3)"},
        {"算四柱({2024, 1}, 2)", "算四柱({2023, 12, 31}, 3)"},
        {"算四柱({2024, 2, 0, 23, 0}, 5)", "算四柱({2024, 1, 31, 23, 0}, 5)"},
        {"算四柱({}, 5)", "算四柱({-1, 11, 30}, 3)"},
        {"算四柱({2024, 3, 5}, 0)", "算四柱({-1, 11, 30}, 3)"},
    };
    // The short form must not be an error by itself, since two identical "ERROR: ..." texts would
    // pass the equality check. rfind with position 0 tests only for the prefix.
    for (const Same& c : cases) {
        const std::string got = m.Eval(c.shortForm);
        EXPECT_EQ(got.rfind("ERROR", 0), std::string::npos) << c.shortForm << ": " << got;
        EXPECT_EQ(got, m.Eval(c.fullForm)) << c.shortForm;
    }
    // Known values: Julian day 2451545 is 2000-01-01 12:00.
    EXPECT_EQ(m.Eval("儒略日({2000, 1, 0, 12, 0}, 5)"), "2451544.00001");
    // Month 0 day 31 is 1999-12-31, the same as 2000-01-00, one day before Julian day 2451545.
    EXPECT_EQ(m.Eval("儒略日({2000, 0, 31, 12, 0}, 5)"), "2451544.00001");
    // Before the calendar's first year there is no lunar date to give.
    EXPECT_FALSE(m.RunText("算四柱({-4712, 1, 0}, 3)"));
    EXPECT_NE(m.Machine().LastError().find("年份应在"), std::string::npos) << m.Machine().LastError();
}

// Checks the case table against the function table, not the results.
TEST(ScriptFunctionSet, TheCasesCoverEveryFunction) {
    std::vector<std::string> exprs;
    for (const Case& c : kCases) exprs.push_back(c.expr);
    // These names are run by OutputFunctions, InputBoxAnswers and
    // RandomNumbersComeFromTheProgramGenerator instead.
    const char* const kElsewhere[] = {"连接输出", "输出数字", "换行", "文字比较", "输入", "输入数字", "随机数"};
    for (const auto& f : hex::script::ScriptFunctions()) {
        const std::string call = std::string(f.name) + "(";
        // A match counts only at the start of the expression or after an ASCII byte. A byte with
        // the high bit set is part of a UTF-8 character, so the name would be the tail of a longer
        // one: "五行(" inside "地支五行(" follows a byte of 支 and is skipped. Later occurrences in the
        // same expression are still searched.
        const bool covered =
            std::any_of(exprs.begin(), exprs.end(),
                        [&](const std::string& e) {
                            // "主卦(" must not be taken for "主卦六亲(": match at a call's start
                            for (size_t p = e.find(call); p != std::string::npos; p = e.find(call, p + 1))
                                if (p == 0 || !(static_cast<unsigned char>(e[p - 1]) & 0x80)) return true;
                            // No occurrence of the name stands at the start of a call in this
                            // expression.
                            return false;
                        }) ||
            std::find(std::begin(kElsewhere), std::end(kElsewhere), std::string(f.name)) != std::end(kElsewhere);
        EXPECT_TRUE(covered) << f.name;
    }
}

// All calls run in one chunk on one line, so every line end in the output comes from the functions
// themselves. 连接输出 appends without ending the line, and the 输出数字 values each end with a space.
TEST(ScriptFunctionSet, OutputFunctions) {
    ChartMachine m(scripttest::kChartA);
    ASSERT_TRUE(m.RunText("输出('一') 连接输出('二') 连接输出(3) 输出数字(42) 输出数字(2.5) 输出数字('7') 换行(1) "
                          "换行(-3) 换行(0) 换行(32) 输出() 输出(tostring(文字比较('a', 'a'))) "
                          "输出(tostring(文字比较(1, '1'))) 输出(tostring(文字比较('a')))"))
        << m.Machine().LastError();
    // Output read through the fixture after its banner line; the final "\r\n" is kept here, unlike
    // in Eval.
    EXPECT_EQ(scripttest::AfterBanner(m.Machine().GetOutput()),
              "一\r\n二342 0 7 \r\n\r\n\r\ntrue\r\ntrue\r\nfalse\r\n");
}

// Every answer goes through RecordingHost, so both the texts shown in the box and the values
// returned can be checked.
TEST(ScriptFunctionSet, InputBoxAnswers) {
    ChartMachine m(scripttest::kChartA);
    RecordingHost host;
    m.Machine().SetHost(&host);
    const std::string longAnswer(150, 'a');
    std::string chinese;
    for (int i = 0; i < 120; ++i) chinese += "字";
    // Traced: "" prints "[ ]"; the first cancel prints "[]"; 120 "字" are cut to 100. For 输入数字, "
    // 42 " gives 42, while "4x" and the second cancel both give 0, and "-17" passes through.
    host.answers = {"", "<cancel>", "好", chinese, " 42 ", "4x", "<cancel>", "-17"};
    ASSERT_TRUE(m.RunText("for i = 1, 4 do 输出('[' .. 输入('问') .. ']') end "
                          "for i = 1, 4 do 输出(输入数字('数')) end"))
        << m.Machine().LastError();
    // Each "字" takes two columns, so the 200-column limit keeps 100 whole characters.
    std::string cut;
    for (int i = 0; i < 100; ++i) cut += "字";  // 200 columns, never half a character
    EXPECT_EQ(scripttest::AfterBanner(m.Machine().GetOutput()),
              "[ ]\r\n[]\r\n[好]\r\n[" + cut + "]\r\n42\r\n0\r\n0\r\n-17\r\n");
    // Eight boxes were asked for: four text and four number, cancels included.
    ASSERT_EQ(host.captions.size(), 8u);
    // The caption comes from the machine, not from the script.
    EXPECT_EQ(host.captions[0], "Brennic周易软件");
    // The prompt "问" gets 13 spaces added after it.
    EXPECT_EQ(host.prompts[0], "问" + std::string(13, ' '));
    // Without a window to ask, the box counts as cancelled.
    m.Machine().SetHost(nullptr);
    // With no host, 输入 gives the empty string and 输入数字 gives 0, just as a cancel does.
    EXPECT_EQ(m.Eval("'[' .. 输入('问') .. ']' .. 输入数字('x')"), "[]0");
}

// The fixture's generator is the one the machine was built with, so seeding it after construction
// steers 随机数. A second generator with the same seed predicts the values: each call takes Next31()
// modulo 10000000.
TEST(ScriptFunctionSet, RandomNumbersComeFromTheProgramGenerator) {
    ChartMachine m(scripttest::kChartA);
    m.RandomGen().Seed(12345);
    hex::Random expected(12345);
    const int first = expected.Next31() % 10000000;
    const int second = expected.Next31() % 10000000;
    EXPECT_EQ(m.Eval("随机数() .. ',' .. 随机数()"), std::to_string(first) + "," + std::to_string(second));
}

// Each fragment is built from Eval results and must occur in the plain chart text the engine
// produced for the same cast. has uses EXPECT, so every missing fragment is reported, not just the
// first.
TEST(ScriptFunctionSet, ChartValuesAgreeWithTheChartText) {
    for (const scripttest::Cast* cast : {&scripttest::kChartA, &scripttest::kChartB}) {
        ChartMachine m(*cast);
        const std::string text = m.Engine().ChartText().PlainText();
        const auto has = [&](const std::string& part) {
            EXPECT_NE(text.find(part), std::string::npos) << "missing in the chart text: " << part;
        };
        has("干支：" + m.Eval("四柱(0)") + "年  " + m.Eval("四柱(1)") + "月  " + m.Eval("四柱(2)") + "日  " +
            m.Eval("四柱(3)") + "时");
        has("(卦身：" + m.Eval("卦身()") + ")");
        // Short name to number and back with true gives the full name, as 六十四卦(65, true) gives
        // "天风姤" in the cases.
        has("卦名　" + m.Eval("六十四卦(六十四卦数(主卦()), true)"));
        has("[空亡:" + m.Eval("日空亡(0)") + "、" + m.Eval("日空亡(1)") + "]");
        has("起卦公历：" + m.Eval("公历(0)") + "年" + m.Eval("公历(1)") + "月" + m.Eval("公历(2)") + "日");
        for (int line = 1; line <= 6; ++line) {
            const std::string n = std::to_string(line);
            // "白虎          ━━━○父母戌土 应   ━　━　父母未土" and so on, line by line
            std::string main = m.Eval("六神(" + n + ")");
            has(main);
            std::string mainLine = m.Eval("主卦六亲(" + n + ") .. 主卦地支(" + n + ") .. 主卦五行(" + n + ")");
            // The text shows the 世 and 应 markers after a space following the line's element.
            if (m.Eval("主卦世爻(" + n + ")") == "true") mainLine += " 世";
            if (m.Eval("主卦应爻(" + n + ")") == "true") mainLine += " 应";
            has(mainLine);
            std::string changed = m.Eval("变卦地支(" + n + ") .. 变卦五行(" + n + ")");
            has(changed);
            const std::string moving = m.Eval("动爻(" + n + ")");
            const std::string yinYang = m.Eval("主卦阴阳(" + n + ")");
            // A moving line must be an old line in the main hexagram.
            if (moving == "true") EXPECT_TRUE(yinYang == "老阳" || yinYang == "老阴") << n;
        }
        // The 动爻() table holds 0=-1 plus one entry per moving line, from key 1 up. The Lua length
        // counts from 1, so it gives 2 for chart A and 0 for chart B.
        if (m.Eval("动爻(1)") == "true" || m.Eval("#动爻()") != "0")
            has("之  " + m.Eval("六十四卦(六十四卦数(变卦()), true)"));
        // The hidden use god of both charts is listed beside its line.
        const std::string use = m.Eval("查用神('妻财')");
        // A negative result names the line whose hidden god holds the use god: -2 for chart A and
        // -5 for chart B. Without the sign, substr would not give a line number.
        ASSERT_EQ(use[0], '-');
        const std::string line = use.substr(1);
        // The hidden god's relation, branch and the branch's element must appear together in the
        // text.
        has(m.Eval("伏神六亲(" + line + ") .. 伏神地支(" + line + ") .. 地支五行(地支数(伏神地支(" + line + ")))"));
        // The stars of each line agree with the text's "n爻值:" list (which also
        // names 太极 and 金舆, stars the scripts do not see).
        for (int line = 1; line <= 6; ++line) {
            const std::string key = std::to_string(line) + "爻值:";
            const size_t p = text.find(key);
            ASSERT_NE(p, std::string::npos) << key;
            // If no separator follows, end is npos and substr takes the rest of the text.
            size_t end = text.find_first_of(" \r\n", p + key.size());
            const std::string listed = text.substr(p + key.size(), end - p - key.size());
            const std::string stars = m.Eval("主卦神煞(" + std::to_string(line) + ")");
            // The text writes each star followed by "-", while the script ends each name with a
            // space, as in "桃花 ". Only these nine are compared, so other names in the list do not
            // matter.
            for (const char* star : {"驿马", "桃花", "日禄", "贵人", "羊刃", "华盖", "将星", "劫煞", "灾煞"}) {
                const bool inText = listed.find(std::string(star) + "-") != std::string::npos;
                const bool inScript = stars.find(std::string(star) + " ") != std::string::npos;
                EXPECT_EQ(inText, inScript) << key << " " << star << " text " << listed << " script " << stars;
            }
        }
    }
}
