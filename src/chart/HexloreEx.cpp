#include "chart/HexloreEx.h"

#include "common/AppDir.h"
#include "common/Constants.h"

namespace {
std::string SettingsPath() { return hex::AppPath("dat/set.ini"); }
}  // namespace

CHexloreEx::CHexloreEx() : naJiaStart_(NaJiaStarts(0)) {
    for (int t = 0; t < 8; ++t) trigramLines_[t] = hex::TrigramLines(t);
    chart_.pillars.year = -1;  // no chart computed yet
}

bool CHexloreEx::SetInput(const CastInput& in) {
    if (!ValidateCastInput(in, lastError_)) return false;
    cast_ = in;
    return true;
}

void CHexloreEx::LoadSettings() { SetSettings(LoadChartSettings(SettingsPath())); }

void CHexloreEx::SetSettings(const ChartSettings& settings) {
    settings_ = settings;
    naJiaStart_ = NaJiaStarts(settings_.qiangua);
}

bool CHexloreEx::IsFastGuaStyleOff() const { return FastGuaStyleOff(SettingsPath()); }

void CHexloreEx::GetSnapshot(CastInput& cast, ChartData& chart, ChartSettings& settings, MDateRec& workingDate,
                             MDateRec& lunarDate) const {
    cast = cast_;
    chart = chart_;
    settings = settings_;
    workingDate = workingDate_;
    lunarDate = lunarDate_;
}

bool CHexloreEx::ComputeChart(const MPillarSet& pillars) {
    return ::ComputeChart(cast_, settings_, pillars, chart_, lastError_);
}

bool CHexloreEx::BuildChart() {
    ChartData next = chart_;
    if (!ValidateCastInput(cast_, lastError_) || !::BuildChart(cast_, settings_, naJiaStart_, next, lastError_))
        return false;
    chart_ = std::move(next);
    return true;
}

bool CHexloreEx::NumberToGua(int code, std::string& mainLines, std::string& changedLines) {
    return ::NumberToGua(code, mainLines, changedLines, lastError_);
}

bool CHexloreEx::NumbersToGua(const NumberCastParams& params, int hour, CastInput& cast) {
    return ::NumbersToGua(params, hour, cast, lastError_);
}
