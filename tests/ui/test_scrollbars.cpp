// The text panes' banded scroll bar shows exactly what the plain bar shows,
// for bars taller and lower than a band, at any range and position, enabled
// or not, and under a style sheet that leaves the bar see-through.
#include <QApplication>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QtTest>

#include "ui/BandedScrollBar.h"

namespace {

struct Pair {
    QWidget host;
    QScrollBar* plain;
    hex::BandedScrollBar* banded;

    explicit Pair(int height) {
        auto* row = new QHBoxLayout(&host);
        row->setContentsMargins(0, 0, 0, 0);
        plain = new QScrollBar(Qt::Vertical, &host);
        banded = new hex::BandedScrollBar(Qt::Vertical, &host);
        row->addWidget(plain);
        row->addWidget(banded);
        host.resize(2 * plain->sizeHint().width(), height);
        host.move(300, 200);  // away from the pointer
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }
    void Set(int maximum, int pageStep, int value, bool enabled) {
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
    void bandedBarLooksAsPlainBar_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("pageStep");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("sheet");
        const QString none;
        const QString seeThrough = QStringLiteral("QScrollBar { background: transparent; width: 14px; }");
        QTest::newRow("long text, at the top") << 640 << 2400 << 620 << 0 << true << none;
        QTest::newRow("long text, in the middle") << 641 << 2400 << 620 << 1111 << true << none;
        QTest::newRow("long text, at the end") << 494 << 900 << 480 << 900 << true << none;
        QTest::newRow("handle across a band edge") << 3 * hex::BandedScrollBar::kBandRows << 3 << 1 << 1
                                                   << true << none;
        QTest::newRow("one row over a band") << hex::BandedScrollBar::kBandRows + 1 << 50 << 10 << 25 << true
                                             << none;
        QTest::newRow("lower than a band") << hex::BandedScrollBar::kBandRows - 10 << 50 << 10 << 25 << true
                                           << none;
        QTest::newRow("nothing to scroll") << 640 << 0 << 620 << 0 << true << none;
        QTest::newRow("disabled") << 640 << 2400 << 620 << 300 << false << none;
        QTest::newRow("see-through style sheet") << 640 << 2400 << 620 << 300 << true << seeThrough;
    }
    void bandedBarLooksAsPlainBar() {
        QFETCH(int, height);
        QFETCH(int, maximum);
        QFETCH(int, pageStep);
        QFETCH(int, value);
        QFETCH(bool, enabled);
        QFETCH(QString, sheet);
        Pair bars(height);
        bars.host.setStyleSheet(sheet);
        bars.Set(maximum, pageStep, value, enabled);
        QCOMPARE(bars.banded->size(), bars.plain->size());
        const QImage plain = bars.plain->grab().toImage();
        const QImage banded = bars.banded->grab().toImage();
        QCOMPARE(banded.size(), plain.size());
        QVERIFY2(banded == plain, "the banded bar's pixels differ from the plain bar's");
        // Moved again, the kept image is drawn over, not shown as it was.
        bars.Set(maximum, pageStep, maximum / 3, enabled);
        QVERIFY(bars.banded->grab().toImage() == bars.plain->grab().toImage());
    }
    // The part under the pointer is lit: the banded bar shows that as the
    // plain bar does.
    void hoveredBarShowsThePartUnderThePointer() {
        Pair bars(640);
        bars.Set(2400, 620, 0, true);
        const QPoint onHandle(bars.plain->width() / 2, 60);
        auto hovered = [&](QScrollBar* bar) -> QImage {
            QTest::mouseMove(bar, onHandle);
            if (!QTest::qWaitFor([bar] { return bar->underMouse(); })) return {};
            const QImage shot = bar->grab().toImage();
            QTest::mouseMove(&bars.host, QPoint(bars.host.width() / 2, bars.host.height() + 50));
            return shot;
        };
        const QImage plain = hovered(bars.plain);
        const QImage restingPlain = bars.plain->grab().toImage();
        QVERIFY2(plain != restingPlain, "the pointer lights nothing on this style; the case shows nothing");
        QVERIFY(!plain.isNull());
        QVERIFY(hovered(bars.banded) == plain);
    }
};

QTEST_MAIN(ScrollBarTest)
#include "test_scrollbars.moc"
