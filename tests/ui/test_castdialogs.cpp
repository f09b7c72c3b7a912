/*
 * Qt Test suite that drives the casting dialogs (coins, name grid, trigram lists, main/changed
 * pair, random) both as standalone widgets and through the cast commands of one shared main
 * window. initTestCase builds a temporary program folder holding the runtime dat files, the global
 * objects, and a main window with a fixed clock. Tests that go through a command first schedule an
 * onDialog action, then call the command; the command runs the dialog modally, and the scheduled
 * action presses its buttons from inside that loop. Results are read from the global
 * CurRecord.cast, the window's method name, ChartValid, the chart text and RandomStock. These,
 * together with dat/set.ini, carry over from one slot to the next.
 */
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "AppTestSupport.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "casting/CastRules.h"
#include "casting/ui/LineCastCommands.h"
#include "casting/ui/FrmDoubleGua.h"
#include "casting/ui/FrmGName.h"
#include "casting/ui/FrmGua.h"
#include "casting/ui/FrmGuaOther.h"
#include "casting/ui/FrmRandomGua.h"
#include "chart/NumberRules.h"
#include "common/AppDir.h"
#include "common/IniFile.h"

using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

// Builds a QString from the UTF-8 bytes of a literal, so the Chinese captions compare equal to
// widget text.
QString U(const char* s) { return QString::fromUtf8(s); }

// Runs `act` on the dialog of type D as soon as its modal loop runs. A dialog
// still open a few seconds later, or a modal dialog of another kind, is
// rejected, so a broken test fails instead of hanging.
template <class D>
void onDialog(std::function<void(D&)> act, bool* seen = nullptr) {
    // A zero-delay single shot fires only once an event loop runs, which is the dialog's modal
    // loop started by the command the caller invokes next. The caller's `seen` flag stays alive
    // because that command blocks until the dialog closes. Only the first visible D among the
    // top-level widgets is acted on.
    QTimer::singleShot(0, [act, seen] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<D*>(top);
            if (d && d->isVisible()) {
                if (seen) *seen = true;
                // The timer is parented to the dialog, so it dies with it. It only rejects a
                // dialog that `act` left open, for example after a failed QVERIFY inside `act`
                // returned early.
                QTimer::singleShot(5000, d, [d] {
                    if (d->isVisible()) d->reject();
                });
                act(*d);
                return;
            }
        }
        // Reached when no visible D exists. Only a QDialog that is the active modal widget is
        // rejected; if nothing modal is open, nothing happens.
        if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) other->reject();
    });
}

// A program folder with the runtime's dat/ files.
void copyRuntimeDat(const TempAppDir& dir) {
    // HEX_RUNTIME_DIR comes from the build. Only plain files are copied, and QFile::copy's result
    // is ignored, so a file that fails to copy shows up later as a failing check rather than here.
    const QDir src(QStringLiteral(HEX_RUNTIME_DIR "/dat"));
    for (const QString& f : src.entryList(QDir::Files)) QFile::copy(src.filePath(f), dir.path("dat/" + f));
}

void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

void clickCell(QTableWidget* grid, int row, int column) {
    // visualRect is in viewport coordinates, so the click goes to the viewport at the cell centre,
    // not to the table widget.
    const QRect r = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}

// What an input method commits, as a Chinese user types.
void typeChinese(QWidget* edit, const QString& text) {
    // Focus first so the edit is the widget that handles the commit. The commit string is inserted
    // as committed input without any key events, as an input method would insert it.
    edit->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(edit, &commit);
}

void saveArtifact(QWidget& w, const QString& name) {
    QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
    // QVERIFY inside this void helper only returns from the helper. A failed save is recorded as a
    // failure, but the calling test keeps running.
    QVERIFY(w.grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/") + name));
}

// Toss, set the faces the coins stop on, stop.
void tossAndStop(TFrmGua& d, std::array<int, 3> faces) {
    // While the timer spins, only the stop button may be enabled. The faces are set between start
    // and stop so that the stop reads exactly these faces; face 1 shows the back picture and face
    // 0 the front.
    click(d.Btosat);
    QVERIFY(d.Timer1->isActive());
    QVERIFY(!d.Btosat->isEnabled());
    QVERIFY(!d.Btnresture->isEnabled());
    QVERIFY(d.Btostop->isEnabled());
    for (int i = 0; i < 3; ++i) d.SetCoinFace(i, faces[static_cast<size_t>(i)]);
    click(d.Btostop);
    QVERIFY(!d.Timer1->isActive());
}

}  // namespace

class TestCastDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppDir> dir_;
    // Held by pointer so initTestCase can create the window after the folder and globals exist,
    // and cleanupTestCase can destroy it before freeing them.
    std::unique_ptr<TFrmMain> main_;

    TFrmMain& mainWindow() { return *main_; }

private slots:
    // Order matters: the dat files are copied before InitGlobalObjects and before the main window
    // is built, so both start with the runtime data already in place.
    void initTestCase() {
        dir_ = std::make_unique<TempAppDir>();
        copyRuntimeDat(*dir_);
        InitGlobalObjects();
        main_ = std::make_unique<TFrmMain>();
        // A fixed "now" keeps the chart text the same on every run.
        main_->SetNowProvider([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 25, 36)); });
        main_->show();
        QApplication::processEvents();
    }

    void cleanupTestCase() {
        {
            // The recorder is set up with QMessageBox::No as its reply to any box that closing the
            // window raises. Its inner scope ends the recording before the window is destroyed.
            MessageRecorder rec(QMessageBox::No);
            main_->close();
        }
        // Teardown runs in reverse order of setup: window, then globals, then the temporary
        // folder.
        main_.reset();
        FreeGlobalObjects();
        dir_.reset();
    }

    // ---- coins -----------------------------------------------------------

    void coinsAcceptedAtOnceCastSixYoungYang() {
        // Stale cast text and an invalid chart are set first, to show that a cast leaves castText
        // alone and marks the chart valid again.
        CurRecord.cast.castText = "earlier text";
        mainWindow().ChartValid = false;
        bool seen = false;
        // Accepting before any toss leaves all six readings at 0. Reading 0 maps to '1' in both
        // strings, giving "111111", and the chart shows the all-'1' hexagram.
        onDialog<TFrmGua>([](TFrmGua& d) { click(d.Btnsok); }, &seen);
        CastByCoins(mainWindow());
        QVERIFY(seen);
        QCOMPARE(CurRecord.cast.mainLines, std::string("111111"));
        QCOMPARE(CurRecord.cast.changedLines, std::string("111111"));
        QCOMPARE(CurRecord.cast.method, uint8_t(0));
        QCOMPARE(mainWindow().CastMethodName, std::string("铜钱摇卦"));
        QCOMPARE(CurRecord.cast.castText, std::string("earlier text"));
        QVERIFY(mainWindow().ChartValid);
        QVERIFY(mainWindow().Redt->toPlainText().contains(U("乾为天")));
    }

    // The main window installs the commands: a stored default outside 0..8
    // opens the coin dialog from the Cast button without the picker.
    void castButtonWithAStrayDefaultOpensTheCoinDialog() {
        hex::IniFile set(hex::AppPath("dat/set.ini"));
        // 12 lies outside the valid range, so the Cast button must fall back to the coin dialog.
        // The default is written back as -1 afterwards, the value ReadDefaultMethod reports when
        // no default is set, so later slots see no default.
        casting::WriteDefaultMethod(set, 12);
        CurRecord.cast.mainLines.clear();
        bool seen = false;
        onDialog<TFrmGua>(
            [](TFrmGua& d) {
                QVERIFY(d.ChkDefault->isChecked() == false);
                // Group 0 is the top line, and reading 3 becomes '4' in the main lines and '1' in
                // the changed lines. That gives "411111" and "111111".
                d.SetItemIndex(0, 3);
                click(d.Btnsok);
            },
            &seen);
        mainWindow().BtnGuaStyle->click();
        casting::WriteDefaultMethod(set, -1);
        QVERIFY(seen);
        QCOMPARE(CurRecord.cast.mainLines, std::string("411111"));
        QCOMPARE(CurRecord.cast.changedLines, std::string("111111"));
        QCOMPARE(CurRecord.cast.method, uint8_t(0));
        QVERIFY(mainWindow().ChartValid);
    }

    void coinDialogStartsOnTheFrontFaces() {
        TFrmGua d;
        // Both pictures are 65x65 and differ from each other, so the pixmap comparisons below can
        // tell front from back.
        const QImage front = TFrmGua::CoinPicture(QStringLiteral("ZHENG1")).toImage();
        const QImage back = TFrmGua::CoinPicture(QStringLiteral("BEI1")).toImage();
        QCOMPARE(front.size(), QSize(65, 65));
        QCOMPARE(back.size(), QSize(65, 65));
        QVERIFY(front != back);
        for (QLabel* img : d.imgtu) {
            QCOMPARE(img->pixmap().toImage(), front);
            QCOMPARE(img->property("Tag").toInt(), 0);
        }
        QCOMPARE(d.Btosat->text(), U("第1次摇"));
        QCOMPARE(d.Timer1->interval(), 16);
        QVERIFY(!d.Timer1->isActive());
        for (int k = 0; k < 6; ++k) QCOMPARE(d.ItemIndex(k), 0);
    }

    // The coins spin with the program's generator through the coin rule, and
    // each picture shows the face its Tag names.
    void timerTicksTossThreeCoinsWithTheProgramsGenerator() {
        TFrmGua d;
        d.show();
        // The program's generator and a separate oracle get the same seed. Timer1Timer is called
        // by hand, without the timer running, so no stray tick draws in between. Each tick must
        // then match TossCoins(oracle), which proves a tick draws exactly one TossCoins result and
        // nothing else.
        AppRandom().Seed(20240305);
        hex::Random oracle(20240305);
        const QImage back = TFrmGua::CoinPicture(QStringLiteral("BEI1")).toImage();
        const QImage front = TFrmGua::CoinPicture(QStringLiteral("ZHENG1")).toImage();
        int backsSeen = 0, frontsSeen = 0;
        for (int tick = 0; tick < 20; ++tick) {
            d.Timer1Timer();
            const std::array<int, 3> expected = casting::TossCoins(oracle);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(d.CoinFace(i), expected[static_cast<size_t>(i)]);
                QCOMPARE(d.imgtu[static_cast<size_t>(i)]->property("Tag").toInt(), d.CoinFace(i));
                QCOMPARE(d.imgtu[static_cast<size_t>(i)]->pixmap().toImage(), d.CoinFace(i) ? back : front);
                (d.CoinFace(i) ? backsSeen : frontsSeen)++;
            }
        }
        // Across 20 ticks (60 faces) both faces must occur, so the picture check covered both
        // branches.
        QVERIFY(backsSeen > 0 && frontsSeen > 0);
        // The running timer itself moves the coins.
        click(d.Btosat);
        // At a 16 ms interval, 120 ms lets several real ticks run. This only checks that the timer
        // is still active, not which faces it landed on.
        QTest::qWait(120);
        QVERIFY(d.Timer1->isActive());
        click(d.Btostop);
        QVERIFY(!d.Timer1->isActive());
    }

    // Six tosses, bottom line first, each stopped on chosen faces; the seventh
    // press of the toss button accepts.
    void sixTossesSetTheLinesFromTheBottom() {
        struct Toss {
            std::array<int, 3> faces;
            int item;            // the reading the line gets
            const char* caption;  // of the toss button afterwards
        };
        const std::array<Toss, 6> tosses = {{
            {{0, 0, 0}, 3, "第2次摇"},  // three fronts: old yin
            {{1, 0, 0}, 0, "第3次摇"},  // one back: young yang
            {{0, 1, 1}, 1, "第4次摇"},  // two backs: young yin
            {{1, 1, 1}, 2, "第5次摇"},  // three backs: old yang
            {{0, 0, 1}, 0, "第6次摇"},
            {{1, 0, 1}, 1, "布卦"},
        }};
        TFrmGua d;
        d.show();
        for (size_t n = 0; n < tosses.size(); ++n) {
            tossAndStop(d, tosses[n].faces);
            // Toss n fills group 5 - n: the first toss fills group 5, the bottom line, and the
            // sixth fills group 0. The group just filled has a blue caption; all others are black.
            const int group = 5 - static_cast<int>(n);
            QCOMPARE(d.TossCount, static_cast<int>(n) + 1);
            QCOMPARE(d.ItemIndex(group), tosses[n].item);
            QCOMPARE(d.Btosat->text(), U(tosses[n].caption));
            QVERIFY(d.Btosat->isEnabled() && d.Btnresture->isEnabled() && !d.Btostop->isEnabled());
            for (int k = 0; k < 6; ++k)
                QCOMPARE(d.GroupCaptionColor(k), QColor(k == group ? Qt::blue : Qt::black));
        }
        saveArtifact(d, QStringLiteral("coin_dialog_after_six_tosses.png"));
        // After the sixth toss the button shows the cast caption, so this press accepts the dialog
        // instead of tossing again.
        click(d.Btosat);
        QVERIFY(!d.Timer1->isActive());
        QVERIFY(d.Accepted);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // top line first: the sixth toss is index 0, the first index 5
        QCOMPARE(d.MainLines, std::string("213214"));
        QCOMPARE(d.ChangedLines, std::string("212211"));
    }

    void againRestartsAtTheBottomLineAndKeepsTheLines() {
        TFrmGua d;
        d.show();
        // Groups 5, 4 and 3 get readings 2, 3 and 1: three backs, three fronts, then two backs.
        tossAndStop(d, {1, 1, 1});
        tossAndStop(d, {0, 0, 0});
        tossAndStop(d, {1, 1, 0});
        // Again resets the count, the caption and the colours but keeps the readings already set.
        click(d.Btnresture);
        QCOMPARE(d.TossCount, 0);
        QCOMPARE(d.Btosat->text(), U("第1次摇"));
        QVERIFY(d.Btosat->isEnabled());
        QVERIFY(!d.Btostop->isEnabled());
        for (int k = 0; k < 6; ++k) QCOMPARE(d.GroupCaptionColor(k), QColor(Qt::black));
        QCOMPARE(d.ItemIndex(5), 2);
        QCOMPARE(d.ItemIndex(4), 3);
        QCOMPARE(d.ItemIndex(3), 1);
        // The toss count is back at 0, so this one back rewrites group 5 (bottom line) to reading
        // 0.
        tossAndStop(d, {1, 0, 0});
        QCOMPARE(d.ItemIndex(5), 0);
        QCOMPARE(d.ItemIndex(4), 3);  // not tossed again yet
        // A line changed by hand between tosses counts when accepting.
        QTest::mouseClick(d.RdoGroup[0]->button(3), Qt::LeftButton);
        click(d.Btnsok);
        // Top-first readings are 3,0,0,1,3,0. That gives "411241" for the main lines and, with old
        // lines flipped, "111211" for the changed lines.
        QCOMPARE(d.MainLines, std::string("411241"));
        QCOMPARE(d.ChangedLines, std::string("111211"));
    }

    void stopBeforeTheFirstTossSetsNothing() {
        TFrmGua d;
        d.show();
        // Stopping while the timer is idle records nothing, even though a coin face was just set.
        d.SetCoinFace(0, 1);
        click(d.Btostop);
        QCOMPARE(d.TossCount, 0);
        QCOMPARE(d.Btosat->text(), U("第1次摇"));
        QVERIFY(d.Btosat->isEnabled() && d.Btnresture->isEnabled() && !d.Btostop->isEnabled());
        for (int k = 0; k < 6; ++k) {
            QCOMPARE(d.ItemIndex(k), 0);
            QCOMPARE(d.GroupCaptionColor(k), QColor(Qt::black));
        }
    }

    // ---- name grid ---------------------------------------------------------

    void nameGridShowsThePalaces() {
        TFrmGName d;
        // The window is sized and exposed first so the viewport width, and the column width
        // derived from it, are fixed before checking.
        d.resize(800, 400);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.GridGua->columnCount(), 8);
        // Row 0 holds the eight palace captions and rows 1 to 8 the eight hexagrams of each
        // palace. The current cell starts on the first hexagram.
        QCOMPARE(d.GridGua->rowCount(), 9);
        QCOMPARE(d.GridGua->item(0, 0)->text(), U("  乾宫"));
        QCOMPARE(d.GridGua->item(0, 7)->text(), U("  坤宫"));
        QCOMPARE(d.GridGua->item(1, 0)->text(), U("乾为天  "));
        QCOMPARE(d.GridGua->item(8, 7)->text(), U("水地比  "));
        QCOMPARE(d.GridGua->currentRow(), 1);
        QCOMPARE(d.GridGua->currentColumn(), 0);
        // Each column is an eighth of the viewport width minus 3 pixels. For example, a viewport
        // 794 wide gives 99 - 3 = 96.
        const int cw = d.GridGua->viewport()->width() / 8 - 3;
        QCOMPARE(d.GridGua->columnWidth(3), cw);
        // The palace captions cannot be chosen.
        clickCell(d.GridGua, 0, 2);
        QCOMPARE(d.GridGua->currentRow(), 1);
        // Only a screenshot follows this click; which cell ends up selected is not checked.
        clickCell(d.GridGua, 4, 1);
        saveArtifact(d, QStringLiteral("name_grid.png"));
    }

    void nameGridCastsTheChosenHexagramWithItsMovingLines() {
        struct Case {
            int row, column;
            std::vector<int> ticks;  // Chk<k>
            const char* mainLines;
            const char* changedLines;
        };
        // Chk[k] moves line k counted from the bottom, so it changes string position 5 - k. A
        // moving '1' becomes '3' and changes to '2'; a moving '2' becomes '4' and changes to '1'.
        // In the last case, position 2 goes from '2' to '4' and position 3 from '1' to '3'.
        const std::vector<Case> cases = {
            {1, 0, {}, "111111", "111111"},
            // the yang bottom line moves into yin: the changed hexagram is 姤
            {1, 0, {0}, "111113", "111112"},
            {1, 7, {5, 0}, "422224", "122221"},   // 坤为地
            {2, 0, {1}, "111132", "111122"},      // 天风姤
            {8, 7, {}, "212222", "212222"},       // 水地比
            {5, 3, {2, 3}, "224312", "221212"},   // 地风升
        };
        for (const Case& c : cases) {
            bool seen = false;
            onDialog<TFrmGName>(
                [&c](TFrmGName& d) {
                    clickCell(d.GridGua, c.row, c.column);
                    for (int k : c.ticks) click(d.Moving.Chk[static_cast<size_t>(k)]);
                    click(d.Btnok);
                },
                &seen);
            CastByName(mainWindow());
            QVERIFY(seen);
            const QString at = QStringLiteral("cell %1,%2").arg(c.row).arg(c.column);
            // Compared with == (std::string against a literal) under QVERIFY2, so a failure names
            // the cell.
            QVERIFY2(CurRecord.cast.mainLines == c.mainLines, qPrintable(at));
            QVERIFY2(CurRecord.cast.changedLines == c.changedLines, qPrintable(at));
            QCOMPARE(CurRecord.cast.method, uint8_t(2));
            QCOMPARE(mainWindow().CastMethodName, std::string("卦名起卦"));
            QVERIFY(mainWindow().ChartValid);
        }
    }

    // ---- trigram dialog -------------------------------------------------------

    void trigramDialogKunOverQianWithTheTopLineMoving() {
        bool seen = false;
        onDialog<TFrmGuaOther>(
            [](TFrmGuaOther& d) {
                // Each list holds eight trigrams, and ListBox2 starts on its first row.
                QCOMPARE(d.ListBox1->count(), 8);
                QCOMPARE(d.ListBox1->item(0)->text(), U("乾 天 1"));
                QCOMPARE(d.ListBox2->item(7)->text(), U("坤 地 8"));
                QCOMPARE(d.ListBox2->currentRow(), 0);
                d.ListBox1->setFocus();
                // End moves ListBox1 to its last trigram, which becomes the upper three lines
                // "222" over "111". Chk[5] moves the top line, so the main lines are "422111" and
                // the changed lines "122111".
                QTest::keyClick(d.ListBox1, Qt::Key_End);
                click(d.Moving.Chk[5]);
                click(d.Btnok);
            },
            &seen);
        CastOther(mainWindow());
        QVERIFY(seen);
        QCOMPARE(CurRecord.cast.mainLines, std::string("422111"));
        QCOMPARE(CurRecord.cast.changedLines, std::string("122111"));
        QCOMPARE(CurRecord.cast.method, uint8_t(5));
        QCOMPARE(mainWindow().CastMethodName, std::string("其它方式"));
        QVERIFY(mainWindow().Redt->toPlainText().contains(U("地天泰")));
    }

    // ---- main/changed pair -------------------------------------------------------

    void pairDialogListsFillTheEdit() {
        TFrmDoubleGua d;
        d.show();
        // 72 entries are 8 palace headers, each followed by its 8 hexagrams, so the headers sit at
        // 0, 9, 18 and so on. The changed box starts on entry 1.
        QCOMPARE(d.CboZhu->count(), 72);
        QCOMPARE(d.CboZhu->itemText(0), U("------【乾宫】------"));
        QCOMPARE(d.CboZhu->itemText(9), U("------【兑宫】------"));
        QCOMPARE(d.CboBian->currentIndex(), 1);
        QCOMPARE(d.LedtGuaName->text(), U("乾 乾"));
        d.CboZhu->setFocus();
        QTest::keyClick(d.CboZhu, Qt::Key_Down);  // 天风姤
        QCOMPARE(d.LedtGuaName->text(), U("姤 乾"));
        d.CboBian->setCurrentIndex(7);
        QTest::keyClick(d.CboBian, Qt::Key_Down);  // 火天大有
        QCOMPARE(d.LedtGuaName->text(), U("姤 大有"));
        // Down onto header entry 9 moves the index but leaves the edit unchanged.
        QTest::keyClick(d.CboBian, Qt::Key_Down);  // a palace header changes nothing
        QCOMPARE(d.CboBian->currentIndex(), 9);
        QCOMPARE(d.LedtGuaName->text(), U("姤 大有"));
        QTest::keyClick(d.CboBian, Qt::Key_Down);  // 兑为泽
        QCOMPARE(d.LedtGuaName->text(), U("姤 兑"));
    }

    void pairDialogRefusesWhatIsNoPairAndKeepsTheFocus() {
        struct Case {
            const char* text;
            const char* message;  // empty: accepted
        };
        const std::vector<Case> cases = {
            {"泰师", "请输入正确的主变卦名简称！例如：泰 师"},
            {"泰", "请输入正确的主变卦名简称！例如：泰 师"},
            {"泰 xx", "变卦名不对！请输入正确的主变卦名简称！例如：泰 师"},
            {"天地 师", "主卦名不对！请输入正确的主变卦名简称！例如：泰 师"},
            {"  泰   师 ", ""},
        };
        for (const Case& c : cases) {
            // A fresh recorder and dialog per case keep messages and focus from leaking between
            // cases.
            MessageRecorder rec;
            TFrmDoubleGua d;
            d.show();
            // The dialog is made active and focus is put on OK, so that focus returning to the
            // name edit after a refusal can be seen.
            QApplication::setActiveWindow(&d);
            d.LedtGuaName->setText(U(c.text));
            d.BtnOk->setFocus();
            click(d.BtnOk);
            if (*c.message) {
                QCOMPARE(rec.texts(), QStringList{U(c.message)});
                QVERIFY2(d.isVisible(), c.text);
                QCOMPARE(d.focusWidget(), static_cast<QWidget*>(d.LedtGuaName));
            } else {
                QVERIFY(rec.seen.empty());
                QCOMPARE(d.result(), int(QDialog::Accepted));
                // Surrounding and repeated spaces are ignored. This case checks only the dialog's
                // own MainLines, since no cast command runs.
                QCOMPARE(d.MainLines, std::string("222313"));
            }
        }
    }

    void pairTaiShiCastsTheMovingLinesWhereTheyDiffer() {
        bool seen = false;
        onDialog<TFrmDoubleGua>(
            [](TFrmDoubleGua& d) {
                d.LedtGuaName->clear();
                typeChinese(d.LedtGuaName, U("泰 师"));
                // Return triggers the dialog's default button, just as a click on OK would.
                QTest::keyClick(d.LedtGuaName, Qt::Key_Return);  // the default button
            },
            &seen);
        CastDouble(mainWindow());
        QVERIFY(seen);
        QCOMPARE(CurRecord.cast.mainLines, std::string("222313"));
        // The main hexagram reads "222111" and the changed one "222212". They differ at positions
        // 3 and 5, where a '1' changes to '2', so those lines become '3' in the main lines:
        // "222313".
        QCOMPARE(CurRecord.cast.changedLines, std::string("222212"));
        QCOMPARE(CurRecord.cast.method, uint8_t(7));
        QCOMPARE(mainWindow().CastMethodName, std::string("主变起卦"));
        QVERIFY(mainWindow().ChartValid);
    }

    // ---- random ------------------------------------------------------------------

    void randomCastsTakeTheStockFromTheEndAndRefillWhenEmpty() {
        auto castOnce = [this] {
            bool seen = false;
            onDialog<TFrmRandomGua>([](TFrmRandomGua& d) { click(d.BitBtn1); }, &seen);
            CastRandom(mainWindow());
            QVERIFY(seen);
        };
        auto expectCode = [](int code) {
            std::string m, c, e;
            QVERIFY(NumberToGua(code, m, c, e));
            QCOMPARE(CurRecord.cast.mainLines, m);
            QCOMPARE(CurRecord.cast.changedLines, c);
        };
        TFrmMain& w = mainWindow();
        // An empty stock forces the first cast to fill it. The fill makes 100 codes, the cast
        // takes the last one, and 99 remain.
        w.RandomStock.clear();
        AppRandom().Seed(7);
        castOnce();
        QCOMPARE(w.RandomStock.size(), size_t(99));
        QCOMPARE(CurRecord.cast.method, uint8_t(6));
        QCOMPARE(w.CastMethodName, std::string("随机起卦"));
        QVERIFY(w.ChartValid);

        // The same generator state fills the same stock: the cast used its last code.
        hex::Random oracle(7);
        casting::RandomCodeStock expected;
        // A stock filled from an oracle with the same seed must match the program's stock minus
        // its last code, and that last code must be the one just cast.
        expected.FillRandomCodes(oracle);
        QCOMPARE(std::vector<int>(expected.Codes().begin(), expected.Codes().end() - 1), w.RandomStock);
        expectCode(expected.Codes().back());
        const std::set<int> distinct(expected.Codes().begin(), expected.Codes().end());
        QCOMPARE(distinct.size(), size_t(100));

        // Cast down to the last code, then the 101st cast refills.
        for (int i = 0; i < 98; ++i) {
            const int next = w.RandomStock.back();
            castOnce();
            expectCode(next);
        }
        QCOMPARE(w.RandomStock.size(), size_t(1));
        const int last = w.RandomStock.back();
        castOnce();
        expectCode(last);
        QVERIFY(w.RandomStock.empty());
        // Casting from an empty stock refills it with 100 codes and takes one, leaving 99 again.
        castOnce();
        QCOMPARE(w.RandomStock.size(), size_t(99));
        for (int code : w.RandomStock) {
            // Every refilled code is checked digit by digit: hundreds 1 to 8, tens 1 to 8, units 1
            // to 6.
            QVERIFY(code / 100 >= 1 && code / 100 <= 8);
            QVERIFY(code / 10 % 10 >= 1 && code / 10 % 10 <= 8);
            QVERIFY(code % 10 >= 1 && code % 10 <= 6);
        }
    }

    // Each dialog's default box stands for its own method.
    void defaultBoxesWriteTheirOwnMethod() {
        struct Case {
            const char* what;
            std::function<MethodDialog*()> make;
            int method;
        };
        const std::vector<Case> cases = {
            {"coins", [] { return new TFrmGua; }, 0},
            {"name", [] { return new TFrmGName; }, 2},
            {"other", [] { return new TFrmGuaOther; }, 5},
            {"random", [] { return new TFrmRandomGua; }, 6},
            {"pair", [] { return new TFrmDoubleGua; }, 7},
        };
        for (const Case& c : cases) {
            // Each dialog is a MethodDialog with its own ChkDefault. Ticking it writes that
            // dialog's method number to dat/set.ini, and unticking writes -1. The file is reopened
            // for each read so the value comes from disk.
            std::unique_ptr<MethodDialog> d(c.make());
            d->show();
            QVERIFY2(!d->ChkDefault->isChecked(), c.what);
            QVERIFY2(d->isAncestorOf(d->ChkDefault) && d->ChkDefault->isVisible(), c.what);
            click(d->ChkDefault);
            const hex::IniFile set(hex::AppPath("dat/set.ini"));
            QVERIFY2(casting::ReadDefaultMethod(set) == c.method, c.what);
            click(d->ChkDefault);
            QVERIFY2(casting::ReadDefaultMethod(hex::IniFile(hex::AppPath("dat/set.ini"))) == -1, c.what);
            saveArtifact(*d, QStringLiteral("dialog_%1.png").arg(QString::fromLatin1(c.what)));
        }
    }

    // ---- closing a dialog ------------------------------------------------------------

    void closingADialogCastsNothing() {
        TFrmMain& w = mainWindow();
        // Start from a valid chart of a known cast.
        onDialog<TFrmGua>([](TFrmGua& d) { click(d.Btnsok); });
        CastByCoins(w);
        QVERIFY(w.ChartValid);
        const TRecordData before = CurRecord;
        const std::string methodName = w.CastMethodName;
        const QString chart = w.Redt->toPlainText();
        const std::vector<int> stock = w.RandomStock;

        struct Case {
            const char* what;
            std::function<void()> run;
        };
        const std::vector<Case> cases = {
            {"coins 返回",
             [&w] {
                 // Tossing and stopping first changes a line inside the dialog, which shows that
                 // leaving through the return button still applies nothing.
                 onDialog<TFrmGua>([](TFrmGua& d) {
                     click(d.Btosat);
                     click(d.Btostop);
                     click(d.BitBtn1);
                 });
                 CastByCoins(w);
             }},
            {"coins close box",
             [&w] {
                 onDialog<TFrmGua>([](TFrmGua& d) { d.close(); });
                 CastByCoins(w);
             }},
            {"name 返回",
             [&w] {
                 onDialog<TFrmGName>([](TFrmGName& d) {
                     // A box is ticked before cancelling, so unsaved dialog state is also proved
                     // to be dropped.
                     click(d.Moving.Chk[3]);
                     click(d.Btncan);
                 });
                 CastByName(w);
             }},
            {"name Escape",
             [&w] {
                 onDialog<TFrmGName>([](TFrmGName& d) { QTest::keyClick(&d, Qt::Key_Escape); });
                 CastByName(w);
             }},
            {"other 返回",
             [&w] {
                 onDialog<TFrmGuaOther>([](TFrmGuaOther& d) { click(d.Btncan); });
                 CastOther(w);
             }},
            {"random 返回",
             [&w] {
                 onDialog<TFrmRandomGua>([](TFrmRandomGua& d) { click(d.BitBtn2); });
                 CastRandom(w);
             }},
            {"pair 返回",
             [&w] {
                 onDialog<TFrmDoubleGua>([](TFrmDoubleGua& d) { click(d.BitBtn1); });
                 CastDouble(w);
             }},
            {"pair close box",
             [&w] {
                 onDialog<TFrmDoubleGua>([](TFrmDoubleGua& d) { d.close(); });
                 CastDouble(w);
             }},
        };
        // Every way out (return button, close box, Escape) must leave the record, method name,
        // chart validity, chart text and stock exactly as snapshotted.
        for (const Case& c : cases) {
            c.run();
            QVERIFY2(CurRecord == before, c.what);
            QVERIFY2(w.CastMethodName == methodName, c.what);
            QVERIFY2(w.ChartValid, c.what);
            QVERIFY2(w.Redt->toPlainText() == chart, c.what);
            QVERIFY2(w.RandomStock == stock, c.what);
        }
    }
};

// QTEST_MAIN creates the QApplication and runs the private slots in declaration order, which the
// shared window and CurRecord state rely on.
QTEST_MAIN(TestCastDialogs)
#include "test_castdialogs.moc"
