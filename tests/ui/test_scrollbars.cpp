// The text panes' banded scroll bar shows exactly what the plain bar shows,
// upright and lying, for bars longer and shorter than a band, at any range and position, enabled
// or not, and under a style sheet that leaves the bar see-through.
#include <QApplication>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include "ui/BandedScrollBar.h"

namespace {

// Puts a plain QScrollBar and a BandedScrollBar side by side in one host window. Both bars get the
// same orientation, length and settings, so the tests can grab each one and compare the pixels.
struct Pair {
    QWidget host;
    QScrollBar* plain;
    hex::BandedScrollBar* banded;

    // For an upright bar a horizontal row places the two bars next to each other, so each spans
    // the full length. A lying bar uses a vertical box instead. Zero margins make the host's
    // length the bars' length, and the host's other side is twice one bar's hinted thickness.
    explicit Pair(int length, Qt::Orientation orientation = Qt::Vertical) {
        QBoxLayout* row = orientation == Qt::Vertical ? static_cast<QBoxLayout*>(new QHBoxLayout(&host))
                                                      : new QVBoxLayout(&host);
        row->setContentsMargins(0, 0, 0, 0);
        plain = new QScrollBar(orientation, &host);
        banded = new hex::BandedScrollBar(orientation, &host);
        row->addWidget(plain);
        row->addWidget(banded);
        if (orientation == Qt::Vertical)
            host.resize(2 * plain->sizeHint().width(), length);
        else
            host.resize(length, 2 * plain->sizeHint().height());
        host.move(300, 200);  // away from the pointer
        host.show();
        // Waits until the host is exposed so that later grabs paint widgets already laid out at
        // their final size. QVERIFY here can only return from the constructor.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }
    // Gives both bars the same state in the same order. The range is set before the value because
    // QAbstractSlider clamps the value to the current range. For example, value 900 set against
    // the default range 0..99 would become 99 and stay there.
    void Set(int maximum, int pageStep, int value, bool enabled) {
        // The cast gives the braced list a single element type.
        for (QScrollBar* b : {plain, static_cast<QScrollBar*>(banded)}) {
            b->setRange(0, maximum);
            b->setPageStep(pageStep);
            b->setValue(value);
            b->setEnabled(enabled);
        }
    }
};

}  // namespace

class ScrollBarTest : public QObject {
    Q_OBJECT
private slots:
    // Each row names the orientation, the bar's length in pixels, the range maximum, the page
    // step, the value, whether the bar is enabled, and a style sheet.
    void bandedBarLooksAsPlainBar_data() {
        QTest::addColumn<Qt::Orientation>("orientation");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("pageStep");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("sheet");
        const QString none;
        const QString seeThrough = QStringLiteral("QScrollBar { background: transparent; width: 14px; }");
        // The lengths below are derived from the band height, so they keep their place relative to
        // band edges if the band height changes.
        const int band = hex::BandedScrollBar::kBandRows;
        const Qt::Orientation up = Qt::Vertical;
        const Qt::Orientation lying = Qt::Horizontal;
        QTest::newRow("long text, at the top") << up << 640 << 2400 << 620 << 0 << true << none;
        QTest::newRow("long text, in the middle") << up << 641 << 2400 << 620 << 1111 << true << none;
        QTest::newRow("long text, at the end") << up << 494 << 900 << 480 << 900 << true << none;
        QTest::newRow("handle across a band edge") << up << 3 * band << 3 << 1 << 1 << true << none;
        QTest::newRow("one row over a band") << up << band + 1 << 50 << 10 << 25 << true << none;
        QTest::newRow("shorter than a band") << up << band - 10 << 50 << 10 << 25 << true << none;
        // Maximum 0 leaves a range of 0..0, so there is nothing to scroll.
        QTest::newRow("nothing to scroll") << up << 640 << 0 << 620 << 0 << true << none;
        QTest::newRow("disabled") << up << 640 << 2400 << 620 << 300 << false << none;
        QTest::newRow("lying") << lying << 344 << 400 << 300 << 170 << true << none;
        QTest::newRow("see-through style sheet") << up << 640 << 2400 << 620 << 300 << true << seeThrough;
    }
    void bandedBarLooksAsPlainBar() {
        QFETCH(Qt::Orientation, orientation);
        QFETCH(int, length);
        QFETCH(int, maximum);
        QFETCH(int, pageStep);
        QFETCH(int, value);
        QFETCH(bool, enabled);
        QFETCH(QString, sheet);
        Pair bars(length, orientation);
        // The sheet is set on the host so it cascades to both bars before their state is set.
        bars.host.setStyleSheet(sheet);
        bars.Set(maximum, pageStep, value, enabled);
        // The sizes are checked first, because a pixel comparison means nothing between bars of
        // different geometry.
        QCOMPARE(bars.banded->size(), bars.plain->size());
        const QImage plain = bars.plain->grab().toImage();
        const QImage banded = bars.banded->grab().toImage();
        QCOMPARE(banded.size(), plain.size());
        QVERIFY2(banded == plain, "the banded bar's pixels differ from the plain bar's");
        // Moved again, the kept image is drawn over, not shown as it was.
        bars.Set(maximum, pageStep, maximum / 3, enabled);
        // For example, 2400 / 3 moves the handle to 800. The "nothing to scroll" row gives 0 / 3 =
        // 0, so it repaints the same position.
        QVERIFY(bars.banded->grab().toImage() == bars.plain->grab().toImage());
    }
    // Every edge the style draws may fall on a band's edge: a sweep of
    // lengths, handle sizes and positions.
    void bandedBarLooksAsPlainBarAnywhere_data() {
        QTest::addColumn<QString>("sheet");
        QTest::newRow("plain style") << QString();
        // As the skins draw the bars: a rounded handle, drawn smooth.
        QTest::newRow("skin") << QStringLiteral(
            "QScrollBar:vertical { background: #e8edf3; width: 14px; }"
            "QScrollBar::handle { background: #dde6ef; border: 1px solid #9aabbd; border-radius: 4px;"
            " min-height: 20px; }");
    }
    // Page step 1 gives the smallest handle, and 600 is larger than the whole range of 500. Values
    // 0, 1, 499 and 500 put the handle at and next to both ends.
    void bandedBarLooksAsPlainBarAnywhere() {
        QFETCH(QString, sheet);
        const int band = hex::BandedScrollBar::kBandRows;
        for (int height : {band + 1, 2 * band, 2 * band + 1, 2 * band + 2, 359, 494, 640, 777}) {
            // One pair per length is reused for all 18 page and value settings.
            Pair bars(height);
            bars.host.setStyleSheet(sheet);
            for (int pageStep : {1, 37, 600}) {
                for (int value : {0, 1, 83, 250, 499, 500}) {
                    bars.Set(500, pageStep, value, true);
                    // Names the failing combination, for example "494 rows, page 37, at 83".
                    const QString at = QStringLiteral("%1 rows, page %2, at %3").arg(height).arg(pageStep).arg(value);
                    QVERIFY2(bars.banded->grab().toImage() == bars.plain->grab().toImage(), qPrintable(at));
                }
            }
        }
    }
    // The part under the pointer is lit: the banded bar shows that as the
    // plain bar does.
    void hoveredBarShowsThePartUnderThePointer() {
        // At value 0 the handle sits at the start of the groove, so the point 60 pixels down is
        // taken to be on it.
        Pair bars(640);
        bars.Set(2400, 620, 0, true);
        const QPoint onHandle(bars.plain->width() / 2, 60);
        // Moves the pointer onto the bar, waits until the bar registers the hover, grabs it, then
        // moves the pointer below the host. This way the next bar, and the resting grab, start
        // unhovered. It gives a null image if the hover never registers.
        auto hovered = [&](QScrollBar* bar) -> QImage {
            QTest::mouseMove(bar, onHandle);
            if (!QTest::qWaitFor([bar] { return bar->underMouse(); })) return {};
            const QImage shot = bar->grab().toImage();
            QTest::mouseMove(&bars.host, QPoint(bars.host.width() / 2, bars.host.height() + 50));
            return shot;
        };
        const QImage plain = hovered(bars.plain);
        const QImage restingPlain = bars.plain->grab().toImage();
        // If the hovered and resting grabs were equal, the style lights nothing, and the
        // comparison below would prove nothing.
        QVERIFY2(plain != restingPlain, "the pointer lights nothing on this style; the case shows nothing");
        QVERIFY(!plain.isNull());
        // A null image from the banded bar differs from the plain one, so a hover that is never
        // registered fails here.
        QVERIFY(hovered(bars.banded) == plain);
    }
};

QTEST_MAIN(ScrollBarTest)
#include "test_scrollbars.moc"
