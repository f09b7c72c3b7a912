/*
 * Tests reading chart settings from an ini file, checking cast inputs, and the engine computing a
 * chart from its input. The SettingsFolder fixture gives each test its own temporary folder with a
 * dat subfolder. It saves the engine's application folder in SetUp and restores it in TearDown, so
 * a test that points the engine at the temporary folder does not affect later tests. Ini writes
 * dat/set.ini and returns its path. ValidCast is a cast that passes validation; the refusal test
 * spoils one field of it at a time and checks that validation, chart computation and the engine
 * all refuse the spoiled cast and keep what they held before.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "chart/ChartBuild.h"
#include "chart/HexloreEx.h"
#include "common/AppDir.h"
#include "common/TextUtil.h"

namespace fs = std::filesystem;

namespace {

// A private folder with dat/set.ini, removed afterwards.
class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and different tests out of each
        // other's folders.
        dir_ = fs::temp_directory_path() /
               ("hex_chart_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "dat");
        // Saved before any test calls SetAppDir, so TearDown can put back whatever folder was
        // current.
        oldAppDir_ = hex::AppDir();
    }
    void TearDown() override {
        // The application folder is restored before the folder is deleted, so no later test reads
        // settings from a removed path.
        hex::SetAppDir(oldAppDir_);
        fs::remove_all(dir_);
    }
    std::string Ini(const std::string& text) {
        const std::string path = (dir_ / "dat" / "set.ini").string();
        // EXPECT rather than ASSERT because this helper returns a value; a failed write is
        // reported and the test goes on with the path.
        EXPECT_TRUE(hex::writeFileAtomic(path, text));
        return path;
    }

    fs::path dir_;
    std::string oldAppDir_;
};

// In mainLines the 3 in the sixth place is the one moving line, and changedLines flips only that
// place to 2. The refusal cases below break exactly these rules: a wrong length, a 5, a changed
// line still moving, or a still line flipped.
CastInput ValidCast() {
    CastInput in;
    in.mainLines = "111113";
    in.changedLines = "111112";
    in.useGod = 2;
    in.method = 8;
    in.timeStyle = 3;
    in.displayStyle = 1;
    return in;
}

}  // namespace

TEST_F(SettingsFolder, DefaultsForMissingFileSectionAndKeys) {
    const ChartSettings defaults;
    EXPECT_EQ(LoadChartSettings((dir_ / "dat" / "none.ini").string()), defaults);
    // A file with the section but no keys must give the same defaults as a missing file.
    EXPECT_EQ(LoadChartSettings(Ini("[set]\r\n")), defaults);
    EXPECT_EQ(defaults.qiangua, 0);
    EXPECT_EQ(defaults.idate, 0);
    EXPECT_EQ(defaults.ileft, 0);
    // Each of the seven display switches defaults to 1.
    for (uint8_t b : {defaults.bClick, defaults.bAnDong, defaults.bKongLine, defaults.bPreSymbol,
                      defaults.bExplainNeutral, defaults.bExplainGood, defaults.bExplainBad})
        EXPECT_EQ(b, 1);
    EXPECT_EQ(defaults.nagan + defaults.fushen + defaults.timegua, 0);
}

TEST_F(SettingsFolder, ReadsEveryKey) {
    // The section "[Set]" and key "NAGAN" are written in other cases than elsewhere in these
    // tests, so section and key names must match without regard to case.
    const ChartSettings s = LoadChartSettings(
        Ini("[Set]\r\nqiangua=1\r\nNAGAN=1\r\nidate=2\r\nfushen=5\r\nileft=-12\r\ntimegua=1\r\n"
            "bClick=0\r\nbAnDong=0\r\nbKongLine=0\r\nbPreSymbol=0\r\nbExplainNeutral=0\r\n"
            "bExplainGood=0\r\nbExplainBad=0\r\n"));
    EXPECT_EQ(s.qiangua, 1);
    EXPECT_EQ(s.nagan, 1);
    EXPECT_EQ(s.idate, 2);
    EXPECT_EQ(s.fushen, 1);  // any nonzero value is true
    EXPECT_EQ(s.ileft, -12);
    EXPECT_EQ(s.timegua, 1);
    for (uint8_t b : {s.bClick, s.bAnDong, s.bKongLine, s.bPreSymbol, s.bExplainNeutral, s.bExplainGood,
                      s.bExplainBad})
        EXPECT_EQ(b, 0);
}

TEST_F(SettingsFolder, OutOfRangeIntegers) {
    struct Case {
        const char* text;
        int qiangua, idate;
    };
    // idate falls back to 0 when it is outside 0..2 or not a number. qiangua is checked only as on
    // or off: 256 and -1 must still read as on.
    const Case cases[] = {
        {"[set]\nidate=3\n", 0, 0},     // the correction knows only 0..2
        {"[set]\nidate=-1\n", 0, 0},
        {"[set]\nidate=x\n", 0, 0},
        {"[set]\nqiangua=256\n", 1, 0},  // must not wrap to 0 and lose the switch
        {"[set]\nqiangua=-1\n", 1, 0},
    };
    for (const Case& c : cases) {
        const ChartSettings s = LoadChartSettings(Ini(c.text));
        // Only whether qiangua is zero is compared, not its stored value.
        EXPECT_EQ(s.qiangua != 0, c.qiangua != 0) << c.text;
        EXPECT_EQ(s.idate, c.idate) << c.text;
    }
}

TEST_F(SettingsFolder, EngineReadsTheSettingsOfItsFolder) {
    hex::SetAppDir(dir_.string());
    Ini("[set]\nqiangua=1\nfushen=1\n");
    CHexloreEx engine;
    // The engine reads dat/set.ini under the folder set just above.
    engine.LoadSettings();
    EXPECT_EQ(engine.Settings().qiangua, 1);
    EXPECT_EQ(engine.NaJiaStart()[0], 7);  // 乾 from 午
    EXPECT_FALSE(engine.IsFastGuaStyleOff());

    Ini("[set]\nfastGua_Style=0\n");
    // IsFastGuaStyleOff reflects the file as soon as it is rewritten, without a LoadSettings call.
    // NaJiaStart changes only after the next LoadSettings.
    EXPECT_TRUE(engine.IsFastGuaStyleOff());
    engine.LoadSettings();
    EXPECT_EQ(engine.NaJiaStart()[0], 1);  // a changed setting counts at the next load
    Ini("[set]\nfastGua_Style=2\n");
    EXPECT_FALSE(engine.IsFastGuaStyleOff());
}

TEST(ChartRecords, BadCastsAreRefusedAndComputeNothing) {
    struct Case {
        const char* what;
        void (*spoil)(CastInput&);
    };
    const Case cases[] = {
        {"main with a 5", [](CastInput& c) { c.mainLines = "111115"; }},
        {"main too short", [](CastInput& c) { c.mainLines = "11111"; }},
        {"main too long", [](CastInput& c) { c.mainLines = "1111131"; }},
        {"changed keeps the moving line", [](CastInput& c) { c.changedLines = "111111"; }},
        {"changed with a moving digit", [](CastInput& c) { c.changedLines = "111114"; }},
        {"changed flips a still line", [](CastInput& c) { c.changedLines = "211112"; }},
        {"changed empty", [](CastInput& c) { c.changedLines.clear(); }},
        {"useGod 13", [](CastInput& c) { c.useGod = 13; }},
        {"useGod 255", [](CastInput& c) { c.useGod = 255; }},
        {"method 9", [](CastInput& c) { c.method = 9; }},
        {"timeStyle 4", [](CastInput& c) { c.timeStyle = 4; }},
        {"displayStyle 2", [](CastInput& c) { c.displayStyle = 2; }},
    };
    std::string error;
    ASSERT_TRUE(ValidateCastInput(ValidCast(), error)) << error;
    EXPECT_TRUE(error.empty());

    // A previous chart that a refused cast must leave as it was.
    ChartData before;
    // A valid chart computed first; every refused cast below must leave a copy of it unchanged.
    ASSERT_TRUE(ComputeChart(ValidCast(), ChartSettings{}, MPillarSet{}, before, error));
    for (const Case& c : cases) {
        CastInput in = ValidCast();
        c.spoil(in);
        error.clear();
        EXPECT_FALSE(ValidateCastInput(in, error)) << c.what;
        EXPECT_TRUE(hex::isValidUtf8(error) && !error.empty()) << c.what;

        ChartData chart = before;
        error.clear();
        // ComputeChart must refuse the spoiled cast on its own, not only through
        // ValidateCastInput, and must leave its output chart untouched.
        EXPECT_FALSE(ComputeChart(in, ChartSettings{}, MPillarSet{}, chart, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(chart, before) << c.what;

        CHexloreEx engine;
        ASSERT_TRUE(engine.SetInput(ValidCast()));
        EXPECT_FALSE(engine.SetInput(in)) << c.what;
        // The engine reports the same error text as ComputeChart, and its stored cast stays the
        // earlier valid one.
        EXPECT_EQ(engine.LastError(), error) << c.what;
        EXPECT_EQ(engine.Cast(), ValidCast()) << c.what;
    }
}

TEST(ChartRecords, EngineComputesTheChartOfItsInput) {
    CHexloreEx engine;
    // A pillar year of -1 marks an engine that has computed nothing yet.
    EXPECT_EQ(engine.Chart().pillars.year, -1);  // nothing computed yet
    ASSERT_TRUE(engine.SetInput(ValidCast()));
    MPillarSet pillars{1, 2, 5, 4, 5};
    ASSERT_TRUE(engine.ComputeChart(pillars)) << engine.LastError();
    EXPECT_EQ(engine.Chart().pillars, pillars);
    EXPECT_EQ(engine.Chart().spirit[0], 3);  // 戊 day: 勾陈
    EXPECT_EQ(engine.Chart().mainGua.lines, "111113");
    EXPECT_EQ(engine.Chart().useBranch, 3);  // 妻财 on 寅
    EXPECT_EQ(engine.FindMiddleLines(), (std::array<uint8_t, 2>{3, 4}));

    ChartSnapshot snap;
    // The snapshot must match the engine's own cast, chart and settings field by field.
    engine.GetSnapshot(snap.cast, snap.chart, snap.settings, snap.workingDate, snap.lunarDate);
    EXPECT_EQ(snap.cast, engine.Cast());
    EXPECT_EQ(snap.chart, engine.Chart());
    EXPECT_EQ(snap.settings, engine.Settings());
}
