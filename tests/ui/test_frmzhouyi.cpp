// The hexagram-text browser window: opened once from the menu, the palace and
// name lists, the six line symbols and the classic's texts.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "app/FrmMain.h"
#include "tools/ui/FrmZhouYi.h"

using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

// Builds a QString from UTF-8 bytes, so the Chinese literals compare exactly with the texts the
// widgets hold.
QString U(const char* s) { return QString::fromUtf8(s); }

// The exact texts of a solid and a broken line label, each ending in a full-width space; symbols()
// output is compared against lists of these two.
const QString kYang = U("━━━　");
const QString kYin = U("━　━　");

// Collects the texts of the labs labels in their stored order. By the expected lists below, the
// top line comes first: 天风姤 ends with its one broken line, and 风天小畜 starts with 巽's two solid
// lines and one broken line.
QStringList symbols(const TFrmZhouYi& w) {
    QStringList out;
    for (QLabel* l : w.labs) out << l->text();
    return out;
}

// Creates the artifacts folder, then processes pending events so the last combo change is painted
// before the grab. A failing QVERIFY here returns from save only.
void save(QWidget& w, const char* name) {
    QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
    QApplication::processEvents();
    QVERIFY(w.grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/") + QString::fromLatin1(name)));
}

}  // namespace

// QTEST_MAIN runs these slots in declaration order, and cleanup runs after each one.
class TestFrmZhouYi : public QObject {
    Q_OBJECT

private slots:
    // Closes any window a test left open and flushes deferred deletes. Without this, the next
    // OpenZhouYi could reuse the old window with a palace already chosen.
    void cleanup() {
        if (TFrmZhouYi* w = CurrentZhouYi()) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A second trigger must reuse the live window and keep its state. Closing must delete it and
    // clear CurrentZhouYi, so a third trigger builds a fresh window at palace index 0.
    void menuOpensOneWindowAndForgetsItWhenClosed() {
        TempAppDir dir;
        // Any question box raised while the main window opens or closes is answered Yes, so it
        // does not block.
        MessageRecorder rec(QMessageBox::Yes);
        auto main = std::make_unique<TFrmMain>();
        main->show();
        QApplication::processEvents();
        QAction* a = main->Action(QStringLiteral("mnuyj"));
        QVERIFY(a && a->isEnabled());
        a->trigger();
        TFrmZhouYi* w = CurrentZhouYi();
        QVERIFY(w && w->isVisible());
        QVERIFY(!w->isModal());
        QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(w->windowType(), Qt::Dialog);
        QCOMPARE(w->windowTitle(), U("易经卦爻辞"));

        // The command again shows the window as it was.
        w->CboGong->setCurrentIndex(3);
        a->trigger();
        QCOMPARE(CurrentZhouYi(), w);
        QCOMPARE(w->CboGong->currentIndex(), 3);

        QPointer<TFrmZhouYi> guard(w);
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
        // The close only posts the deletion, so it is flushed before the QPointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        QCOMPARE(CurrentZhouYi(), nullptr);
        a->trigger();
        QVERIFY(CurrentZhouYi() != nullptr);
        QCOMPARE(CurrentZhouYi()->CboGong->currentIndex(), 0);
        CurrentZhouYi()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main->close();
    }

    // The opening state is palace 0 and name 0. 乾 has seven ★ entries: its six lines plus the
    // single 用九 entry, which is also the text's last entry.
    void qianOpensFirstAndEndsWithYongJiu() {
        TFrmZhouYi* w = OpenZhouYi(nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->Label2->text(), U("卦宫"));
        QCOMPARE(w->Label3->text(), U("卦名"));
        QCOMPARE(w->BitBtn1->text(), U("关闭"));
        QStringList palaces;
        for (int i = 0; i < w->CboGong->count(); ++i) palaces << w->CboGong->itemText(i);
        QCOMPARE(palaces, U("乾 兑 离 震 巽 坎 艮 坤").split(' '));
        QStringList names;
        for (int i = 0; i < w->CboName->count(); ++i) names << w->CboName->itemText(i);
        QCOMPARE(names, U("乾为天 天风姤 天山遁 天地否 风地观 山地剥 火地晋 火天大有").split(' '));
        QCOMPARE(w->lab0->text(), U("乾为天"));
        QCOMPARE(symbols(*w), QStringList(6, kYang));
        const QString memo = w->MeoInfo->toPlainText();
        // Each entry is a ★ heading line, an indented 象曰 line and a blank line, after the ※
        // judgement at the top.
        QVERIFY(memo.startsWith(U("※乾：元亨利贞。\n  ")));
        QVERIFY(memo.contains(U("★初九：潜龙，勿用。\n  象曰：潜龙勿用，阳在下也。\n\n★")));
        QVERIFY(memo.endsWith(U("★用九：见群龙无首，吉。\n  象曰：用九，天德不可为首也。\n\n")));
        QCOMPARE(memo.count(U("用九：见群龙无首")), 1);
        QCOMPARE(memo.count(U("★")), 7);
        save(*w, "zhouyi_qian.png");
    }

    // With 姤 chosen there is no 用九 entry, so the ★ count falls to six.
    void gouHasFiveYangLinesAboveAYinLine() {
        TFrmZhouYi* w = OpenZhouYi(nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->CboName->setCurrentIndex(1);
        QCOMPARE(w->lab0->text(), U("天风姤"));
        QCOMPARE(symbols(*w), (QStringList{kYang, kYang, kYang, kYang, kYang, kYin}));
        QVERIFY(w->MeoInfo->toPlainText().startsWith(U("※姤：")));
        QCOMPARE(w->MeoInfo->toPlainText().count(U("★")), 6);
        QVERIFY(!w->MeoInfo->toPlainText().contains(U("用九")));
        save(*w, "zhouyi_gou.png");
    }

    // Choosing palace 7 must reset the name combo to its first name and refresh the figure and the
    // text, without CboName being touched directly.
    void kunEndsWithYongLiuAndEveryNameFits() {
        TFrmZhouYi* w = OpenZhouYi(nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->CboGong->setCurrentIndex(7);
        QCOMPARE(w->CboName->currentText(), U("坤为地"));
        QCOMPARE(w->lab0->text(), U("坤为地"));
        QCOMPARE(symbols(*w), QStringList(6, kYin));
        const QString memo = w->MeoInfo->toPlainText();
        QVERIFY(memo.endsWith(U("★用六：利永贞。\n  象曰：用六永贞，以大终也。\n\n")));
        QCOMPARE(memo.count(U("用六：利永贞")), 1);

        // Each palace's names, and each figure, fit their controls.
        for (int p = 0; p < 8; ++p) {
            w->CboGong->setCurrentIndex(p);
            for (int i = 0; i < 8; ++i) {
                w->CboName->setCurrentIndex(i);
                const QFontMetrics fm(w->CboName->font());
                QVERIFY2(w->CboName->width() > fm.horizontalAdvance(w->CboName->currentText()),
                         qPrintable(w->CboName->currentText()));
                QVERIFY(w->lab0->width() >= w->lab0->sizeHint().width());
                QCOMPARE(w->MeoInfo->toPlainText().left(1), U("※"));
            }
        }
        // 风天小畜: 风 (巽) above 天 (乾).
        w->CboGong->setCurrentIndex(4);
        w->CboName->setCurrentIndex(1);
        QCOMPARE(w->lab0->text(), U("风天小畜"));
        QCOMPARE(symbols(*w), (QStringList{kYang, kYang, kYin, kYang, kYang, kYang}));
        save(*w, "zhouyi_xiaoxu.png");
    }
};

QTEST_MAIN(TestFrmZhouYi)
#include "test_frmzhouyi.moc"
