#pragma once
// A chart engine holding one computed chart, as the main window's engine does
// after a successful cast, for driving the topic judgments directly.
#include <string>
#include <vector>

#include "chart/HexloreEx.h"

namespace topictest {

// Moving digits become their changed form ('3' -> '2', '4' -> '1').
inline std::string ChangedOf(std::string s) {
    for (char& ch : s) ch = ch == '3' ? '2' : ch == '4' ? '1' : ch;
    return s;
}

inline MPillarSet Pillars(int month, int day, int year = 41) {
    MPillarSet p;
    p.year = static_cast<int16_t>(year);
    p.month = static_cast<int16_t>(month);
    p.day = static_cast<int16_t>(day);
    p.hour = 1;
    p.ke = 1;
    return p;
}

// Casts `mainLines` (top line first) on the pillars; the filter is set up as
// a successful cast leaves it (options of the chart, blank line between sentences).
inline bool Cast(CHexloreEx& engine, const std::string& mainLines, const MPillarSet& pillars,
                 const ChartSettings& settings = {}, int useGod = 2) {
    CastInput in;
    in.mainLines = mainLines;
    in.changedLines = ChangedOf(mainLines);
    in.useGod = static_cast<uint8_t>(useGod);
    if (!engine.SetInput(in)) return false;
    engine.SetSettings(settings);
    if (!engine.ComputeChart(pillars)) return false;
    engine.EvaluateLines();
    engine.Filter().SetOptions(settings);
    engine.Filter().SetSeparator("\r\n\r\n");
    return true;
}

// The sentences of a reading after its header (each ended by the blank line).
inline std::vector<std::string> Sentences(const std::string& text, const std::string& header) {
    std::vector<std::string> out;
    if (text.compare(0, header.size(), header) != 0) return out;
    size_t at = header.size();
    while (at < text.size()) {
        const size_t end = text.find("\r\n\r\n", at);
        if (end == std::string::npos) {
            out.push_back(text.substr(at));
            break;
        }
        out.push_back(text.substr(at, end - at));
        at = end + 4;
    }
    return out;
}

inline int CountOf(const std::vector<std::string>& sentences, const std::string& s) {
    int n = 0;
    for (const auto& x : sentences)
        if (x == s) ++n;
    return n;
}

}  // namespace topictest
