// The six-line chart picture painted with QPainter on an image, and the
// picture widget of the main window's picture tab.
// The core headers come first: a case record has a field named like a Qt keyword.
#include "chart/ChartBuild.h"
#include "chart/YaoPicture.h"
#include "common/Constants.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chart/ui/PictureWidget.h"
#include "chart/ui/QtSurface.h"

namespace {

std::string ChangedOf(std::string s) {
    for (char& c : s) c = c == '3' ? '2' : c == '4' ? '1' : c;
    return s;
}

// A cast on fixed pillars (丙寅 month, 甲子 day) with its chart; the line
// records the picture reads are filled in by hand.
struct Chart {
    CastInput cast;
    ChartData chart;
    ChartSettings settings;
    std::vector<std::string> classic;
    std::string selected;

    explicit Chart(const std::string& mainLines) {
        cast.name = QStringLiteral("李四").toStdString();
        cast.place = "北京市";
        cast.methodName = "铜钱摇卦";
        cast.question = "问出行";
        cast.birthYear = 1975;
        cast.mainLines = mainLines;
        cast.changedLines = ChangedOf(mainLines);
        MPillarSet p{41, 3, 1, 1, 1};
        std::string error;
        if (!ComputeChart(cast, settings, p, chart, error)) qFatal("chart: %s", error.c_str());
        for (int k = 0; k < 6; ++k) chart.lineEvals[k].digit = static_cast<uint8_t>(mainLines[5 - k] - '0');
        chart.voidBranch = {11, 0};
    }
    PictureInput Input() const {
        PictureInput in{cast, chart, settings};
        in.workingDate = {2024, 3, 5, 14, 30};
        in.calendarDate = in.workingDate;
        in.lunarDate = {2024, 1, 25, 14, 30};
        in.selectedText = selected;
        in.classicTexts = classic;
        return in;
    }
};

// The classic's texts of hexagram n from the program's string table, split
// at the letter 'y' between statement and commentaries.
std::vector<std::string> ClassicTexts(int n) {
    std::vector<std::string> out;
    QFile f(QStringLiteral(HEX_RESOURCES_DIR "/text/strings/classic.tsv"));
    if (!f.open(QIODevice::ReadOnly)) return out;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const int id = line.section(QLatin1Char('\t'), 0, 0).toInt();
        if (id < 100 + 7 * n || id > 100 + 7 * n + 6) continue;
        for (const QString& part : line.section(QLatin1Char('\t'), 1).split(QLatin1Char('y'), Qt::SkipEmptyParts))
            out.push_back(part.toStdString());
    }
    return out;
}

// How many pixels of a rectangle lie within `tolerance` of a colour.
int CountNear(const QImage& img, const QRect& r, QColor c, int tolerance = 40) {
    int n = 0;
    const QRect box = r.intersected(img.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) <=
                tolerance)
                ++n;
        }
    return n;
}

bool IsBlack(QRgb p) { return qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60; }
bool IsWhite(QRgb p) { return qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240; }

struct Painted {
    QtSurface surface;
    MPanelGraphics panel{&surface};
    TClickHexlore click;
    float W = 0, H = 0;  // "国" at the picture size, bold

    explicit Painted(const Chart& c, int mode = 0) {
        click.colourMode = mode;
        if (!panel.InitPanelGraphics(13)) qFatal("init");
        if (!panel.RedrawPanel(c.Input(), click)) qFatal("redraw");
        surface.SetFontSize(13);
        surface.SetFontStyle(true);
        W = surface.TextWidth("国");
        H = surface.TextHeight("国");
        surface.ReleaseObjects();
    }
    const QImage& Image() const { return surface.Image(); }
    // Top of row r (0 = top line) and the left of the main bars.
    float RowTop(int r) const {
        const float R = 2.1f * H;
        return static_cast<float>(click.lineArea.top) + (R - H) / 2 + static_cast<float>(r) * R;
    }
    float BarsLeft() const { return static_cast<float>(click.mainColumn.left) - 6 * W - W / 3; }
    // The character cell of a row's branch in the main column.
    QRect BranchCell(int r) const {
        return QRect(click.mainColumn.left, static_cast<int>(RowTop(r)), static_cast<int>(W), static_cast<int>(H));
    }
};

}  // namespace

class TestPicture : public QObject {
    Q_OBJECT

private slots:
    void surfaceShapesAndFonts() {
        QtSurface s(100, 100);
        QVERIFY(s.Attach());
        s.SetPenColor(255);
        s.SetBrushColor(255);
        s.DrawRect(10, 10, 20, 30);  // the box 10..20 x 10..30, both ends included
        s.SetFillMode(true);
        s.RoundRect(40, 40, 90, 90, 10, 10);  // outline only, even in fill mode
        s.ReleaseObjects();
        const QImage& img = s.Image();
        QCOMPARE(img.pixelColor(20, 30), QColor(255, 0, 0));
        QCOMPARE(img.pixelColor(15, 20), QColor(255, 0, 0));
        QVERIFY(IsWhite(img.pixel(23, 20)));
        QVERIFY(IsWhite(img.pixel(65, 65)));
        QVERIFY(!IsWhite(img.pixel(40, 65)) && qRed(img.pixel(40, 65)) == 255);  // the left edge
        // The Windows font names stand for the installed CJK families.
        QVERIFY(QFontInfo(QtSurface::MakeFont("宋体", 12, false)).family().contains(QStringLiteral("CJK")));
        QVERIFY(QFontInfo(QtSurface::MakeFont("黑体", 12, false)).family().contains(QStringLiteral("Sans CJK")));
        // "国" grows with the size; the box has the measuring margin of 1/6 em each side.
        s.SetFontSize(12);
        const float small = s.TextWidth("国");
        s.SetFontSize(20);
        QVERIFY(s.TextWidth("国") > small);
        const QFontMetricsF fm(QtSurface::MakeFont("宋体", 20, false), &img);
        QCOMPARE(qRound(s.TextWidth("国") * 100),
                 qRound((fm.horizontalAdvance(QString::fromUtf8("国")) + 20 * 96.0 / 72 / 3) * 100));
    }

    void sizeAndCorners() {
        Chart c("111111");
        Painted p(c);
        const QImage& img = p.Image();
        // 36 widths of "国" (regular, with the measuring margin) by 1.6 times that.
        const QFont f = QtSurface::MakeFont("宋体", 13, false);
        const QFontMetricsF fm(f, &img);
        const double em = 13.0 * 96.0 / 72.0;
        const double w = 36 * (fm.horizontalAdvance(QString::fromUtf8("国")) + em / 3);
        QCOMPARE(img.width(), static_cast<int>(w));
        QCOMPARE(img.height(), static_cast<int>(1.6 * static_cast<float>(w)));
        QVERIFY(img.width() > 600 && img.width() < 1100);
        for (const QPoint& pt : {QPoint(0, 0), QPoint(img.width() - 1, 0), QPoint(0, img.height() - 1),
                                 QPoint(img.width() - 1, img.height() - 1)})
            QVERIFY2(IsWhite(img.pixel(pt)), qPrintable(QStringLiteral("corner %1,%2").arg(pt.x()).arg(pt.y())));
    }

    void barsAreBlackAtTheirCentres() {
        // 天风姤 with its bottom yin line: five single bars and one split bar.
        Chart c("111112");
        Painted p(c);
        const QImage& img = p.Image();
        for (int r = 0; r < 6; ++r) {
            const int y = static_cast<int>(p.RowTop(r) + p.H / 2);
            const int centre = static_cast<int>(p.BarsLeft() + 1.5f * p.W);
            const int firstThird = static_cast<int>(p.BarsLeft() + 0.5f * p.W);
            QVERIFY2(IsBlack(img.pixel(firstThird, y)), qPrintable(QString::number(r)));
            if (r < 5)
                QVERIFY2(IsBlack(img.pixel(centre, y)), qPrintable(QString::number(r)));
            else
                QVERIFY(IsWhite(img.pixel(centre, y)));  // the yin line's gap
            // Above and below the bar the row is white.
            QVERIFY(IsWhite(img.pixel(centre, static_cast<int>(p.RowTop(r) - 0.4f * p.H))));
        }
    }

    void colourModes() {
        // 乾为天 in a 寅 month: 子 水 休, 寅 木 旺, 辰 土 死, 午 火 相, 申 金 囚, 戌 土 死.
        Chart c("111111");
        struct {
            int row;  // top line first: 戌 申 午 辰 寅 子
            QColor mode1, mode2;
        } cells[] = {
            {0, QColor(0, 0, 128), QColor(255, 192, 0)}, {1, QColor(128, 0, 0), QColor(192, 192, 192)},
            {2, QColor(146, 0, 159), QColor(255, 0, 0)}, {4, QColor(255, 0, 0), QColor(0, 128, 0)},
            {5, QColor(0, 128, 0), QColor(0, 0, 0)},
        };
        Painted m0(c, 0), m1(c, 1), m2(c, 2);
        for (const auto& cell : cells) {
            QVERIFY2(CountNear(m0.Image(), m0.BranchCell(cell.row), QColor(0, 0, 255)) > 5,
                     qPrintable(QString::number(cell.row)));
            QVERIFY2(CountNear(m1.Image(), m1.BranchCell(cell.row), cell.mode1) > 5,
                     qPrintable(QString::number(cell.row)));
            QVERIFY2(CountNear(m2.Image(), m2.BranchCell(cell.row), cell.mode2, 30) > 5,
                     qPrintable(QString::number(cell.row)));
            QCOMPARE(CountNear(m0.Image(), m0.BranchCell(cell.row), QColor(255, 0, 0)), 0);
        }
        // The pillar row is red in mode 0 and blue in the others.
        const QRect pillarRow(6, m0.click.monthCell.top, static_cast<int>(20 * m0.W), static_cast<int>(m0.H));
        QVERIFY(CountNear(m0.Image(), pillarRow, QColor(255, 0, 0)) > 20);
        QCOMPARE(CountNear(m1.Image(), pillarRow, QColor(255, 0, 0)), 0);
        // The legend of modes 1 and 2 stands left of the button.
        const IntRect& b = m2.click.modeRect;
        const QRect legend(static_cast<int>(b.left - 10 * m2.W), b.top, static_cast<int>(10 * m2.W),
                           b.bottom - b.top + 10);
        QVERIFY(CountNear(m2.Image(), legend, QColor(255, 192, 0), 30) > 5);
        QCOMPARE(CountNear(m0.Image(), legend, QColor(255, 192, 0), 30), 0);
        // Bars stay black in every mode.
        const int y = static_cast<int>(m2.RowTop(1) + m2.H / 2);
        QVERIFY(IsBlack(m2.Image().pixel(static_cast<int>(m2.BarsLeft() + 1.5f * m2.W), y)));
    }

    void realChartIsSaved() {
        // 天风姤 with two moving lines and a hidden spirit, a selection and the
        // classic's text, with stems shown.
        Chart c("311114");
        c.settings.nagan = 1;
        c.chart.lineEvals[3].darkMoving = 1;
        c.classic = ClassicTexts(1);
        QVERIFY(c.classic.size() >= 14);
        c.selected = "主卦：4爻官鬼午火，月建生，日建冲，旬空，化进神，动而化回头生。";
        Painted p(c, 1);
        QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
        const QString file = QStringLiteral(HEX_ARTIFACTS_DIR "/picture_yao.png");
        QVERIFY(p.Image().save(file));
        QVERIFY(QFile::exists(file));
        // The selection shows in green below the table.
        const QRect below(0, p.click.lineArea.bottom, p.Image().width(), static_cast<int>(2 * p.H));
        QVERIFY(CountNear(p.Image(), below, QColor(0, 128, 0), 30) > 20);
    }

    void keptTextLinesGiveTheDrawnPixels() {
        // The same pictures drawn with text tiles and glyph by glyph, in the
        // order a user meets them: two charts, each again, in other colours,
        // at another size and back, so later lines come from kept tiles.
        Chart a("311114");
        a.classic = ClassicTexts(1);
        a.selected = "主卦：4爻官鬼午火，月建生，日建冲，旬空，化进神，动而化回头生。";
        Chart b("432143");
        b.classic = ClassicTexts(2);
        QtSurface kept, direct;
        direct.SetTextTiles(false);
        MPanelGraphics keptPanel(&kept), directPanel(&direct);
        QVERIFY(keptPanel.InitPanelGraphics(13));
        QVERIFY(directPanel.InitPanelGraphics(13));
        struct Step {
            const Chart* chart;
            int mode;
            int zoom;
        } steps[] = {{&a, 0, 0}, {&b, 0, 0}, {&a, 0, 0}, {&a, 1, 0}, {&b, 2, 0},
                     {&b, 2, +1}, {&a, 0, 0}, {&a, 0, -1}, {&b, 0, 0}};
        std::vector<size_t> tiles;
        for (size_t i = 0; i < std::size(steps); ++i) {
            const Step& st = steps[i];
            if (st.zoom != 0) {
                QVERIFY(keptPanel.ZoomPanelFont(st.zoom));
                QVERIFY(directPanel.ZoomPanelFont(st.zoom));
            }
            TClickHexlore k, d;
            k.colourMode = d.colourMode = st.mode;
            QVERIFY(keptPanel.RedrawPanel(st.chart->Input(), k));
            QVERIFY(directPanel.RedrawPanel(st.chart->Input(), d));
            QVERIFY2(kept.Image() == direct.Image(), qPrintable(QStringLiteral("step %1").arg(i)));
            tiles.push_back(kept.TextTileCount());
        }
        QCOMPARE(direct.TextTileCount(), size_t(0));
        // The first chart drawn again took every line from its tiles.
        QVERIFY(tiles[0] > 20);
        QCOMPARE(tiles[2], tiles[1]);
    }

    void textOverOtherDrawingIsDrawn() {
        // A line first drawn on white, then at the same place over a box, a
        // box's edge and another colour, and on white a fraction of a pixel
        // further: only the plain grounds take a tile, one per place.
        QtSurface kept(300, 120), direct(300, 120);
        direct.SetTextTiles(false);
        const std::string line = "父母壬戌土 世 Ab";
        struct Ground {
            int top, bottom;  // a filled box behind the line (none when top < 0)
            uint32_t colour;
            float x;
        } grounds[] = {{-1, 0, 0, 10.4f},         {30, 45, 0x00FF00, 10.4f}, {0, 119, 0x00FFFF, 10.4f},
                       {44, 48, 0x0000FF, 10.4f}, {-1, 0, 0, 10.4f},         {-1, 0, 0, 10.9f}};
        for (const Ground& g : grounds) {
            for (QtSurface* s : {&kept, &direct}) {
                QVERIFY(s->Attach());
                s->ClearCanvas();
                if (g.top >= 0) {
                    s->SetPenColor(g.colour);
                    s->SetBrushColor(g.colour);
                    s->DrawRect(0, static_cast<float>(g.top), 299, static_cast<float>(g.bottom));
                }
                s->SetFontSize(14);
                s->SetTextColor(0x0000C0);
                s->DrawText(g.x, 30.3f, line);
                s->ReleaseObjects();
            }
            QVERIFY2(kept.Image() == direct.Image(), qPrintable(QStringLiteral("%1 %2").arg(g.top).arg(g.x)));
        }
        // White twice and the all-cyan ground; the partial boxes left no tile.
        QCOMPARE(kept.TextTileCount(), size_t(3));
    }

    void keptTilesStayWithinTheirTotal() {
        // Three surfaces, as the picture, the perpetual calendar and the He Tu
        // window have, each drawing more large lines than a surface may keep:
        // each stays under its own bound, all of them under the total, and a
        // surface that may keep nothing more still draws every line right.
        const size_t before = QtSurface::AllTextTileBytes();
        {
            std::vector<std::unique_ptr<QtSurface>> surfaces;
            for (int i = 0; i < 3; ++i) surfaces.push_back(std::make_unique<QtSurface>(2600, 160));
            QtSurface direct(2600, 160);
            direct.SetTextTiles(false);
            std::string body;
            for (int k = 0; k < 28; ++k) body += "卦";
            for (int n = 0; n < 40; ++n) {
                const std::string line = std::to_string(n) + body;
                for (auto& s : surfaces) {
                    for (QtSurface* t : {s.get(), &direct}) {
                        QVERIFY(t->Attach());
                        t->ClearCanvas();
                        t->SetFontSize(60);
                        t->SetTextColor(0x000000);
                        t->DrawText(10, 100, line);
                        t->ReleaseObjects();
                    }
                    QVERIFY2(s->Image() == direct.Image(), qPrintable(QString::number(n)));
                    QVERIFY(s->TextTileBytes() <= QtSurface::kTileBytes);
                    QVERIFY(QtSurface::AllTextTileBytes() <= QtSurface::kAllTileBytes);
                }
            }
            size_t sum = 0;
            for (auto& s : surfaces) sum += s->TextTileBytes();
            QCOMPARE(QtSurface::AllTextTileBytes(), before + sum);
            // The first two filled their share; the total left the third little.
            QVERIFY(sum > QtSurface::kAllTileBytes * 3 / 4);
        }
        QCOMPARE(QtSurface::AllTextTileBytes(), before);
    }

    void failedAllocationShowsTheNotice() {
        QtSurface s;
        MPanelGraphics panel(&s);
        QVERIFY(panel.InitPanelGraphics(13));
        QVERIFY(!s.ResizeCanvas(QtSurface::kMaxCanvasSide + 1, 100));
        s.PaintNotice(kNoDrawingNotice);
        QVERIFY(!s.Image().isNull());
        QVERIFY(CountNear(s.Image(), QRect(10, 10, 300, 40), QColor(255, 0, 0), 60) > 20);
        Chart c("111111");
        TClickHexlore click;
        QVERIFY(!panel.RedrawPanel(c.Input(), click));
        QVERIFY(panel.ZoomPanelFont(0));
        QVERIFY(panel.RedrawPanel(c.Input(), click));
    }

    // The widget writes a new picture over the pixels of one it showed
    // before: each cast must show its own picture, and a picture someone
    // still holds (a copy taken from the label) must keep its pixels.
    void widgetShowsEachPictureAndLeavesHeldOnesAlone() {
        const Chart charts[] = {Chart("111112"), Chart("234123"), Chart("444333"), Chart("121212")};
        QtSurface s;
        MPanelGraphics panel(&s);
        TClickHexlore click;
        QVERIFY(panel.InitPanelGraphics(34));
        PictureWidget w;
        w.resize(400, 300);
        w.show();
        QPixmap held;
        QImage heldPixels;
        for (int round = 0; round < 12; ++round) {
            const Chart& c = charts[round % 4];
            QVERIFY(panel.RedrawPanel(c.Input(), click));
            const QPixmap before = round == 5 ? w.ImageLabel()->pixmap() : QPixmap();
            if (round == 0) w.SetSurface(&s); else w.Refresh();
            QVERIFY(w.ShowsSurface());
            QCOMPARE(w.ImageLabel()->pixmap().toImage(), s.Image());
            if (round == 5) {
                held = before;
                heldPixels = before.toImage().copy();
            }
            if (!held.isNull()) QCOMPARE(held.toImage(), heldPixels);
            if (round == 9) held = QPixmap();
        }
        QVERIFY(panel.ZoomPanelFont(+1));
        QVERIFY(panel.RedrawPanel(charts[1].Input(), click));
        w.Refresh();
        QCOMPARE(w.ImageLabel()->pixmap().toImage(), s.Image());
    }

    void widgetRedrawsOnZoom() {
        Chart c("111112");
        QtSurface s;
        MPanelGraphics panel(&s);
        TClickHexlore click;
        QVERIFY(panel.InitPanelGraphics(34));
        QVERIFY(panel.RedrawPanel(c.Input(), click));
        PictureWidget w;
        w.SetSurface(&s);
        w.SetZoomHandler([&](int step) { return panel.ZoomPanelFont(step) && panel.RedrawPanel(c.Input(), click); });
        w.resize(400, 300);
        w.show();
        const int before = w.ImageLabel()->width();
        QCOMPARE(before, s.Image().width());
        QVERIFY(w.ZoomBy(+1));
        QVERIFY(w.ImageLabel()->width() > before);
        QCOMPARE(w.ImageLabel()->pixmap().size(), s.Image().size());
        QVERIFY(!w.ZoomBy(+1));  // 35 is the largest size
        QCOMPARE(panel.GetPanelZoom(), 35.0f);
        QVERIFY(w.ZoomBy(-1));
        QCOMPARE(w.ImageLabel()->width(), before);

        QSignalSpy pressed(&w, &PictureWidget::imagePressed);
        QTest::mouseClick(w.ImageLabel(), Qt::LeftButton, {}, QPoint(12, 34));
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.at(0).at(0).toInt(), 12);
        QCOMPARE(pressed.at(0).at(1).toInt(), 34);
    }
};

QTEST_MAIN(TestPicture)
#include "test_picture.moc"
