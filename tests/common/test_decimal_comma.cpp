// Numbers in the program's files and texts keep their decimal point under a
// locale with a decimal comma, and files that an earlier build wrote with a
// comma read back as meant.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "DecimalCommaLocale.h"
#include "TestTempDir.h"
#include "calendar/AppSpace.h"
#include "chart/ChartText.h"
#include "common/IniFile.h"
#include "common/NumberText.h"
#include "common/Random.h"
#include "common/TextUtil.h"
#include "records/RecordBase.h"
#include "scripting/LuaMachine.h"

namespace {

// A single comma is accepted as the decimal separator, as are leading spaces, a sign and an
// exponent. Two separators, trailing characters, nan, inf and an overflowing 1e999 are refused.
// The Format functions always write a point: 39.95 at one place gives 40.0, and 13.0 in general
// form drops its fraction.
TEST(NumberText, ReadsPointsAndTheCommasOfEarlierFiles) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"116.4167", true, 116.4167}, {"116,4167", true, 116.4167}, {"-73,5", true, -73.5},
        {"+2.25", true, 2.25},        {"  39.93333", true, 39.93333}, {"120", true, 120.0},
        {"1e3", true, 1000.0},        {"1,5e1", true, 15.0},         {"1,234,5", false, 0},
        {"1.234,5", false, 0},        {"", false, 0},                {"+", false, 0},
        {"+-1", false, 0},            {"12x", false, 0},            {"1.5 ", false, 0},
        {"nan", false, 0},            {"inf", false, 0},            {"1e999", false, 0},
    };
    for (const Case& c : cases) {
        double v = -1;
        EXPECT_EQ(hex::ParseDecimal(c.text, v), c.ok) << c.text;
        if (c.ok) EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    EXPECT_EQ(hex::FormatFixed(116.41666412353516, 6), "116.416664");
    EXPECT_EQ(hex::FormatFixed(-0.05, 1), "-0.1");  // as printf rounds the binary value
    EXPECT_EQ(hex::FormatFixed(39.95, 1), "40.0");
    EXPECT_EQ(hex::FormatGeneral(13.0, 7), "13");
    EXPECT_EQ(hex::FormatGeneral(116.41666412353516, 7), "116.4167");
    EXPECT_EQ(hex::FormatGeneral(0.1, 15), "0.1");
}

// Every path that writes or reads a fractional number, run with the whole
// process under de_DE.UTF-8 as Qt leaves it on a German desktop.
class UnderDecimalComma : public testing::Test {
protected:
    void SetUp() override {
        // SetUp runs after locale_ and dir_ are built, and the test is skipped with the locale's
        // reason when the locale cannot be entered.
        std::string reason;
        if (!locale_.Enter(reason)) GTEST_SKIP() << reason;
    }
    testsupport::DecimalCommaLocale locale_;
    testsupport::TestTempDir dir_;
};

TEST_F(UnderDecimalComma, SettingsFilesKeepThePoint) {
    const std::string path = dir_.Path("hxinit.ini");
    {
        hex::IniFile ini(path);
        ASSERT_TRUE(ini.WriteFloat("Img", "size", 13.5));
        ASSERT_TRUE(ini.WriteString("winpos", "fLong", "116.4167"));
        ASSERT_TRUE(ini.WriteString("winpos", "fLat", "39,93333"));  // written by an earlier build
        ASSERT_TRUE(ini.WriteString("winpos", "iProv", "34"));
        ASSERT_TRUE(ini.WriteString("winpos", "sAddress", "北京"));
    }
    std::string text;
    ASSERT_TRUE(hex::readTextFile(path, text));
    EXPECT_NE(text.find("size=13.5"), std::string::npos) << text;
    const hex::IniFile ini(path);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Img", "size", 0), 13.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("winpos", "fLong", 0), 116.4167);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("winpos", "fLat", 0), 39.93333);

    // RestoreFrom takes the winpos values, so the comma-written latitude reaches the place as
    // 39.93333.
    MAppSpace::MAppTools place;
    ASSERT_TRUE(place.RestoreFrom(ini)) << place.LastError();
    EXPECT_FLOAT_EQ(place.longitude, 116.4167f);
    EXPECT_FLOAT_EQ(place.latitude, 39.93333f);
}

TEST_F(UnderDecimalComma, TheStoreWritesAndReadsThePlaceWithAPoint) {
    // The dat directory must exist before Open, which returns 0 on success.
    std::filesystem::create_directories(dir_.Path("dat"));
    MRecordBase store;
    ASSERT_EQ(store.Open(dir_.Path("dat/Hexlore.db"), false, dir_.Path("")), 0) << store.lastError;
    TRecordData rec;
    rec.cast.mainLines = "111111";
    rec.cast.changedLines = "111111";
    rec.cast.longitude = 116.4167f;
    rec.cast.latitude = 39.93333f;
    std::vector<std::string> values;
    TRecordData copy = rec;
    store.RecordToValues(copy, values);
    // Column 9 packs longitude, latitude and 8, each with six decimals; the float 116.4167f prints
    // as 116.416702.
    ASSERT_EQ(values.size(), 18u);
    EXPECT_EQ(values[9], "116.416702 39.933331 8");

    const int id = store.Insert(rec);
    ASSERT_GT(id, 0) << store.lastError;
    TRecordData back;
    ASSERT_TRUE(store.SelectById(id, back));
    EXPECT_FLOAT_EQ(back.cast.longitude, 116.4167f);
    EXPECT_FLOAT_EQ(back.cast.latitude, 39.93333f);

    // A row an earlier build saved under such a locale.
    values[9] = "116,416664 39,933334 8";
    // ValuesToRecord reads the comma form of column 9 directly.
    store.ValuesToRecord(values, back);
    EXPECT_FLOAT_EQ(back.cast.longitude, 116.416664f);
    EXPECT_FLOAT_EQ(back.cast.latitude, 39.933334f);
}

TEST_F(UnderDecimalComma, TheChartTextShowsThePlaceWithAPoint) {
    ChartTextInput in;
    in.cast.name = "某人";
    in.cast.place = "北京";
    in.cast.longitude = 116.4167f;
    in.cast.latitude = 39.93333f;
    in.settings.idate = 1;
    in.workingDate = {2024, 3, 5, 14, 11};
    in.calendarDate = {2024, 3, 5, 14, 25};
    in.lunarDate = {2024, 1, 25, 14, 11};
    const std::string header = FormatHeader(in);
    // The header shows one decimal: 116.4167 becomes 116.4 and 39.93333 becomes 39.9.
    EXPECT_NE(header.find(",经度:116.4,纬度:39.9\r\n"), std::string::npos) << header;
}

TEST_F(UnderDecimalComma, ScriptsPrintAndReadNumbersWithAPoint) {
    const std::string path = dir_.Path("numbers.lua");
    ASSERT_TRUE(hex::writeFileAtomic(path,
                                     "输出(tostring(1.5)) 输出(string.format('%.2f', 2.25)) "
                                     "输出(tostring(tonumber('0.75'))) 输出(tostring(3.25 + 0.5))"));
    hex::Random random;
    MLuaMachine m(random);
    ASSERT_TRUE(m.Run(path)) << m.LastError();
    const std::string out = m.GetOutput();
    // Each printed value is followed by CR LF, and 3.25 + 0.5 gives 3.75.
    EXPECT_NE(out.find("\r\n1.5\r\n2.25\r\n0.75\r\n3.75\r\n"), std::string::npos) << out;
    // The run leaves the thread's locale as it found it.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
}

}  // namespace
