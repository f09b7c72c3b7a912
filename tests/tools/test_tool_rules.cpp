// The phrase and omen books, the hour lesson, the Zhuge lots and Ling Qi.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestTempDir.h"
#include "casting/StrokeLength.h"
#include "chart/TextStore.h"
#include "common/Random.h"
#include "common/TextUtil.h"
#include "tools/LingQi.h"
#include "tools/LiuRen.h"
#include "tools/PhraseBook.h"

namespace fs = std::filesystem;

namespace {

// Writes `text` byte for byte into the program's temporary folder and returns the path. Binary
// mode keeps "\n" as "\n". The stream is a temporary, so the file is closed before the path is
// used.
std::string tempFile(const std::string& name, const std::string& text) {
    const std::string p = testsupport::ProgramTempDir().Path(name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

}  // namespace

// DuanYuText lists keys 1 to tol of the named section as "n:text" lines. A missing key still gets
// its "n:" line. A section with no tol, or a tol that is not a number, gives empty text but the
// call still succeeds.
TEST(PhraseBook, CategoryTextNumbersEveryPhraseUpToTol) {
    const std::string path = tempFile("meihy.dat",
                                      "[乾卦]\n家宅=x\n[天气]\ntol=3\n1=父母发动主雨\n3=妻财主晴\n"
                                      "[求财]\n1=orphan\n[求官]\ntol=abc\n");
    std::string text = "previous";
    ASSERT_TRUE(tools::DuanYuText(path, "天气", text));
    EXPECT_EQ(text, "1:父母发动主雨\n2:\n3:妻财主晴\n");  // a missing key reads as empty
    ASSERT_TRUE(tools::DuanYuText(path, "求财", text));
    EXPECT_EQ(text, "");  // no tol: nothing
    ASSERT_TRUE(tools::DuanYuText(path, "求官", text));
    EXPECT_EQ(text, "");
    text = "previous";
    // An unreadable file returns false and leaves the output as it was.
    EXPECT_FALSE(tools::DuanYuText(path + ".missing", "天气", text));
    EXPECT_EQ(text, "previous");
}

// Only the first line counts. Each piece followed by a comma is a category, so a piece after the
// last comma is dropped, and an empty piece between two commas is kept as "".
TEST(PhraseBook, OmenCategoriesAreThePiecesEndedByAComma) {
    struct Case {
        const char* first;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"天象,人事,器物\r\n", {"天象", "人事"}},
        {"天象,人事,器物,", {"天象", "人事", "器物"}},
        {"a,,b,\nrest,of,file,", {"a", "", "b"}},
        {"no comma", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(tools::ZaZhanCategories(c.first), c.items) << c.first;
}

// Only the first "[甲]" line starts 甲's section, so its second section is never read. The first
// line "甲,乙,丙," has no brackets and is not taken as a key.
TEST(PhraseBook, OmenSectionRunsFromItsKeyToTheNextEnd) {
    const std::string file =
        "甲,乙,丙,\r\n[end]\r\n[乙]\r\nline 1\r\n[甲]\r\n\r\nline 2\r\n[end]\r\n[甲]\r\nsecond\r\n[end]\r\n[丙]\r\ntail";
    EXPECT_EQ(tools::ZaZhanSection(file, "甲"), "\r\nline 2\r\n");
    // The second key, met inside the section, is shown as text.
    EXPECT_EQ(tools::ZaZhanSection(file, "乙"), "line 1\r\n[甲]\r\n\r\nline 2\r\n");
    EXPECT_EQ(tools::ZaZhanSection(file, "丙"), "tail\r\n");  // no [end]: to the end of the file
    EXPECT_EQ(tools::ZaZhanSection(file, "丁"), "");
}

// Day names use 初 for 1 to 10, 十 in front for 11 to 19, 二十 for 20, 廿 for 21 to 29 and 三十 for 30.
// Hour index i reads "i时".
TEST(LiuRen, ListTexts) {
    const auto months = tools::LiuRenMonthNames();
    const auto days = tools::LiuRenDayNames();
    const auto hours = tools::LiuRenHourNames();
    ASSERT_EQ(months.size(), 12u);
    ASSERT_EQ(days.size(), 30u);
    ASSERT_EQ(hours.size(), 24u);
    EXPECT_EQ(months[0], "一月");
    EXPECT_EQ(months[9], "十月");
    EXPECT_EQ(months[11], "十二月");
    const std::pair<int, const char*> dayCases[] = {{1, "初一日"}, {10, "初十日"}, {11, "十一日"}, {19, "十九日"},
                                                    {20, "二十日"}, {21, "廿一日"}, {29, "廿九日"}, {30, "三十日"}};
    for (const auto& [d, text] : dayCases) EXPECT_EQ(days[d - 1], text);
    EXPECT_EQ(hours[0], "0时");
    EXPECT_EQ(hours[23], "23时");
}

// The cases fit palace = (month + day + 1 + (hour + 1) / 2 % 12) % 6, with month and day counted
// from 0, and verdict id = 6700 + (palace + 5) % 6. For example, 六月 at 0:00 gives 6 % 6 = 0, hence
// 6705, and 23:00 gives branch 24 / 2 % 12 = 0, the same as 0:00.
TEST(LiuRen, PalaceAndVerdictOfTheHour) {
    struct Case {
        int m, d, h;
        int palace;
        int verdictId;
        const char* hourBranch;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 6700, "(子时)"},   // 一月初一子时: 大安
        {0, 0, 1, 2, 6701, "(丑时)"},   // one palace on: 留连
        {5, 0, 0, 0, 6705, "(子时)"},   // 六月: 空亡
        {0, 0, 23, 1, 6700, "(子时)"},  // 23:00 belongs to 子
        {0, 0, 14, 2, 6701, "(未时)"},  // 未 = 7: 1 + 7 = 8, two palaces round
        {11, 29, 22, 4, 6703, "(亥时)"},  // 11 + 29 + 1 + 11 = 52: 赤口
        {2, 2, 7, 3, 6702, "(辰时)"},  // 7:00 is 辰 (4): 2 + 2 + 1 + 4 = 9: 速喜
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tools::LiuRenPalace(c.m, c.d, c.h), c.palace) << c.m << " " << c.d << " " << c.h;
        EXPECT_EQ(tools::LiuRenVerdictId(c.palace), c.verdictId);
        const std::string text = tools::LiuRenLessonText("一月", "初一日", std::to_string(c.h) + "时", c.h, c.palace, "");
        EXPECT_NE(text.find(c.hourBranch), std::string::npos) << text;
        EXPECT_NE(text.find("得[" + std::string(tools::LiuRenPalaceName(c.palace)) + "]课"), std::string::npos);
    }
}

// This verdict is laid out at two columns a character. Its 70 characters fill 19 on the first line
// (38 columns) and 15 on the second (30). Then come 12 on each of three lines after a 6-space
// indent: 19 + 15 + 36 = 70, so the pieces without their indents join back into the verdict.
TEST(LiuRen, LessonTextLaysTheVerdictOutByColumns) {
    const std::string verdict = hex::TextStore::Program().String(6700);
    ASSERT_EQ(hex::charCount(verdict), 70u);
    const std::string text = tools::LiuRenLessonText("一月", "初一日", "0时", 0, 1, verdict);
    const std::vector<std::string> lines = hex::splitLines(text);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "起课时间：一月初一日0时(子时)");
    EXPECT_EQ(lines[1], "得[大安]课论断如下：");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(hex::displayWidth(lines[3]), 38);
    EXPECT_EQ(hex::displayWidth(lines[4]), 30);
    for (int i = 5; i < 8; ++i) {
        EXPECT_EQ(lines[i].substr(0, 6), "      ");
        EXPECT_EQ(hex::displayWidth(lines[i]), 6 + 24);
    }
    std::string joined;
    for (int i = 3; i < 8; ++i) joined += i < 5 ? lines[i] : lines[i].substr(6);
    EXPECT_EQ(joined, verdict);
    // A short verdict still gets its two first lines; a piece never splits a character.
    const std::string odd = tools::LiuRenLessonText("一月", "初一日", "0时", 0, 1, "a大安");
    EXPECT_NE(odd.find("\r\n\r\na大安\r\n\r\n"), std::string::npos);
    // Thirty-seven one-column letters leave one column of the 38, too few for a two-column 安, so
    // the line breaks before it.
    const std::string mixed(37, 'x');
    const std::string cut = tools::LiuRenLessonText("一", "一", "0时", 0, 1, mixed + "安安");
    EXPECT_NE(cut.find(mixed + "\r\n安安\r\n"), std::string::npos);
}

// The cases fit this rule: n is the three last digits read as one number, 0 is read as 1, and
// anything else gives (n - 1) % 384 + 1. So 999 gives 998 % 384 + 1 = 231, and 12, 3, 17 give 237.
TEST(ZhugeLots, NumberFromTheLastDigits) {
    struct Case {
        int s1, s2, s3, lot;
    };
    const Case cases[] = {
        {10, 20, 30, 1},   // 000 counts as 1
        {1, 0, 0, 100},    {3, 8, 4, 384}, {3, 8, 5, 1},  // 385 wraps to 1
        {7, 6, 8, 768 - 384}, {7, 6, 9, 1}, {9, 9, 9, 999 - 768}, {12, 3, 17, 237},
    };
    for (const Case& c : cases) EXPECT_EQ(tools::ZhugeLotNumber(c.s1, c.s2, c.s3), c.lot);
}

// The expected text is rebuilt from stored entry 1000 + lot. It is a heading cut to 10 display
// columns, then the rest up to "解签", a blank line, "※", and everything from "解签" on.
TEST(ZhugeLots, DrawingALot) {
    const MStrokeLength strokes;
    const hex::TextStore& texts = hex::TextStore::Program();
    std::string text, missing;
    ASSERT_EQ(tools::DrawZhugeLot("好运来", false, strokes, texts, text, missing), tools::ZhugeResult::Ok);
    const int lot = tools::ZhugeLotNumber(strokes.GetStrokes("好", false), strokes.GetStrokes("运", false),
                                          strokes.GetStrokes("来", false));
    const std::string stored = texts.String(1000 + lot);
    const std::string heading = hex::cutToWidth(stored, 10);
    EXPECT_EQ(text.rfind("【测字:好运来,得" + heading + "】\r\n\r\n●签诗：", 0), 0u) << text;
    const size_t p = stored.find("解签");
    EXPECT_EQ(text.substr(text.find("※") + std::string("※").size()), stored.substr(p));
    EXPECT_NE(text.find(stored.substr(heading.size(), p - heading.size()) + "\r\n\r\n※"), std::string::npos);

    // Traditional and simplified counts can differ (運 13 / 运 7).
    std::string simple;
    ASSERT_EQ(tools::DrawZhugeLot("好运来", true, strokes, texts, simple, missing), tools::ZhugeResult::Ok);

    const char* refused[] = {"好运", "abcdef", "好运来了", "a好运来", ""};
    for (const char* in : refused)
        EXPECT_EQ(tools::DrawZhugeLot(in, false, strokes, texts, text, missing), tools::ZhugeResult::NotThreeCharacters)
            << in;
    // A character without a stroke count stops the draw, and `missing` holds that character for
    // the message.
    ASSERT_EQ(tools::DrawZhugeLot("好，来", false, strokes, texts, text, missing), tools::ZhugeResult::NoStrokes);
    EXPECT_EQ(missing, "，");
    EXPECT_EQ(tools::ZhugeNoStrokesMessage(missing), "找不到\"，\"这个汉字的笔画");
}

// The ids fit 8000 + 25·upper + 5·middle + lower, each from 0 to 4. LingQiOracle drops the text up
// to the first '=' and keeps any later '='.
TEST(LingQi, OracleIdsAndTexts) {
    EXPECT_EQ(tools::LingQiId(0, 0, 0), 8000);
    EXPECT_EQ(tools::LingQiId(4, 4, 4), 8124);
    EXPECT_EQ(tools::LingQiId(1, 2, 3), 8000 + 25 + 10 + 3);
    EXPECT_EQ(tools::LingQiOracle("0=纯阴\r\n象曰：a=b"), "纯阴\r\n象曰：a=b");
    EXPECT_EQ(tools::LingQiOracle("no code"), "no code");
    const hex::TextStore& texts = hex::TextStore::Program();
    EXPECT_EQ("0=" + tools::LingQiOracle(texts, 0, 0, 0), texts.String(8000));
    EXPECT_EQ("444=" + tools::LingQiOracle(texts, 4, 4, 4), texts.String(8124));

    // Both generators get the same seed, so LingQiRandom must take exactly three Next15() draws,
    // upper first, each reduced mod 5.
    hex::Random a(77), b(77);
    int u, m, l;
    tools::LingQiRandom(a, u, m, l);
    EXPECT_EQ(u, b.Next15() % 5);
    EXPECT_EQ(m, b.Next15() % 5);
    EXPECT_EQ(l, b.Next15() % 5);
}
