#pragma once
// The chart engine: holds the cast, the chart options and the computed chart,
// and offers the chart rules over them. Every operation that can fail returns
// false and leaves a Chinese reason in LastError().
#include <array>
#include <cstdint>
#include <string>

#include "chart/ChartBuild.h"
#include "chart/ChartRecords.h"
#include "chart/ExplainFilter.h"
#include "chart/NumberRules.h"
#include "chart/ShenSha.h"
#include "common/RichText.h"

class CHexloreEx {
public:
    CHexloreEx();
    virtual ~CHexloreEx() = default;

    // Takes a cast into the engine after checking the fields that drive the
    // rules; a refused cast leaves the engine's input as it was.
    bool SetInput(const CastInput& in);
    // Reads the chart options of AppDir + dat/set.ini; sets the Na Jia start of 乾.
    void LoadSettings();
    // Uses these options instead (tests, searches); sets the Na Jia start of 乾.
    void SetSettings(const ChartSettings& settings);
    bool IsFastGuaStyleOff() const;
    void GetSnapshot(CastInput& cast, ChartData& chart, ChartSettings& settings, MDateRec& workingDate,
                     MDateRec& lunarDate) const;

    // Builds the static chart of the current input on the given pillars.
    bool ComputeChart(const MPillarSet& pillars);

    int FindPalace(std::string& lines, int& generation, int& world) const {
        return ::FindPalace(lines, generation, world);
    }
    bool BuildChart();
    bool SelectUseLine(int selector, int& line, int& count, int& branch) const {
        return ::SelectUseLine(chart_, naJiaStart_, selector, line, count, branch);
    }
    bool ComputeUseGods() { return ::ComputeUseGods(cast_, naJiaStart_, chart_); }
    std::array<uint8_t, 2> FindMiddleLines() const { return ::FindMiddleLines(chart_); }

    std::string ShenShaOf(int branch) const { return ::ShenShaOf(chart_.pillars.day, branch); }
    void WriteShenSha(int dayPillar, hex::RichText& out) const { ::WriteShenSha(dayPillar, out); }

    bool TrigramToLines(int trigram, std::string& out) const { return ::TrigramToLines(trigram, out); }
    bool NumberToGua(int code, std::string& mainLines, std::string& changedLines);
    bool NumbersToGua(const NumberCastParams& params, int hour, CastInput& cast);

    const std::string& LastError() const { return lastError_; }
    const CastInput& Cast() const { return cast_; }
    const ChartData& Chart() const { return chart_; }
    const ChartSettings& Settings() const { return settings_; }
    const NaJiaStartTable& NaJiaStart() const { return naJiaStart_; }
    MExplainFilter& Filter() { return filter_; }
    const MDateRec& WorkingDate() const { return workingDate_; }
    const MDateRec& LunarDate() const { return lunarDate_; }

protected:
    MExplainFilter filter_;
    std::array<std::string, 8> trigramLines_;
    MDateRec workingDate_;
    MDateRec lunarDate_;
    NaJiaStartTable naJiaStart_;
    ChartData chart_;
    CastInput cast_;
    ChartSettings settings_;
    std::string lastError_;
};
