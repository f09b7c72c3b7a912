#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "chart/ChartBuild.h"
#include "chart/RecordingSurface.h"
#include "chart/ShenSha.h"
#include "chart/YaoPicture.h"
#include "common/Constants.h"
#include "common/TextUtil.h"

namespace {

enum Branch { 亥 = 0, 子, 丑, 寅, 卯, 辰, 巳, 午, 未, 申, 酉, 戌 };

constexpr uint32_t kArgbBlack = 0xFF000000u;
constexpr uint32_t kArgbBlue = 0xFF0000FFu;
constexpr uint32_t kArgbRed = 0xFFFF0000u;
constexpr uint32_t kArgbSilver = 0xFFC0C0C0u;
constexpr uint32_t kArgbGreen = 0xFF008000u;

std::string ChangedOf(std::string s) {
    for (char& c : s) c = c == '3' ? '2' : c == '4' ? '1' : c;
    return s;
}

// A cast and its chart on fixed pillars. The line records the picture reads
// (digit, dark moving) and the void branches are filled in by hand so the
// picture is tested on its own.
struct Fixture {
    CastInput cast;
    ChartData chart;
    ChartSettings settings;
    MDateRec working{2024, 3, 5, 14, 30};
    MDateRec calendar{2024, 3, 5, 14, 30};
    MDateRec lunar{2024, 1, 25, 14, 30};
    std::string selected;
    std::vector<std::string> classic;
    int relationCalls = 0;

    explicit Fixture(const std::string& mainLines, int dayPillar = 1, int monthPillar = 3, bool fushen = false) {
        cast.name = "张三";
        cast.place = "北京市";
        cast.methodName = "铜钱摇卦";
        cast.question = "问财";
        cast.birthYear = 1980;
        cast.mainLines = mainLines;
        cast.changedLines = ChangedOf(mainLines);
        settings.fushen = fushen ? 1 : 0;
        MPillarSet p{41, static_cast<int16_t>(monthPillar), static_cast<int16_t>(dayPillar), 1, 1};
        std::string error;
        EXPECT_TRUE(ComputeChart(cast, settings, p, chart, error)) << error;
        for (int k = 0; k < 6; ++k) chart.lineEvals[k].digit = static_cast<uint8_t>(mainLines[5 - k] - '0');
        const int m = hex::floorMod(dayPillar - 1, 60);
        const int v = 11 - 2 * (m / 10);
        chart.voidBranch = {static_cast<uint8_t>(v % 12), static_cast<uint8_t>((v + 1) % 12)};
    }

    PictureInput Input() {
        PictureInput in{cast, chart, settings};
        in.workingDate = working;
        in.calendarDate = calendar;
        in.lunarDate = lunar;
        in.selectedText = selected;
        in.classicTexts = classic;
        in.drawRelationMarks = [this](MImagePlus&, TClickHexlore&) { ++relationCalls; };
        return in;
    }
};

// Draws the six-line picture at 13 points on a recording surface.
struct Drawn {
    RecordingSurface surface;
    MPanelGraphics panel{&surface};
    TClickHexlore click;

    explicit Drawn(Fixture& f, int colourMode = 0) {
        click.colourMode = colourMode;
        EXPECT_TRUE(panel.InitPanelGraphics(13));
        surface.ClearLog();
        EXPECT_TRUE(panel.RedrawPanel(f.Input(), click));
    }
};

// Pixels of one em at a point size on the recording surface, and its "国" box.
float Em(float pt) { return pt * 96.0f / 72.0f; }

TEST(PictureSurface, ShapeRulesAndColours) {
    RecordingSurface s;
    ASSERT_TRUE(s.Attach());
    s.ClearLog();

    // The box is one pixel larger; outline first, then the fill.
    s.DrawRect(10, 10, 20, 30);
    ASSERT_EQ(s.Calls().size(), 2u);
    EXPECT_EQ(s.Calls()[0].op, "rect");
    EXPECT_EQ(s.Calls()[1].op, "fillrect");
    EXPECT_EQ(s.Calls()[1].args, (std::vector<float>{10, 10, 11, 21}));
    EXPECT_EQ(s.ScratchRect(), (RectF{10, 10, 11, 21}));

    // Fill mode off: outline only; a new binding turns it back on.
    s.SetFillMode(false);
    s.ClearLog();
    s.DrawEllipse(0, 0, 4, 4);
    ASSERT_EQ(s.Calls().size(), 1u);
    EXPECT_EQ(s.Calls()[0].args, (std::vector<float>{0, 0, 5, 5}));
    ASSERT_TRUE(s.Attach());
    EXPECT_TRUE(s.FillMode());

    // The rounded outline is never filled and ends on the top-left corner arc.
    s.ClearLog();
    s.RoundRect(0, 0, 100, 40, 10, 8);
    ASSERT_EQ(s.Calls().size(), 1u);
    EXPECT_EQ(s.Calls()[0].op, "path");
    const auto& path = s.Calls()[0].path;
    ASSERT_EQ(path.size(), 8u);
    EXPECT_TRUE(path[0].arc);
    EXPECT_EQ(path[0].box, (RectF{90, 0, 10, 8}));
    EXPECT_EQ(path[0].start, 270);
    EXPECT_FALSE(path[1].arc);
    EXPECT_EQ(path[1].x1, 100);
    EXPECT_EQ(path[1].y1, 8);
    EXPECT_EQ(path[1].y2, 32);
    EXPECT_EQ(path[6].box, (RectF{0, 0, 10, 8}));
    EXPECT_EQ(s.ScratchRect(), (RectF{0, 0, 10, 8}));

    struct {
        uint32_t in, out;
    } colours[] = {{255, kArgbRed}, {0x00FF0000u, kArgbBlue}, {0xFF00FF00u, 0xFF00FF00u}, {0, kArgbBlack}};
    for (const auto& c : colours) {
        s.SetPenColor(c.in);
        EXPECT_EQ(s.PenColor(), c.out) << c.in;
    }

    // A bind restores every default.
    s.SetPenWidth(3);
    s.SetFontSize(30);
    s.SetFontStyle(true);
    s.SetFontName("黑体");
    ASSERT_TRUE(s.Attach());
    EXPECT_EQ(s.GetPenWidth(), 1.0f);
    EXPECT_EQ(s.FontSize(), 12.0f);
    EXPECT_FALSE(s.FontBold());
    EXPECT_EQ(s.FontName(), "宋体");
    EXPECT_EQ(s.BrushColor(), 0xFFFFFFFFu);
}

TEST(PictureSurface, TextIsSplitAtLineBreaksAndMeasuredInOnePlace) {
    RecordingSurface s;
    ASSERT_TRUE(s.Attach());
    s.SetFontSize(12);
    const float em = Em(12);
    EXPECT_FLOAT_EQ(s.TextWidth("国"), em + em / 3);
    EXPECT_FLOAT_EQ(s.TextWidth("国a"), 1.5f * em + em / 3);
    EXPECT_FLOAT_EQ(s.TextHeight("国\r\n国国"), 2 * 1.25f * em);
    EXPECT_FLOAT_EQ(s.TextWidth("国\r\n国国"), 2 * em + em / 3);
    EXPECT_EQ(s.TextWidth(""), 0.0f);
    const float small = s.TextWidth("国");
    s.SetFontSize(20);
    EXPECT_GT(s.TextWidth("国"), small);
    EXPECT_EQ(s.ScratchRect().width, s.TextWidth("国"));

    s.ClearLog();
    s.DrawText(5, 7, "甲\r\n乙\r\n");
    const auto texts = s.Find("text");
    ASSERT_EQ(texts.size(), 2u);  // a trailing break paints nothing
    EXPECT_EQ(texts[0].text, "甲");
    EXPECT_FLOAT_EQ(texts[0].args[1], 7);
    EXPECT_FLOAT_EQ(texts[1].args[1], 7 + 1.25f * Em(20));
    EXPECT_FLOAT_EQ(texts[1].args[0], 5);

    // Font names are kept to 255 bytes without splitting a character.
    std::string longName(254, 'a');
    longName += "宋";
    s.SetFontName(longName);
    EXPECT_EQ(s.FontName(), std::string(254, 'a'));
}

TEST(PictureZoom, PictureSizeAndLimits) {
    struct Case {
        float start;
        int step;
        bool ok;
        float size;
    } cases[] = {{13, 0, true, 13}, {34, +1, true, 35}, {35, +1, false, 35},
                 {5, -1, false, 5}, {6, -1, true, 5},   {13, +1, true, 14}};
    for (const Case& c : cases) {
        RecordingSurface s;
        MPanelGraphics panel(&s);
        ASSERT_TRUE(panel.InitPanelGraphics(c.start));
        const int w0 = s.CanvasWidth();
        EXPECT_EQ(panel.ZoomPanelFont(c.step), c.ok) << c.start << " " << c.step;
        EXPECT_EQ(panel.GetPanelZoom(), c.size);
        // 36 widths of "国" in regular weight by 1.6 times that: "国" is 4/3 em
        // of 4/3 pixel per point here, so the width is 64 pixels per point.
        const double w = 64.0 * c.size;
        EXPECT_EQ(s.CanvasWidth(), static_cast<int>(std::floor(w + 1e-3)));
        EXPECT_EQ(s.CanvasHeight(), static_cast<int>(std::floor(1.6 * w + 1e-3)));
        if (!c.ok) EXPECT_EQ(s.CanvasWidth(), w0);
    }
    RecordingSurface s;
    MPanelGraphics panel(&s);
    ASSERT_TRUE(panel.InitPanelGraphics(13));
    EXPECT_EQ(s.CanvasWidth(), 832);
    EXPECT_EQ(s.CanvasHeight(), 1331);
}

TEST(PictureZoom, SavedSizesTheZoomCouldNotLeaveAreReadAsDefault) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        float saved, used;
    } cases[] = {{40, 13}, {4.5f, 13}, {nan, 13}, {-1, 13}, {5, 5}, {35, 35}, {20.5f, 20.5f}};
    for (const auto& c : cases) {
        RecordingSurface s;
        MPanelGraphics panel(&s);
        EXPECT_TRUE(panel.InitPanelGraphics(c.saved));
        EXPECT_EQ(panel.GetPanelZoom(), c.used) << c.saved;
        // The zoom works from there in at least one direction.
        EXPECT_TRUE(panel.ZoomPanelFont(c.used >= 35 ? -1 : +1));
    }
}

TEST(PictureZoom, NoticeInsteadOfPicture) {
    // A surface that cannot draw.
    {
        RecordingSurface s(false);
        MPanelGraphics panel(&s);
        EXPECT_FALSE(panel.InitPanelGraphics(13));
        Fixture f("111112");
        TClickHexlore click;
        EXPECT_FALSE(panel.RedrawPanel(f.Input(), click));
        const auto notes = s.Find("notice");
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0].text, "请先安装 GdiPlus.dll ");
        EXPECT_TRUE(s.Find("text").empty());
    }
    // An image that cannot be allocated: the size stays, the notice shows,
    // and drawing is refused until a size succeeds.
    {
        RecordingSurface s;
        MPanelGraphics panel(&s);
        ASSERT_TRUE(panel.InitPanelGraphics(13));
        s.SetFailAllocation(true);
        EXPECT_FALSE(panel.ZoomPanelFont(+1));
        EXPECT_EQ(panel.GetPanelZoom(), 13.0f);
        EXPECT_EQ(s.Find("notice").size(), 1u);
        Fixture f("111112");
        TClickHexlore click;
        s.ClearLog();
        EXPECT_FALSE(panel.RedrawPanel(f.Input(), click));
        EXPECT_TRUE(s.Find("text").empty());
        s.SetFailAllocation(false);
        EXPECT_TRUE(panel.ZoomPanelFont(+1));
        EXPECT_TRUE(panel.RedrawPanel(f.Input(), click));
        EXPECT_FALSE(s.Find("text").empty());
    }
}

TEST(PictureHeader, LinesByTimeCorrectionAndMethod) {
    Fixture f("111112");
    f.cast.longitude = 116.4f;
    f.calendar = {2024, 3, 5, 14, 30};
    f.working = {2024, 3, 5, 14, 15};
    const std::string lunar = "起卦农历：二○二四年 正月 廿五日 未时";
    struct {
        int idate;
        std::vector<std::string> lines;
    } cases[] = {
        {0,
         {"张三(年命:庚申),北京市", "起卦方式：铜钱摇卦   占问事宜：问财", "起卦公历：2024年3月5日14时15分(北京时间)",
          lunar}},
        {1,
         {"张三(年命:庚申),北京市,经度:116.4", "起卦方式：铜钱摇卦   占问事宜：问财",
          "起卦公历：2024年3月5日14时30分(北京时间)", "起卦公历：2024年3月5日14时15分(真太阳时)", lunar}},
        {2,
         {"张三(年命:庚申),北京市,经度:116.4", "起卦方式：铜钱摇卦   占问事宜：问财",
          "起卦公历：2024年3月5日14时30分(北京时间)", "起卦公历：2024年3月5日14时15分(地方时)", lunar}},
    };
    for (const auto& c : cases) {
        f.settings.idate = static_cast<uint8_t>(c.idate);
        EXPECT_EQ(PictureHeaderLines(f.Input()), c.lines) << c.idate;
    }
    f.settings.idate = 0;
    EXPECT_EQ(PictureHeaderLines(f.Input(), true)[0], "张三(年命：庚申),北京市");

    // The method's own lines sit between the method line and the dates.
    struct {
        int method, timeStyle;
        std::string text;
        std::vector<std::string> lines;
    } methods[] = {
        {1, 1, "甲辰年正月廿五未时", {"时间：甲辰年正月廿五未时(年月日时刻)"}},
        {1, 3, "30分15秒", {"时间：30分15秒(分秒)"}},
        {3, 0, "123", {"数字：123", "总数：6，上卦数：1，下卦数：5\r\n"}},
        {4, 0, "天地", {"汉字：天地", "笔画数：6，上卦数：1，下卦数：5\r\n"}},
        {8, 0, "三数：1 2 3", {"三数：1 2 3"}},
        {6, 0, "ignored", {}},
    };
    for (const auto& m : methods) {
        f.cast.method = static_cast<uint8_t>(m.method);
        f.cast.timeStyle = static_cast<uint8_t>(m.timeStyle);
        f.cast.castText = m.text;
        f.cast.totalNumber = 6;
        f.cast.upperNumber = 1;
        f.cast.lowerNumber = 5;
        const auto lines = PictureHeaderLines(f.Input());
        ASSERT_EQ(lines.size(), 4 + m.lines.size()) << m.method;
        for (size_t i = 0; i < m.lines.size(); ++i) EXPECT_EQ(lines[2 + i], m.lines[i]);
    }
}

TEST(PictureHeader, LunarLine) {
    struct {
        MDateRec date;
        bool leap;
        std::string line;
    } cases[] = {
        {{2024, 1, 25, 14, 0}, false, "起卦农历：二○二四年 正月 廿五日 未时"},
        {{2024, 1, 1, 23, 0}, true, "起卦农历：二○二四年闰正月 初一日 子时"},
        {{2024, 1, 1, 0, 0}, false, "起卦农历：二○二四年 正月 初一日 子时"},
        {{2023, 2, 10, 1, 0}, true, "起卦农历：二○二三年闰二月 初十日 丑时"},
        {{2023, 11, 11, 22, 0}, false, "起卦农历：二○二三年 十一月 十一日 亥时"},
        {{0, 12, 30, 12, 0}, false, "起卦农历：前一年 十二月 三十日 午时"},
    };
    for (const auto& c : cases) EXPECT_EQ(LunarHeaderLine(c.date, c.leap), c.line);

    // Years below 1 print one lower in the Gregorian line too.
    Fixture f("111112");
    f.working = {0, 1, 1, 0, 0};
    EXPECT_EQ(PictureHeaderLines(f.Input())[2], "起卦公历：-1年1月1日0时0分(北京时间)");
}

TEST(PictureTable, RowsTextsAndRecordedGeometry) {
    // 天风姤, still, day 甲子 (void 戌亥): 妻财寅 hides under the second line.
    Fixture f("111112");
    Drawn d(f);
    RecordingSurface& s = d.surface;
    const TClickHexlore& c = d.click;
    const float W = Em(13) * 4 / 3, H = Em(13) * 1.25f;
    const float Ws = Em(11) * 4 / 3, Hs = Em(11) * 1.25f;

    const SurfaceCall* pillars = s.FindText("干支　");
    ASSERT_NE(pillars, nullptr);
    EXPECT_EQ(pillars->text, "干支　甲辰年　丙寅月　甲子日　甲子时 (卦身：午)");
    EXPECT_EQ(pillars->textColor, kArgbRed);
    const SurfaceCall* name = s.FindText("卦名　");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text, "卦名　天风姤(乾宫2) [空亡:戌、亥]");
    EXPECT_FLOAT_EQ(name->args[1] - pillars->args[1], 2.1f * H - 10);

    // Mode button and cells.
    const int right = 832 - 3;
    EXPECT_EQ(c.modeRect, (IntRect{static_cast<int>(right - 4 * Ws), 8, right, static_cast<int>(8 + 1.5f * Hs)}));
    const int monthLeft = static_cast<int>(6 + 7 * W);
    const int rowTop = static_cast<int>(pillars->args[1]);
    EXPECT_EQ(c.monthCell,
              (IntRect{monthLeft, rowTop, static_cast<int>(monthLeft + 2 * W), static_cast<int>(rowTop + H)}));
    EXPECT_EQ(c.dayCell.left, static_cast<int>(c.monthCell.right + 2 * W));
    EXPECT_EQ(c.dayCell.top, c.monthCell.top);
    EXPECT_EQ(c.pitch, static_cast<int>(2.1f * H));
    EXPECT_EQ(c.cellHeight, static_cast<int>(H));
    EXPECT_EQ(c.cellWidth, static_cast<int>(W));
    EXPECT_EQ(c.lineArea.left, 0);
    EXPECT_EQ(c.lineArea.right, 832);
    const float firstRowY = name->args[1] + 2.1f * H;
    EXPECT_EQ(c.lineArea.top, static_cast<int>(firstRowY - (2.1f * H - H) / 2));
    EXPECT_EQ(c.lineArea.bottom, static_cast<int>(c.lineArea.top + 6 * 2.1f * H));
    for (const IntRect* col : {&c.hiddenColumn, &c.mainColumn, &c.changedColumn}) {
        EXPECT_EQ(col->top, c.lineArea.top);
        EXPECT_EQ(col->bottom, c.lineArea.bottom);
    }

    // Row texts, top line first: spirits from the 甲 day, hidden spirit on row
    // 5, 世 on the bottom line and 应 on the fourth.
    const std::vector<std::string> spirits = {"玄武", "白虎", "螣蛇", "勾陈", "朱雀", "青龙"};
    const std::vector<std::string> mains = {"父母戌土　　　", "兄弟申金　　　", "官鬼午火　应　",
                                            "兄弟酉金　　　", "子孙亥水　　　", "父母丑土　世　"};
    for (int row = 0; row < 6; ++row) {
        const float y = firstRowY + static_cast<float>(row) * 2.1f * H;
        const SurfaceCall* sp = s.FindText(spirits[row]);
        ASSERT_NE(sp, nullptr) << row;
        EXPECT_NEAR(sp->args[1], y, 0.01);
        EXPECT_EQ(sp->textColor, kArgbBlue);
        const SurfaceCall* m = s.FindText(mains[row]);
        ASSERT_NE(m, nullptr) << row;
        EXPECT_NEAR(m->args[1], y, 0.01);
        // The main text's branch starts at the main column.
        EXPECT_NEAR(m->args[0] + 2 * W, c.mainColumn.left, 1.0);
    }
    const SurfaceCall* hidden = s.FindText("妻财寅木");
    ASSERT_NE(hidden, nullptr);
    EXPECT_NEAR(hidden->args[1], firstRowY + 4 * 2.1f * H, 0.01);
    EXPECT_NEAR(hidden->args[0] + 2 * W, c.hiddenColumn.left, 1.0);
    int blanks = 0;
    for (const SurfaceCall& t : s.Find("text")) blanks += t.text == "　　　　";
    EXPECT_EQ(blanks, 5);

    // No moving line: no changed part, no bars beyond the main column, but the
    // changed column is still measured.
    EXPECT_EQ(name->text.find("之"), std::string::npos);
    EXPECT_GT(c.changedColumn.left, c.mainColumn.right);
    for (const SurfaceCall& r : s.Find("fillrect")) EXPECT_LT(r.args[0], c.mainColumn.left);
    EXPECT_TRUE(s.Find("ellipse").empty());

    // The stars two small heights below the table; no selection, no marks.
    const SurfaceCall* stars = s.FindText("神煞：");
    ASSERT_NE(stars, nullptr);
    EXPECT_NEAR(stars->args[1], firstRowY + 6 * 2.1f * H + 2 * Hs, 0.01);
    EXPECT_EQ(f.relationCalls, 0);
}

TEST(PictureTable, BarsAndMovingMarks) {
    // 天水讼 with its top line moving yang and its bottom line moving yin;
    // three still lines dark-moving, two yang and one yin.
    Fixture f("311214");
    f.chart.lineEvals[3].darkMoving = 1;  // yang: dashed circle
    f.chart.lineEvals[1].darkMoving = 1;  // yang: dashed circle
    f.chart.lineEvals[2].darkMoving = 1;  // yin: dashed cross
    Drawn d(f);
    RecordingSurface& s = d.surface;
    const float W = Em(13) * 4 / 3, H = Em(13) * 1.25f;

    // Every bar is a filled black box; yin lines have two of a third each.
    int bars = 0;
    for (const SurfaceCall& r : s.Find("fillrect")) {
        EXPECT_EQ(r.brush, kArgbBlack);
        EXPECT_EQ(r.pen, kArgbBlack);
        ++bars;
    }
    EXPECT_EQ(bars, (4 + 2 * 2) + (4 + 2 * 2));  // main 311214, changed 211211
    const auto fills = s.Find("fillrect");
    const int xs = static_cast<int>(fills[0].args[0]);
    EXPECT_EQ(fills[0].args[2], static_cast<int>(xs + 3 * W) - xs + 1);
    const int t = static_cast<int>(H) / 3;
    EXPECT_EQ(fills[0].args[3], static_cast<float>(t + 1));

    const auto ellipses = s.Find("ellipse");
    const auto lines = s.Find("line");
    ASSERT_EQ(ellipses.size(), 3u);  // moving yang + two dark yang
    // Solid circle for the moving line (drawn first, top row), dashed for dark ones.
    EXPECT_TRUE(ellipses[0].dash.empty());
    EXPECT_EQ(ellipses[1].dash, (std::vector<float>{0.7f, 0.7f}));
    EXPECT_EQ(ellipses[2].dash, (std::vector<float>{0.7f, 0.7f}));
    for (const auto& e : ellipses) EXPECT_EQ(e.penWidth, 2.0f);
    EXPECT_TRUE(s.Find("fillellipse").empty());
    // Crosses: the dark yin line (dashed) and the moving yin bottom line (solid).
    std::vector<SurfaceCall> crosses;
    for (const auto& l : lines)
        if (l.penWidth == 2.0f) crosses.push_back(l);
    ASSERT_EQ(crosses.size(), 4u);
    EXPECT_EQ(crosses[0].dash, (std::vector<float>{0.7f, 0.7f}));
    EXPECT_TRUE(crosses[2].dash.empty());
    // The cross's arms run corner to corner through the box's centre.
    const float r = static_cast<int>(W) / 2;
    EXPECT_NEAR(std::abs(crosses[2].args[2] - crosses[2].args[0]), 2 * r * std::cos(3.14159265f / 4), 2);
    // Pen width is back to 1 after each mark.
    const SurfaceCall* stars = s.FindText("神煞：");
    ASSERT_NE(stars, nullptr);
    EXPECT_EQ(stars->penWidth, 1.0f);

    // The circle's box: 0.85 of the half width around the mark box's centre.
    const int rr = static_cast<int>(0.85 * r);
    EXPECT_EQ(ellipses[0].args[2], static_cast<float>(2 * rr + 1));

    // The changed row 0 is yin: two thirds-wide bars, the second from 0.67 of the box.
    const int cxs = static_cast<int>(fills[1].args[0]);
    const int cxe = static_cast<int>(cxs + 3 * W);
    EXPECT_EQ(fills[2].args[0], static_cast<int>(cxs + 0.67f * (cxe - cxs)));
    EXPECT_EQ(fills[1].args[2], (cxe - cxs) / 3 + 1);
    EXPECT_EQ(fills[2].args[2], (cxe - cxs) / 3 + 1);

    // Main texts against the palace (离, 火) and the changed hexagram 兑为泽
    // with its own 世/应, its relatives still taken against 火.
    const TClickHexlore& c = d.click;
    const std::vector<std::string> mains = {"子孙戌土　　　", "妻财申金　　　", "兄弟午火　世　",
                                            "兄弟午火　　　", "子孙辰土　　　", "父母寅木　应　"};
    const std::vector<std::string> changed = {"子孙未土　世　", "妻财酉金　　　", "官鬼亥水　　　",
                                              "子孙丑土　应　", "父母卯木　　　", "兄弟巳火　　　"};
    for (int row = 0; row < 6; ++row) {
        const SurfaceCall* m = s.FindText(mains[row]);
        const SurfaceCall* ch = s.FindText(changed[row]);
        ASSERT_NE(m, nullptr) << row;
        ASSERT_NE(ch, nullptr) << row;
        EXPECT_NEAR(ch->args[1], m->args[1], 0.01);
        // The recorded column and the drawing truncate at different steps.
        EXPECT_NEAR(ch->args[0] + 2 * W, c.changedColumn.left, 2.5);
    }
    // Void 戌 and 亥 (甲子 day): the main 戌, the changed 亥 and the hidden
    // 官鬼亥 (from 离为火) are underlined, each four cells long.
    const SurfaceCall* xu = s.FindText(changed[2]);
    int underlines = 0;
    for (const SurfaceCall& l : s.Find("line"))
        if (l.penWidth == 1.0f) {
            ++underlines;
            EXPECT_NEAR(l.args[2] - l.args[0], 4 * W, 0.01);
            if (std::abs(l.args[0] - xu->args[0]) < 0.01f) EXPECT_NEAR(l.args[1], xu->args[1] + H, 0.01);
        }
    EXPECT_EQ(underlines, 3);
    EXPECT_NE(s.FindText("官鬼亥水"), nullptr);

    // The name row names the changed hexagram; the changed bars carry no marks.
    const SurfaceCall* name = s.FindText("卦名　");
    ASSERT_NE(name, nullptr);
    EXPECT_NE(name->text.find("  之  "), std::string::npos);

    // Without bAnDong only the real moving lines are marked.
    f.settings.bAnDong = 0;
    Drawn quiet(f);
    EXPECT_EQ(quiet.surface.Find("ellipse").size(), 1u);
    int thick = 0;
    for (const auto& l : quiet.surface.Find("line")) thick += l.penWidth == 2.0f;
    EXPECT_EQ(thick, 2);
}

TEST(PictureTable, ColumnVariantsAndUnderlines) {
    // On a 甲寅 day (void 子丑): 天风姤 has its void 丑 on the world line and
    // hides 妻财寅 under line 2; 乾为天 hides nothing and has a void 子 on
    // its bottom line, which carries neither 世 nor 应.
    const float W = Em(13) * 4 / 3;
    struct Case {
        bool hidden;
        bool nagan;
        std::string hiddenText;  // empty: no hidden spirits
        int underline;           // the longest underline, in W
    } cases[] = {
        {true, false, "妻财寅木", 6},
        {true, true, "妻财甲寅木", 7},
        {false, false, "", 4},
        {false, true, "", 5},
    };
    int mainLeft[2][2] = {};
    for (const Case& k : cases) {
        Fixture f(k.hidden ? "111112" : "111111", 51);
        f.settings.nagan = k.nagan ? 1 : 0;
        Drawn d(f);
        RecordingSurface& s = d.surface;
        mainLeft[k.hidden][k.nagan] = d.click.mainColumn.left;
        EXPECT_NE(s.FindText(k.nagan ? "父母壬戌土" : "父母戌土"), nullptr);
        if (k.hidden) {
            const SurfaceCall* h = s.FindText(k.hiddenText);
            ASSERT_NE(h, nullptr) << k.hiddenText;
            EXPECT_EQ(h->text, k.hiddenText);
            EXPECT_NEAR(d.click.hiddenColumn.right - d.click.hiddenColumn.left, (k.nagan ? 2 : 1) * W, 1.0);
            int blanks = 0;
            for (const SurfaceCall& t : s.Find("text")) blanks += t.text == (k.nagan ? "　　　　　" : "　　　　");
            EXPECT_EQ(blanks, 5);
        } else {
            int singles = 0;
            for (const SurfaceCall& t : s.Find("text")) singles += t.text == "　";
            EXPECT_EQ(singles, 6);
        }
        EXPECT_NEAR(d.click.mainColumn.right - d.click.mainColumn.left, (k.nagan ? 2 : 1) * W, 1.0);
        // Underlines: black, level, under the character cell.
        float longest = 0;
        for (const SurfaceCall& l : s.Find("line")) {
            EXPECT_EQ(l.pen, kArgbBlack);
            EXPECT_EQ(l.args[1], l.args[3]);
            longest = std::max(longest, l.args[2] - l.args[0]);
        }
        EXPECT_NEAR(longest, k.underline * W, 0.01) << k.hidden << k.nagan;
    }
    // The main column starts 4 W further left without hidden spirits than
    // with them and nagan (3 W without nagan).
    EXPECT_NEAR(mainLeft[1][1] - mainLeft[0][1], 4 * W, 1.0);
    EXPECT_NEAR(mainLeft[1][0] - mainLeft[0][0], 3 * W, 1.0);

    // Without bKongLine nothing is underlined.
    Fixture f("111112", 51);
    f.settings.bKongLine = 0;
    Drawn d(f);
    EXPECT_TRUE(d.surface.Find("line").empty());
}

TEST(PictureTable, NameRowSoulsAndVoid) {
    struct {
        std::string lines;
        int day;
        std::string row;
    } cases[] = {
        {"121222", 1, "卦名　火地晋(乾宫7-游魂) [空亡:戌、亥]"},
        {"121111", 11, "卦名　火天大有(乾宫8-归魂) [空亡:申、酉]"},
        // The changed hexagram never shows its soul.
        {"121223", 0, "卦名　火雷噬嗑(巽宫6)  之  火地晋(乾宫7) [空亡:子、丑]"},
        {"111111", 59, "卦名　乾为天(乾宫1) [空亡:子、丑]"},
        {"111111", 60 + 5, "卦名　乾为天(乾宫1) [空亡:戌、亥]"},
    };
    for (const auto& c : cases) {
        Fixture f(c.lines, c.day);
        Drawn d(f);
        const SurfaceCall* name = d.surface.FindText("卦名");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text, c.row);
        EXPECT_EQ(name->textColor, 0xFF800000u);  // maroon in mode 0
    }
}

TEST(PictureColours, BranchColoursByMode) {
    // Against a 寅 month (木): 木 旺 red, 火 相 purple, 土 死 navy, 金 囚
    // maroon, 水 休 green.
    const auto m1 = BranchColours(1, 寅);
    EXPECT_EQ(m1[寅], ColorRef(255, 0, 0));
    EXPECT_EQ(m1[卯], ColorRef(255, 0, 0));
    EXPECT_EQ(m1[午], ColorRef(146, 0, 159));
    EXPECT_EQ(m1[辰], ColorRef(0, 0, 128));
    EXPECT_EQ(m1[酉], ColorRef(128, 0, 0));
    EXPECT_EQ(m1[子], ColorRef(0, 128, 0));
    // Every branch of the month branch's element is red, whatever the month.
    for (int month = 0; month < 12; ++month) {
        const auto c = BranchColours(1, month);
        for (int b = 0; b < 12; ++b)
            if (hex::kBranchElement[b] == hex::kBranchElement[month]) EXPECT_EQ(c[b], ColorRef(255, 0, 0));
    }
    const auto m2 = BranchColours(2, 寅);
    EXPECT_EQ(m2[申], ColorRef(192, 192, 192));
    EXPECT_EQ(m2[亥], ColorRef(0, 0, 0));
    EXPECT_EQ(m2[未], ColorRef(255, 192, 0));
    for (uint32_t c : BranchColours(0, 寅)) EXPECT_EQ(c, ColorRef(0, 0, 255));

    // Drawn: 乾为天 in mode 2 writes 申 in silver, the pillar row in blue,
    // the legend of the five elements in their colours and the button's name.
    Fixture f("111111");
    Drawn d(f, 2);
    const SurfaceCall* shen = d.surface.FindText("兄弟申金");
    ASSERT_NE(shen, nullptr);
    EXPECT_EQ(shen->textColor, kArgbSilver);
    EXPECT_EQ(d.surface.FindText("干支")->textColor, kArgbBlue);
    EXPECT_EQ(d.surface.FindText("五行色")->textColor, kArgbBlack);
    const std::string elements[5] = {"水", "木", "火", "土", "金"};
    const float Ws = Em(11) * 4 / 3;
    for (int i = 0; i < 5; ++i) {
        const SurfaceCall* e = d.surface.FindText(elements[i]);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->textColor, ArgbFromColorRef(ElementColours[i]));
        EXPECT_NEAR(e->args[0], d.click.modeRect.left - 2 * Ws - (4 - i) * 1.5f * Ws, 0.01);
    }
    Drawn plain(f, 0);
    EXPECT_EQ(plain.surface.FindText("水"), nullptr);
    EXPECT_NE(plain.surface.FindText("普通色"), nullptr);
}

TEST(PictureLayout, HeaderSelectionLegendAndStars) {
    Fixture f("111112");
    f.selected = "主卦：2爻子孙亥水，月建生，日建合，旬空。";
    Drawn d(f);
    RecordingSurface& s = d.surface;
    const float H0 = Em(13) * 1.25f, Ws = Em(11) * 4 / 3, Hs = Em(11) * 1.25f;

    // Header lines at x 3, 1.2 heights of the bold picture font apart, in the
    // font two points smaller.
    const auto header = PictureHeaderLines(f.Input());
    for (size_t i = 0; i < header.size(); ++i) {
        const SurfaceCall* t = s.FindText(header[i]);
        ASSERT_NE(t, nullptr) << header[i];
        EXPECT_FLOAT_EQ(t->args[0], 3);
        EXPECT_NEAR(t->args[1], 3 + static_cast<float>(i) * 1.2f * H0, 0.01);
        EXPECT_EQ(t->fontSize, 11);
        EXPECT_TRUE(t->bold);
    }

    // The relation legend: a white box with the four labels from the right.
    const SurfaceCall* huiLabel = s.FindText("三会");
    ASSERT_NE(huiLabel, nullptr);
    const int right = static_cast<int>(832 - 0.25f * Ws);
    const int left = static_cast<int>(right - 11 * Ws - 0.25f * Ws);
    const int q = (right - left) / 4;
    const std::string labels[4] = {"三会", "三合", "六合", "六冲"};
    const uint32_t colours[4] = {0xFF92009Fu, 0xFFFFC000u, 0xFF00A000u, 0xFFFF0000u};
    for (int i = 0; i < 4; ++i) {
        const SurfaceCall* t = s.FindText(labels[i]);
        ASSERT_NE(t, nullptr);
        EXPECT_FLOAT_EQ(t->args[0], 832.0f - static_cast<float>((i + 1) * q));
        EXPECT_FLOAT_EQ(t->args[1], 3 * Ws);
        EXPECT_EQ(t->textColor, colours[i]);
    }
    bool box = false;
    for (const SurfaceCall& r : s.Find("fillrect"))
        if (r.args[0] == left && r.brush == 0xFFFFFFFFu) {
            box = true;
            EXPECT_EQ(r.args[2], right - left + 1);
            EXPECT_EQ(r.args[1], static_cast<int>(3 * Ws - 0.25f * Hs));
        }
    EXPECT_TRUE(box);

    // The selection in green below the table, the relation marks drawn once,
    // the stars two small heights below the selection.
    const SurfaceCall* sel = s.FindText("主卦：");
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->text, f.selected);
    EXPECT_EQ(sel->textColor, kArgbGreen);
    EXPECT_FLOAT_EQ(sel->args[0], 1);
    EXPECT_EQ(f.relationCalls, 1);
    const SurfaceCall* stars = s.FindText("神煞：");
    ASSERT_NE(stars, nullptr);
    EXPECT_NEAR(stars->args[1], sel->args[1] + 2 * Hs, 0.01);
    // The star block's two lines, in the table's font: the second 1.1 of its
    // height lower (the larger of the two heights).
    const std::string block = ShenShaBlock(f.chart.pillars.day);
    const size_t br = block.find("\r\n");
    EXPECT_EQ(stars->text, block.substr(0, br));
    const std::string second = block.substr(br + 2, block.find("\r\n", br + 2) - br - 2);
    const SurfaceCall* starsTwo = s.FindText(second);
    ASSERT_NE(starsTwo, nullptr);
    EXPECT_NEAR(starsTwo->args[1], stars->args[1] + 1.1f * Em(13) * 1.25f, 0.01);
}

TEST(PictureLayout, LongSelectionTakesASecondLine) {
    Fixture f("111112");
    std::string longText = "主卦：";
    for (int i = 0; i < 40; ++i) longText += "旬空化进神";
    f.selected = longText;
    Drawn d(f);
    const SurfaceCall* first = d.surface.FindText("主卦：");
    ASSERT_NE(first, nullptr);
    const float pw = 832;
    RecordingSurface probe;
    probe.SetFontSize(13);
    probe.SetFontStyle(true);
    EXPECT_LE(probe.TextWidth(first->text) + 3, pw);
    // One more character would not have fitted.
    const std::u32string all = hex::toU32(longText);
    const size_t n = hex::toU32(first->text).size();
    EXPECT_GT(probe.TextWidth(hex::fromU32(all.substr(0, n + 1))) + 3, pw);
    // The rest follows on one line, however long it is.
    const auto texts = d.surface.Find("text");
    size_t i = 0;
    while (i < texts.size() && texts[i].text != first->text) ++i;
    ASSERT_LT(i + 1, texts.size());
    EXPECT_EQ(first->text + texts[i + 1].text, longText);
    EXPECT_NEAR(texts[i + 1].args[1] - first->args[1], 1.1f * Em(13) * 1.25f, 0.01);
}

TEST(PictureLayout, StarLinesStandApartAtTheSmallestSize) {
    Fixture f("111112");
    RecordingSurface s;
    MPanelGraphics panel(&s);
    TClickHexlore click;
    ASSERT_TRUE(panel.InitPanelGraphics(5));
    s.ClearLog();
    ASSERT_TRUE(panel.RedrawPanel(f.Input(), click));
    const std::string block = ShenShaBlock(f.chart.pillars.day);
    const size_t br = block.find("\r\n");
    const SurfaceCall* one = s.FindText(block.substr(0, br));
    const SurfaceCall* two = s.FindText(block.substr(br + 2, block.find("\r\n", br + 2) - br - 2));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(one->fontSize, two->fontSize);
    EXPECT_GE(two->args[1] - one->args[1], Em(static_cast<float>(one->fontSize)) * 1.25f);  // a line's height at least
}

TEST(PictureLayout, ALongQuestionWrapsBeforeTheModeButtonAndTheEdge) {
    std::string question;
    for (int i = 0; i < 9; ++i) question += "今年下半年换工作是否顺利，";
    for (int mode = 0; mode <= 2; ++mode) {
        for (const bool selected : {false, true}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + (selected ? " with a selection" : ""));
            Fixture f("111112");
            f.cast.question = question;
            if (selected) f.selected = "主卦：2爻子孙亥水";
            Drawn d(f, mode);
            RecordingSurface probe;
            probe.SetFontSize(11);
            probe.SetFontStyle(true);
            const IntRect button = d.click.modeRect;
            const float Ws = Em(11) * 4 / 3;
            const float keepLeft =
                static_cast<float>(button.left) - (mode == 0 ? 0.0f : 8 * Ws);  // the legend stands left of it
            std::string shown;
            for (const SurfaceCall& t : d.surface.Find("text")) {
                if (t.text.rfind("干支", 0) == 0) break;  // the table starts
                if (t.fontSize != 11 || std::abs(t.args[0] - 3) > 0.01f) continue;
                const float right = t.args[0] + probe.TextWidth(t.text);
                EXPECT_LE(right, 832 - 3) << t.text;
                if (t.args[1] < static_cast<float>(button.bottom) && t.args[1] + Em(11) * 1.25f > button.top)
                    EXPECT_LE(right, keepLeft) << t.text;
                if (selected && t.args[1] < 3 * Ws + Em(11) * 1.25f && t.args[1] + Em(11) * 1.25f > 3 * Ws)
                    EXPECT_LE(right, 832 - 11.5f * Ws) << t.text;
                shown += t.text;
            }
            EXPECT_NE(shown.find(question), std::string::npos) << shown;  // all of it, in order
        }
    }
}

TEST(PictureLayout, NoWrappedLineStartsWithClosingPunctuation) {
    RecordingSurface s;
    s.SetFontSize(12);
    const std::string text = "元亨利贞。初九，潜龙勿用。九二：见龙在田，利见大人！「君子终日乾乾」，夕惕若厉，无咎？";
    const float em = Em(12) * 4 / 3;  // the width of one character
    for (int chars = 3; chars <= 12; ++chars) {  // "乾」，" needs three
        SCOPED_TRACE(chars);
        const auto lines = WrapByWidth(s, text, static_cast<float>(chars) * em + 0.5f);
        std::string joined;
        for (size_t i = 0; i < lines.size(); ++i) {
            joined += lines[i];
            EXPECT_LE(s.TextWidth(lines[i]), static_cast<float>(chars) * em + 0.5f) << lines[i];
            if (i > 0) EXPECT_FALSE(IsClosingPunctuation(hex::toU32(lines[i]).front())) << lines[i];
        }
        EXPECT_EQ(joined, text);
    }
}

TEST(PictureLayout, ClassicBlockParagraphsWrappingAndCut) {
    RecordingSurface s(true, 832, 2000);
    ASSERT_TRUE(s.Attach());
    const float Hy = Em(13) * 1.25f;
    const std::vector<std::string> texts = {"卦辞", "彖曰", "象曰", "初六", "象一", "九二"};
    DrawYiJingBlock(s, texts, 100, 832, 2000, 13);
    const auto lines = s.Find("text");
    const std::vector<std::string> expected = {"◆卦辞", "彖曰", "象曰", "◇初六象一", "◇九二"};
    ASSERT_EQ(lines.size(), expected.size());
    float y = 100 + 1.1f * Hy;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == 3) y += 0.5f * Hy;
        y += 1.2f * Hy;
        EXPECT_EQ(lines[i].text, expected[i]);
        EXPECT_NEAR(lines[i].args[1], y, 0.01);
        EXPECT_FLOAT_EQ(lines[i].args[0], 1);
        EXPECT_FALSE(lines[i].bold);
        EXPECT_EQ(lines[i].textColor, kArgbBlack);
    }

    // Wrapped by characters to the width, and cut once past the height.
    s.ClearLog();
    s.SetFontSize(13);
    const float three = s.TextWidth("国国国");
    const float y0 = 0, height = y0 + 1.1f * Hy + 3 * 1.2f * Hy + 1;
    DrawYiJingBlock(s, {"一二三四五六七八九十"}, y0, three, height, 13);
    const auto cut = s.Find("text");
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[0].text, "◆一二");
    EXPECT_EQ(cut[1].text, "三四五");
    EXPECT_EQ(cut[2].text, "六七八");

    // A glyph wider than the picture still moves the wrapping on.
    const auto narrow = WrapByWidth(s, "一二三", 1);
    EXPECT_EQ(narrow, (std::vector<std::string>{"一", "二", "三"}));
    EXPECT_TRUE(WrapByWidth(s, "", 100).empty());
    EXPECT_EQ(WrapByWidth(s, "ab国", three), (std::vector<std::string>{"ab国"}));
}

TEST(PictureLayout, RedrawByDisplayStyle) {
    Fixture f("111112");
    int guaCalls = 0;
    RecordingSurface s;
    MPanelGraphics panel(&s);
    ASSERT_TRUE(panel.InitPanelGraphics(20));
    TClickHexlore click;
    PictureInput in = f.Input();
    in.drawGuaPicture = [&](MImagePlus& surface, TClickHexlore& seen) {
        EXPECT_EQ(&seen, &click);
        ++guaCalls;
        // Bound with the picture's font.
        EXPECT_EQ(surface.FontName(), "宋体");
        EXPECT_EQ(surface.FontSize(), 20);
    };
    f.cast.displayStyle = 1;
    s.ClearLog();
    EXPECT_TRUE(panel.RedrawPanel(in, click));
    EXPECT_EQ(guaCalls, 1);
    EXPECT_TRUE(s.Find("text").empty());
    f.cast.displayStyle = 2;
    EXPECT_TRUE(panel.RedrawPanel(in, click));
    EXPECT_EQ(guaCalls, 1);
    EXPECT_TRUE(s.Find("text").empty());
    f.cast.displayStyle = 0;
    EXPECT_TRUE(panel.RedrawPanel(in, click));
    EXPECT_EQ(s.Find("attach").size(), 3u);
    const SurfaceCall* pillars = s.FindText("干支");
    ASSERT_NE(pillars, nullptr);
    EXPECT_EQ(pillars->fontSize, 20);
}

TEST(PictureClick, ResetAndAnchorKeys) {
    TClickHexlore c;
    c.colourMode = 2;
    c.selectedLine[3] = true;
    c.clashKeys = "7*";
    c.triadKeys = "8_31_*";
    c.selectedItem = 9;
    c.modeRect = {1, 2, 3, 4};
    EXPECT_EQ(c.AddKey(25), 25);
    EXPECT_EQ(c.AddKey(25), 85);
    EXPECT_EQ(c.AddKey(25), 145);
    EXPECT_EQ(c.AddKey(30), 30);
    EXPECT_EQ(c.anchorKeys, (std::vector<int>{25, 85, 145, 30}));
    c.Reset();
    EXPECT_EQ(c.selectedLine, (std::array<bool, 6>{}));
    EXPECT_TRUE(c.clashKeys.empty() && c.triadKeys.empty() && c.anchorKeys.empty());
    EXPECT_EQ(c.colourMode, 2);
    EXPECT_EQ(c.selectedItem, 9);
    EXPECT_EQ(c.modeRect, (IntRect{1, 2, 3, 4}));
}

}  // namespace
