/*
 * Runs a cast from the entered date to the shown chart. CheckCastDate validates and converts the
 * date, CastPillars derives the pillars and the month's term bracket, and ComputeChartOnPillars
 * builds and evaluates the chart; ComputeCastChart chains the three and stops at the first
 * failure. CHexloreEx keeps the cast, options, dates and chart as members, commits a new cast in
 * ShowGua only after the whole computation succeeds, and feeds the text sinks and the picture
 * panel from Draw. The picture is drawn at once while shown; otherwise it is marked pending until
 * SetPictureShown(true).
 */
#include "chart/HexloreEx.h"

#include "chart/ClassicText.h"

#include "common/AppDir.h"
#include "common/Constants.h"
#include "common/TextUtil.h"

namespace {

// Read again on every ShowGua, LoadSettings and IsFastGuaStyleOff, so edits to the file apply from
// the next call.
std::string SettingsPath() { return hex::AppPath("dat/set.ini"); }

constexpr const char* kDefaultFont = "宋体";

bool YearInRange(int year) { return year >= kMinYear && year <= kMaxYear; }

// Fields no calendar date can hold; the day's upper bound is the date service's check.
bool FieldsInRange(const MDateRec& d) {
    // Runs before IsValidDate (the || short-circuits), so the date service only sees fields within
    // these ranges.
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.hour >= 0 && d.hour <= 23 && d.minute >= 0 &&
           d.minute <= 59;
}

// The user counts years without a year 0, so astronomical -4712 is their -4713.
constexpr const char* kYearRange = "年份在-4713到9999之间";
constexpr const char* kNoSuchDate = "不存在这个日期";
// Used when a converted or corrected date leaves the year range, which the entered year alone
// cannot rule out.
constexpr const char* kOutOfRange = "时间越界，年份在-4713到9999之间";

}  // namespace

bool CheckCastDate(const CastInput& in, const ChartSettings& settings, MYiDateEx& dates, CastDates& out,
                   std::string& error) {
    // Cleared first, so a successful check leaves `error` empty.
    error.clear();
    const MDateRec& entered = in.date;
    if (!YearInRange(entered.year)) {
        error = kYearRange;
        return false;
    }
    // Built aside and copied into `out` only at the end, so a refused date leaves `out` untouched.
    CastDates next;
    if (in.lunarInput == 0) {
        if (!FieldsInRange(entered) || !dates.IsValidDate(entered)) {
            error = kNoSuchDate;
            return false;
        }
        next.workingDate = entered;
    } else {
        // For lunar input only hour and minute are checked here; month, day and the leap flag are
        // left to LunarToSolar.
        if (entered.hour < 0 || entered.hour > 23 || entered.minute < 0 || entered.minute > 59) {
            error = kNoSuchDate;
            return false;
        }
        std::string message;
        if (!dates.LunarToSolar(entered, next.workingDate, in.leapMonth != 0, message)) {
            error = message;
            return false;
        }
        // A lunar date late in its year can convert to a solar date in the next year, so the
        // converted year is checked again.
        if (!YearInRange(next.workingDate.year)) {
            error = kOutOfRange;
            return false;
        }
    }
    next.calendarDate = next.workingDate;
    // The Julian day is taken before ToSolarTime changes workingDate in place; for idate values
    // other than 1 or 2 both dates stay equal.
    next.calendarJulianDay = dates.ToJulianDay(next.calendarDate);
    if (settings.idate == 1 || settings.idate == 2)
        dates.ToSolarTime(in.longitude, next.workingDate, settings.idate);

    // The hour 23 already belongs to the next day.
    MDateRec day = next.workingDate;
    // Only the copy moves to the next day: workingDate keeps hour 23, and only the lunar date is
    // taken from the next day.
    if (day.hour == 23) dates.NextDay(day);
    if (!YearInRange(day.year) || !YearInRange(next.workingDate.year)) {
        error = kOutOfRange;
        return false;
    }
    next.leapMonth = dates.SolarToLunar(day, next.lunarDate);
    out = next;
    return true;
}

bool CastPillars(MYiDateEx& dates, CastDates& io, MPillarSet& pillars, std::string& error) {
    // Of the three bracket dates, only the first and third become term Julian days; a negative
    // MonthBracket result counts as failure.
    std::array<MDateRec, 3> bracket{};
    if (!dates.FourPillars(io.calendarDate, io.workingDate, pillars) ||
        dates.MonthBracket(io.calendarDate, bracket) < 0) {
        // The date service's own reason is preferred; the generic range message covers a failure
        // without one.
        error = dates.LastError().empty() ? kOutOfRange : dates.LastError();
        return false;
    }
    io.termJulianDays = {dates.ToJulianDay(bracket[0]), dates.ToJulianDay(bracket[2])};
    return true;
}

bool ComputeCastChart(const CastInput& in, const ChartSettings& settings, MYiDateEx& dates, ChartData& chart,
                      CastDates& outDates, std::string& error) {
    CastDates d;
    // Each step writes its reason into `error`; `chart` and `outDates` are assigned only after all
    // three succeed.
    if (!CheckCastDate(in, settings, dates, d, error)) return false;
    MPillarSet pillars;
    if (!CastPillars(dates, d, pillars, error)) return false;
    if (!ComputeChartOnPillars(in, settings, pillars, chart, error)) return false;
    outDates = d;
    return true;
}

bool ComputeChartOnPillars(const CastInput& in, const ChartSettings& settings, const MPillarSet& pillars,
                           ChartData& chart, std::string& error) {
    ChartData next;
    if (!::ComputeChart(in, settings, pillars, next, error)) return false;
    // The Na Jia starts come from `settings.qiangua`, not from an engine member, so this free
    // function depends only on its arguments.
    EvaluateLines(next, NaJiaStarts(settings.qiangua));
    chart = std::move(next);
    return true;
}

std::string AnalysisPart(std::string_view text, int style) {
    const std::string_view marker = style != 0 ? "卦像解析：" : "爻像解析：";
    // Only the first occurrence counts: if it lies within the first ten characters, the result is
    // empty even when a later one exists.
    const size_t at = text.find(marker);
    if (at == std::string_view::npos) return {};
    // The marker must stand after the header, not within its first ten characters.
    if (hex::charCount(text.substr(0, at)) < 10) return {};
    return std::string(text.substr(at));
}

CHexloreEx::CHexloreEx(ChartTextSink* chartText, AnalysisTextSink* analysis, MImagePlus* picture)
    : chartTextSink_(chartText), analysisSink_(analysis), picture_(picture), naJiaStart_(NaJiaStarts(0)),
      panel_(picture) {
    for (int t = 0; t < 8; ++t) trigramLines_[t] = hex::TrigramLines(t);
    // HasChart tests this sentinel, so Draw and RedrawPicture do nothing until a cast succeeds.
    chart_.pillars.year = -1;  // no chart computed yet
    fontName_ = chartTextSink_ != nullptr ? chartTextSink_->FontName() : kDefaultFont;
}

bool CHexloreEx::ShowGua(const TRecordData& record) {
    // Everything is computed aside and taken over only when the whole cast
    // succeeds, so a refused cast leaves the previous cast, options and chart
    // together.
    CastInput cast = record.cast;
    const ChartSettings settings = LoadChartSettings(SettingsPath());
    ChartData chart;
    CastDates dates;
    if (!ComputeCastChart(cast, settings, dateService_, chart, dates, lastError_)) return false;
    // The leap flag written back is that of the lunar date derived from the working date, not the
    // one entered.
    cast.leapMonth = dates.leapMonth ? 1 : 0;

    cast_ = std::move(cast);
    // SetSettings also refreshes naJiaStart_, so assigning settings_ directly would leave the Na
    // Jia starts stale.
    SetSettings(settings);
    chart_ = std::move(chart);
    dates_ = dates;
    // Reset before Draw, so the hexagram-image picture of a new cast starts in colour mode 0.
    guaColourMode_ = 0;
    Draw(cast_.displayStyle);
    // Runs after SetSettings, so the filter receives the options of this cast.
    filter_.SetOptions(settings_);
    filter_.SetSeparator("\r\n\r\n");
    lastError_.clear();
    return true;
}

bool CHexloreEx::CheckDate() {
    CastDates dates;
    // Only dates_ and the leap flag change; chart_ stays as computed before until ComputeChart or
    // BuildChart runs.
    if (!CheckCastDate(cast_, settings_, dateService_, dates, lastError_)) return false;
    dates_ = dates;
    cast_.leapMonth = dates.leapMonth ? 1 : 0;
    return true;
}

void CHexloreEx::Draw(int style) {
    // The style is stored even before any chart exists, so a later ShowGua draws in it.
    cast_.displayStyle = static_cast<uint8_t>(style);
    selectedLineText_.clear();
    click_.Reset();
    // Nothing to show before the first cast succeeded.
    if (!HasChart()) return;

    ChartTextInput in;
    in.cast = cast_;
    in.chart = chart_;
    in.settings = settings_;
    in.workingDate = dates_.workingDate;
    in.calendarDate = dates_.calendarDate;
    in.lunarDate = dates_.lunarDate;
    in.termJD[0] = dates_.termJulianDays[0];
    in.termJD[1] = dates_.termJulianDays[1];
    in.fontName = fontName_.empty() ? std::string(kDefaultFont) : fontName_;
    WriteChartText(in, textOut_);
    // A negative layout leaves the chart text sink as it was; the analysis sink is fed only for
    // layout 0.
    if (chartTextSink_ != nullptr && textOut_.layout >= 0) chartTextSink_->SetChartText(textOut_.text);
    if (analysisSink_ != nullptr && textOut_.layout == 0) analysisSink_->SetAnalysisText(textOut_.memo);
    if (pictureShown_)
        RedrawPicture();
    else
        picturePending_ = picture_ != nullptr;
}

bool CHexloreEx::SetPictureShown(bool shown) {
    pictureShown_ = shown;
    // Answers false when hiding or when nothing waits to be drawn.
    if (!shown || !picturePending_) return false;
    RedrawPicture();
    return true;
}

void CHexloreEx::RedrawPicture() {
    // Cleared before the checks, so a redraw that finds no surface or chart still ends the pending
    // state.
    picturePending_ = false;
    if (picture_ == nullptr || !HasChart()) return;
    PictureInput in(cast_, chart_, settings_);
    in.workingDate = dates_.workingDate;
    in.calendarDate = dates_.calendarDate;
    in.lunarDate = dates_.lunarDate;
    in.selectedText = selectedLineText_;
    LoadYiJingText(chart_.mainGua.Number(), in.classicTexts);
    const bool nagan = settings_.nagan != 0;
    in.drawRelationMarks = [nagan](MImagePlus& s, TClickHexlore& click) { DrawRelationMarks(s, click, nagan); };
    // The lambda refers to the local `in` and to this engine, so it may run only while RedrawPanel
    // below executes.
    in.drawGuaPicture = [this, &in](MImagePlus& s, TClickHexlore& click) {
        DrawGuaPicture(s, in, guaColourMode_, click);
    };
    panel_.RedrawPanel(in, click_);
}

bool CHexloreEx::SetInput(const CastInput& in) {
    // Only the input changes; chart_ and dates_ keep the previous cast until the chart is computed
    // again.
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
    workingDate = dates_.workingDate;
    lunarDate = dates_.lunarDate;
}

bool CHexloreEx::ComputeChart(const MPillarSet& pillars) {
    return ComputeChartOnPillars(cast_, settings_, pillars, chart_, lastError_);
}

bool CHexloreEx::BuildChart() {
    // Built on a copy of the current chart, so a refused input or failed build leaves chart_
    // unchanged.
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
