/*
 * Tests MAppTools, the custom-place record. The cases cover its defaults, SetPlace's checks and
 * name trimming, the cut of long names at 150 characters, RestoreFrom on an interface-state ini,
 * and a write-then-restore round trip. StateFile gives each case its own folder holding
 * hxinit.ini.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "calendar/AppSpace.h"
#include "common/IniFile.h"
#include "common/TextUtil.h"

namespace fs = std::filesystem;
using MAppSpace::MAppTools;

namespace {

// One interface-state file per test, removed afterwards.
struct StateFile {
    fs::path dir;
    std::string path;
    StateFile() {
        // The process id and the object's address keep the folder apart from those of other runs
        // and other StateFile objects.
        dir = fs::temp_directory_path() /
              ("hexlore_place_" + std::to_string(::getpid()) + "_" +
               std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::create_directories(dir);
        path = (dir / "hxinit.ini").string();
    }
    ~StateFile() { fs::remove_all(dir); }
    // Binary mode writes "\r\n" cases byte for byte.
    void write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
};

// The unknown place is 未知地 at longitude 120 and latitude 30.
void expectUnchanged(const MAppTools& place) {
    EXPECT_EQ(place.placeName, "未知地");
    EXPECT_FLOAT_EQ(place.longitude, 120.0f);
    EXPECT_FLOAT_EQ(place.latitude, 30.0f);
}

TEST(MAppTools, FreshRecordIsTheUnknownPlace) {
    const MAppTools place;
    expectUnchanged(place);
    EXPECT_TRUE(place.LastError().empty());
}

TEST(MAppTools, SetPlaceReplacesTheBlockOrNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* name; double lon, lat; bool ok; const char* shownName; const char* error; };
    // The bounds ±180 and ±90 are accepted, while 180.01, NaN and infinities are refused. A
    // refused case must leave the defaults in place and set the matching error.
    const Case cases[] = {
        {"北京寓所", 116.4, 39.9, true, "北京寓所", ""},
        {"  Quito \t", -78.5, -0.2, true, "Quito", ""},
        {"edge", -180.0, -90.0, true, "edge", ""},
        {"edge", 180.0, 90.0, true, "edge", ""},
        {"", 116.4, 39.9, false, nullptr, "请输入地名！"},
        {"   ", 116.4, 39.9, false, nullptr, "请输入地名！"},
        {"x", 180.01, 0.0, false, nullptr, "经度数据在-180到180之间！"},
        {"x", -200.0, 0.0, false, nullptr, "经度数据在-180到180之间！"},
        {"x", nan, 0.0, false, nullptr, "经度数据在-180到180之间！"},
        {"x", inf, 0.0, false, nullptr, "经度数据在-180到180之间！"},
        {"x", 0.0, 90.5, false, nullptr, "纬度数据在-90到90之间！"},
        {"x", 0.0, -inf, false, nullptr, "纬度数据在-90到90之间！"},
        {"x", 0.0, nan, false, nullptr, "纬度数据在-90到90之间！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.lon) + " " + std::to_string(c.lat));
        MAppTools place;
        EXPECT_EQ(place.SetPlace(c.name, c.lon, c.lat), c.ok);
        EXPECT_EQ(place.LastError(), c.error);
        if (c.ok) {
            EXPECT_EQ(place.placeName, c.shownName);
            // The record keeps floats, so each value is compared with its float cast.
            EXPECT_FLOAT_EQ(place.longitude, static_cast<float>(c.lon));
            EXPECT_FLOAT_EQ(place.latitude, static_cast<float>(c.lat));
        } else {
            expectUnchanged(place);
        }
    }
}

TEST(MAppTools, LongNamesAreCutWholeCharacters) {
    struct Case { std::string name; size_t chars; };
    // 160 × 地 (three bytes each) keeps 150 characters, or 450 bytes. "a地" plus 149 b is 151
    // characters and loses its last one. Exactly 150 are kept whole.
    const Case cases[] = {
        {std::string(200, 'a'), 150},
        {[] { std::string s; for (int i = 0; i < 160; ++i) s += "地"; return s; }(), 150},
        {"a地" + std::string(149, 'b'), 150},
        {std::string(150, 'c'), 150},
    };
    for (const Case& c : cases) {
        MAppTools place;
        ASSERT_TRUE(place.SetPlace(c.name, 100.0, 20.0));
        EXPECT_EQ(hex::charCount(place.placeName), c.chars);
        EXPECT_TRUE(hex::isValidUtf8(place.placeName));
        // The kept name must be a byte prefix of the input, which means it was cut and never
        // changed.
        EXPECT_EQ(place.placeName, c.name.substr(0, place.placeName.size()));
    }
}

TEST(MAppTools, RestoreFromTheInterfaceState) {
    struct Case {
        const char* file;  // nullptr: no file at all
        bool ok;
        const char* name;
        float lon, lat;
        const char* error;
    };
    // iProv=34 marks a custom place. Section and keys match without regard to case, so "flat" and
    // "fLat" both count. iProv=3 takes nothing yet still succeeds.
    const Case cases[] = {
        // A fresh program: no saved state is the unknown place.
        {nullptr, true, "未知地", 120.0f, 30.0f, ""},
        {"[winpos]\r\niProv=34\r\nsAddress=北京寓所\r\nfLong=116.4\r\nflat=39.9\r\n", true, "北京寓所", 116.4f,
         39.9f, ""},
        // Keys compare without case; missing coordinates take their defaults.
        {"[WinPos]\nIPROV=34\nSADDRESS=  海口  \n", true, "海口", 120.0f, 30.0f, ""},
        // A place of the place table is not the custom one: nothing is taken.
        {"[winpos]\niProv=3\nsAddress=河北省-石家庄\nfLong=500\nfLat=x\n", true, "未知地", 120.0f, 30.0f, ""},
        // Damaged values leave the record as it was.
        {"[winpos]\niProv=34\nsAddress=远方\nfLong=500\nfLat=30\n", false, "未知地", 120.0f, 30.0f,
         "经度数据在-180到180之间！"},
        {"[winpos]\niProv=34\nsAddress=远方\nfLong=-180.5\nfLat=30\n", false, "未知地", 120.0f, 30.0f,
         "经度数据在-180到180之间！"},
        {"[winpos]\niProv=34\nsAddress=远方\nfLong=abc\nfLat=30\n", false, "未知地", 120.0f, 30.0f,
         "经度数据在-180到180之间！"},
        {"[winpos]\niProv=34\nsAddress=远方\nfLong=nan\nfLat=30\n", false, "未知地", 120.0f, 30.0f,
         "经度数据在-180到180之间！"},
        {"[winpos]\niProv=34\nsAddress=远方\nfLong=1e999\nfLat=30\n", false, "未知地", 120.0f, 30.0f,
         "经度数据在-180到180之间！"},
        {"[winpos]\niProv=34\nsAddress=远方\nfLong=100\nfLat=-95\n", false, "未知地", 120.0f, 30.0f,
         "纬度数据在-90到90之间！"},
        {"[winpos]\niProv=34\nsAddress=远方\nfLong=100\nfLat=12abc\n", false, "未知地", 120.0f, 30.0f,
         "纬度数据在-90到90之间！"},
        {"[winpos]\niProv=34\nsAddress=\nfLong=100\nfLat=20\n", false, "未知地", 120.0f, 30.0f, "请输入地名！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        StateFile state;
        // When file is nullptr no file is written, and the IniFile opens a path that does not
        // exist.
        if (c.file) state.write(c.file);
        const hex::IniFile ini(state.path);
        MAppTools place;
        EXPECT_EQ(place.RestoreFrom(ini), c.ok);
        EXPECT_EQ(place.LastError(), c.error);
        EXPECT_EQ(place.placeName, c.name);
        EXPECT_FLOAT_EQ(place.longitude, c.lon);
        EXPECT_FLOAT_EQ(place.latitude, c.lat);
    }
}

// What the main window writes at close comes back unchanged at the next start.
TEST(MAppTools, SavedPlaceRoundTrips) {
    StateFile state;
    MAppTools before;
    // A name with an inner space must come back unchanged.
    ASSERT_TRUE(before.SetPlace("乌鲁木齐 郊外", 87.6f, 43.8f));
    {
        // Kept in its own block so the writer is gone before the reader opens the same path.
        hex::IniFile ini(state.path);
        ASSERT_TRUE(ini.WriteInteger("winpos", "iProv", 34));
        ASSERT_TRUE(ini.WriteString("winpos", "sAddress", before.placeName));
        ASSERT_TRUE(ini.WriteFloat("winpos", "fLong", before.longitude));
        ASSERT_TRUE(ini.WriteFloat("winpos", "flat", before.latitude));
    }
    const hex::IniFile ini(state.path);
    MAppTools after;
    ASSERT_TRUE(after.RestoreFrom(ini)) << after.LastError();
    EXPECT_EQ(after.placeName, before.placeName);
    // EXPECT_EQ rather than FLOAT_EQ: each float must come back bit for bit through WriteFloat and
    // RestoreFrom.
    EXPECT_EQ(after.longitude, before.longitude);
    EXPECT_EQ(after.latitude, before.latitude);
}

}  // namespace
