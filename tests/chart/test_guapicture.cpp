// The hexagram-image picture on a recording surface: which columns are drawn,
// the bar colours of each colour mode, the moving marks and the layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chart/ChartBuild.h"
#include "chart/GuaPicture.h"
#include "chart/RecordingSurface.h"
#include "common/Constants.h"

namespace {

constexpr uint32_t kArgbBlack = 0xFF000000u;
constexpr uint32_t kArgbSilver = 0xFFC0C0C0u;
constexpr uint32_t kArgbMaroon = 0xFF800000u;
constexpr uint32_t kArgbRed = 0xFFFF0000u;

std::string ChangedOf(std::string s) {
    for (char& c : s) c = c == '3' ? '2' : c == '4' ? '1' : c;
    return s;
}

// A cast on fixed pillars (丙寅 month) with its chart.
struct Fixture {
    CastInput cast;
    ChartData chart;
    ChartSettings settings;
    std::vector<std::string> classic = {"乾：元亨利贞。", "象曰", "彖曰", "初九", "潜龙勿用。"};

    explicit Fixture(const std::string& mainLines) {
        cast.name = "张三";
        cast.place = "北京市";
        cast.methodName = "铜钱摇卦";
        cast.question = "问财";
        cast.mainLines = mainLines;
        cast.changedLines = ChangedOf(mainLines);
        cast.displayStyle = 1;
        MPillarSet p{41, 3, 1, 1, 1};
        std::string error;
        EXPECT_TRUE(ComputeChart(cast, settings, p, chart, error)) << error;
    }
};

// The picture drawn through the panel at 13 points, as the engine draws it.
struct Drawn {
    RecordingSurface surface;
    MPanelGraphics panel{&surface};
    TClickHexlore click;
    float W2 = 0, H2 = 0;  // "国" in the pillar line's font

    Drawn(const Fixture& f, int mode) {
        EXPECT_TRUE(panel.InitPanelGraphics(13));
        surface.ClearLog();
        PictureInput in(f.cast, f.chart, f.settings);
        in.classicTexts = f.classic;
        in.drawGuaPicture = [&](MImagePlus& s, TClickHexlore& c) { DrawGuaPicture(s, in, mode, c); };
        EXPECT_TRUE(panel.RedrawPanel(in, click));
        surface.SetFontSize(12);
        surface.SetFontStyle(true);
        W2 = surface.TextWidth("国");
        H2 = surface.TextHeight("国");
    }
    std::vector<SurfaceCall> Bars() const { return surface.Find("fillrect"); }
    // Column width and the left edge of the first column.
    int L() const { return static_cast<int>(W2); }
    int C() const { return (static_cast<int>(static_cast<float>(surface.CanvasWidth()) - W2) - L()) / 5; }
    // The left of the bars of column i.
    int BarLeft(int i) const {
        return static_cast<int>(static_cast<float>(L()) + (static_cast<float>(C()) - 4 * W2) / 2 +
                                static_cast<float>(i * C()));
    }
    // Which column a bar stands in.
    int ColumnOf(const SurfaceCall& bar) const {
        return static_cast<int>((bar.args[0] - static_cast<float>(L())) / static_cast<float>(C()));
    }
};

int BarsIn(const std::string& lines) {
    int n = 0;
    for (char c : lines) n += c == '2' || c == '4' ? 2 : 1;
    return n;
}

}  // namespace

TEST(GuaPicture, ChangedColumnOnlyWithMovingLines) {
    struct Case {
        const char* lines;
        bool changedShown;
    };
    const Case cases[] = {{"111112", false}, {"311114", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Fixture f(c.lines);
        Drawn d(f, 0);
        EXPECT_EQ(d.surface.FindText("【变卦】") != nullptr, c.changedShown);
        const std::string changedName(hex::kHexagramNames[f.chart.changedGua.Number()]);
        // Names and labels of the other four keep their columns.
        for (int i : {0, 1, 3, 4}) {
            const SurfaceCall* label = d.surface.FindText(kGuaPictureLabels[i]);
            ASSERT_NE(label, nullptr) << i;
            EXPECT_NEAR(label->args[0], static_cast<float>(d.BarLeft(i)), 1.0f) << i;
        }
        int changedBars = 0, total = 0;
        for (const SurfaceCall& bar : d.Bars()) {
            ++total;
            if (d.ColumnOf(bar) == 2) ++changedBars;
        }
        const GuaInfo* guas[] = {&f.chart.mainGua, &f.chart.mutualGua, &f.chart.changedGua, &f.chart.oppositeGua,
                                 &f.chart.reversedGua};
        int expected = 0;
        for (int i = 0; i < 5; ++i)
            if (i != 2 || c.changedShown) expected += BarsIn(guas[i]->lines);
        EXPECT_EQ(total, expected);
        EXPECT_EQ(changedBars, c.changedShown ? BarsIn(f.chart.changedGua.lines) : 0);
        bool nameShown = false;
        for (const SurfaceCall& t : d.surface.Find("text"))
            if (t.text == changedName && t.args[0] > static_cast<float>(d.L() + 2 * d.C()) &&
                t.args[0] < static_cast<float>(d.L() + 3 * d.C()))
                nameShown = true;
        EXPECT_EQ(nameShown, c.changedShown);
    }
}

TEST(GuaPicture, BarColoursFollowTheColourMode) {
    // 乾为天 in a 寅 month: 金 against 木 is 囚.
    struct Case {
        int mode;
        uint32_t colour;
        const char* button;
    };
    const Case cases[] = {{0, kArgbBlack, "普通色"}, {1, kArgbMaroon, "旺衰色"}, {2, kArgbSilver, "五行色"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Fixture f("111111");
        Drawn d(f, c.mode);
        const auto bars = d.Bars();
        ASSERT_EQ(bars.size(), 30u);  // mutual and reversed 乾, opposite 坤 with two bars a line
        for (const SurfaceCall& bar : bars) {
            if (d.ColumnOf(bar) == 3) continue;  // 坤为地, 土
            EXPECT_EQ(bar.brush, c.colour);
            EXPECT_EQ(bar.pen, c.colour);
        }
        EXPECT_NE(d.surface.FindText(c.button), nullptr);
        // The mode button's rectangle is what a click tests.
        EXPECT_EQ(d.click.modeRect.right, d.surface.CanvasWidth() - 3);
        EXPECT_EQ(d.click.modeRect.top, 8);
    }
    // The trigram colours of mode 1 follow the month: in a 申 month 金 is 旺.
    EXPECT_EQ(TrigramColours(1, 9)[0], ColorRef(255, 0, 0));
    EXPECT_EQ(TrigramColours(2, 3)[5], ColorRef(0, 0, 0));  // 坎 水
    EXPECT_EQ(TrigramColours(0, 3)[2], ColorRef(0, 0, 0));
}

TEST(GuaPicture, MovingMarksOnTheMainColumnOnly) {
    // Top line a moving yang line, bottom line a moving yin line.
    Fixture f("311114");
    Drawn d(f, 0);
    std::vector<SurfaceCall> marks;
    for (const SurfaceCall& t : d.surface.Find("text"))
        if (t.text == "○" || t.text == "ｘ" || t.text == "　") marks.push_back(t);
    ASSERT_EQ(marks.size(), 6u);
    EXPECT_EQ(marks[0].text, "○");
    EXPECT_EQ(marks[5].text, "ｘ");
    for (int r = 1; r < 5; ++r) EXPECT_EQ(marks[r].text, "　");
    EXPECT_EQ(marks[0].textColor, kArgbBlack);
    // Right of the main column's bar: one bar for the yang line, the second
    // of two for the yin line.
    const auto bars = d.Bars();
    const float xe = static_cast<float>(static_cast<int>(static_cast<float>(d.BarLeft(0)) + 4 * d.W2));
    EXPECT_NEAR(marks[0].args[0], xe + 0.25f * d.W2, 0.01f);
    EXPECT_LT(marks[5].args[0], static_cast<float>(d.BarLeft(1)));
    EXPECT_GT(marks[5].args[0], static_cast<float>(d.BarLeft(0)) + 3 * d.W2);
    // The mark is centred on its bar.
    const SurfaceCall& topBar = bars.front();
    EXPECT_NEAR(marks[0].args[1] + 0.5f * d.H2, topBar.args[1] + topBar.args[3] / 2, 1.5f);
}

TEST(GuaPicture, ColumnsAreCentredAndTrigramsStandApart) {
    Fixture f("111111");
    Drawn d(f, 0);
    const auto bars = d.Bars();
    ASSERT_EQ(bars.size(), 30u);
    // Left margin of the first column and right margin of the last one agree.
    float left = 1e9f, right = 0;
    for (const SurfaceCall& b : bars) {
        left = std::min(left, b.args[0]);
        right = std::max(right, b.args[0] + b.args[2]);
    }
    const float width = static_cast<float>(d.surface.CanvasWidth());
    EXPECT_NEAR(left, width - right, d.W2 / 2 + 3);
    EXPECT_GT(left, d.W2);
    // Rows of the main column, top first: one row step apart, half a step more
    // between the two trigrams.
    std::vector<float> tops;
    for (const SurfaceCall& b : bars)
        if (d.ColumnOf(b) == 0) tops.push_back(b.args[1]);
    ASSERT_EQ(tops.size(), 6u);
    const float step = tops[1] - tops[0];
    EXPECT_GT(step, 0);
    EXPECT_NEAR(tops[2] - tops[1], step, 1.0f);
    EXPECT_NEAR(tops[3] - tops[2], 1.5f * step, 1.0f);
    EXPECT_NEAR(tops[5] - tops[4], step, 1.0f);
    // The classic's text follows below the bars.
    const SurfaceCall* text = d.surface.FindText("◆");
    ASSERT_NE(text, nullptr);
    EXPECT_GT(text->args[1], tops[5]);
    // The pillar line is red and has no gua shen.
    const SurfaceCall* pillars = d.surface.FindText("干支：");
    ASSERT_NE(pillars, nullptr);
    EXPECT_EQ(pillars->textColor, kArgbRed);
    EXPECT_EQ(pillars->text.find("卦身"), std::string::npos);
    // The first header line has the full-width colon.
    EXPECT_NE(d.surface.FindText("张三(年命："), nullptr);
}
