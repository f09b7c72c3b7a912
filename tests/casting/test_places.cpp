/*
 * Checks the parsing, formatting and field checks for place coordinates, city names, custom places
 * and years. It also checks PlaceTable, which reads and edits an INI file of province sections and
 * their cities. A place value holds longitude as degrees:minutes, then '*', then latitude as
 * degrees:minutes, and a value that cannot be read falls back to 120 and 30. Tests write their INI
 * files into the program's temporary directory and check both the table in memory and a second
 * table opened on the same file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "TestTempDir.h"
#include "casting/CastTime.h"
#include "casting/PlaceTable.h"
#include "common/Constants.h"
#include "common/TextUtil.h"

using namespace casting;

namespace {

// Writes the given bytes, in whatever encoding the test needs, as a named file in the program's
// temporary directory and returns its path.
std::string TempFile(const std::string& name, std::string_view bytes) {
    const std::string path = testsupport::ProgramTempDir().Path(name);
    hex::writeFileAtomic(path, bytes);
    return path;
}

}  // namespace

TEST(Places, RoundToDigitsTieGoesDown) {
    struct Case {
        double x;
        int n;
        double expected;
    };
    // Ties round toward negative infinity, so 2.5 gives 2 and -2.5 gives -3. Anything past the tie
    // rounds as usual, so 2.51 gives 3 and 59.6 gives 60.
    const Case cases[] = {{2.5, 0, 2.0}, {2.51, 0, 3.0}, {-2.5, 0, -3.0}, {23.0, 0, 23.0},
                          {0.125, 2, 0.12}, {116.383333, 5, 116.38333}, {59.6, 0, 60.0}};
    for (const Case& c : cases) EXPECT_NEAR(RoundToDigits(c.x, c.n), c.expected, 1e-9) << c.x << " " << c.n;
}

TEST(Places, PlaceValues) {
    struct Case {
        const char* value;
        bool ok;
        double lon, lat;
    };
    // A value is read only when both halves have degrees and minutes and the minutes lie in 0 to
    // 59. Spaces around the parts are allowed, and a "-0" degree still passes its sign to the
    // minutes.
    const Case cases[] = {
        {"120:0*30:0", true, 120.0, 30.0},
        {"116:24*39:54", true, 116.4, 39.9},
        {"-73:30*30:0", true, -73.5, 30.0},  // the minutes take the sign of the degrees
        {"-0:30*-0:15", true, -0.5, -0.25},
        {" 87:37 * 43:49 ", true, 87.0 + 37 / 60.0, 43.0 + 49 / 60.0},
        // Unreadable values fall back to the default place.
        {"abc:0*30:0", false, 120.0, 30.0},
        {"120:x*30:0", false, 120.0, 30.0},
        {"120:60*30:0", false, 120.0, 30.0},
        {"120:0*30:75", false, 120.0, 30.0},
        {"120:-5*30:0", false, 120.0, 30.0},
        {"120*30", false, 120.0, 30.0},
        {"120:0", false, 120.0, 30.0},
        {"", false, 120.0, 30.0},
    };
    for (const Case& c : cases) {
        // The outputs start at -1, so the failing cases show that a failed parse still writes the
        // default place rather than leaving the outputs alone.
        double lon = -1, lat = -1;
        EXPECT_EQ(ParsePlaceValue(c.value, lon, lat), c.ok) << c.value;
        EXPECT_NEAR(lon, c.lon, 1e-9) << c.value;
        EXPECT_NEAR(lat, c.lat, 1e-9) << c.value;
    }
    EXPECT_EQ(FormatPlaceValue("116", 23, "39", 54), "116:23*39:54");
    EXPECT_EQ(FormatPlaceValue("-0", 30, "10", 0), "-0:30*10:0");
    EXPECT_EQ(SplitPlaceValue("-73:30*30:5"), (std::vector<std::string>{"-73", "30", "30", "5"}));
    // Missing parts come back as empty strings, so the editor still gets four fields from a bare
    // number.
    EXPECT_EQ(SplitPlaceValue("120"), (std::vector<std::string>{"120", "", "", ""}));
}

TEST(Places, EditorFieldCheck) {
    const std::string lonMsg = "经度在-180到180之间，分数在0-60之间";
    const std::string latMsg = "纬度在-90到90之间，分数在0-60之间";
    struct Case {
        const char *ld, *lm, *bd, *bm;
        std::string error;
    };
    // Longitude degrees must lie strictly between -180 and 180, and latitude degrees strictly
    // between -90 and 90. Minutes must be 0 to 59 and not empty, so 179:59 and 89:59 pass while
    // 180 and 90 fail. Each message names only the coordinate that is at fault.
    const Case cases[] = {
        {"116", "23", "39", "54", ""},     {"179", "59", "89", "59", ""},  {"-179", "0", "-89", "0", ""},
        {"180", "0", "39", "54", lonMsg},  {"x", "0", "39", "54", lonMsg}, {"116", "", "39", "54", lonMsg},
        {"116", "60", "39", "54", lonMsg}, {"116", "0", "90", "0", latMsg}, {"116", "0", "39", "", latMsg},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(CheckPlaceFields(c.ld, c.lm, c.bd, c.bm, error), c.error.empty()) << c.ld << c.lm << c.bd << c.bm;
        EXPECT_EQ(error, c.error);
    }
}

TEST(Places, CityNamesThatWouldBreakTheFileAreRefused) {
    // Each refused name is empty, starts with a blank or '#', or holds something the INI layout
    // reads specially: '=', a bracket, ';' or a line break. A '#' later in a name is accepted.
    const char* bad[] = {"", "a=b", "[城]", "城]", "城;注", "#城", "城\n市", "城\r", " 城"};
    for (const char* n : bad) {
        std::string error;
        EXPECT_FALSE(CheckCityName(n, error)) << n;
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_TRUE(CheckCityName("新城#1", error));
}

TEST(Places, TableReadsWritesAndReportsOnce) {
    // Cities(0) reads the 福建省 section and index 1 reads 北京市. The 福建省 section holds one good value,
    // one unreadable value and one empty value.
    const std::string path = TempFile("dili_rw.ini",
                                      "[福建省]\n福州市=119:18*26:5\n坏值=abc\n空值=\n[北京市]\n东城区=116:25*39:56\n");
    PlaceTable table(path);
    std::vector<CityPlace> cities = table.Cities(0);
    ASSERT_EQ(cities.size(), 3u);
    EXPECT_EQ(cities[0].name, "福州市");
    EXPECT_NEAR(cities[0].longitude, 119.3, 1e-9);
    // The unreadable value falls back to 120 and is reported, while the empty value on the next
    // line takes the default without a warning.
    EXPECT_NEAR(cities[1].longitude, 120.0, 1e-9);  // fallen back
    EXPECT_NEAR(cities[2].latitude, 30.0, 1e-9);    // no value: the default, silently
    // TakeWarnings hands over the warnings gathered so far, named as province-city, and reading
    // the same section again adds none.
    std::vector<std::string> warnings = table.TakeWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("福建省-坏值"), std::string::npos);
    table.Cities(0);
    EXPECT_TRUE(table.TakeWarnings().empty());  // reported once

    // Index 34 is the custom place, which has no section. Index 2 names a province that has no
    // section in this file. Both give no cities.
    EXPECT_TRUE(table.Cities(34).empty());  // the custom place has no section
    EXPECT_TRUE(table.Cities(2).empty());

    // WriteCity checks the name and the four coordinate texts before it writes anything. A refusal
    // leaves its message in LastError, and writing to the custom place index is refused.
    EXPECT_TRUE(table.WriteCity(0, "泉州市", "118", "35", "24", "55"));
    EXPECT_FALSE(table.WriteCity(0, "a=b", "118", "35", "24", "55"));
    EXPECT_FALSE(table.WriteCity(0, "漳州市", "118", "60", "24", "55"));
    EXPECT_EQ(table.LastError(), "经度在-180到180之间，分数在0-60之间");
    EXPECT_FALSE(table.WriteCity(34, "某地", "118", "0", "24", "0"));
    // Writing to a name that already exists replaces its value where it stands. The read-back
    // order keeps 坏值 in second place and adds 泉州市 at the end.
    EXPECT_TRUE(table.WriteCity(0, "坏值", "118", "0", "24", "0"));  // mended in place
    EXPECT_TRUE(table.DeleteCity(0, "空值"));
    // Deleting a name that is no longer there reports failure.
    EXPECT_FALSE(table.DeleteCity(0, "空值"));

    // A fresh table on the same path shows that the writes and the delete reached the file.
    PlaceTable again(path);
    EXPECT_EQ(again.CityNames(0), (std::vector<std::string>{"福州市", "坏值", "泉州市"}));
    EXPECT_EQ(again.CityValue(0, "坏值"), "118:0*24:0");
    EXPECT_TRUE(again.HasCity(1, "东城区"));
}

TEST(Places, ReadsAGbkFile) {
    std::string gbk;
    // The file is GB18030 with CRLF line ends. Province index 18 is 广东省, and 22:33 reads back as
    // 22 + 33/60 = 22.55.
    ASSERT_TRUE(hex::utf8ToGb18030("[广东省]\r\n广州市=113:16*23:8\r\n深圳市=114:3*22:33\r\n", gbk));
    PlaceTable table(TempFile("dili_gbk.ini", gbk));
    const std::vector<CityPlace> cities = table.Cities(18);
    ASSERT_EQ(cities.size(), 2u);
    EXPECT_EQ(cities[1].name, "深圳市");
    EXPECT_NEAR(cities[1].latitude, 22.55, 1e-9);
}

TEST(Places, DeliveredTableCoversEveryProvince) {
    // The delivered table must have 34 sections in the order of hex::kProvinces. Each province
    // needs at least five cities, except the last two, which need at least three. Each city needs
    // a valid, unique name no wider than ten display columns, and coordinates inside a box around
    // China.
    PlaceTable table(std::string(HEX_RESOURCES_DIR) + "/dat/dili.ini");
    const std::vector<std::string> sections = table.File().ReadSections();
    ASSERT_EQ(sections.size(), 34u);
    size_t total = 0;
    for (int p = 0; p < 34; ++p) {
        EXPECT_EQ(sections[static_cast<size_t>(p)], hex::kProvinces[static_cast<size_t>(p)]);
        const std::vector<CityPlace> cities = table.Cities(p);
        EXPECT_GE(cities.size(), p >= 32 ? 3u : 5u) << sections[static_cast<size_t>(p)];
        std::set<std::string> names;
        for (const CityPlace& c : cities) {
            std::string error;
            EXPECT_TRUE(CheckCityName(c.name, error)) << c.name;
            EXPECT_LE(hex::displayWidth(c.name), 10) << c.name;
            EXPECT_TRUE(names.insert(c.name).second) << c.name;
            // China spans about 73-135 E and 3-54 N.
            EXPECT_GT(c.longitude, 73.0) << c.name;
            EXPECT_LT(c.longitude, 136.0) << c.name;
            EXPECT_GT(c.latitude, 15.0) << c.name;
            EXPECT_LT(c.latitude, 54.0) << c.name;
        }
        total += cities.size();
    }
    // Every delivered value must parse, so no warning may be left after all provinces have been
    // read.
    EXPECT_TRUE(table.TakeWarnings().empty());
    EXPECT_GE(total, 340u);
    // Spot checks against well-known positions (to about a tenth of a degree).
    struct Known {
        int province;
        const char* city;
        double lon, lat;
    };
    const Known known[] = {{1, "东城区", 116.4, 39.9}, {9, "黄浦区", 121.5, 31.2}, {18, "广州市", 113.3, 23.1},
                           {21, "成都市", 104.1, 30.7}, {25, "拉萨市", 91.1, 29.7}, {30, "乌鲁木齐市", 87.6, 43.8}};
    for (const Known& k : known) {
        double lon = 0, lat = 0;
        ASSERT_TRUE(ParsePlaceValue(table.CityValue(k.province, k.city), lon, lat)) << k.city;
        EXPECT_NEAR(lon, k.lon, 0.15) << k.city;
        EXPECT_NEAR(lat, k.lat, 0.15) << k.city;
    }
}

TEST(Places, CustomPlaceDegreeTexts) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"116 23", 116.0 + 23 / 60.0}, {"39 54", 39.9}, {"-73 30", -73.5}, {"120", 1000.0},  // no separator
        {" 120.30 ", 120.5},           {"120,15", 120.25}, {"-0 30", -0.5}, {"x 30", 0.5},
        {"116 75", 116.25},  // minutes modulo 60
    };
    // Degrees and minutes are split at a space, a dot or a comma. Text with no separator gives
    // 1000, which lies outside both valid ranges, so CheckCustomPlace refuses it. Unreadable
    // degrees count as 0, and minutes wrap modulo 60, so 75 minutes add 15 and give 116.25.
    for (const Case& c : cases) EXPECT_NEAR(ParseDegreeText(c.text), c.value, 1e-9) << c.text;
    EXPECT_EQ(FormatDegreeText(116.0 + 23 / 60.0), "116 23");
    EXPECT_EQ(FormatDegreeText(-73.5), "-73 30");
    // A float of 39.9 is not exact, yet the formatted minutes still come out as 54.
    EXPECT_EQ(FormatDegreeText(static_cast<float>(39.9)), "39 54");
    EXPECT_EQ(FormatDegreeText(-0.5), "-0 30");

    struct Check {
        const char *name, *lon, *lat;
        CustomPlaceField field;
        std::string error;
    };
    // The name is trimmed before it is checked, and it is written out only when all three fields
    // pass. On failure, field tells the caller which input to focus, and a one-part longitude such
    // as "120" fails as out of range.
    const Check checks[] = {
        {" 某地 ", "116 23", "39 54", CustomPlaceField::None, ""},
        {"  ", "116 23", "39 54", CustomPlaceField::Name, "请输入地名！"},
        {"某地", "120", "39 54", CustomPlaceField::Longitude, "经度数据在-180到180之间！"},
        {"某地", "180 0", "39 54", CustomPlaceField::Longitude, "经度数据在-180到180之间！"},
        {"某地", "116 23", "90 0", CustomPlaceField::Latitude, "纬度数据在-90到90之间！"},
    };
    for (const Check& c : checks) {
        std::string name = "kept", error;
        double lon = 0, lat = 0;
        CustomPlaceField field = CustomPlaceField::None;
        EXPECT_EQ(CheckCustomPlace(c.name, c.lon, c.lat, name, lon, lat, error, field), c.error.empty()) << c.lon;
        EXPECT_EQ(field, c.field);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(name, c.error.empty() ? "某地" : "kept");
    }
}

TEST(Years, ShownAndTypedWithoutYearZero) {
    struct Case {
        int stored, shown;
    };
    // There is no year zero: a stored 0 is shown as -1 and a stored -119 as -120, and
    // StoredYearOfTyped maps each shown year back to its stored year.
    const Case cases[] = {{1, 1}, {2024, 2024}, {0, -1}, {-119, -120}, {-4712, -4713}};
    for (const Case& c : cases) {
        EXPECT_EQ(ShownYear(c.stored), c.shown);
        int back = 12345;
        ASSERT_TRUE(StoredYearOfTyped(c.shown, back));
        EXPECT_EQ(back, c.stored);
    }
    struct Field {
        const char* text;
        bool ok;
        int stored;
    };
    // Typed years run from -4713 to 9999, and a typed -1 is stored as 0. The value 0, years out of
    // range and unreadable text are refused and leave the output alone.
    const Field fields[] = {{"-120", true, -119}, {"-1", true, 0}, {"0", false, 0}, {"", false, 0},
                            {"abc", false, 0},   {"10000", false, 0}, {"-4714", false, 0}, {"-4713", true, -4712},
                            {"9999", true, 9999}};
    for (const Field& f : fields) {
        int stored = 777;
        EXPECT_EQ(ParseYearField(f.text, stored), f.ok) << f.text;
        EXPECT_EQ(stored, f.ok ? f.stored : 777) << f.text;
    }
}
