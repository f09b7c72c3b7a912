// Clicking a rendered chart picture: the engine paints on a QPainter surface,
// the picture widget hands the left click to it and shows the new image with
// the selection, its description and the relation lines.
#include "chart/HexloreEx.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <string>

#include "AppTestSupport.h"
#include "chart/ui/PictureWidget.h"
#include "chart/ui/QtSurface.h"

namespace {

bool Near(QRgb p, int r, int g, int b, int tolerance = 60) {
    return std::abs(qRed(p) - r) + std::abs(qGreen(p) - g) + std::abs(qBlue(p) - b) <= tolerance;
}

// Pixels of a colour within a rectangle.
int CountNear(const QImage& img, const QRect& r, int red, int green, int blue, int tolerance = 60) {
    int n = 0;
    const QRect box = r.intersected(img.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) n += Near(img.pixel(x, y), red, green, blue, tolerance);
    return n;
}

// Points along a segment (ends left out) with a red pixel at most one pixel away.
int RedPointsOn(const QImage& img, QPoint a, QPoint b) {
    int n = 0;
    for (int i = 1; i < 20; ++i) {
        const double t = i / 20.0;
        const QPoint p(static_cast<int>(std::lround(a.x() + t * (b.x() - a.x()))),
                       static_cast<int>(std::lround(a.y() + t * (b.y() - a.y()))));
        bool red = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // A one-pixel antialiased line may be spread over two pixels.
                const QRgb c = img.pixel(p.x() + dx, p.y() + dy);
                red = red || (qRed(c) > 200 && qRed(c) - qGreen(c) > 60 && qRed(c) - qBlue(c) > 60);
            }
        n += red;
    }
    return n;
}

QPoint Centre(const IntRect& r) { return {r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2}; }

QImage Shown(const PictureWidget& w) { return w.ImageLabel()->pixmap().toImage(); }

// 2x2 blocks of pixels that are not all one colour: none in a picture drawn
// at one pixel a unit and scaled up by two.
int MixedBlocks(const QImage& img) {
    int n = 0;
    for (int y = 0; y + 1 < img.height(); y += 2)
        for (int x = 0; x + 1 < img.width(); x += 2) {
            const QRgb p = img.pixel(x, y);
            n += img.pixel(x + 1, y) != p || img.pixel(x, y + 1) != p || img.pixel(x + 1, y + 1) != p;
        }
    return n;
}

}  // namespace

class TestPanelClick : public QObject {
    Q_OBJECT

    testsupport::TempAppDir dir_;
    QtSurface surface_;
    CHexloreEx engine_{nullptr, nullptr, &surface_};

    // 乾为天 with its bottom line moving (to 天风姤), cast on 2000-01-01, a
    // 戊午 day: the bottom line 子 clashes the day and the fourth line 午.
    bool Cast(int style) {
        TRecordData r;
        r.cast.date = {2000, 1, 1, 12, 0};
        r.cast.mainLines = "111113";
        r.cast.changedLines = "111112";
        r.cast.birthYear = 1990;
        r.cast.name = "王五";
        r.cast.question = "问事业";
        r.cast.displayStyle = static_cast<uint8_t>(style);
        return engine_.ShowGua(r);
    }

private slots:
    void initTestCase() {
        dir_.write(QStringLiteral("dat/set.ini"), QStringLiteral("[set]\n"));
        QVERIFY(engine_.SetPictureFontSize(13));
        QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
    }

    void clickSelectsALineAndDrawsItsRelations() {
        QVERIFY2(Cast(0), engine_.LastError().c_str());
        PictureWidget w;
        w.SetSurface(&surface_);
        w.SetClickHandler([this](int x, int y) { return engine_.PanelClick(x, y); });
        w.resize(1000, 1300);
        w.show();
        const QImage before = Shown(w);
        const IntRect cell = engine_.GetPanelItemRect(6);  // main line 1
        const QPoint s = Centre(cell);
        const QPoint day = Centre(engine_.Click().dayCell);
        QCOMPARE(RedPointsOn(before, s, day), 0);

        QSignalSpy released(&w, &PictureWidget::imageReleased);
        QTest::mouseClick(w.ImageLabel(), Qt::LeftButton, {}, QPoint(cell.left + 2, cell.top + 2));
        QCOMPARE(released.count(), 1);
        QVERIFY(engine_.Click().selectedLine[0]);
        QCOMPARE(engine_.Click().selectedItem, 6);
        QCOMPARE(QString::fromStdString(engine_.Click().clashKeys),
                 QStringLiteral("31*9*15*"));  // the day, line 4 and the changed line 4
        const QString text = QString::fromStdString(engine_.SelectedLineText());
        QVERIFY2(text.startsWith(QStringLiteral("主卦：1爻子水")), qPrintable(text));

        const QImage after = Shown(w);
        QVERIFY(after.save(QStringLiteral(HEX_ARTIFACTS_DIR "/panelclick_yao.png")));
        QCOMPARE(after.size(), before.size());
        // The red line from the line's cell to the day cell.
        QVERIFY(RedPointsOn(after, s, day) >= 15);
        // The description in green below the table.
        const QRect below(0, engine_.Click().lineArea.bottom, after.width(), 60);
        QVERIFY(CountNear(after, below, 0, 128, 0, 40) > 30);
        QCOMPARE(CountNear(before, below, 0, 128, 0, 40), 0);
        // The legend of the relation colours at the top right.
        QVERIFY(CountNear(after, QRect(after.width() / 2, 0, after.width() / 2, 120), 0, 160, 0, 40) > 5);

        // A right click does nothing; a second left click deselects.
        QTest::mouseClick(w.ImageLabel(), Qt::RightButton, {}, QPoint(cell.left + 2, cell.top + 2));
        QVERIFY(engine_.Click().selectedLine[0]);
        QTest::mouseClick(w.ImageLabel(), Qt::LeftButton, {}, QPoint(cell.left + 2, cell.top + 2));
        QVERIFY(!engine_.Click().selectedLine[0]);
        QCOMPARE(RedPointsOn(Shown(w), s, day), 0);
    }

    void hexagramImageModeButton() {
        QVERIFY2(Cast(1), engine_.LastError().c_str());
        PictureWidget w;
        w.SetSurface(&surface_);
        w.SetClickHandler([this](int x, int y) { return engine_.PanelClick(x, y); });
        w.resize(1000, 1300);
        w.show();
        const QImage image = Shown(w);
        const QRect all = image.rect();
        const int greyBefore = CountNear(image, all, 192, 192, 192, 12);  // antialiased edges only
        const QPoint button = Centre(engine_.Click().modeRect);
        QTest::mouseClick(w.ImageLabel(), Qt::LeftButton, {}, button);
        QTest::mouseClick(w.ImageLabel(), Qt::LeftButton, {}, button);
        QCOMPARE(engine_.GuaColourMode(), 2);
        // 五行色: the 乾 trigrams in silver.
        const QImage coloured = Shown(w);
        QVERIFY(CountNear(coloured, all, 192, 192, 192, 12) > greyBefore + 5000);
        QVERIFY(coloured.save(QStringLiteral(HEX_ARTIFACTS_DIR "/panelclick_gua.png")));
        // Lines are not selectable in this layout.
        const IntRect main = engine_.Click().mainColumn;
        QTest::mouseClick(w.ImageLabel(), Qt::LeftButton, {}, QPoint(main.left + 2, main.top + 30));
        QVERIFY(engine_.SelectedLineText().empty());
    }

    void hiddenSpiritSelection() {
        // 天风姤 lacks 妻财: the 寅 of 乾's second line stands hidden under it.
        dir_.write(QStringLiteral("dat/set.ini"), QStringLiteral("[set]\nfushen=1\n"));
        TRecordData r;
        r.cast.date = {2000, 1, 1, 12, 0};
        r.cast.mainLines = "111114";
        r.cast.changedLines = "111111";
        r.cast.useGod = 2;
        r.cast.birthYear = 1990;
        QVERIFY2(engine_.ShowGua(r), engine_.LastError().c_str());
        dir_.write(QStringLiteral("dat/set.ini"), QStringLiteral("[set]\n"));
        QVERIFY(engine_.Chart().hasHidden);
        const IntRect area = engine_.Click().lineArea;
        const int y = area.top + 4 * engine_.Click().pitch + 2;  // row 5 from the top: line 2
        QVERIFY(engine_.PanelClick(engine_.Click().hiddenHit.left + 2, y));
        const QString text = QString::fromStdString(engine_.SelectedLineText());
        QVERIFY2(text.startsWith(QStringLiteral("伏神：2爻寅木")), qPrintable(text));
        QCOMPARE(engine_.Click().selectedItem, 1);
        // 寅 and 亥 of line 2 form a six-harmony in the next column; a hidden
        // spirit's marks are direct, never through an anchor.
        QVERIFY(engine_.Click().harmonyKeys.find("7*") != std::string::npos);
        QVERIFY(engine_.Click().anchorKeys.empty());
        QVERIFY(surface_.Image().save(QStringLiteral(HEX_ARTIFACTS_DIR "/panelclick_hidden.png")));
    }

    // On a screen of twice the density the picture is drawn with twice the
    // pixels each way, not scaled up from one pixel a unit; the layout and
    // the clicks stay in units. Run once more at QT_SCALE_FACTOR=2, where the
    // widget takes the ratio from its screen.
    void aDenseScreenGetsTheSharpPictureAndClicksStillHit() {
        const qreal factor = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                 ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                                 : 1.0;
        {
            // The surface alone, at ratio 2: the same layout, twice the pixels.
            QtSurface sharp;
            sharp.SetDevicePixelRatio(2);
            CHexloreEx engine(nullptr, nullptr, &sharp);
            QVERIFY(engine.SetPictureFontSize(13));
            TRecordData r;
            r.cast.date = {2000, 1, 1, 12, 0};
            r.cast.mainLines = "111113";
            r.cast.changedLines = "111112";
            QVERIFY(engine.ShowGua(r));
            QVERIFY(engine_.SetPictureFontSize(13));
            QVERIFY(Cast(0));
            QCOMPARE(sharp.CanvasWidth(), surface_.CanvasWidth());
            QCOMPARE(sharp.CanvasHeight(), surface_.CanvasHeight());
            QCOMPARE(sharp.Image().size(), QSize(2 * sharp.CanvasWidth(), 2 * sharp.CanvasHeight()));
            QCOMPARE(sharp.Image().devicePixelRatio(), 2.0);
            QVERIFY(MixedBlocks(sharp.Image()) > 2000);
            QVERIFY(sharp.Image().save(QStringLiteral(HEX_ARTIFACTS_DIR "/panelclick_dpr2.png")));
        }

        PictureWidget w;
        w.SetSurface(&surface_);
        const qreal ratio = w.devicePixelRatioF();
        QCOMPARE(ratio, factor);
        QCOMPARE(surface_.DevicePixelRatio(), ratio);
        w.SetClickHandler([this](int x, int y) { return engine_.PanelClick(x, y); });
        w.resize(1000, 1300);
        w.show();
        QVERIFY2(Cast(0), engine_.LastError().c_str());
        w.Refresh();
        const QImage before = Shown(w);
        QCOMPARE(before.devicePixelRatio(), ratio);
        QCOMPARE(w.ImageLabel()->size(), QSize(surface_.CanvasWidth(), surface_.CanvasHeight()));
        QCOMPARE(before.size(), (QSizeF(w.ImageLabel()->size()) * ratio).toSize());
        if (ratio == 2) QVERIFY(MixedBlocks(before) > 2000);

        // A click in units on the first line's cell selects it, and the red
        // relation line runs from that cell to the day's in device pixels.
        const IntRect cell = engine_.GetPanelItemRect(6);
        QTest::mouseClick(w.ImageLabel(), Qt::LeftButton, {}, QPoint(cell.left + 2, cell.top + 2));
        QVERIFY(engine_.Click().selectedLine[0]);
        QCOMPARE(engine_.Click().selectedItem, 6);
        const QImage after = Shown(w);
        QCOMPARE(after.size(), before.size());
        const QPoint s = Centre(cell) * ratio;
        const QPoint day = Centre(engine_.Click().dayCell) * ratio;
        QCOMPARE(RedPointsOn(before, s, day), 0);
        QVERIFY(RedPointsOn(after, s, day) >= 15);
        QVERIFY(after.save(QStringLiteral(HEX_ARTIFACTS_DIR "/panelclick_widget_dpr.png")));
        QTest::mouseClick(w.ImageLabel(), Qt::LeftButton, {}, QPoint(cell.left + 2, cell.top + 2));
        QVERIFY(!engine_.Click().selectedLine[0]);
        surface_.SetDevicePixelRatio(1);
    }

    void dragEventsReachTheWindow() {
        // The main window moves the picture while the left button is held.
        PictureWidget w;
        w.SetSurface(&surface_);
        int clicks = 0;
        w.SetClickHandler([&](int, int) { return ++clicks, false; });
        QSignalSpy moved(&w, &PictureWidget::imageMoved);
        QSignalSpy released(&w, &PictureWidget::imageReleased);
        QTest::mousePress(w.ImageLabel(), Qt::LeftButton, {}, QPoint(10, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(30, 25), QPointF(30, 25), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(w.ImageLabel(), &move);
        QTest::mouseRelease(w.ImageLabel(), Qt::LeftButton, {}, QPoint(30, 25));
        QCOMPARE(clicks, 1);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.at(0).at(0).toInt(), 30);
        QCOMPARE(moved.at(0).at(1).toInt(), 25);
        QCOMPARE(moved.at(0).at(2).value<Qt::MouseButtons>(), Qt::MouseButtons(Qt::LeftButton));
        QCOMPARE(released.count(), 1);
        QCOMPARE(released.at(0).at(2).value<Qt::MouseButton>(), Qt::LeftButton);
    }
};

QTEST_MAIN(TestPanelClick)
#include "test_panelclick.moc"
