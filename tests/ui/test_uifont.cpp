#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "app/AppGlobals.h"
#include "app/FrmSet.h"
#include "scripting/ui/ScriptCommands.h"
#include "ui/UiFont.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// A small dialog laid out by fixed positions, as the windows of the program are.
struct Sample {
    std::unique_ptr<QDialog> form = std::make_unique<QDialog>();
    QLabel* lab;
    QWidget* box;       // a container with a font of its own (12 pt)
    QLineEdit* inner;
    QGroupBox* keep;    // named in the skip list
    QPushButton* keepChild;
    QWidget* pic;       // no font of its own

    Sample() {
        QFont f(U("宋体"));
        f.setPointSize(9);
        form->setFont(f);
        form->resize(400, 300);
        form->move(30, 40);
        lab = new QLabel(U("标签"), form.get());
        lab->setGeometry(10, 20, 100, 30);
        box = new QWidget(form.get());
        box->setGeometry(10, 60, 200, 100);
        QFont bf = box->font();
        bf.setPointSize(12);
        box->setFont(bf);
        inner = new QLineEdit(box);
        inner->setGeometry(5, 5, 80, 24);
        keep = new QGroupBox(U("保留"), form.get());
        keep->setObjectName(QStringLiteral("keep"));
        keep->setGeometry(220, 20, 150, 100);
        keepChild = new QPushButton(U("按钮"), keep);
        keepChild->setGeometry(10, 30, 60, 24);
        pic = new QWidget(form.get());
        pic->setGeometry(220, 130, 50, 50);
        MUiFont::MarkFontless(pic);
    }
};

QRect scaled(const QRect& r, double rx, double ry) {
    return {int(r.left() * rx), int(r.top() * ry), int(r.width() * rx), int(r.height() * ry)};
}

}  // namespace

class TestUiFont : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallCjkFontSubstitutes(); }

    void offsetZeroChangesNothing() {
        Sample s;
        const QFont tip = QToolTip::font();
        const QRect labBefore = s.lab->geometry();
        MUiFont ui(0, true);
        QVERIFY(!ui.ApplyToForm(s.form.get()));
        QCOMPARE(s.lab->geometry(), labBefore);
        QCOMPARE(MUiFont::GetFontSize(s.lab), 9);
        QCOMPARE(s.form->size(), QSize(400, 300));
        QCOMPARE(QToolTip::font(), tip);
    }

    void sizesOutsideThreeToHundredChangeNothing_data() {
        QTest::addColumn<int>("offset");
        QTest::newRow("9 - 7 = 2") << -7;
        QTest::newRow("9 + 92 = 101") << 92;
    }
    void sizesOutsideThreeToHundredChangeNothing() {
        QFETCH(int, offset);
        Sample s;
        MUiFont ui(offset, false);
        QVERIFY(!ui.ApplyToForm(s.form.get()));
        QCOMPARE(s.lab->geometry(), QRect(10, 20, 100, 30));
        QCOMPARE(MUiFont::GetFontSize(s.lab), 9);
        double rx = -1, ry = -1;
        QVERIFY(!ui.ScaleRatio(9, rx, ry));
        QCOMPARE(rx, -1.0);
        QCOMPARE(ry, -1.0);
    }

    void offsetScalesFontsAndBounds() {
        Sample s;
        const QRect labBefore = s.lab->geometry(), boxBefore = s.box->geometry(),
                    innerBefore = s.inner->geometry(), childBefore = s.keepChild->geometry(),
                    picBefore = s.pic->geometry();
        const QFont picFont = s.pic->font();
        MUiFont ui(4, false);
        double rx = 0, ry = 0, rx12 = 0, ry12 = 0;
        QVERIFY(ui.ScaleRatio(9, rx, ry));
        QVERIFY(ui.ScaleRatio(12, rx12, ry12));
        QVERIFY(rx > 1.0 && ry > 1.0);
        const QStringList skip{QStringLiteral("keep")};
        QVERIFY(ui.ApplyToForm(s.form.get(), &skip));

        QCOMPARE(MUiFont::GetFontSize(s.form.get()), 13);
        QCOMPARE(s.form->pos(), QPoint(30, 40));  // a window keeps its place
        QCOMPARE(s.form->size(), QSize(int(400 * rx), int(300 * ry)));
        QCOMPARE(MUiFont::GetFontSize(s.lab), 13);
        QCOMPARE(s.lab->geometry(), scaled(labBefore, rx, ry));
        // A container with its own size passes size + offset and its own ratio on.
        QCOMPARE(MUiFont::GetFontSize(s.box), 16);
        QCOMPARE(MUiFont::GetFontSize(s.inner), 16);
        QCOMPARE(s.inner->geometry(), scaled(innerBefore, rx12, ry12));
        QCOMPARE(s.box->geometry(), scaled(boxBefore, rx12, ry12));
        // The skipped control keeps its bounds and font; its children are scaled.
        QCOMPARE(s.keep->geometry(), QRect(220, 20, 150, 100));
        QCOMPARE(MUiFont::GetFontSize(s.keep), 9);
        QCOMPARE(MUiFont::GetFontSize(s.keepChild), 13);
        QCOMPARE(s.keepChild->geometry(), scaled(childBefore, rx, ry));
        // Without a font of its own only the bounds change.
        QCOMPARE(s.pic->geometry(), scaled(picBefore, rx, ry));
        QVERIFY(!s.pic->testAttribute(Qt::WA_SetFont));
        QCOMPARE(picFont.pointSize(), 9);
        // Tooltips follow; menus only when asked to.
        QCOMPARE(QToolTip::font().pointSize(), 13);
        QVERIFY(QApplication::font("QMenu").pointSize() != 13);
    }

    void aGrownWindowStaysOnItsScreen() {
        // A window that fits the screen before the offset must fit it after: its bottom
        // with the status line and buttons cannot be reached otherwise.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QDialog form;
        QFont f(U("宋体"));
        f.setPointSize(9);
        form.setFont(f);
        form.resize(area.width() - 40, area.height() - 60);
        form.move(area.left() + 20, area.top() + 30);
        auto* lab = new QLabel(U("标签"), &form);
        lab->setGeometry(10, 10, 100, 30);
        MUiFont ui(4, false);
        QVERIFY(ui.ApplyToForm(&form));
        QCOMPARE(MUiFont::GetFontSize(lab), 13);
        QVERIFY2(area.contains(form.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(form.x()).arg(form.y())
                                .arg(form.width()).arg(form.height())));
    }

    void menuFontFollowsWhenAsked() {
        Sample s;
        const QFont before = QApplication::font("QMenu");
        MUiFont ui(2, true);
        QVERIFY(ui.ApplyToForm(s.form.get()));
        QCOMPARE(QApplication::font("QMenu").pointSize(), 11);
        QApplication::setFont(before, "QMenu");
    }

    void recommendationFollowsTheScreenWidth() {
        const MUiFont ui(0, false);
        const int base = 11;
        const int w = MUiFont::MeasureGlyph(base).width();
        // 1920 pixels: the smallest size that still measures as wide as the base size.
        const int r = ui.RecommendedOffsetFor(base, 1920);
        QVERIFY(r <= 0);
        QCOMPARE(MUiFont::MeasureGlyph(base + r).width(), w);
        QVERIFY(MUiFont::MeasureGlyph(base + r - 1).width() < w);
        // Twice as wide: a larger interface font, whose glyph is at most twice as wide.
        const int big = ui.RecommendedOffsetFor(base, 3840);
        QVERIFY(big > 0);
        QVERIFY(MUiFont::MeasureGlyph(base + big).width() <= 2 * w);
        QVERIFY(MUiFont::MeasureGlyph(base + big + 1).width() > 2 * w);
        QVERIFY(ui.RecommendedOffsetFor(base, 1280) < 0);
    }

    void everyWindowIsScaledOnceWhenShown() {
        MUiFont ui(3, false);
        MUiFont* saved = UiFont;
        UiFont = &ui;
        InstallUiFontHook(qApp);

        Sample s;
        s.form->show();
        QCOMPARE(MUiFont::GetFontSize(s.form.get()), 12);
        QCOMPARE(MUiFont::GetFontSize(s.lab), 12);
        s.form->hide();
        s.form->show();  // shown again: not scaled a second time
        QCOMPARE(MUiFont::GetFontSize(s.lab), 12);

        // Windows that keep or scale their own size, and Qt's standard boxes, are left alone.
        TFrmSet set;
        set.Recommend = [] { return 0; };
        testsupport::TempAppDir dir;
        set.show();
        QCOMPARE(set.font().pixelSize(), 14);
        QMessageBox box(QMessageBox::Information, U("提示"), U("文字"));
        const int boxSize = MUiFont::GetFontSize(&box);
        box.show();
        QCOMPARE(MUiFont::GetFontSize(&box), boxSize);
        box.hide();
        set.hide();

        // The program's input boxes (a new script's name, a new name) are
        // its own windows: the box and its edit take the offset.
        QInputDialog ask;
        PrepareTextBox(ask, U("脚本名"), U("请输入新建的脚本名称："), U("新的脚本"));
        const int askSize = MUiFont::GetFontSize(&ask);
        ask.show();
        QCOMPARE(MUiFont::GetFontSize(&ask), askSize + 3);
        auto* edit = ask.findChild<QLineEdit*>();
        QVERIFY(edit);
        QCOMPARE(edit->font().pointSize(), askSize + 3);
        QCOMPARE(edit->text(), U("新的脚本"));
        ask.hide();
        UiFont = saved;
    }
};

QTEST_MAIN(TestUiFont)
#include "test_uifont.moc"
