// The engine frame: date checks and conversions, pillars, what a refused cast
// keeps, the display-style switch and the analysis text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "chart/HexloreEx.h"
#include "common/AppDir.h"
#include "common/TextUtil.h"

namespace fs = std::filesystem;

namespace {

// Every engine here reads dat/set.ini of a private folder.
class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("hex_engine_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "dat");
        oldAppDir_ = hex::AppDir();
        hex::SetAppDir(dir_.string());
        Settings("[set]\n");
    }
    void TearDown() override {
        hex::SetAppDir(oldAppDir_);
        fs::remove_all(dir_);
    }
    void Settings(const std::string& text) {
        ASSERT_TRUE(hex::writeFileAtomic((dir_ / "dat" / "set.ini").string(), text));
    }

    fs::path dir_;
    std::string oldAppDir_;
};

TRecordData Record(MDateRec date, const char* lines = "131114", int useGod = 2) {
    TRecordData r;
    r.cast.date = date;
    r.cast.mainLines = lines;
    std::string changed = lines;
    for (char& ch : changed) ch = ch == '3' ? '2' : ch == '4' ? '1' : ch;
    r.cast.changedLines = changed;
    r.cast.useGod = static_cast<uint8_t>(useGod);
    r.cast.longitude = 120.0f;
    r.cast.birthYear = 1990;
    return r;
}

TRecordData LunarRecord(MDateRec date, bool leap) {
    TRecordData r = Record(date);
    r.cast.lunarInput = 1;
    r.cast.leapMonth = leap ? 1 : 0;
    return r;
}

}  // namespace

TEST_F(Engine, DateChecks) {
    struct Case {
        TRecordData record;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {Record({-4712, 6, 15, 12, 0}), nullptr},
        {Record({9999, 6, 15, 12, 0}), nullptr},
        {Record({-4713, 12, 31, 12, 0}), "年份在-4713到9999之间"},
        {Record({10000, 1, 1, 0, 0}), "年份在-4713到9999之间"},
        {LunarRecord({-4713, 1, 1, 12, 0}, false), "年份在-4713到9999之间"},
        {Record({1582, 10, 10, 12, 0}), "不存在这个日期"},
        {Record({2023, 4, 31, 12, 0}), "不存在这个日期"},
        {Record({2023, 2, 29, 12, 0}), "不存在这个日期"},
        {Record({2024, 2, 29, 12, 0}), nullptr},
        // Fields no date holds (a damaged stored case) are refused, not computed.
        {Record({2023, 13, 1, 12, 0}), "不存在这个日期"},
        {Record({2023, 0, 1, 12, 0}), "不存在这个日期"},
        {Record({2023, 5, 0, 12, 0}), "不存在这个日期"},
        {Record({2023, 5, 1, 24, 0}), "不存在这个日期"},
        {Record({2023, 5, 1, 12, 60}), "不存在这个日期"},
        // 23:30 on the last day moves the day past the last year.
        {Record({9999, 12, 31, 23, 30}), "时间越界，年份在-4713到9999之间"},
        {LunarRecord({2023, 3, 30, 12, 0}, false), "不存在这个农历日期，无法转换到公历！"},
        {LunarRecord({2023, 3, 1, 12, 0}, true), "不存在这个农历日期，无法转换到公历！"},
        {LunarRecord({2023, 2, 1, 12, 0}, true), nullptr},
    };
    for (const Case& c : cases) {
        CHexloreEx engine;
        const MDateRec& d = c.record.cast.date;
        const std::string what = std::to_string(d.year) + "-" + std::to_string(d.month) + "-" +
                                 std::to_string(d.day) + " " + std::to_string(d.hour) + ":" +
                                 std::to_string(d.minute) + (c.record.cast.lunarInput ? " lunar" : "");
        const bool ok = engine.ShowGua(c.record);
        EXPECT_EQ(ok, c.error == nullptr) << what << " " << engine.LastError();
        EXPECT_EQ(engine.LastError(), c.error ? c.error : "") << what;
        EXPECT_EQ(engine.HasChart(), ok) << what;
    }
}

TEST_F(Engine, LunarDatesAndTheLeapFlag) {
    struct Case {
        TRecordData record;
        MDateRec working, lunar;
        int leap;
    };
    const Case cases[] = {
        // A leap month entered as such, and the same day entered as a solar date.
        {LunarRecord({2023, 2, 1, 9, 15}, true), {2023, 3, 22, 9, 15}, {2023, 2, 1, 9, 15}, 1},
        {Record({2023, 3, 22, 9, 15}), {2023, 3, 22, 9, 15}, {2023, 2, 1, 9, 15}, 1},
        {LunarRecord({2023, 2, 1, 9, 15}, false), {2023, 2, 20, 9, 15}, {2023, 2, 1, 9, 15}, 0},
        // A stale leap flag on a solar date is rewritten.
        {LunarRecord({2023, 1, 1, 0, 0}, false), {2023, 1, 22, 0, 0}, {2023, 1, 1, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        TRecordData r = c.record;
        if (!r.cast.lunarInput) r.cast.leapMonth = 0;
        CHexloreEx engine;
        ASSERT_TRUE(engine.ShowGua(r)) << engine.LastError();
        EXPECT_EQ(engine.WorkingDate(), c.working);
        EXPECT_EQ(engine.CalendarDate(), c.working);
        EXPECT_EQ(engine.LunarDate(), c.lunar);
        EXPECT_EQ(engine.Cast().leapMonth, c.leap);
    }
}

// 2000-01-01 is 戊午; the year is still 己卯 and the month 丙子.
TEST_F(Engine, HourTwentyThreeBelongsToTheNextDay) {
    struct Case {
        MDateRec date;
        MPillarSet pillars;
        MDateRec lunar;
    };
    const Case cases[] = {
        {{2000, 1, 1, 22, 59}, {16, 13, 55, 0, 0}, {1999, 11, 25, 22, 59}},   // 癸亥 hour, 癸亥 ke
        {{2000, 1, 1, 23, 30}, {16, 13, 56, 1, 4}, {1999, 11, 26, 23, 30}},   // 己未 day, 甲子 hour
        {{2000, 1, 1, 12, 0}, {16, 13, 55, 55, 55}, {1999, 11, 25, 12, 0}},
    };
    for (const Case& c : cases) {
        CHexloreEx engine;
        ASSERT_TRUE(engine.ShowGua(Record(c.date))) << engine.LastError();
        EXPECT_EQ(engine.Chart().pillars, c.pillars) << c.date.hour;
        EXPECT_EQ(engine.LunarDate(), c.lunar) << c.date.hour;
        EXPECT_EQ(engine.WorkingDate(), c.date);  // the working date itself stays
    }
}

TEST_F(Engine, SolarTimeMovesDayAndHourButNotYearAndMonth) {
    // Local mean time at 75°E is exactly three hours behind Beijing time.
    Settings("[set]\nidate=2\n");
    MYiDateEx dates;
    MDateRec spring;
    ASSERT_TRUE(dates.TermTime(2000, 2, true, spring));  // 立春 2000
    struct Case {
        MDateRec date;
        MDateRec working;
        int year, month, day;
    };
    ASSERT_LT(spring.minute, 59);
    MDateRec afterSpring = spring;
    afterSpring.minute = static_cast<int16_t>(afterSpring.minute + 1);
    MDateRec workingAfterSpring = afterSpring;
    workingAfterSpring.hour = static_cast<int16_t>(workingAfterSpring.hour - 3);
    const Case cases[] = {
        // Just after midnight: the day and hour come from the previous evening.
        {{2000, 1, 1, 0, 30}, {1999, 12, 31, 21, 30}, 16, 13, 54},
        // Just after 立春: the new year and month stay although the corrected
        // time lies before the term.
        {afterSpring, workingAfterSpring, 17, 15, -1},
    };
    ASSERT_GE(spring.hour, 3);
    for (const Case& c : cases) {
        TRecordData r = Record(c.date);
        r.cast.longitude = 75.0f;
        CHexloreEx engine;
        ASSERT_TRUE(engine.ShowGua(r)) << engine.LastError();
        EXPECT_EQ(engine.CalendarDate(), c.date);
        EXPECT_EQ(engine.WorkingDate(), c.working);
        EXPECT_EQ(engine.Chart().pillars.year, c.year);
        EXPECT_EQ(engine.Chart().pillars.month, c.month);
        if (c.day >= 0) {
            EXPECT_EQ(engine.Chart().pillars.day, c.day);
        }
    }
}

TEST_F(Engine, TrueSolarTimeFarWestAfterMidnight) {
    Settings("[set]\nidate=1\n");
    TRecordData r = Record({2000, 1, 1, 0, 30});
    r.cast.longitude = 75.0f;
    CHexloreEx engine;
    ASSERT_TRUE(engine.ShowGua(r)) << engine.LastError();
    // Three hours of longitude and a few minutes of the equation of time in early January.
    const MDateRec& w = engine.WorkingDate();
    EXPECT_EQ(w.year, 1999);
    EXPECT_EQ(w.month, 12);
    EXPECT_EQ(w.day, 31);
    EXPECT_EQ(w.hour, 21);
    EXPECT_GE(w.minute, 20);
    EXPECT_LE(w.minute, 29);
    EXPECT_EQ(engine.Chart().pillars.year, 16);
    EXPECT_EQ(engine.Chart().pillars.month, 13);
    EXPECT_EQ(engine.Chart().pillars.day, 54);   // 丁巳
    EXPECT_EQ(engine.Chart().pillars.hour, 48);  // 辛亥 on a 丁 day
    EXPECT_EQ(engine.LunarDate(), (MDateRec{1999, 11, 24, 21, w.minute}));
}

TEST_F(Engine, RefusedCastChangesNothing) {
    CHexloreEx engine;
    const TRecordData first = Record({2000, 1, 1, 12, 0});
    ASSERT_TRUE(engine.ShowGua(first)) << engine.LastError();
    engine.Draw(1);
    engine.SetSelectedLineText("x");

    CastInput cast;
    ChartData chart;
    ChartSettings settings;
    MDateRec working, lunar;
    engine.GetSnapshot(cast, chart, settings, working, lunar);
    const NaJiaStartTable starts = engine.NaJiaStart();

    // New options and a bad date: neither the input nor the options are taken.
    Settings("[set]\nqiangua=1\nfushen=1\nidate=1\n");
    TRecordData bad = Record({2023, 2, 30, 8, 0}, "111111", 4);
    bad.cast.name = "新";
    // A good date with lines that make no hexagram fails after the date work.
    const TRecordData badLines = Record({2001, 5, 5, 10, 0}, "111115", 1);
    for (const TRecordData& r :
         {bad, LunarRecord({2023, 3, 30, 12, 0}, false), Record({10000, 1, 1, 0, 0}), badLines}) {
        EXPECT_FALSE(engine.ShowGua(r));
        CastInput cast2;
        ChartData chart2;
        ChartSettings settings2;
        MDateRec working2, lunar2;
        engine.GetSnapshot(cast2, chart2, settings2, working2, lunar2);
        EXPECT_EQ(cast2, cast);
        EXPECT_EQ(cast2.displayStyle, 1);
        EXPECT_EQ(chart2, chart);
        EXPECT_EQ(settings2, settings);
        EXPECT_EQ(working2, working);
        EXPECT_EQ(lunar2, lunar);
        EXPECT_EQ(engine.NaJiaStart(), starts);
        EXPECT_EQ(engine.SelectedLineText(), "x");
    }

    // A good cast afterwards takes the new options.
    ASSERT_TRUE(engine.ShowGua(first)) << engine.LastError();
    EXPECT_EQ(engine.Settings().qiangua, 1);
    EXPECT_EQ(engine.NaJiaStart()[0], 7);
    EXPECT_EQ(engine.LastError(), "");
    EXPECT_EQ(engine.SelectedLineText(), "");  // a new cast draws afresh
    EXPECT_EQ(engine.Cast().displayStyle, 0);
}

// The engine's chart is the one the stand-alone pipeline computes.
TEST_F(Engine, ShowGuaBuildsTheChartOneWay) {
    Settings("[set]\nfushen=1\n");
    CHexloreEx engine;
    const TRecordData r = Record({2000, 1, 1, 12, 0}, "121422", 5);
    ASSERT_TRUE(engine.ShowGua(r)) << engine.LastError();

    ChartSettings settings;
    settings.fushen = 1;
    ChartData chart;
    std::string error;
    ASSERT_TRUE(ComputeChartOnPillars(r.cast, settings, MPillarSet{16, 13, 55, 55, 55}, chart, error)) << error;
    EXPECT_EQ(engine.Chart(), chart);
    EXPECT_EQ(engine.Chart().birthPillar, 7);

    MYiDateEx dates;
    ChartData direct;
    CastDates d;
    ASSERT_TRUE(ComputeCastChart(r.cast, settings, dates, direct, d, error)) << error;
    EXPECT_EQ(direct, chart);
    EXPECT_EQ(d.workingDate, engine.WorkingDate());
    EXPECT_EQ(d.lunarDate, engine.LunarDate());
    // 大雪 1999 opens the month, 小寒 2000 closes it.
    MDateRec open, close;
    dates.FromJulianDay(d.termJulianDays[0], open);
    dates.FromJulianDay(d.termJulianDays[1], close);
    EXPECT_EQ(open.year, 1999);
    EXPECT_EQ(open.month, 12);
    EXPECT_EQ(open.day, 7);
    EXPECT_EQ(close.year, 2000);
    EXPECT_EQ(close.month, 1);
    EXPECT_EQ(close.day, 6);
    EXPECT_EQ(engine.TermJulianDays(), d.termJulianDays);
}

TEST_F(Engine, DrawStoresTheStyleAndClearsTheSelection) {
    CHexloreEx engine;
    engine.Draw(1);  // before any cast: nothing to show, nothing breaks
    EXPECT_EQ(engine.Cast().displayStyle, 1);
    ASSERT_TRUE(engine.ShowGua(Record({2000, 1, 1, 12, 0}))) << engine.LastError();
    EXPECT_EQ(engine.Cast().displayStyle, 0);
    engine.SetSelectedLineText("初爻");
    engine.SetGuaColourMode(2);
    engine.Draw(1);
    EXPECT_EQ(engine.Cast().displayStyle, 1);
    EXPECT_EQ(engine.SelectedLineText(), "");
    EXPECT_EQ(engine.GuaColourMode(), 2);  // only a cast resets it
    ASSERT_TRUE(engine.ShowGua(Record({2000, 1, 1, 12, 0}))) << engine.LastError();
    EXPECT_EQ(engine.GuaColourMode(), 0);
}

TEST(EngineText, AnalysisPart) {
    struct Case {
        const char* text;
        int style;
        const char* part;
    };
    const Case cases[] = {
        {"", 0, ""},
        {"没有标记的一段很长的文字没有标记的一段很长的文字", 0, ""},
        {"一二三四五六七八九爻像解析：用神", 0, ""},  // marker at the ninth character
        {"一二三四五六七八九十爻像解析：用神\r\n", 0, "爻像解析：用神\r\n"},
        {"abcdefghij爻像解析：x", 0, "爻像解析：x"},
        {"一二三四五六七八九十爻像解析：用神", 1, ""},  // style 1 looks for the other marker
        {"一二三四五六七八九十卦像解析：体用", 1, "卦像解析：体用"},
        {"一二三四五六七八九十卦像解析：体用", 2, "卦像解析：体用"},
    };
    for (const Case& c : cases) EXPECT_EQ(AnalysisPart(c.text, c.style), c.part) << c.text;
}

TEST(EngineText, FontNameComesFromTheChartTextSink) {
    struct Recorder : ChartTextSink {
        void SetChartText(const hex::RichText&) override { ++calls; }
        std::string FontName() const override { return "黑体"; }
        int calls = 0;
    } sink;
    CHexloreEx engine(&sink);
    EXPECT_EQ(engine.FontName(), "黑体");
    engine.SetFontName("楷体");
    EXPECT_EQ(engine.FontName(), "楷体");
    EXPECT_EQ(CHexloreEx().FontName(), "宋体");
    EXPECT_FLOAT_EQ(engine.PictureFontSize(), 13.0f);
}
