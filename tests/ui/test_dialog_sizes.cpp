// The casting dialogs at the interface font's largest offsets: each fits a
// 1600 x 1000 screen with nothing squashed, and a small dialog is still wide
// enough for its title.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "app/AppGlobals.h"
#include "casting/ui/FrmFanTui.h"
#include "casting/ui/FrmRandomGua.h"
#include "casting/ui/FrmTime.h"
#include "ui/UiFont.h"

using testsupport::TempAppDir;

namespace {

void saveArtifact(QWidget& w, const QString& name) {
    QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
    QVERIFY(w.grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/") + name));
    // On a real screen, with the window manager's frame round it.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && w.windowHandle()) {
        QTest::qWait(300);
        const QRect frame = w.geometry().marginsAdded(w.windowHandle()->frameMargins());
        const QPixmap shot = w.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        shot.save(QStringLiteral(HEX_ARTIFACTS_DIR "/screen_") + name);
    }
}

// The offset applied by the program's hook when the window is shown.
class Offset {
public:
    explicit Offset(int points) : ui_(points, false), saved_(UiFont) {
        UiFont = &ui_;
        InstallUiFontHook(qApp);
    }
    ~Offset() { UiFont = saved_; }

private:
    MUiFont ui_;
    MUiFont* saved_;
};

// A spinner whose arrows have room: as wide and as high as its style wants
// for the arrows alone.
bool ArrowsHaveRoom(const QSpinBox* s) {
    QStyleOptionSpinBox opt;
    opt.initFrom(s);
    opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    const QRect up = s->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, s);
    const QRect down = s->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxDown, s);
    return up.width() >= 8 && up.height() >= 6 && down.height() >= 6 && s->height() >= s->fontMetrics().height();
}

}  // namespace

class TestDialogSizes : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> dir_;

private slots:
    void initTestCase() {
        dir_ = std::make_unique<TempAppDir>();
        InitGlobalObjects();
    }
    void cleanupTestCase() {
        FreeGlobalObjects();
        dir_.reset();
    }

    void castTimeDialogFitsTheScreenAtEveryOffset_data() {
        QTest::addColumn<int>("offset");
        QTest::newRow("0") << 0;
        QTest::newRow("+5") << 5;
        QTest::newRow("+10") << 10;
    }
    void castTimeDialogFitsTheScreenAtEveryOffset() {
        QFETCH(int, offset);
        Offset ui(offset);
        CastInput c;
        c.date = MDateRec{2024, 3, 5, 14, 25};
        c.provinceIndex = 34;
        TFrmTime d(nullptr, &c);
        d.show();
        QApplication::processEvents();
        saveArtifact(d, QStringLiteral("frmtime_%1.png").arg(offset));
        QVERIFY2(d.width() <= 1600 - 40, qPrintable(QString::number(d.width())));
        QVERIFY2(d.height() <= 1000 - 60, qPrintable(QString::number(d.height())));
        // Nothing is squeezed below what it needs.
        for (QWidget* w : d.findChildren<QWidget*>()) {
            if (!w->isVisibleTo(&d) || w->objectName().startsWith(QLatin1String("qt_"))) continue;
            const QSize need = w->minimumSizeHint();
            if (!need.isValid()) continue;
            QVERIFY2(w->width() >= need.width() && w->height() >= need.height(),
                     qPrintable(w->objectName() + QStringLiteral(" %1x%2 < %3x%4")
                                                      .arg(w->width())
                                                      .arg(w->height())
                                                      .arg(need.width())
                                                      .arg(need.height())));
        }
        QVERIFY(ArrowsHaveRoom(d.Updyear));
    }

    void reverseSearchYearArrowsHaveRoom() {
        Offset ui(10);
        TFrmFanTui f;
        f.Init({});
        f.show();
        QApplication::processEvents();
        saveArtifact(f, QStringLiteral("frmfantui_10.png"));
        QVERIFY(f.width() <= 1600 - 40);
        QVERIFY(ArrowsHaveRoom(f.Upyear));
    }

    void randomCastDialogShowsItsWholeTitle_data() {
        QTest::addColumn<int>("offset");
        QTest::newRow("0") << 0;
        QTest::newRow("+10") << 10;
    }
    void randomCastDialogShowsItsWholeTitle() {
        QFETCH(int, offset);
        Offset ui(offset);
        TFrmRandomGua d;
        d.show();
        QApplication::processEvents();
        saveArtifact(d, QStringLiteral("frmrandomgua_%1.png").arg(offset));
        // The caption in a bold title font, an icon and three buttons of a
        // title bar (two and a half lines high each), and the frame.
        const int title = d.fontMetrics().horizontalAdvance(d.windowTitle()) * 3 / 2 + 10 * d.fontMetrics().height();
        QVERIFY2(d.width() >= title, qPrintable(QStringLiteral("%1 < %2").arg(d.width()).arg(title)));
        QVERIFY(d.width() >= 2 * d.BitBtn1->sizeHint().width());
    }
};

QTEST_MAIN(TestDialogSizes)
#include "test_dialog_sizes.moc"
