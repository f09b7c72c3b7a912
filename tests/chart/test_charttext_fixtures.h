#pragma once
// Two fixed casts for the chart-text tests, built through the free chart
// functions on fixed pillars and dates (no calendar computation involved):
//  A: 天风姤 with lines 初 and 五 moving into 火天大有, use god 妻财 (hidden),
//     2024-02-19 10:30, coins, no Na Jia stems;
//  B: 乾为天 without moving lines, use god the world line, time cast with ke,
//     true solar time, Na Jia stems, a leap lunar month, indent 12.
// Texts come from a small store (the program's own numbered texts plus short
// stand-ins for the classic), so the whole chart text can be written out by hand.
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "calendar/JulianDate.h"
#include "chart/ChartBuild.h"
#include "chart/ChartText.h"
#include "chart/LineEval.h"
#include "common/TextUtil.h"

namespace charttext_fixture {

inline const char* kStandInTexts =
    "100\t乾：经文。y彖曰：彖文。y象曰：象文。\n"
    "101\t初九：一。y象曰：一象。\n"
    "102\t九二：二。y象曰：二象。\n"
    "103\t九三：三。y象曰：三象。\n"
    "104\t九四：四。y象曰：四象。\n"
    "105\t九五：五。y象曰：五象。\n"
    "106\t上九：六。y象曰：六象。\n"
    "107\t姤：经文。y彖曰：彖文。y象曰：象文。\n"
    "108\t初六：一。y象曰：一象。\n"
    "109\t九二：二。y象曰：二象。\n"
    "110\t九三：三。y象曰：三象。\n"
    "111\t九四：四。y象曰：四象。\n"
    "112\t九五：五。y象曰：五象。\n"
    "113\t上九：六。y象曰：六象。\n"
    "1401\t乾课。\\r\\n断曰：乾断。\n"
    "1402\t姤课。\\r\\n断曰：姤断。\n"
    "1501\t乾为天--乾解。\n"
    "1502\t天风姤--姤解。\n"
    "1600\t乾白话。\\r\\n  初九白话。\n"
    "1601\t姤白话。\\r\\n  初六白话。\n"
    "1700\t乾彖注。\n"
    "1701\t姤彖注。\n"
    "1800\t乾象注。\n"
    "1801\t姤象注。\n";

inline const char* kStandInGua =
    "[gua1]\n乾为天（乾卦）  刚健 \n上上卦\n[end]\n"
    "[gua2]\n  天风姤（姤卦）\n中下卦\n[end]\n";
inline const char* kStandInYaoDuan =
    "[g0]\n占天时:晴。\n[end]\n"
    "[g1]\n占天时:风。\n占婚姻:慎。\n[end]\n";

inline const char* kMeihy =
    "[乾卦]\n家宅=乾宅。\n婚姻=\n出行=乾行。\n\n"
    "[巽卦]\n求名=巽名。\n疾病=巽病。\n";

inline const hex::TextStore& Texts() {
    static const hex::TextStore store = [] {
        hex::TextStore s;
        std::string program;
        hex::readFileBytes(std::string(HEX_RESOURCES_DIR) + "/text/strings/program.tsv", program);
        s.AddStringTable(program, "program.tsv");
        s.AddStringTable(kStandInTexts, "stand-in");
        s.AddSectionText(hex::TextSection::Gua, kStandInGua);
        s.AddSectionText(hex::TextSection::YaoDuan, kStandInYaoDuan);
        return s;
    }();
    return store;
}

// The file goes when the test program ends.
struct TempFile {
    std::string path;
    ~TempFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

inline std::string MeihyPath() {
    static const TempFile file{[] {
        // One file per process: the core and the window tests may run at the same time.
        const std::string p = (std::filesystem::temp_directory_path() /
                               ("hexlore_charttext_meihy_" + std::to_string(::getpid()) + ".dat"))
                                  .string();
        std::ofstream(p, std::ios::binary) << kMeihy;
        return p;
    }()};
    return file.path;
}

inline double Jd(int y, int m, int d, int h, int min) {
    // Ten seconds past the minute, so rounding to the minute gives it back.
    return MJulianDate::DateToJD(y, m, d + (h + (min + 10.0 / 60.0) / 60.0) / 24.0);
}

inline ChartTextInput Build(const CastInput& cast, const ChartSettings& settings, const MPillarSet& pillars) {
    ChartTextInput in;
    in.cast = cast;
    in.settings = settings;
    std::string error;
    if (!ComputeChart(cast, settings, pillars, in.chart, error)) throw std::runtime_error(error);
    EvaluateLines(in.chart, NaJiaStarts(settings.qiangua));
    in.texts = &Texts();
    in.meihyPath = MeihyPath();
    return in;
}

// 天风姤, lines 初 and 五 moving: main "131114", changed "121111" (火天大有).
inline ChartTextInput CastA() {
    CastInput c;
    c.displayStyle = 0;
    c.name = "张三";
    c.question = "%s%d求财";  // a question that looks like a format must stay as typed
    c.methodName = "铜钱摇卦";
    c.date = {2024, 2, 19, 10, 30};
    c.useGod = 2;  // 妻财
    c.mainLines = "131114";
    c.changedLines = "121111";
    c.sex = 1;
    c.longitude = 116.4f;
    c.latitude = 39.9f;
    c.birthYear = 1990;
    c.place = "北京";
    c.method = 0;
    ChartSettings s;
    MPillarSet p;
    p.year = 41;   // 甲辰
    p.month = 3;   // 丙寅
    p.day = 50;    // 癸丑
    p.hour = 54;   // 丁巳
    p.ke = 1;
    ChartTextInput in = Build(c, s, p);
    in.workingDate = in.calendarDate = {2024, 2, 19, 10, 30};
    in.lunarDate = {2024, 1, 10, 10, 30};
    in.termJD[0] = Jd(2024, 2, 4, 16, 27);
    in.termJD[1] = Jd(2024, 3, 5, 10, 23);
    in.fontName = "宋体";
    return in;
}

// 乾为天 without moving lines; time cast with ke, true solar time, stems shown.
inline ChartTextInput CastB() {
    CastInput c;
    c.displayStyle = 0;
    c.name = "李四";
    c.question = "问事";
    c.methodName = "时间起卦";
    c.date = {2023, 4, 1, 8, 5};
    c.useGod = 5;  // the world line
    c.mainLines = "111111";
    c.changedLines = "111111";
    c.leapMonth = 1;
    c.sex = 1;
    c.longitude = 112.5f;
    c.latitude = 23.1f;
    c.birthYear = 0;
    c.place = "广州";
    c.method = 1;
    c.castText = "2023年4月1日8时5分";
    c.timeStyle = 1;
    ChartSettings s;
    s.nagan = 1;
    s.idate = 1;
    s.ileft = 12;
    MPillarSet p;
    p.year = 40;   // 癸卯
    p.month = 52;  // 乙卯
    p.day = 7;     // 庚午
    p.hour = 17;   // 庚辰
    p.ke = 21;     // 甲申
    ChartTextInput in = Build(c, s, p);
    in.calendarDate = {2023, 4, 1, 8, 5};
    in.workingDate = {2023, 4, 1, 7, 35};
    in.lunarDate = {2023, 2, 11, 7, 35};
    in.termJD[0] = Jd(2023, 3, 6, 4, 36);
    in.termJD[1] = Jd(2023, 4, 5, 8, 13);
    in.fontName = "楷体";
    return in;
}

}  // namespace charttext_fixture
