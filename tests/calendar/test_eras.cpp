#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "calendar/EraNames.h"
#include "common/TextUtil.h"

namespace {

TEST(EraNames, TextOfAYear) {
    struct Case { int year; const char* text; };
    const Case cases[] = {
        // The present era counts the Common Era year itself (two blanks: no personal name).
        {2024, "[当代] 中国  公历纪元2024年"},
        {9999, "[当代] 中国  公历纪元9999年"},
        // The first row and the years before it.
        {-2069, "[夏] 夏朝  夏1年"},
        {-2070, ""},
        {-4712, ""},
        // The last year of the Republic is also the first of the present era.
        {1949, "[民国] 中华民国  民国38年；[当代] 中国  公历纪元1949年"},
        {1912, "[民国] 中华民国  民国1年"},
        {1911, "[清] 清恭宗 溥仪 宣统3年"},
        // A new ruler keeping his predecessor's era for a year.
        {649, "[唐] 唐太宗 李世民 贞观23年；[唐] 唐高宗 李治 贞观23年"},
        {1402, "[明] 明惠帝 朱允炆 建文4年；[明] 明成祖 朱棣 洪武35年"},
        // Parallel regimes, in table order (dynasties in the order they begin).
        {220, "[东汉] 汉献帝 刘协 建安25年；[东汉] 汉献帝 刘协 延康1年；[曹魏] 魏文帝 曹丕 黄初1年"},
        {1662, "[清] 清圣祖 玄烨 康熙1年；[南明] 南明桂王 朱由榔 永历16年"},
        {1038,
         "[辽] 辽兴宗 耶律宗真 重熙7年；[北宋] 宋仁宗 赵祯 景祐5年；[北宋] 宋仁宗 赵祯 宝元1年；"
         "[西夏] 西夏景宗 李元昊 大庆3年；[西夏] 西夏景宗 李元昊 天授礼法延祚1年"},
        // Years BC (astronomical: 0 is 1 BC): Han years before 104 BC began in
        // the tenth month, yet 建元元年 is 140 BC; 始皇26年 (221 BC) precedes the
        // database's first month and comes from the state of Qin's count.
        {0, "[西汉] 汉哀帝 刘欣 元寿2年；[西汉] 汉平帝 刘衎 元寿2年"},
        {-139, "[西汉] 汉武帝 刘彻 建元1年"},
        {-148, "[西汉] 汉景帝 刘启 景帝中元1年"},
        {-220, "[秦] 秦始皇 嬴政 始皇26年"},
        {-245, "[秦] 秦始皇 嬴政 始皇1年"},
        {-840, "[西周] 周厉王 姬胡 厉王37年；[西周] 共和行政  共和1年"},
        {-1190, "[商] 祖庚至康丁  商410年"},
    };
    const obb_class eras;
    for (const Case& c : cases) EXPECT_EQ(eras.EraNames(c.year), c.text) << c.year;
}

TEST(EraNames, FirstAndLastRows) {
    const auto rows = obb_class::Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().firstYear, -2069);
    const EraRow& last = rows.back();
    EXPECT_EQ(last.firstYear, 1949);
    EXPECT_EQ(last.years, 9999);
    EXPECT_EQ(last.offset, 1948);
    EXPECT_STREQ(last.dynasty, "当代");
    EXPECT_STREQ(last.title, "中国");
    EXPECT_STREQ(last.personalName, "");
    EXPECT_STREQ(last.eraName, "公历纪元");
}

// Era starts of the published chronology, independent of the database.
TEST(EraNames, EraStartsMatchTheChronology) {
    struct Case { const char* dynasty; const char* era; int first; int years; };
    const Case cases[] = {
        {"西汉", "太初", -103, 4}, {"东汉", "建武", 25, 32},   {"蜀汉", "章武", 221, 3},
        {"唐", "贞观", 627, 23},   {"唐", "开元", 713, 29},    {"北宋", "建隆", 960, 4},
        {"南宋", "绍兴", 1131, 32}, {"元", "至正", 1341, 30},  {"明", "洪武", 1368, 31},
        {"明", "永乐", 1403, 22},  {"明", "嘉靖", 1522, 45},   {"清", "康熙", 1662, 61},
        {"清", "乾隆", 1736, 60},  {"清", "光绪", 1875, 34},   {"西夏", "贞观", 1101, 13},
    };
    for (const Case& c : cases) {
        int found = 0;
        for (const EraRow& r : obb_class::Rows()) {
            if (std::string_view(r.dynasty) != c.dynasty || std::string_view(r.eraName) != c.era || r.offset != 0)
                continue;
            ++found;
            EXPECT_EQ(r.firstYear, c.first) << c.era;
            EXPECT_EQ(r.years, c.years) << c.era;
        }
        EXPECT_EQ(found, 1) << c.dynasty << c.era;
    }
}

TEST(EraNames, EveryYearFromTheFirstRowIsCovered) {
    const obb_class eras;
    for (int y = -2069; y <= 2100; ++y) ASSERT_FALSE(eras.EraNames(y).empty()) << y;
}

// The rows must fit the fixed record of the original table: GBK text of
// 10 display columns (30 for the personal name), and the dynasty groups whole.
TEST(EraNames, RowsFitTheRecordLayout) {
    // Two Western Xia era names have six characters; they are kept whole
    // rather than cut into a name that never existed.
    const std::set<std::string> wideEras = {"天授礼法延祚", "天赐礼盛国庆"};
    std::map<std::string, int> lastFirstYear;
    std::string previousDynasty;
    std::set<std::string> closedDynasties;
    for (const EraRow& r : obb_class::Rows()) {
        SCOPED_TRACE(std::to_string(r.firstYear) + " " + r.title + " " + r.eraName);
        EXPECT_GE(r.years, 1);
        EXPECT_GE(r.offset, 0);
        EXPECT_FALSE(std::string_view(r.dynasty).empty());
        EXPECT_FALSE(std::string_view(r.title).empty());
        EXPECT_FALSE(std::string_view(r.eraName).empty());
        EXPECT_LE(hex::displayWidth(r.dynasty), 10);
        EXPECT_LE(hex::displayWidth(r.title), 10);
        EXPECT_LE(hex::displayWidth(r.personalName), 30);
        if (!wideEras.count(r.eraName)) {
            EXPECT_LE(hex::displayWidth(r.eraName), 10);
        }
        for (const char* text : {r.dynasty, r.title, r.personalName, r.eraName}) {
            ASSERT_TRUE(hex::isValidUtf8(text));
            for (char32_t cp : hex::toU32(text)) EXPECT_FALSE(hex::gbkBytesOf(cp).empty()) << text;
        }
        // Grouped by dynasty, each group by first year.
        if (r.dynasty != previousDynasty) {
            EXPECT_FALSE(closedDynasties.count(r.dynasty)) << "dynasty split: " << r.dynasty;
            if (!previousDynasty.empty()) closedDynasties.insert(previousDynasty);
            previousDynasty = r.dynasty;
        } else {
            EXPECT_GE(r.firstYear, lastFirstYear[r.dynasty]);
        }
        lastFirstYear[r.dynasty] = r.firstYear;
    }
}

}  // namespace
