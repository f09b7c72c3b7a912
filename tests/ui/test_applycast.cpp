// Applying a cast from the main window's input panel: refusals, cleaning,
// what goes into the case, and what the chart panes show afterwards; the
// Cast button, the method picker and the default-method box.
#include <QTabWidget>
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <vector>

#include "MainWindowFixture.h"
#include "casting/ui/CastMethods.h"
#include "casting/ui/MethodDialog.h"
#include "chart/ui/PictureWidget.h"
#include "common/IniFile.h"

using testsupport::MainWindow;
using testsupport::MemoForm;
using testsupport::TempAppDir;
using testsupport::U;

namespace {

// The refusal text for a birth year out of range; the year rows below expect it for an empty,
// zero, too large or non-numeric year, and for a typed year past either end.
const QString kYearMessage =
    U("求测人生年在-4713到9999年之间，并且没有公元0年\r\n注意：公元前用负数，比如公元前120年，就输入-120");
// The notice shown once when the name had to be changed; a cast whose name needs no cleaning shows
// no box at all.
const QString kNameMessage = U("姓名中包含：\"、*、<、>、?、\\、/、|、'、：等字符。已经处理为合适的文本！");
// The same notice for the question; when both texts need cleaning, the name's notice comes first.
const QString kQuestionMessage = U("占问事宜中包含：\"、*、<、>、?、\\、/、|、'、：等字符。已经处理为合适的文本！");

// Types `text` into the empty edit key by key, as a keyboard or an input method gives it.
void type(QLineEdit* edit, const QString& text) {
    // Cleared first, so the edit's length limit applies only to the keys sent here.
    edit->clear();
    edit->setFocus();
    // Each character goes in as its own key event carrying it as text. Unlike setText, this input
    // passes through whatever checking the edit does on keys, one character at a time.
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Runs `act` once the next modal dialog is up (the picker, a method dialog).
void OnNextModal(std::function<void(QWidget*)> act) {
    // Polled rather than waited for: the dialog's own event loop blocks the caller, and this
    // timer's ticks run inside that loop. It has no parent, so it outlives this call and deletes
    // itself.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // On the first tick that finds a modal widget, the timer is stopped and its deletion scheduled
    // before act runs. act therefore runs once, even if it opens another modal or spins the loop.
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(m);
        }
    });
    // Must be armed before the click that opens the dialog, since that click only returns once the
    // dialog is closed.
    timer->start();
}

}  // namespace

// One temporary application folder and one set of global objects serve the whole class.
// Data-driven rows share one window through reused(), while tests that need a fresh window build
// their own MainWindow.
class TestApplyCast : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> dir_;

    // Made on first use by reused(). cleanupTestCase resets it before FreeGlobalObjects, so the
    // window goes before the globals it uses.
    std::unique_ptr<MainWindow> shared_;

    // Replaces dat/set.ini in the temporary folder. An empty text leaves no panel section, so
    // iInvoke reads as missing.
    void writeSet(const QString& text) { dir_->write(QStringLiteral("dat/set.ini"), text); }

    // One window for the rows of a table, its panel back at the defaults.
    MainWindow& reused() {
        // Built only once; every later row gets the same window with its panel reset below.
        if (!shared_) shared_ = std::make_unique<MainWindow>();
        TFrmMain& w = *shared_->w;
        // A name, a question and 1978 make a cast that passes every check, so each row changes
        // only the input it tests.
        w.EdtName->setText(U("某人"));
        w.EdtEvent->setText(U("要问的事情"));
        w.LedtNian->setText(QStringLiteral("1978"));
        w.CboYong->setCurrentIndex(0);
        w.SetPanStyleIndex(0);
        // 1 is the explanation view, the view a fresh window starts in.
        w.AnalysisView = 1;
        // Id 0 marks a new case, whose querent is then set to a man by the cast.
        CurRecord.id = 0;
        // Installed again and emptied for every row, so the row sees only its own boxes and not
        // those of a window made in between.
        shared_->messages.Install();
        shared_->messages.seen.clear();
        return *shared_;
    }

private slots:
    // The folder is created before the globals and removed after them in cleanupTestCase.
    void initTestCase() {
        dir_ = std::make_unique<TempAppDir>();
        InitGlobalObjects();
    }
    void cleanupTestCase() {
        shared_.reset();
        FreeGlobalObjects();
        dir_.reset();
    }
    // Each window starts from the defaults, whatever the last one wrote on closing.
    void init() {
        // init runs before every test function and before each data row, so no window sees
        // settings the previous one wrote on closing.
        writeSet({});
        dir_->write(QStringLiteral("dat/hxinit.ini"), QString());
    }

    void refusalsLeaveTheChartInvalid_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("focusOnYear");
        // Empty name or question gives a hint caption and leaves focus where it was; every year
        // fault gives the year-error caption and moves focus to the year edit.
        const QString empty = U("姓名或占问事宜不能为空");
        QTest::newRow("empty name") << QString() << U("问财") << "1978" << empty << U("提示") << false;
        QTest::newRow("empty question") << U("张三") << QString() << "1978" << empty << U("提示") << false;
        QTest::newRow("year empty") << U("张三") << U("问财") << "" << kYearMessage << U("年份错误") << true;
        QTest::newRow("year 0") << U("张三") << U("问财") << "0" << kYearMessage << U("年份错误") << true;
        QTest::newRow("year 10000") << U("张三") << U("问财") << "10000" << kYearMessage << U("年份错误") << true;
        QTest::newRow("year text") << U("张三") << U("问财") << "abc" << kYearMessage << U("年份错误") << true;
    }
    void refusalsLeaveTheChartInvalid() {
        QFETCH(QString, name);
        QFETCH(QString, question);
        QFETCH(QString, year);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        QFETCH(bool, focusOnYear);
        MainWindow& m = reused();
        // A valid chart first, so ChartValid is true and the refusal must actively clear it; the
        // topic click at the end checks this.
        QVERIFY(m.Cast());  // a valid chart first: a refusal must invalidate it
        m.w->EdtName->setText(name);
        m.w->EdtEvent->setText(question);
        m.w->LedtNian->setText(year);
        m.w->EdtName->setFocus();
        m.messages.seen.clear();
        // A sentinel: it is still 1234 after the refusal, which shows that a refused cast writes
        // nothing into the case.
        CurRecord.cast.birthYear = 1234;
        QVERIFY(!m.Cast());
        QCOMPARE(m.messages.texts(), QStringList{message});
        QCOMPARE(m.messages.seen[0].caption, caption);
        QCOMPARE(CurRecord.cast.birthYear, int16_t(1234));
        if (focusOnYear) {
            // QTRY, since the focus may move only once queued events run. Focus was put on the
            // name edit above, so the other rows expect it not on the year.
            QTRY_VERIFY(m.w->LedtNian->hasFocus());
        } else {
            QVERIFY(!m.w->LedtNian->hasFocus());
        }
        // Topics now refuse too.
        m.messages.seen.clear();
        // The 财运 topic, which needs a valid chart and otherwise asks for a correct cast first.
        m.w->AnalysisButtons[4]->click();
        QCOMPARE(m.messages.texts(), QStringList{U("请先起一个正确的卦")});
    }

    // There is no year zero in what is typed, but the stored value counts one: a negative year
    // moves up by one (-120 becomes -119, -1 becomes 0), while positive years are stored as typed.
    void birthYearIsStoredWithoutAYearZero_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("-120") << "-120" << -119;
        QTest::newRow("-1") << "-1" << 0;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("1978") << "1978" << 1978;
        QTest::newRow("9999") << "9999" << 9999;
    }
    void birthYearIsStoredWithoutAYearZero() {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        MainWindow& m = reused();
        m.w->LedtNian->setText(typed);
        QVERIFY(m.Cast());
        QCOMPARE(int(CurRecord.cast.birthYear), stored);
        QVERIFY(m.messages.seen.empty());
    }

    void nameAndQuestionAreCleaned_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("cleanName");
        QTest::addColumn<QString>("cleanQuestion");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("clean") << U("张三") << U("问财运") << U("张三") << U("问财运") << QStringList{};
        // A name of blanks only is replaced by 甲 with the notice. A forbidden character such as ?
        // or * is dropped, and 张?三 becomes 张三.
        QTest::newRow("blanks only") << U("   ") << U("问财运") << U("甲") << U("问财运") << QStringList{kNameMessage};
        QTest::newRow("question mark") << U("张?三") << U("问财运") << U("张三") << U("问财运")
                                       << QStringList{kNameMessage};
        QTest::newRow("both") << U("李*四") << U("明天:下雨吗?") << U("李四") << U("明天下雨吗")
                              << QStringList{kNameMessage, kQuestionMessage};
        // Blanks around an otherwise clean text are no change: the edit keeps them.
        QTest::newRow("blanks around") << U(" 王五 ") << U(" 问 ") << U(" 王五 ") << U(" 问 ") << QStringList{};
    }
    // Both the edits and the case fields are compared, so the cleaned text is written back into
    // the panel too.
    void nameAndQuestionAreCleaned() {
        QFETCH(QString, name);
        QFETCH(QString, question);
        QFETCH(QString, cleanName);
        QFETCH(QString, cleanQuestion);
        QFETCH(QStringList, messages);
        MainWindow& m = reused();
        m.w->EdtName->setText(name);
        m.w->EdtEvent->setText(question);
        QVERIFY(m.Cast());
        QCOMPARE(m.messages.texts(), messages);
        QCOMPARE(m.w->EdtName->text(), cleanName);
        QCOMPARE(m.w->EdtEvent->text(), cleanQuestion);
        QCOMPARE(QString::fromStdString(CurRecord.cast.name), cleanName);
        QCOMPARE(QString::fromStdString(CurRecord.cast.question), cleanQuestion);
    }

    void editsHoldTenAndAHundredCharacters() {
        MainWindow m;
        // Typed, the twelve characters stop at ten; set directly, the 120 characters of the
        // question are cut to 100.
        type(m.w->EdtName, QString(12, QChar(0x5F20)));
        m.w->EdtEvent->setText(QString(120, QChar(0x95EE)));
        QCOMPARE(m.w->EdtName->text().size(), 10);
        QCOMPARE(m.w->EdtEvent->text().size(), 100);
        QVERIFY(m.Cast());
        QCOMPARE(QString::fromStdString(CurRecord.cast.name), QString(10, QChar(0x5F20)));
    }

    // What is typed: the name field holds 20 columns (twenty letters, ten
    // Chinese characters); the year field every year of its range and the
    // first one past it, which the cast refuses with the range.
    void typedNamesAndYearsAreKeptWholeOrRefusedWithTheRange_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("keptName");
        QTest::addColumn<QString>("keptYear");
        // 0 can mark a refusal here because no row types -1, the only year stored as 0.
        QTest::addColumn<int>("stored");  // 0: refused
        const QString letters = QStringLiteral("Abcdefghijklmnopqrst");
        // Twenty-three letters typed, twenty kept: each letter takes one column.
        QTest::newRow("twenty letters") << letters + QStringLiteral("uvw") << "1978" << letters << "1978" << 1978;
        // Each Chinese character takes two columns, so twelve typed leave ten.
        QTest::newRow("twelve Chinese") << QString(12, QChar(0x5F20)) << "1978" << QString(10, QChar(0x5F20))
                                        << "1978" << 1978;
        // 张三 is 4 columns, Smith 5, 李四 4 and Jones 5, for 18 in all; 王 brings it to 20, so 五 is
        // dropped.
        QTest::newRow("mixed") << U("张三Smith李四Jones王五") << "1978" << U("张三Smith李四Jones王") << "1978" << 1978;
        // The lower end: -4713 is accepted and stored as -4712.
        QTest::newRow("-4713") << U("张三") << "-4713" << U("张三") << "-4713" << -4712;
        QTest::newRow("9999") << U("张三") << "9999" << U("张三") << "9999" << 9999;
        QTest::newRow("10000") << U("张三") << "10000" << U("张三") << "10000" << 0;
        QTest::newRow("-4714") << U("张三") << "-4714" << U("张三") << "-4714" << 0;
        // The edit takes five digits, so 19999 is kept; that is past 9999 and refused.
        QTest::newRow("six digits") << U("张三") << "199999" << U("张三") << "19999" << 0;
    }
    void typedNamesAndYearsAreKeptWholeOrRefusedWithTheRange() {
        QFETCH(QString, name);
        QFETCH(QString, year);
        QFETCH(QString, keptName);
        QFETCH(QString, keptYear);
        QFETCH(int, stored);
        MainWindow& m = reused();
        type(m.w->EdtName, name);
        type(m.w->LedtNian, year);
        QCOMPARE(m.w->EdtName->text(), keptName);
        QCOMPARE(m.w->LedtNian->text(), keptYear);
        m.messages.seen.clear();
        // Cast succeeds exactly when the row expects a stored year.
        QCOMPARE(m.Cast(), stored != 0);
        if (stored != 0) {
            QVERIFY(m.messages.seen.empty());
            QCOMPARE(QString::fromStdString(CurRecord.cast.name), keptName);
            QCOMPARE(int(CurRecord.cast.birthYear), stored);
        } else {
            QCOMPARE(m.messages.texts(), QStringList{kYearMessage});
        }
    }

    void castFillsTheCaseAndShowsTheChart() {
        MainWindow m;
        m.w->EdtName->setText(U("张三"));
        m.w->EdtEvent->setText(U("问财运"));
        // Index 2 of the use-god box is stored as useGod 2; a new case gets sex 1 and display
        // style 0.
        m.w->CboYong->setCurrentIndex(2);
        m.w->CastMethodName = "铜钱摇卦";
        QVERIFY(!m.w->ChartValid);
        QVERIFY(m.Cast());
        QVERIFY(m.messages.seen.empty());
        const CastInput& c = CurRecord.cast;
        QCOMPARE(QString::fromStdString(c.methodName), U("铜钱摇卦"));
        QCOMPARE(int(c.useGod), 2);
        QCOMPARE(int(c.sex), 1);
        QCOMPARE(int(c.displayStyle), 0);
        QCOMPARE(int(c.birthYear), 1978);

        const QString chart = m.w->Redt->toPlainText();
        QVERIFY(chart.contains(U("张三")));
        QVERIFY(chart.contains(U("爻像解析")));
        QVERIFY(!chart.contains(U("欢迎使用")));
        // Explanation is the analysis view at start: the memo holds the analysis part.
        QCOMPARE(m.w->AnalysisView, 1);
        QVERIFY(m.w->MeoDec->toPlainText().startsWith(U("爻像解析")));
        // The memo must equal the engine's analysis text 0 after MemoForm, not merely start with
        // the heading.
        QCOMPARE(m.w->MeoDec->toPlainText(), MemoForm(m.w->ChartEngine->GetAnalysisText(0)));
        // The picture is drawn when its tab is shown.
        m.w->PageMain->setCurrentWidget(m.w->TabPicture);
        QVERIFY(testsupport::InkedPixels(m.w->Img) > 500);
        QCOMPARE(m.w->Img->objectName(), QStringLiteral("Img"));
    }

    // An opened case keeps its querent's sex; a new cast is a man's.
    void sexOfAnOpenedCaseIsKept_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("sexBefore");
        QTest::addColumn<int>("sexAfter");
        // Id 0 is a new case, set to a man whatever was stored; id 42 stands for an opened case
        // and keeps its sex.
        QTest::newRow("new case") << 0 << 0 << 1;
        QTest::newRow("opened female case") << 42 << 0 << 0;
        QTest::newRow("opened male case") << 42 << 1 << 1;
    }
    void sexOfAnOpenedCaseIsKept() {
        QFETCH(int, id);
        QFETCH(int, sexBefore);
        QFETCH(int, sexAfter);
        MainWindow& m = reused();
        CurRecord.id = id;
        CurRecord.cast.sex = static_cast<uint8_t>(sexBefore);
        QVERIFY(m.Cast());
        QCOMPARE(int(CurRecord.cast.sex), sexAfter);
        CurRecord.id = 0;
    }

    void engineRefusalKeepsTheOldPicture() {
        MainWindow m;
        // The picture tab is shown first, so a picture exists to compare against.
        m.w->PageMain->setCurrentWidget(m.w->TabPicture);
        QVERIFY(m.Cast());
        const QImage before = m.w->Img->pixmap().toImage();
        const MDateRec good = CurRecord.cast.date;
        // February 30 does not exist, so the engine refuses the cast with an error box. The global
        // record's good date is put back after the checks, since later tests use it.
        CurRecord.cast.date = MDateRec{2023, 2, 30, 10, 0};
        QVERIFY(!m.Cast("222222", "222222"));
        QCOMPARE(m.messages.texts(), QStringList{U("不存在这个日期")});
        QCOMPARE(m.messages.seen[0].caption, U("错误"));
        QCOMPARE(m.messages.seen[0].icon, QMessageBox::Critical);
        // Pixel-for-pixel the same image: a refused cast does not repaint.
        QCOMPARE(m.w->Img->pixmap().toImage(), before);
        CurRecord.cast.date = good;
    }

    void reChartBeforeAnyCastSaysHowToCast() {
        // The global record is emptied of lines, as when nothing has been cast yet.
        CurRecord.cast.mainLines.clear();  // as at start: nothing cast yet
        CurRecord.cast.changedLines.clear();
        MainWindow m;
        m.w->BtnBuGua->click();
        QCOMPARE(m.messages.texts().size(), 1);
        QVERIFY2(m.messages.texts()[0].startsWith(U("还没有起卦")), qPrintable(m.messages.texts()[0]));
        QVERIFY(m.messages.texts()[0].contains(U("请先按“起卦”")));
        QCOMPARE(m.messages.seen[0].caption, U("提示"));
        QVERIFY(!m.w->ChartValid);
        // Once cast, the same button charts again.
        QVERIFY(m.Cast());
        m.messages.seen.clear();
        m.w->BtnBuGua->click();
        QVERIFY(m.messages.seen.empty());
        QVERIFY(m.w->ChartValid);
    }

    void reChartTakesThePanelsNewInputs() {
        MainWindow m;
        QVERIFY(m.Cast());
        m.w->EdtName->setText(U("赵六"));
        m.w->BtnBuGua->click();
        QVERIFY(m.w->ChartValid);
        QVERIFY(m.w->Redt->toPlainText().contains(U("赵六")));
        // The name comes from the panel, while the lines of the first cast stay as they were.
        QCOMPARE(QString::fromStdString(CurRecord.cast.mainLines), QStringLiteral("111113"));
    }

    void analysisViewFollowsANewCast() {
        MainWindow m;
        QVERIFY(m.Cast());
        m.w->AnalysisButtons[4]->click();  // 财运, Tag 5
        QCOMPARE(m.w->AnalysisView, 5);
        // Planted text that the next cast must replace: the memo then shows the chosen topic's
        // text, not the explanation.
        m.w->MeoDec->setPlainText(QStringLiteral("stale"));
        QVERIFY(m.Cast("222224", "222221"));
        QVERIFY(m.w->MeoDec->toPlainText().startsWith(U("财运预测：")));
    }

    void commentSaveHookRunsBeforeTheChecks() {
        MainWindow m;
        int offered = 0;
        // Called once per cast with replaces false, even when the cast is then refused for an
        // empty name.
        m.w->OfferCommentSave = [&](bool replaces) {
            ++offered;
            return !replaces;  // a cast leaves the comment in place
        };
        m.w->EdtName->clear();
        m.Cast();
        QCOMPARE(offered, 1);
    }

    // ---- the Cast button and the picker -------------------------------------

    void castButtonFollowsTheStoredDefault_data() {
        QTest::addColumn<QString>("setIni");
        // Which picker button the modal handler clicks; -1 closes the picker without choosing.
        QTest::addColumn<int>("pick");  // picker button, -1 closes it
        QTest::addColumn<int>("ran");   // method run, -1 none
        QTest::newRow("missing, picker closed") << QString() << -1 << -1;
        QTest::newRow("missing, picker 4") << QString() << 4 << 4;
        QTest::newRow("-1, picker 8") << "[panel]\niInvoke=-1\n" << 8 << 8;
        QTest::newRow("3") << "[panel]\niInvoke=3\n" << -1 << 3;
        // Values outside 0 to 8, above or below, fall back to method 0 (coins) without showing the
        // picker.
        QTest::newRow("12 is coins") << "[panel]\niInvoke=12\n" << -1 << 0;
        QTest::newRow("-5 is coins") << "[panel]\niInvoke=-5\n" << -1 << 0;
    }
    void castButtonFollowsTheStoredDefault() {
        QFETCH(QString, setIni);
        QFETCH(int, pick);
        QFETCH(int, ran);
        writeSet(setIni);
        MainWindow m;
        std::vector<int> runs;
        // Stubs for all nine methods record which one ran, so no real method dialog opens.
        for (int k = 0; k < 9; ++k) RegisterCastMethod(k, [&runs, k](TFrmMain&) { runs.push_back(k); });
        // A preset that must survive when no method runs.
        CurRecord.cast.method = 7;
        bool pickerShown = false;
        // The picker is expected only when iInvoke is missing or -1; the handler is armed only
        // then.
        if (setIni.isEmpty() || setIni.contains(QStringLiteral("-1\n"))) {
            OnNextModal([&](QWidget* d) {
                auto* picker = qobject_cast<TFrmGuaStyle*>(d);
                pickerShown = picker != nullptr;
                // Any other modal is closed, so the test cannot hang waiting on it.
                if (!picker) return d->close(), void();
                const auto buttons = picker->findChildren<QPushButton*>();
                QCOMPARE(buttons.size(), 9);
                if (pick < 0) {
                    picker->close();
                } else {
                    buttons[pick]->click();
                }
            });
        }
        m.w->BtnGuaStyle->click();
        QCOMPARE(pickerShown, setIni.isEmpty() || setIni.contains(QStringLiteral("-1\n")));
        QCOMPARE(runs, ran < 0 ? std::vector<int>{} : std::vector<int>{ran});
        QCOMPARE(int(CurRecord.cast.method), ran < 0 ? 7 : ran);
        // The stubs cast nothing, so no chart becomes valid.
        QVERIFY(!m.w->ChartValid);
    }

    void pickerShowsTheNineMethods() {
        TFrmGuaStyle picker;
        QCOMPARE(picker.windowTitle(), U("起卦方式"));
        // -1 until a button is clicked, which copies that button's Tag property into it.
        QCOMPARE(picker.Tag, -1);
        const auto buttons = picker.findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 9);
        // Each character of a caption is preceded by an ideographic space.
        QCOMPARE(buttons[0]->text(), U("\u3000铜\u3000钱\u3000摇\u3000卦"));
        QCOMPARE(buttons[8]->text(), U("\u3000三\u3000数\u3000起\u3000卦"));
        for (int k = 0; k < 9; ++k) {
            QVERIFY(buttons[k]->font().bold());
            QCOMPARE(buttons[k]->property("Tag").toInt(), k);
        }
        buttons[5]->click();
        QCOMPARE(picker.Tag, 5);
    }

    void unregisteredMethodSaysSo() {
        writeSet(QStringLiteral("[panel]\niInvoke=6\n"));
        MainWindow m;
        // An empty function leaves method 6 without a handler; the button then reports that by the
        // method's name.
        RegisterCastMethod(6, {});
        m.w->BtnGuaStyle->click();
        QCOMPARE(m.messages.seen.size(), size_t(1));
        QVERIFY(m.messages.texts()[0].contains(U("随机起卦")));
    }

    void defaultBoxReadsAndWritesTheSetting() {
        // Ticking in the number dialog writes 3; it shows ticked next time; unticking writes -1.
        {
            // init() emptied set.ini, so the box starts unticked. It is read back with default 99,
            // to tell a missing key from a written one.
            MethodDialog dlg(3);
            QCOMPARE(dlg.ChkDefault->text(), U("默认起卦 "));
            dlg.show();
            QVERIFY(!dlg.ChkDefault->isChecked());
            dlg.ChkDefault->click();
            QCOMPARE(hex::IniFile(hex::AppPath("dat/set.ini")).ReadInteger("panel", "iInvoke", 99), 3);
        }
        {
            MethodDialog other(5);
            other.show();
            // Not ticked, since the stored default is 3, not 5.
            QVERIFY(!other.ChkDefault->isChecked());
            MethodDialog again(3);
            again.show();
            QVERIFY(again.ChkDefault->isChecked());
            // Unticking writes -1, which makes the Cast button show the picker again.
            again.ChkDefault->click();
            QCOMPARE(hex::IniFile(hex::AppPath("dat/set.ini")).ReadInteger("panel", "iInvoke", 99), -1);
        }
        // Shown again after the file changed behind it: it shows the file.
        MethodDialog dlg(0);
        // The file is changed after the dialog was built; show reads it then, so the box reflects
        // 0.
        writeSet(QStringLiteral("[panel]\niInvoke=0\n"));
        dlg.show();
        QVERIFY(dlg.ChkDefault->isChecked());
    }
};

// QTEST_MAIN builds the application object and runs the slots in their declared order.
QTEST_MAIN(TestApplyCast)
#include "test_applycast.moc"
