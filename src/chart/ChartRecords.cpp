/*
 * Reads the chart options from section `set` of an INI file into a ChartSettings record, keeping
 * every number inside its field's range, and checks a cast record before it indexes tables or
 * drives the chart rules. LoadChartSettings passes ParseChartSettings to one function-local
 * FileCache keyed by path, while FastGuaStyleOff opens the file directly on every call.
 */
#include "chart/ChartRecords.h"

#include <algorithm>

#include "chart/FileStamp.h"
#include "common/Constants.h"
#include "common/IniFile.h"

namespace {

constexpr const char* kSection = "set";

// Only "zero or not" matters for these switches; a stored 256 must not wrap to 0.
uint8_t ToSwitch(int v) {
    if (v == 0) return 0;
    // Examples: 0 gives 0, 7 gives 7, and both 256 and -3 give 1.
    return (v > 0 && v < 256) ? static_cast<uint8_t>(v) : 1;
}

}  // namespace

namespace {

ChartSettings ParseChartSettings(const std::string& iniPath) {
    const hex::IniFile ini(iniPath);
    ChartSettings s;
    s.qiangua = ToSwitch(ini.ReadInteger(kSection, "qiangua", 0));
    s.nagan = ini.ReadBool(kSection, "nagan", false);
    // The solar-time correction knows only 0, 1 and 2; anything else is the entered time.
    const int idate = ini.ReadInteger(kSection, "idate", 0);
    s.idate = (idate >= 0 && idate <= 2) ? static_cast<uint8_t>(idate) : 0;
    s.fushen = ini.ReadBool(kSection, "fushen", false);
    // Clamped before the cast, so a stored 40000 becomes 32767 instead of wrapping to a negative
    // indent.
    s.ileft = static_cast<int16_t>(std::clamp(ini.ReadInteger(kSection, "ileft", 0), -32768, 32767));
    s.timegua = ToSwitch(ini.ReadInteger(kSection, "timegua", 0));
    s.bClick = ini.ReadBool(kSection, "bClick", true);
    s.bAnDong = ini.ReadBool(kSection, "bAnDong", true);
    s.bKongLine = ini.ReadBool(kSection, "bKongLine", true);
    s.bPreSymbol = ini.ReadBool(kSection, "bPreSymbol", true);
    s.bExplainNeutral = ini.ReadBool(kSection, "bExplainNeutral", true);
    s.bExplainGood = ini.ReadBool(kSection, "bExplainGood", true);
    s.bExplainBad = ini.ReadBool(kSection, "bExplainBad", true);
    return s;
}

}  // namespace

ChartSettings LoadChartSettings(const std::string& iniPath) {
    // Every cast asks for the options; the file changes only when the user saves them.
    static hex::FileCache<ChartSettings> cache;
    return cache.Get(iniPath, ParseChartSettings);
}

bool FastGuaStyleOff(const std::string& iniPath) {
    const hex::IniFile ini(iniPath);
    // A missing key reads as 1, so only an explicit 0 turns the style off.
    return ini.ReadInteger(kSection, "fastGua_Style", 1) == 0;
}

namespace {

bool IsMainLineString(const std::string& s) {
    // Exactly six characters, each '1' to '4'; an empty or longer string fails.
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '1' && c <= '4'; });
}

// The changed line a main digit turns into: moving lines flip, still lines stay.
char ChangedDigit(char main) {
    switch (main) {
        case '3': return '2';
        case '4': return '1';
        default: return main;
    }
}

}  // namespace

bool ValidateCastInput(const CastInput& in, std::string& error) {
    if (!IsMainLineString(in.mainLines)) {
        error = "本卦数据不正确：应为六个1到4的数字";
        return false;
    }
    if (in.changedLines.size() != 6 ||
        !std::all_of(in.changedLines.begin(), in.changedLines.end(),
                     [](char c) { return c == '1' || c == '2'; })) {
        error = "变卦数据不正确：应为六个1或2的数字";
        return false;
    }
    // Positions must agree digit by digit: main "312411" allows only the changed string "212111".
    for (size_t i = 0; i < 6; ++i) {
        if (ChangedDigit(in.mainLines[i]) != in.changedLines[i]) {
            error = "变卦与本卦的动爻不相符";
            return false;
        }
    }
    // Each option is checked against its upper bound; the error string is cleared only when every
    // check passes.
    if (in.useGod > 12) {
        error = "用神选项不正确：应为0到12";
        return false;
    }
    if (in.method > 8) {
        error = "起卦方式不正确：应为0到8";
        return false;
    }
    if (in.timeStyle > 3) {
        error = "时间起卦类型不正确：应为0到3";
        return false;
    }
    if (in.displayStyle > 1) {
        error = "排盘样式不正确：应为0或1";
        return false;
    }
    error.clear();
    return true;
}

int HiddenSpiritStem(const ChartData& chart, const HiddenSpirit& hidden) {
    // Rows 1 to 3 are the top three lines, so the flag is true for the outer trigram; the palace
    // is wrapped with % 8.
    return hex::NaJiaStem(chart.mainGua.palace % 8, hidden.row <= 3);
}
