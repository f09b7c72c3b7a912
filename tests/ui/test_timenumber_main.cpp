// The time, number, character and three-number commands and the quick cast,
// run from the main window as the user runs them: the Cast button with a
// default method, the dialog answered, the chart applied.
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "calendar/YiDateEx.h"
#include "casting/CastRules.h"
#include "casting/StrokeLength.h"
#include "casting/ui/TimeNumberCastCommands.h"
#include "casting/ui/CastTimeCommands.h"
#include "casting/ui/FrmGTime.h"
#include "casting/ui/FrmHanZi.h"
#include "casting/ui/FrmNumGua.h"
#include "casting/ui/FrmThreeNum.h"

using testsupport::MainWindow;
using testsupport::TempAppDir;
using testsupport::U;

namespace {

// Runs `act` on the modal dialog of type D once it is up; anything else that
// comes up modal is closed, so a wrong dialog fails the test instead of hanging.
// The returned timer deletes itself once it has acted.
template <class D>
QTimer* whenShown(std::function<void(D*)> act, bool* seen = nullptr) {
    // Polls every 10 ms for a modal widget. The timer is started before the click, because the
    // click blocks inside the dialog's own event loop and this timer keeps firing there. It has no
    // parent, so it lives until it acts or the caller deletes it.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, seen] {
        // No modal window yet: keep polling, which lets the same timer wait through any code that
        // runs before the dialog opens.
        QWidget* m = QApplication::activeModalWidget();
        if (!m) return;
        // It acts on the first modal window only. deleteLater defers the deletion until after this
        // timeout handler returns, so the timer is not destroyed while its own signal is running.
        timer->stop();
        timer->deleteLater();
        if (auto* d = qobject_cast<D*>(m)) {
            // The flag is set before `act` runs, so the caller learns that the right dialog
            // appeared even if a QCOMPARE inside `act` returns early from the lambda.
            if (seen) *seen = true;
            act(d);
        } else if (auto* other = qobject_cast<QDialog*>(m)) {
            // A dialog of another type is rejected, which ends its exec so the click returns and
            // the test's own checks fail.
            other->reject();
        }
    });
    timer->start();
    return timer;
}

// Replaces the whole settings file with a [panel] section that holds iInvoke. `more` is appended
// as raw text after the trailing newline, so it must be complete ini lines.
// cancellingChangesNothing rewrites the file while a window is open and expects the next click to
// use the new method.
void setDefaultMethod(const TempAppDir& dir, int method, const QString& more = {}) {
    dir.write(QStringLiteral("dat/set.ini"), QStringLiteral("[panel]\niInvoke=%1\n").arg(method) + more);
}

// Recomputes, outside the window, the hint a time cast gives for the window's six-element clock
// and corrected-time arrays, using a fresh calendar object. The error text is ignored, so on
// failure the result is whatever `info.hint` holds.
std::string hintOf(const TFrmMain& w, int timegua = 0) {
    MYiDateEx dates;
    const auto& c = w.CastTimeClock;
    const auto& k = w.CastTimeCorrected;
    casting::TimeCastInfo info;
    std::string error;
    casting::ComputeTimeCastInfo(dates, {c[0], c[1], c[2], c[3], c[4], c[5]}, {k[0], k[1], k[2], k[3], k[4], k[5]},
                                 timegua, info, error);
    return info.hint;
}

}  // namespace

// Global objects are set up once for the whole run. Each test slot gets its own TempAppDir through
// init and cleanup, so a settings file written by one test is never read by the next.
class TestTimeNumberMain : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> dir_;

private slots:
    void initTestCase() { InitGlobalObjects(); }
    void cleanupTestCase() { FreeGlobalObjects(); }
    // Created before each test and destroyed by cleanup; tests write dat/set.ini into it before
    // they build the MainWindow.
    void init() { dir_ = std::make_unique<TempAppDir>(); }
    void cleanup() { dir_.reset(); }

    void numbersFromTheCastButton() {
        setDefaultMethod(*dir_, casting::kCastNumbers);
        MainWindow m;
        TFrmMain& w = *m.w;
        // Starts with the window's record; the dialog's changes are kept for the next cast.
        bool seen = false;
        whenShown<TFrmNumGua>(
            [](TFrmNumGua* d) {
                QCOMPARE(d->LedtOne->text(), QStringLiteral("2017"));
                d->LedtOne->setText(QStringLiteral("123"));
                // Buttons are looked up by their id in the group, so id 2 here means whatever
                // button was registered with that id.
                d->DongGroup->button(2)->setChecked(true);
                d->BitBtn1->click();
            },
            &seen);
        w.BtnGuaStyle->click();
        QVERIFY(seen);
        const CastInput& c = CurRecord.cast;
        QCOMPARE(c.castText, std::string("123"));
        QCOMPARE(int(c.upperNumber), 1);
        QCOMPARE(int(c.lowerNumber), 5);
        QCOMPARE(int(c.totalNumber), 6);
        QCOMPARE(c.mainLines, std::string("311112"));  // 乾 over 巽, line 6
        QCOMPARE(c.methodName, std::string("数字起卦"));
        QCOMPARE(int(c.method), casting::kCastNumbers);
        QVERIFY(w.ChartValid);
        QVERIFY(!w.Redt->toPlainText().isEmpty());
        QCOMPARE(TimeNumberState(w).NumCastParams.first, std::string("123"));

        // Two numbers with the hour: 14:25 is the 未 hour, number 8.
        QCOMPARE(int(w.CastTimeCorrected[3]), 14);
        whenShown<TFrmNumGua>([](TFrmNumGua* d) {
            // Switches the dialog to two numbers. LedtOne is not set here, so the first number is
            // the "123" kept from the previous cast, and the cast text joins both numbers with a
            // full-width comma.
            d->NumSelGroup->button(1)->click();
            d->LedtTwo->setText(QStringLiteral("45"));
            d->DongGroup->button(0)->setChecked(true);
            d->BitBtn1->click();
        });
        w.BtnGuaStyle->click();
        // 1+2+3 = 6 坎, 4+5 = 9 乾, 8 + 15 = 23 -> line 5.
        QCOMPARE(c.castText, std::string("123，45"));
        QCOMPARE(c.mainLines, std::string("232111"));
        // totalNumber holds only the digit sums 6 + 9 = 15. The hour number 8 enters only the
        // moving-line count 23.
        QCOMPARE(int(c.totalNumber), 15);
    }

    void cancellingChangesNothing() {
        setDefaultMethod(*dir_, casting::kCastNumbers);
        MainWindow m;
        TFrmMain& w = *m.w;
        // A first cast gives a full record to compare against. Each later rejected dialog must
        // leave CurRecord exactly equal to it.
        QVERIFY(m.Cast());
        TRecordData before = CurRecord;
        const std::string name = w.CastMethodName;
        for (int method : {casting::kCastTime, casting::kCastNumbers, casting::kCastCharacters,
                           casting::kCastThreeNumbers}) {
            setDefaultMethod(*dir_, method);
            bool seen = false;
            // The expected record also takes the new method byte, because the button stores the
            // chosen method before the dialog opens and cancelling does not undo that.
            before.cast.method = static_cast<uint8_t>(method);  // the Cast button's own step
            whenShown<MethodDialog>(
                [](MethodDialog* d) {
                    QCOMPARE(d->Method() >= 0, true);
                    d->reject();
                },
                &seen);
            w.BtnGuaStyle->click();
            QVERIFY(seen);
            QVERIFY(CurRecord == before);
            QCOMPARE(w.CastMethodName, name);
        }
    }

    void noTimeCastOnACastTimeThatFailed() {
        MainWindow m;
        TFrmMain& w = *m.w;
        CurRecord.cast.date = MDateRec{2023, 2, 30, 10, 0};  // no such day
        // The record's date is invalid, so the window's cast time cannot be updated. Every method
        // that depends on it must stop before showing its dialog.
        QVERIFY(!UpdateCastTime(w));
        const TRecordData before = CurRecord;
        for (int method : {casting::kCastTime, casting::kCastNumbers, casting::kCastCharacters}) {
            setDefaultMethod(*dir_, method);
            // Messages are cleared on each pass so that each method is checked against exactly one
            // message of its own.
            m.messages.seen.clear();
            bool seen = false;
            QTimer* watch = whenShown<MethodDialog>([](MethodDialog* d) { d->accept(); }, &seen);
            w.BtnGuaStyle->click();
            QVERIFY(!seen);
            // This timer is still polling. Deleting it stops it from catching a modal window that
            // comes up in a later pass.
            delete watch;  // no dialog came up: it never fired
            QCOMPARE(m.messages.texts(), QStringList{U("起卦时间不正确，请重新设置起卦时间！")});
            QCOMPARE(CurRecord.cast.mainLines, before.cast.mainLines);
            QCOMPARE(CurRecord.cast.castText, before.cast.castText);
        }
    }

    void charactersOneLineAndTwo() {
        setDefaultMethod(*dir_, casting::kCastCharacters);
        MainWindow m;
        TFrmMain& w = *m.w;
        // Stroke counts are taken straight from the stroke table, so the expected numbers do not
        // depend on the dialog's own arithmetic.
        const MStrokeLength strokes;
        whenShown<TFrmHanZiGua>([](TFrmHanZiGua* d) {
            d->LedtOne->setText(U("天地人"));
            d->DongGroup->button(2)->setChecked(true);
            d->BitBtn1->click();
        });
        w.BtnGuaStyle->click();
        const CastInput& c = CurRecord.cast;
        const int tian = strokes.GetStrokes(std::string_view("天"), false);
        const int di = strokes.GetStrokes(std::string_view("地"), false);
        const int ren = strokes.GetStrokes(std::string_view("人"), false);
        QCOMPARE(int(c.upperNumber), tian);  // one of three characters goes up
        // With three characters on one line the remaining two go down: the lower number is the
        // stroke count of 地 plus that of 人.
        QCOMPARE(int(c.lowerNumber), di + ren);
        QCOMPARE(c.castText, std::string("天地人"));
        QCOMPARE(c.methodName, std::string("汉字起卦"));
        QVERIFY(w.ChartValid);

        whenShown<TFrmHanZiGua>([](TFrmHanZiGua* d) {
            // In two-line mode each line is one trigram. The upper number is the stroke sum of the
            // first line, 预 plus 测.
            d->NumSelGroup->button(1)->click();
            d->LedtOne->setText(U("预测"));
            d->LedtTwo->setText(U("运气"));
            d->BitBtn1->click();
        });
        w.BtnGuaStyle->click();
        QCOMPARE(c.castText, std::string("预测，运气"));
        QCOMPARE(int(c.upperNumber), strokes.GetStrokes(std::string_view("预"), false) +
                                         strokes.GetStrokes(std::string_view("测"), false));
    }

    void threeNumbers() {
        setDefaultMethod(*dir_, casting::kCastThreeNumbers);
        MainWindow m;
        TFrmMain& w = *m.w;
        // This is a marker value. The three-number method must leave upperNumber at 77, which
        // shows that it writes only its own fields.
        CurRecord.cast.upperNumber = 77;
        whenShown<TFrmThreeNum>([](TFrmThreeNum* d) {
            // The combo boxes are editable, so the numbers are typed in as edit text rather than
            // picked by index.
            d->CboOne->setEditText(QStringLiteral("7"));
            d->CboTwo->setEditText(QStringLiteral("8"));
            d->CboThree->setEditText(QStringLiteral("6"));
            d->BitBtn1->click();
        });
        w.BtnGuaStyle->click();
        const CastInput& c = CurRecord.cast;
        QCOMPARE(c.castText, std::string("数字：7、8、6"));
        QCOMPARE(c.mainLines, std::string("322222"));
        QCOMPARE(c.changedLines, std::string("222222"));
        QCOMPARE(c.methodName, std::string("三数起卦"));
        QCOMPARE(int(c.upperNumber), 77);  // not a field of this method
        QVERIFY(w.ChartValid);
    }

    void timeAndLifetime() {
        setDefaultMethod(*dir_, casting::kCastTime);
        MainWindow m;
        TFrmMain& w = *m.w;
        whenShown<TFrmGTime>([](TFrmGTime* d) {
            d->CboDateStyle->setCurrentIndex(1);
            d->Btnok->click();
        });
        w.BtnGuaStyle->click();
        const CastInput& c = CurRecord.cast;
        QCOMPARE(c.methodName, std::string("时间起卦"));
        // The cast text must equal the hint recomputed from the window's clock and corrected time
        // with the default timegua of 0.
        QCOMPARE(c.castText, hintOf(w));
        QCOMPARE(TimeNumberState(w).TimeCastParams.hintText, c.castText);
        QCOMPARE(int(c.timeStyle), 1);
        QVERIFY(w.ChartValid);

        // The lifetime hexagram: no cast text, the cast time as a solar date.
        CurRecord.cast.lunarInput = 1;  // as if the entered date had been lunar
        // The clock is copied before the cast to prove that the lifetime cast fills the record's
        // date from it without moving it.
        const auto clock = w.CastTimeClock;
        whenShown<TFrmGTime>([](TFrmGTime* d) {
            QCOMPARE(d->CboDateStyle->currentIndex(), 1);  // kept from the last cast
            d->PageControl1->setCurrentIndex(1);
            d->RdoZhi->setChecked(true);
            d->BitBtn1->click();
        });
        w.BtnGuaStyle->click();
        QCOMPARE(c.methodName, std::string("终身卦"));
        QVERIFY(c.castText.empty());
        QVERIFY(c.date == (MDateRec{clock[0], clock[1], clock[2], clock[3], clock[4]}));
        QCOMPARE(int(c.lunarInput), 0);
        QCOMPARE(int(TimeNumberState(w).TimeCastParams.lifetimeBase), 1);
        QVERIFY(w.CastTimeClock == clock);
        QVERIFY(w.ChartValid);
    }

    void quickCastByTheSetting() {
        const QDateTime now(QDate(2024, 3, 5), QTime(14, 25, 36));
        struct Case {
            int style;
            bool casts;
            int method;
            const char* name;
        };
        // Each case is a fastGua_Style value, whether the button then shows and casts, and the
        // method and name expected. Style 0 hides the button and does nothing, style 1 casts at
        // random as method 6, and style 2 casts by time as method 1.
        const Case cases[] = {{0, false, 0, ""}, {1, true, 6, "随机起卦"}, {2, true, 1, "时间起卦"}};
        for (const Case& k : cases) {
            dir_->write(QStringLiteral("dat/set.ini"), QStringLiteral("[set]\nfastGua_Style=%1\n").arg(k.style));
            MainWindow m;
            TFrmMain& w = *m.w;
            // The window's clock is replaced with a fixed instant, so the date, the hint and the
            // lines are the same on every run.
            TimeNumberState(w).Now = [now] { return now; };
            TimeNumberState(w).TimeCastParams.dateStyle = 2;
            // Earlier values show what the quick cast overwrites: the date in both cast cases, the
            // cast text only in the time cast.
            CurRecord.cast.castText = "earlier";
            CurRecord.cast.date = MDateRec{2001, 1, 1, 0, 0};
            const TRecordData before = CurRecord;
            QCOMPARE(w.BtoFastGua->isHidden(), !k.casts);

            // The command is called directly so that a hidden button's action is also shown to
            // leave everything unchanged.
            BtoFastGuaClick(w);  // the button's command, even while hidden
            if (!k.casts) {
                QVERIFY(CurRecord == before);
                QVERIFY(!w.ChartValid);
                continue;
            }
            QVERIFY(w.BtoFastGua->isEnabled());
            w.BtoFastGua->click();  // and the button itself
            const CastInput& c = CurRecord.cast;
            QVERIFY(w.ChartValid);
            QCOMPARE(int(c.method), k.method);
            QCOMPARE(c.methodName, std::string(k.name));
            QVERIFY(c.date == (MDateRec{2024, 3, 5, 14, 25}));
            // The window's cast time follows the new date.
            QCOMPARE(int(w.CastTimeClock[3]), 14);
            // The record's date keeps only minutes, but the window's clock also takes the seconds,
            // 36, from the fixed instant.
            QCOMPARE(int(w.CastTimeClock[5]), 36);
            if (k.method == 6) {
                QCOMPARE(c.castText, std::string("earlier"));
                // One stock across presses: attached once, two codes taken.
                QCOMPARE(TimeNumberState(w).FastGua.Stock().Codes().size(), size_t(98));
            } else {
                QVERIFY(c.castText.starts_with("公:2024-3-5_14:25:36，农:甲辰年"));
                QCOMPARE(c.castText, TimeNumberState(w).TimeCastParams.hintText);
                QCOMPARE(int(c.timeStyle), 2);
                std::string mainLines, changed;
                // The expected lines are rebuilt from the quick cast's own time info with style 2
                // and 0, so the stored lines can be compared with them.
                casting::TimeCastLines(TimeNumberState(w).FastGua.Info(), 2, 0, mainLines, changed);
                QCOMPARE(c.mainLines, mainLines);  // 14 -> 坎 over 25 -> 乾, 39 -> line 3
                QCOMPARE(mainLines, std::string("212311"));
            }
        }
    }
};

// QTEST_MAIN builds the QApplication that the widgets need and runs every private slot in order,
// with init and cleanup around each one.
QTEST_MAIN(TestTimeNumberMain)
#include "test_timenumber_main.moc"
