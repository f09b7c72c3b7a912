#pragma once
// The chart engine: holds the cast, the chart options and the computed chart,
// and offers the chart rules over them. Every operation that can fail returns
// false and leaves a Chinese reason in LastError().
//
// The engine never touches a widget: it writes the chart text, the analysis
// text and the picture into sinks that the window layer implements (tests use
// recorders). A null sink simply receives nothing.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "calendar/YiDateEx.h"
#include "chart/ChartBuild.h"
#include "chart/ChartRecords.h"
#include "chart/ChartText.h"
#include "chart/ClickHexlore.h"
#include "chart/DrawSurface.h"
#include "chart/ExplainFilter.h"
#include "chart/GuaPicture.h"
#include "chart/LineEval.h"
#include "chart/NumberRules.h"
#include "chart/PanelClick.h"
#include "chart/ShenSha.h"
#include "chart/YaoPicture.h"
#include "common/CaseRecord.h"
#include "common/RichText.h"

// Receives the chart text; each call replaces what was shown before.
class ChartTextSink {
public:
    virtual ~ChartTextSink() = default;
    virtual void SetChartText(const hex::RichText& text) = 0;
    // Font family the chart text starts with (the engine's font name until the
    // user picks another).
    virtual std::string FontName() const = 0;
};

// Receives the analysis part of the six-line layout (plain text).
class AnalysisTextSink {
public:
    virtual ~AnalysisTextSink() = default;
    virtual void SetAnalysisText(const std::string& text) = 0;
};

// The dates a cast works with besides the pillars.
struct CastDates {
    MDateRec calendarDate{};      // the solar cast date before the solar-time correction
    double calendarJulianDay = 0;
    MDateRec workingDate{};       // after the correction
    MDateRec lunarDate{};         // of the working date; the next day at hour 23
    bool leapMonth = false;       // leap flag of lunarDate
    std::array<double, 2> termJulianDays{};  // the sectional term opening the month and the next one

    bool operator==(const CastDates&) const = default;
};

// Checks the cast date and converts it: lunar input to solar, the solar-time
// correction of `idate`, the lunar date. False with the reason in `error`.
bool CheckCastDate(const CastInput& in, const ChartSettings& settings, MYiDateEx& dates, CastDates& out,
                   std::string& error);
// The five pillars of checked dates, and the term bracket of the month into `io`.
bool CastPillars(MYiDateEx& dates, CastDates& io, MPillarSet& pillars, std::string& error);
// The chart on given pillars: construction, use gods and line evaluation.
// `chart` is replaced only on success.
bool ComputeChartOnPillars(const CastInput& in, const ChartSettings& settings, const MPillarSet& pillars,
                           ChartData& chart, std::string& error);
// The whole way from a cast to its chart, the one the engine takes for every
// cast and the searches take for every candidate. `chart` and `outDates` are
// replaced only on success.
bool ComputeCastChart(const CastInput& in, const ChartSettings& settings, MYiDateEx& dates, ChartData& chart,
                      CastDates& outDates, std::string& error);

// The analysis part of a chart text: from the marker "爻像解析：" (style 0) or
// "卦像解析：" (other styles) on; empty when the marker is missing or within
// the first ten characters.
std::string AnalysisPart(std::string_view text, int style);

class CHexloreEx {
public:
    explicit CHexloreEx(ChartTextSink* chartText = nullptr, AnalysisTextSink* analysis = nullptr,
                        MImagePlus* picture = nullptr);
    virtual ~CHexloreEx() = default;
    CHexloreEx(const CHexloreEx&) = delete;
    CHexloreEx& operator=(const CHexloreEx&) = delete;

    // Computes and shows the chart of a case. A refused cast changes nothing:
    // the previous cast, options and chart stay together.
    bool ShowGua(const TRecordData& record);
    // Shows the current chart in a display style (0 six lines, 1 hexagram images).
    void Draw(int style);
    void SetFontName(std::string_view name) { fontName_ = name; }
    const std::string& FontName() const { return fontName_; }
    // The analysis part of the chart text as last written, found by its
    // position (a question may contain the heading's words).
    std::string GetAnalysisText(int style) const { return AnalysisText(textOut_, style); }
    // Draws the picture of the current display style again (zoom, clicks).
    void RedrawPicture();
    // While the picture is not shown, a cast or a style change leaves it to be
    // drawn when it is shown again: SetPictureShown(true) draws it then and
    // answers whether it drew. Zoom steps and clicks draw at once, as before.
    bool SetPictureShown(bool shown);
    bool PicturePending() const { return picturePending_; }

    // A left click on the picture at (x, y) in picture pixels, for the layout
    // shown; redraws the picture when the click changed the colour mode or the
    // selection and then answers true. The main window calls this and shows
    // the surface's canvas again when it answers true.
    bool PanelClick(int x, int y);
    // The click entries of the two layouts (they answer false in every case).
    bool PanelClickStyle0(int x, int y);
    bool PanelClickStyle1(int x, int y);
    // Description of a hidden (column 0), main (1) or changed (2) line; records the selection.
    std::string DescribePanelItem(int line, int column);
    void FindPanelItemRelations(int branch, int item);
    IntRect GetPanelItemRect(int item) const { return ::GetPanelItemRect(click_, item); }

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

    // Builds and evaluates the chart of the current input on the given pillars.
    bool ComputeChart(const MPillarSet& pillars);
    // Date check of the current input with the current options.
    bool CheckDate();

    int FindPalace(std::string& lines, int& generation, int& world) const {
        return ::FindPalace(lines, generation, world);
    }
    bool BuildChart();
    bool SelectUseLine(int selector, int& line, int& count, int& branch) const {
        return ::SelectUseLine(chart_, naJiaStart_, selector, line, count, branch);
    }
    bool ComputeUseGods() { return ::ComputeUseGods(cast_, naJiaStart_, chart_); }
    std::array<uint8_t, 2> FindMiddleLines() const { return ::FindMiddleLines(chart_); }

    void EvaluateLines() { ::EvaluateLines(chart_, naJiaStart_); }
    void ScoreLine(int line, int branch, int& score, int& changeCode) const {
        ::ScoreLine(chart_, line, branch, score, changeCode);
    }
    void MarkVoid(LineEval& record) const { ::MarkVoid(chart_, record); }
    int TripleBranchKind(int a, int b, int c) const { return ::TripleBranchKind(a, b, c); }
    int BranchRelation(int a, int b) const { return ::BranchRelation(a, b); }
    int PunishPairIndex(int a, int b) const { return ::PunishPairIndex(a, b); }
    int StageIndex(int stem, int branch) const { return ::StageIndex(stem, branch); }
    int ClashHarmonyKind(const std::array<uint8_t, 6>& branches) const { return ::ClashHarmonyKind(branches); }
    int16_t StrengthScore(int branch) const { return ::StrengthScore(chart_, branch); }
    void TrigramSeasonStrength(int trigram, int& score, std::string& text) const {
        ::TrigramSeasonStrength(chart_, trigram, score, text);
    }
    void DescribeLine(std::string_view label, int line, int branch, int& score, int& changeCode,
                      std::string& text) const {
        ::DescribeLine(chart_, label, line, branch, score, changeCode, text);
    }

    std::string ShenShaOf(int branch) const { return ::ShenShaOf(chart_.pillars.day, branch); }
    void WriteShenSha(int dayPillar, hex::RichText& out) const { ::WriteShenSha(dayPillar, out); }

    bool TrigramToLines(int trigram, std::string& out) const { return ::TrigramToLines(trigram, out); }
    bool NumberToGua(int code, std::string& mainLines, std::string& changedLines);
    bool NumbersToGua(const NumberCastParams& params, int hour, CastInput& cast);

    const std::string& LastError() const { return lastError_; }
    const CastInput& Cast() const { return cast_; }
    const ChartData& Chart() const { return chart_; }
    // False until the first cast succeeds.
    bool HasChart() const { return chart_.pillars.year != -1; }
    const ChartSettings& Settings() const { return settings_; }
    const NaJiaStartTable& NaJiaStart() const { return naJiaStart_; }
    MExplainFilter& Filter() { return filter_; }
    MYiDateEx& DateService() { return dateService_; }
    const MDateRec& WorkingDate() const { return dates_.workingDate; }
    const MDateRec& LunarDate() const { return dates_.lunarDate; }
    const MDateRec& CalendarDate() const { return dates_.calendarDate; }
    double CalendarJulianDay() const { return dates_.calendarJulianDay; }
    const std::array<double, 2>& TermJulianDays() const { return dates_.termJulianDays; }
    const std::string& SelectedLineText() const { return selectedLineText_; }
    void SetSelectedLineText(std::string_view text) { selectedLineText_ = text; }
    float PictureFontSize() const { return panel_.GetPanelZoom(); }
    // Starts the picture at a stored size (outside 5..35 or not a number: 13).
    bool SetPictureFontSize(float size) { return panel_.InitPanelGraphics(size); }
    MPanelGraphics& Panel() { return panel_; }
    TClickHexlore& Click() { return click_; }
    const TClickHexlore& Click() const { return click_; }
    int GuaColourMode() const { return guaColourMode_; }
    void SetGuaColourMode(int mode) { guaColourMode_ = mode; }
    // The chart text as last written (what the chart text sink shows).
    const hex::RichText& ChartText() const { return textOut_.text; }

protected:
    // The click rules of one layout, only while that layout is shown.
    bool ClickPicture(int style, int x, int y);

    ChartTextSink* chartTextSink_ = nullptr;
    AnalysisTextSink* analysisSink_ = nullptr;
    MImagePlus* picture_ = nullptr;
    MExplainFilter filter_;
    std::array<std::string, 8> trigramLines_;
    CastDates dates_;
    NaJiaStartTable naJiaStart_;
    std::string selectedLineText_;
    MPanelGraphics panel_{nullptr};
    TClickHexlore click_;
    ChartTextOutput textOut_;
    int guaColourMode_ = 0;  // hexagram-image picture; every cast resets it
    bool pictureShown_ = true;
    bool picturePending_ = false;
    std::string fontName_;
    ChartData chart_;
    CastInput cast_;
    ChartSettings settings_;
    MYiDateEx dateService_;
    std::string lastError_;
};
