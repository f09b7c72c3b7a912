// Clicks on the chart picture: the relation search and its keys, the item
// cells, the relation marks drawn for a selection, and the click rules of
// both layouts through the engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "chart/HexloreEx.h"
#include "chart/PanelClick.h"
#include "chart/RecordingSurface.h"
#include "common/AppDir.h"
#include "common/TextUtil.h"

namespace fs = std::filesystem;

namespace {

enum Branch { 亥 = 0, 子, 丑, 寅, 卯, 辰, 巳, 午, 未, 申, 酉, 戌 };

constexpr uint32_t kArgbRed = 0xFFFF0000u;
constexpr uint32_t kArgbGreen = 0xFF00A000u;
constexpr uint32_t kArgbAmber = 0xFFFFC000u;

// A chart given by its branches alone (bottom line first); the pillars carry
// the month and day branches. Changed branches count only with `moving`.
ChartData BranchChart(std::array<int, 6> main, int month, int day, std::array<int, 6> changed = {}, bool moving = false,
                      std::vector<HiddenSpirit> hidden = {}) {
    ChartData c;
    c.pillars.month = static_cast<int16_t>(month);
    c.pillars.day = static_cast<int16_t>(day);
    for (int k = 0; k < 6; ++k) {
        c.branch[k] = static_cast<uint8_t>(main[k]);
        c.changedBranch[k] = static_cast<uint8_t>(moving ? changed[k] : main[k]);
    }
    c.movingCount = moving ? 1 : 0;
    c.mainGua.lines = moving ? "111113" : "111111";  // the bottom line moves
    for (size_t i = 0; i < hidden.size(); ++i) c.hidden[i] = hidden[i];
    c.hasHidden = hidden.empty() ? 0 : 1;
    return c;
}

// A drawn geometry: rows 40 pixels apart from y 200, cells 20 x 20.
TClickHexlore Geometry() {
    TClickHexlore c;
    c.lineArea = {0, 200, 600, 445};
    c.pitch = 40;
    c.cellHeight = 20;
    c.cellWidth = 20;
    c.hiddenColumn = {20, 200, 60, 445};
    c.mainColumn = {100, 200, 140, 445};
    c.changedColumn = {300, 200, 340, 445};
    // What the columns show: hidden text, main bars and label, changed bars and label.
    c.hiddenHit = {10, 200, 90, 445};
    c.mainHit = {95, 200, 290, 445};
    c.changedHit = {300, 200, 590, 445};
    c.monthCell = {50, 100, 90, 120};
    c.dayCell = {130, 100, 170, 120};
    c.modeRect = {500, 8, 580, 40};
    return c;
}

// Centre of the cell of line index k in a column of Geometry().
std::vector<float> Cell(int columnLeft, int k) {
    return {static_cast<float>(columnLeft + 20), static_cast<float>(200 + (5 - k) * 40 + 20)};
}

std::vector<float> Seg(std::vector<float> a, std::vector<float> b) { return {a[0], a[1], b[0], b[1]}; }

std::vector<std::vector<float>> LinesIn(const RecordingSurface& s, uint32_t pen) {
    std::vector<std::vector<float>> out;
    for (const SurfaceCall& c : s.Find("line"))
        if (c.pen == pen) out.push_back(c.args);
    return out;
}

}  // namespace

TEST(PanelClick, RelationSearch) {
    struct Case {
        const char* name;
        ChartData chart;
        int branch, item;
        const char *clash, *harmony, *triad, *meeting;
    };
    const Case cases[] = {
        // 乾为天 lines 子寅辰午申戌 on a 子 month, 午 day, 子 selected.
        {"clash with the day and a line, triad in the column", BranchChart({子, 寅, 辰, 午, 申, 戌}, 子, 午), 子, 6,
         "31*9*", "", "8_10_*", ""},
        // Each entry takes part in one triad only: 申 pairs with the first 辰.
        {"entries used once", BranchChart({子, 申, 辰, 辰, 卯, 卯}, 寅, 寅), 子, 6, "", "", "7_8_*", ""},
        {"two triads from two pairs", BranchChart({子, 申, 辰, 申, 辰, 卯}, 寅, 寅), 子, 6, "", "", "7_8_*9_10_*", ""},
        // 亥 counts as 12: 亥卯未 and 亥子丑.
        {"wood triad with 亥 counted as 12", BranchChart({卯, 亥, 未, 寅, 酉, 酉}, 午, 午), 卯, 6, "10*11*", "", "7_8_*",
         ""},
        {"northern meeting with month and day", BranchChart({亥, 寅, 寅, 寅, 寅, 巳}, 子, 丑), 亥, 6, "11*",
         "7*8*9*10*", "", "30_31_*"},
        // Changed lines only when something moves.
        {"still chart leaves the changed lines out",
         BranchChart({子, 寅, 辰, 寅, 寅, 寅}, 寅, 寅, {午, 午, 丑, 丑, 丑, 丑}), 子, 6, "", "", "", ""},
        {"moving chart takes them", BranchChart({子, 寅, 辰, 寅, 寅, 寅}, 寅, 寅, {午, 申, 丑, 寅, 寅, 寅}, true), 子,
         6, "12*", "14*", "8_13_*", ""},
        // A hidden 午 on line 5 (row 2 from the top) is item 4; the selection
        // itself never relates to itself.
        {"hidden spirit entries", BranchChart({子, 寅, 辰, 寅, 寅, 寅}, 寅, 寅, {}, false, {{2, 午}}), 子, 6, "4*", "",
         "", ""},
        {"hidden spirit selected", BranchChart({午, 寅, 辰, 寅, 丑, 寅}, 寅, 寅, {}, false, {{2, 子}}), 子, 4, "6*",
         "10*", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClickHexlore click;
        click.clashKeys = "stale*";
        FindPanelItemRelations(c.chart, c.branch, c.item, click);
        EXPECT_EQ(click.clashKeys, c.clash);
        EXPECT_EQ(click.harmonyKeys, c.harmony);
        EXPECT_EQ(click.triadKeys, c.triad);
        EXPECT_EQ(click.meetingKeys, c.meeting);
    }
}

TEST(PanelClick, ParseRelationTokens) {
    struct Case {
        const char* token;
        int kind, selected;
        bool connector;
        std::array<int, 3> items;
    };
    const Case cases[] = {
        {"9", 1, 6, true, {6, 9, -1}},                                      // same main column
        {"31", 1, 6, false, {6, 31, -1}},                                   // the day stands apart
        {"13", 2, 6, false, {6, 13, -1}},                                   // the changed column
        {"15", 2, 12, true, {12, 15, -1}},                                  // within the changed column
        {"8_10_", 3, 6, true, {6, 8, 10}},                                  // triad within the column
        {"8_31_", 4, 6, false, {6, 8, 31}},                                 // one member outside
        {"x", 1, 6, false, {6, 0, -1}},                                     // not a number: item 0
        {"2", 1, 3, false, {3, 2, -1}},                                     // a hidden spirit never gets connectors
        {"1_2_", 3, 0, false, {0, 1, 2}},   {"7", 3, 6, false, {6, 7, 0}},  // a pair token short of its second member
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        std::array<int, 3> items{};
        EXPECT_EQ(ParseRelationMarks(c.token, c.kind, c.selected, items), c.connector);
        EXPECT_EQ(items, c.items);
    }
}

TEST(PanelClick, ItemCellsAndAnchorKeys) {
    const TClickHexlore g = Geometry();
    struct Case {
        int item;
        IntRect rect;
    };
    const Case cases[] = {
        {0, {20, 410, 60, 430}},     // hidden spirit of line 1, the bottom row
        {11, {100, 210, 140, 230}},  // main line 6, the top row
        {14, {300, 330, 340, 350}}, {30, {50, 100, 90, 120}}, {31, {130, 100, 170, 120}}, {18, {}}, {-1, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(GetPanelItemRect(g, c.item), c.rect) << c.item;

    TClickHexlore click;
    EXPECT_EQ(click.AddKey(20), 20);
    EXPECT_EQ(click.AddKey(20), 80);
    EXPECT_EQ(click.AddKey(20), 140);
    EXPECT_EQ(click.AddKey(80), 200);  // 80 meets 80 and then 140
    EXPECT_EQ(click.AddKey(30), 30);
    click.colourMode = 2;
    click.selectedItem = 7;
    click.selectedLine[3] = true;
    click.triadKeys = "1_2_*";
    click.Reset();
    EXPECT_TRUE(click.anchorKeys.empty());
    EXPECT_EQ(click.selectedLine, (std::array<bool, 6>{}));
    EXPECT_EQ(click.triadKeys, "");
    EXPECT_EQ(click.colourMode, 2);
    EXPECT_EQ(click.selectedItem, 7);
}

TEST(PanelClick, RelationMarks) {
    struct Case {
        const char* name;
        int selected;
        const char *clash, *harmony, *triad;
        bool nagan;
        std::vector<std::vector<float>> red, green, amber;
        size_t circles;
        std::vector<int> anchors;
    };
    const int mainL = 100, changedL = 300, hiddenL = 20;
    // Anchor of key 20 (rows averaging 2): x 140..160, y 330..350.
    const std::vector<float> m20 = {150, 340}, m20b = {170, 340}, m20n = {170, 340};
    const Case cases[] = {
        {"a clash with the day is a straight line",
         6,
         "31*",
         "",
         "",
         false,
         {Seg(Cell(mainL, 0), {150, 110})},
         {},
         {},
         2,
         {}},
        // A clash at line 4 and a triad with lines 3 and 5 of line 2 share an anchor.
        {"repeated anchors one cell apart",
         7,
         "9*",
         "",
         "8_10_*",
         false,
         {Seg(Cell(mainL, 1), m20), Seg(Cell(mainL, 3), m20)},
         {},
         {Seg(Cell(mainL, 1), m20b), Seg(Cell(mainL, 2), m20b), Seg(Cell(mainL, 4), m20b)},
         7,
         {20, 80}},
        {"stems shown move the anchor one cell",
         7,
         "9*",
         "",
         "",
         true,
         {Seg(Cell(mainL, 1), m20n), Seg(Cell(mainL, 3), m20n)},
         {},
         {},
         3,
         {20}},
        {"a triad across columns is a triangle",
         6,
         "",
         "",
         "13_31_*",
         false,
         {},
         {},
         {Seg(Cell(mainL, 0), Cell(changedL, 1)), Seg(Cell(changedL, 1), {150, 110}), Seg({150, 110}, Cell(mainL, 0))},
         3,
         {}},
        {"a hidden spirit gets straight lines and triangles only",
         1,
         "7*",
         "0*",
         "2_3_*",
         false,
         {Seg(Cell(hiddenL, 1), Cell(mainL, 1))},
         {Seg(Cell(hiddenL, 1), Cell(hiddenL, 0))},
         {Seg(Cell(hiddenL, 1), Cell(hiddenL, 2)), Seg(Cell(hiddenL, 2), Cell(hiddenL, 3)),
          Seg(Cell(hiddenL, 3), Cell(hiddenL, 1))},
         7,
         {}},
        {"within the changed column",
         12,
         "",
         "15*",
         "",
         false,
         {},
         {Seg(Cell(changedL, 0), {350, 360}), Seg(Cell(changedL, 3), {350, 360})},
         {},
         3,
         {15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSurface s;
        ASSERT_TRUE(s.Attach());
        TClickHexlore click = Geometry();
        click.selectedItem = c.selected;
        click.clashKeys = c.clash;
        click.harmonyKeys = c.harmony;
        click.triadKeys = c.triad;
        click.anchorKeys = {99};  // from an earlier drawing
        s.ClearLog();
        DrawRelationMarks(s, click, c.nagan);
        EXPECT_EQ(LinesIn(s, kArgbRed), c.red);
        EXPECT_EQ(LinesIn(s, kArgbGreen), c.green);
        EXPECT_EQ(LinesIn(s, kArgbAmber), c.amber);
        EXPECT_EQ(s.Find("ellipse").size(), c.circles);
        EXPECT_TRUE(s.Find("fillellipse").empty());
        EXPECT_EQ(click.anchorKeys, c.anchors);
    }
}

TEST(PanelClick, ClickRules) {
    // 乾为天 (no hidden spirit) and a chart with a hidden 午 on line 5.
    const ChartData still = BranchChart({子, 寅, 辰, 午, 申, 戌}, 子, 午);
    const ChartData moving = BranchChart({子, 寅, 辰, 午, 申, 戌}, 子, 午, {丑, 寅, 辰, 午, 申, 戌}, true);
    const ChartData hidden = BranchChart({子, 寅, 辰, 午, 申, 戌}, 子, 午, {丑, 寅, 辰, 午, 申, 戌}, true, {{2, 午}});
    struct Click {
        int x, y;
        bool redraw;
        const char* prefix;  // start of the selected-line text; "" = empty
        int selectedLine;    // -1: none set
        int item;            // selected item afterwards
    };
    struct Case {
        const char* name;
        const ChartData* chart;
        std::vector<Click> clicks;
    };
    // Rows of Geometry(): row r spans y 200 + 40 r .. 240 + 40 r; the area
    // ends 5 pixels below the sixth row.
    const Case cases[] = {
        {"each column where it is drawn",
         &moving,
         {{100, 205, true, "主卦：6爻", 5, 11}, {400, 405, true, "变卦：1爻", 0, 12}, {289, 245, true, "主卦：5爻", 4, 10},
          {300, 285, true, "变卦：4爻", 3, 15}}},
        {"without moving lines the changed column is ignored",
         &still,
         {{400, 205, false, "", -1, 0}, {100, 205, true, "主卦：6爻", 5, 11}}},
        {"without hidden spirits the hidden column is ignored", &still, {{50, 205, false, "", -1, 0}}},
        {"the three columns with hidden spirits",
         &hidden,
         {{50, 250, true, "伏神：5爻", 4, 4}, {250, 370, true, "主卦：2爻", 1, 7}, {450, 370, true, "", -1, 7}}},
        {"an empty hidden cell selects nothing, a second click clears",
         &hidden,
         {{50, 410, true, "", 0, 0}, {50, 410, true, "", -1, 0}}},
        {"a second click deselects", &still, {{100, 330, true, "主卦：3爻", 2, 8}, {280, 330, true, "", -1, 8}}},
        {"below the sixth row wraps to the top line", &still, {{100, 442, true, "主卦：6爻", 5, 11}}},
        {"outside the rows", &still, {{100, 199, false, "", -1, 0}, {600, 300, false, "", -1, 0}}},
        {"beside and between the columns",
         &hidden,
         {{5, 300, false, "", -1, 0}, {92, 300, false, "", -1, 0}, {290, 300, false, "", -1, 0},
          {595, 300, false, "", -1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClickHexlore click = Geometry();
        std::string text;
        for (const Click& k : c.clicks) {
            SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y));
            EXPECT_EQ(ApplyPanelClickStyle0(*c.chart, click, text, k.x, k.y), k.redraw);
            EXPECT_EQ(text.substr(0, std::string(k.prefix).size()), k.prefix);
            EXPECT_EQ(text.empty(), std::string(k.prefix).empty());
            int set = -1, count = 0;
            for (int i = 0; i < 6; ++i)
                if (click.selectedLine[i]) set = i, ++count;
            EXPECT_LE(count, 1);
            EXPECT_EQ(set, k.selectedLine);
            EXPECT_EQ(click.selectedItem, k.item);
        }
    }

    // Before anything is drawn there is no geometry: clicks do nothing.
    TClickHexlore empty;
    std::string text;
    EXPECT_FALSE(ApplyPanelClickStyle0(still, empty, text, 0, 0));
    TClickHexlore flat = Geometry();
    flat.pitch = 0;
    EXPECT_FALSE(ApplyPanelClickStyle0(still, flat, text, 10, 300));
    flat = Geometry();
    flat.lineArea.right = 1;
    EXPECT_FALSE(ApplyPanelClickStyle0(still, flat, text, 0, 300));
}

TEST(PanelClick, DescriptionsUseTheirOwnMovingCount) {
    // 子 changes to 丑: the main line reads 化六合, the changed and hidden lines
    // are described as still lines.
    ChartData chart = BranchChart({子, 寅, 辰, 午, 申, 戌}, 子, 午, {丑, 寅, 辰, 午, 申, 戌}, true, {{6, 卯}});
    const ChartData before = chart;
    TClickHexlore click = Geometry();
    struct Case {
        int line, column;
        const char* prefix;
        int branch, movingCount, item;
    };
    const Case cases[] = {
        {0, 1, "主卦：1爻", 子, 1, 6},
        {0, 2, "变卦：1爻", 丑, 0, 12},
        {0, 0, "伏神：1爻", 卯, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        const std::string text = DescribePanelItem(chart, c.line, c.column, click);
        int score = 0, code = 0;
        std::string sentence;
        DescribeLine(chart, std::to_string(c.line + 1) + "爻", c.line, c.branch, c.movingCount, score, code, sentence);
        EXPECT_EQ(text, std::string(c.prefix) + sentence);
        EXPECT_EQ(click.selectedItem, c.item);
        EXPECT_EQ(click.selectedRect, GetPanelItemRect(click, c.item));
        EXPECT_EQ(text.find("化") != std::string::npos, c.movingCount > 0);
    }
    EXPECT_EQ(chart, before);
    // With no moving line the changed column describes nothing.
    chart.movingCount = 0;
    click.selectedItem = 6;
    EXPECT_EQ(DescribePanelItem(chart, 2, 2, click), "");
    EXPECT_EQ(click.selectedItem, 6);
}

namespace {

// An engine drawing on a recording surface, reading dat/set.ini of a private folder.
class EngineClicks : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("hex_panelclick_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "dat");
        oldAppDir_ = hex::AppDir();
        hex::SetAppDir(dir_.string());
        Settings("[set]\n");
        ASSERT_TRUE(engine.SetPictureFontSize(13));
    }
    void TearDown() override {
        hex::SetAppDir(oldAppDir_);
        fs::remove_all(dir_);
    }
    void Settings(const std::string& text) {
        ASSERT_TRUE(hex::writeFileAtomic((dir_ / "dat" / "set.ini").string(), text));
    }
    // 2000-01-01 is a 戊午 day in a 丙子 month.
    bool Cast(const char* lines, int style = 0) {
        TRecordData r;
        r.cast.date = {2000, 1, 1, 12, 0};
        r.cast.mainLines = lines;
        std::string changed = lines;
        for (char& ch : changed) ch = ch == '3' ? '2' : ch == '4' ? '1' : ch;
        r.cast.changedLines = changed;
        r.cast.birthYear = 1990;
        r.cast.displayStyle = static_cast<uint8_t>(style);
        return engine.ShowGua(r);
    }
    // Centre of a rectangle of the click state.
    static std::pair<int, int> Mid(const IntRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    fs::path dir_;
    std::string oldAppDir_;
    RecordingSurface surface;
    CHexloreEx engine{nullptr, nullptr, &surface};
};

}  // namespace

TEST_F(EngineClicks, ModeButtonCyclesBackToTheFirstMode) {
    ASSERT_TRUE(Cast("111111")) << engine.LastError();
    const char* names[] = {"旺衰色", "五行色", "普通色"};
    for (int i = 0; i < 3; ++i) {
        const auto [x, y] = Mid(engine.Click().modeRect);
        surface.ClearLog();
        EXPECT_FALSE(engine.PanelClickStyle0(x, y));
        EXPECT_EQ(engine.Click().colourMode, (i + 1) % 3);
        EXPECT_NE(surface.FindText(names[i]), nullptr) << i;
    }
    // The hexagram-image layout has a mode of its own, and clicks of the
    // other layout's entry do nothing there.
    engine.Draw(1);
    const auto [x, y] = Mid(engine.Click().modeRect);
    EXPECT_FALSE(engine.PanelClickStyle0(x, y));
    EXPECT_EQ(engine.GuaColourMode(), 0);
    EXPECT_TRUE(engine.PanelClick(x, y));
    EXPECT_EQ(engine.GuaColourMode(), 1);
    EXPECT_EQ(engine.Click().colourMode, 0);
    EXPECT_NE(surface.FindText("旺衰色"), nullptr);
    // Lines are not selectable there.
    EXPECT_FALSE(engine.PanelClick(engine.Click().mainColumn.left, engine.Click().mainColumn.top + 5));
    ASSERT_TRUE(Cast("111111", 1));
    EXPECT_EQ(engine.GuaColourMode(), 0);
}

TEST_F(EngineClicks, SelectingALineDrawsItsRelations) {
    ASSERT_TRUE(Cast("111111")) << engine.LastError();
    const IntRect main0 = engine.GetPanelItemRect(6);
    surface.ClearLog();
    EXPECT_TRUE(engine.PanelClick(main0.left + 2, main0.top + 2));
    EXPECT_EQ(engine.Click().selectedItem, 6);
    EXPECT_EQ(engine.Click().clashKeys.substr(0, 3), "31*");
    EXPECT_EQ(engine.SelectedLineText().substr(0, std::string("主卦：1爻子水").size()), "主卦：1爻子水");
    const SurfaceCall* shown = surface.FindText("主卦：1爻");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->textColor, 0xFF008000u);
    const auto [sx, sy] = Mid(main0);
    const IntRect day = engine.Click().dayCell;
    const std::vector<float> toDay = {static_cast<float>(sx), static_cast<float>(sy),
                                      static_cast<float>(day.left + (day.right - day.left) / 2),
                                      static_cast<float>(day.top + (day.bottom - day.top) / 2)};
    bool found = false;
    for (const auto& l : LinesIn(surface, kArgbRed)) found = found || l == toDay;
    EXPECT_TRUE(found);
    // A zoom keeps the selection and draws the marks in the new geometry.
    ASSERT_TRUE(engine.Panel().ZoomPanelFont(+2));
    surface.ClearLog();
    engine.RedrawPicture();
    EXPECT_NE(surface.FindText("主卦：1爻"), nullptr);
    EXPECT_FALSE(LinesIn(surface, kArgbRed).empty());
    // Clicks are ignored with the setting off.
    Settings("[set]\nbClick=0\n");
    ASSERT_TRUE(Cast("111111"));
    EXPECT_FALSE(engine.PanelClick(main0.left + 2, main0.top + 2));
    EXPECT_EQ(engine.SelectedLineText(), "");
}
