// The chart-condition search window over the saved cases, random casts and
// a time sweep: conditions kept between openings, the year check, the order
// of the hits, copy and export, opening a hit in the main window, stopping a
// search, and closing the window or the program while one runs.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "CaseTestSupport.h"
#include "casting/CastRules.h"
#include "common/Constants.h"
#include "common/Random.h"
#include "common/TextUtil.h"
#include "records/ui/ChartSearchCommands.h"
#include "records/ui/FrmSearchExt.h"
#include "ui/UserDialogs.h"

using namespace casetest;
using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

// A two-year sweep takes a few milliseconds on a fast machine: paced, it runs
// long enough (about 0.2 s) to be stopped or closed in the middle.
void slowCandidate() { std::this_thread::sleep_for(std::chrono::microseconds(20)); }

// A case whose changed lines follow its moving lines, so that it charts.
TRecordData Chartable(const std::string& name, MDateRec date, const std::string& cls = "出行", int sex = 1) {
    // Case builds the record. The changed lines are then derived from its main lines with the
    // casting rules.
    TRecordData r = Case(name, date, cls, sex);
    r.cast.changedLines = casting::ChangedLines(r.cast.mainLines);
    return r;
}

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

const QString kYearMessage = U("年份必须在-4713到9999年之间，并且没有公元0年\r\n注意：公元前用负数，比如公元前120年，就输入-120");

// Selects a whole row of the result table, which copying and opening act on.
void SelectRow(TFrmSearchExt& f, int row) { f.LstView->selectRow(row); }

// Runs `fn` on the search window once the main window has opened it, then
// closes it (unless fn did).
void WithSearchWindow(TFrmMain& w, const std::function<void(TFrmSearchExt&)>& fn) {
    bool ran = false;
    // The click that opens the window returns only after the window is gone, so the work is queued
    // first and runs from the event loop entered while the window is open.
    QTimer::singleShot(0, [&] {
        TFrmSearchExt* f = OpenSearchWindow();
        QVERIFY(f);
        ran = true;
        fn(*f);
        // Closes the window only if it is still shown, since fn may already have hidden or closed
        // it, for example by opening a hit.
        if (OpenSearchWindow() && OpenSearchWindow()->isVisible()) OpenSearchWindow()->Button1->click();
    });
    w.BtnSearchBaZi->click();
    QVERIFY(ran);
    QVERIFY(!OpenSearchWindow());
}

// Julian days of the hits, used to check that the newest come first.
std::vector<double> Keys(const std::vector<SearchHit>& hits) {
    std::vector<double> out;
    for (const auto& h : hits) out.push_back(h.julianDay);
    return out;
}

}  // namespace

class TestSearchExt : public QObject {
    Q_OBJECT
private slots:
    // The global objects live across every test in this class and are freed once at the end.
    void initTestCase() { InitGlobalObjects(); }
    void cleanupTestCase() { FreeGlobalObjects(); }

    // Stores 40 cases spread over years 1990 to 2019 (for example i = 1 gives 1997, at hour 1),
    // two cases cast in the same minute, and one with an impossible date. That makes 43 stored and
    // 42 expected hits.
    void firstOpeningListsEveryChartableCaseNewestFirst() {
        TempAppDir dir;
        std::vector<TRecordData> cases;
        for (int i = 0; i < 40; ++i)
            cases.push_back(Chartable("李" + std::to_string(i),
                                 {static_cast<int16_t>(1990 + (i * 7) % 30), static_cast<int16_t>(1 + i % 12), 15,
                                  static_cast<int16_t>(i % 24), 5}));
        // Two cases cast in the same minute keep the order they were found in.
        cases.push_back(Chartable("同一", {2001, 5, 5, 5, 5}));
        cases.push_back(Chartable("同二", {2001, 5, 5, 5, 5}));
        // A date no calendar holds: no chart, no hit.
        cases.push_back(Chartable("坏", {2023, 2, 30, 10, 0}));
        StoreCases(cases);
        auto w = OpenMain();
        // An untouched main window starts searching from 2024 over two years.
        GuaCondition start;
        start.startYear = 2024;
        start.yearSpan = 2;
        QCOMPARE(w->SearchCondition, start);
        QVERIFY(w->BtnSearchBaZi->isEnabled());

        // Answers Ok to every message box and records each text.
        MessageRecorder rec(QMessageBox::Ok);
        WithSearchWindow(*w, [&](TFrmSearchExt& f) {
            QCOMPARE(f.windowTitle(), U("搜索爻卦"));
            QCOMPARE(f.LedtStartYear->text(), U("2024"));
            QVERIFY(f.RdoData1->isChecked());
            // The twelve branches sit at indexes 1 to 12, after one leading entry.
            QCOMPARE(f.CboYueZhi->count(), 13);
            QCOMPARE(f.CboYueZhi->itemText(1), U("子月"));
            QCOMPARE(f.CboRiZhi->itemText(12), U("亥日"));
            QCOMPARE(f.RowCount(), 0);
            f.BtnNormal->click();
            QCOMPARE(rec.texts().last(), U("搜索完毕！"));
            // 40 + 2 cases chart. The February 30 case is dropped.
            QCOMPARE(f.RowCount(), 42);
            QCOMPARE(f.StxtTotal->text(), U("找到42个爻卦"));
            QCOMPARE(f.ProgBar->value(), f.ProgBar->maximum());
            QVERIFY(f.BtnNormal->isEnabled());
        });
        QCOMPARE(w->SearchHitList.size(), size_t{42});
        std::vector<double> keys = Keys(w->SearchHitList);
        QVERIFY(std::is_sorted(keys.begin(), keys.end(), std::greater<>()));
        // Equal julian days sort together, so 同二 sitting right after 同一 shows the order they were
        // found in is kept.
        int first = -1, second = -1;
        for (size_t i = 0; i < w->SearchHitList.size(); ++i) {
            if (w->SearchHitList[i].cast.name == "同一") first = static_cast<int>(i);
            if (w->SearchHitList[i].cast.name == "同二") second = static_cast<int>(i);
            // Hits from saved cases carry their stored id. Generated casts carry -1, as the
            // random-cast test shows.
            QVERIFY(w->SearchHitList[i].caseId >= 1);
        }
        QCOMPARE(second, first + 1);

        // Opening again shows the kept hits; a narrower condition replaces them.
        WithSearchWindow(*w, [&](TFrmSearchExt& f) {
            QCOMPARE(f.RowCount(), 42);
            const SearchHit& top = w->SearchHitList.front();
            const QStringList row = f.RowTexts(0);
            // Column 0 holds the name, column 1 the pair text, and column 3 the date without zero
            // padding. For example, a case at 3:05 shows as "…3:5".
            QCOMPARE(row.value(0), Q(top.cast.name));
            QCOMPARE(row.value(1), Q(top.pairText));
            QCOMPARE(row.value(3), QStringLiteral("%1-%2-%3 %4:%5")
                                       .arg(top.date.year).arg(top.date.month).arg(top.date.day)
                                       .arg(top.date.hour).arg(top.date.minute));
            // The padding spaces are trimmed before the name is kept, as the check after the
            // window closes shows.
            f.LedtZhuName->setText(U("  不存在  "));
            f.BtnNormal->click();
            QCOMPARE(rec.texts().last(), U("没有搜索到符合条件的爻卦！"));
            QCOMPARE(f.RowCount(), 0);
            QCOMPARE(f.StxtTotal->text(), U("找到0个爻卦"));
        });
        QCOMPARE(w->SearchCondition.mainName, std::string("不存在"));
        QVERIFY(w->SearchHitList.empty());
        CloseMain(*w);
    }

    // Tries 0 (there is no year 0), 10000 (above 9999), -4714 (below -4713), text, and an empty
    // field. Each gives one warning, puts the focus back on the year field, and leaves the kept
    // condition untouched, even though the palace was changed first.
    void startYearIsCheckedWhateverTheSource() {
        TempAppDir dir;
        auto w = OpenMain();
        const GuaCondition kept = w->SearchCondition;
        MessageRecorder rec(QMessageBox::Ok);
        WithSearchWindow(*w, [&](TFrmSearchExt& f) {
            for (const char* bad : {"0", "10000", "-4714", "abc", ""}) {
                rec.seen.clear();
                f.LedtStartYear->setText(U(bad));
                f.CboZhuGong->setCurrentIndex(3);
                f.BtnNormal->click();
                QCOMPARE(rec.seen.size(), size_t{1});
                QCOMPARE(rec.seen[0].text, kYearMessage);
                QCOMPARE(rec.seen[0].caption, U("年份错误"));
                QCOMPARE(rec.seen[0].icon, QMessageBox::Warning);
                QCOMPARE(f.focusWidget(), static_cast<QWidget*>(f.LedtStartYear));
                QCOMPARE(w->SearchCondition, kept);
            }
            // A year before the common era is kept astronomically and shown as typed.
            f.LedtStartYear->setText(U(" -120 "));
            // " -120 " is trimmed and stored astronomically. 1 BC is year 0, so 120 BC becomes
            // -119.
            QVERIFY(f.ReadConditions());
            QCOMPARE(w->SearchCondition.startYear, -119);
            QCOMPARE(w->SearchCondition.palace, uint8_t{3});
            // Showing the default condition first ensures that the "-120" read back comes from the
            // stored -119, not from leftover text.
            f.ShowConditions(GuaCondition{});
            f.ShowConditions(w->SearchCondition);
            QCOMPARE(f.LedtStartYear->text(), U("-120"));
            // No saved case: the message, and the kept hits stay.
            rec.seen.clear();
            f.BtnNormal->click();
            QCOMPARE(rec.texts(), QStringList{U("当前没有案例，无法查找！")});
        });
        CloseMain(*w);
    }

    // Every condition field is set to a value other than its default, so a round trip through the
    // controls that lost any field would fail the comparison.
    void conditionsRoundTripAndClearKeepsSourceAndYear() {
        TempAppDir dir;
        auto w = OpenMain();
        GuaCondition q;
        q.source = 2;
        q.startYear = 1999;
        q.yearSpan = 2;
        q.monthBranch = 12;
        q.dayBranch = 1;
        q.useLine = 13;
        q.useStrength = 2;
        q.useMoving = 1;
        q.useVoid = 1;
        q.useRelations = {0, 1, 0, 1};
        q.useChange = 4;
        q.movingLines = 2;
        q.worldRelative = 5;
        q.worldSpirit = 6;
        q.movingRelative = 1;
        q.movingSpirit = 3;
        q.stars = {1, 0, 0, 1, 0, 0, 0, 0, 1};
        q.palace = 8;
        q.mainName = "家人";
        w->SearchCondition = q;
        MessageRecorder rec(QMessageBox::Yes);
        WithSearchWindow(*w, [&](TFrmSearchExt& f) {
            // Source 2 checks the third button. Month branch 12 shows as 亥月, useLine 13 as 上爻, and
            // star 8 set to 1 checks list item 8.
            QVERIFY(f.RdoData3->isChecked());
            QCOMPARE(f.CboYueZhi->currentText(), U("亥月"));
            QCOMPARE(f.CboYong->currentText(), U("用神：上爻"));
            QCOMPARE(f.ChkShenSha->item(8)->text(), U("灾煞"));
            QCOMPARE(f.ChkShenSha->item(8)->checkState(), Qt::Checked);
            QVERIFY(f.ReadConditions());
            QCOMPARE(w->SearchCondition, q);

            // The first clear is refused, so the palace stays at index 8. The second click gets
            // Yes once the queued No is used up.
            rec.answers = {QMessageBox::No};
            f.BitBtn1->click();
            QCOMPARE(rec.seen.back().text, U("确实要清空所有查找条件吗？"));
            QCOMPARE(rec.seen.back().caption, U("清空查找条件"));
            QCOMPARE(f.CboZhuGong->currentIndex(), 8);
            f.BitBtn1->click();  // Yes
            // Clearing resets every condition except the source and the start year.
            QVERIFY(f.RdoData3->isChecked());
            QCOMPARE(f.LedtStartYear->text(), U("1999"));
            QCOMPARE(f.CboZhuGong->currentIndex(), 0);
            QCOMPARE(f.ChkShenSha->item(8)->checkState(), Qt::Unchecked);
            QVERIFY(f.LedtZhuName->text().isEmpty());
            QCOMPARE(w->SearchCondition, q);  // changes only with the next search
        });
        QCOMPARE(w->SearchCondition, q);
        CloseMain(*w);
    }

    void hitsShowTheYearsAsTheyAreTyped() {
        TempAppDir dir;
        GuaCondition q;
        std::vector<SearchHit> hits;
        // The window is built directly over a condition and a hit list that it reads and fills,
        // with no main window involved.
        TFrmSearchExt f(&q, &hits);
        f.show();
        f.RdoData3->setChecked(true);
        f.LedtStartYear->setText(QStringLiteral("-4713"));
        MessageRecorder rec(QMessageBox::Ok);
        f.BtnNormal->click();
        // Typed -4713 is stored as astronomical -4712.
        QCOMPARE(q.startYear, -4712);
        QVERIFY(!hits.empty());
        // Years before the common era without a year 0: the sweep typed as
        // -4713 runs through -4713 and -4712.
        QCOMPARE(f.RowTexts(0).value(3), U("-4712-12-31 22:30"));
        QVERIFY2(f.RowTexts(static_cast<int>(hits.size()) - 1).value(3).startsWith(U("-4713-1-1 ")),
                 qPrintable(f.RowTexts(static_cast<int>(hits.size()) - 1).value(3)));
        QCOMPARE(f.LedtStartYear->text(), QStringLiteral("-4713"));
    }

    // 2000 is a leap year, so 366 + 365 = 731 days at 12 double hours each gives 8772 candidates.
    // Each one is taken at half past an even hour, from 0:30 to 22:30.
    void sweepVisitsEveryDoubleHourOfTwoYears() {
        TempAppDir dir;
        GuaCondition q;
        q.source = 2;
        q.startYear = 2000;
        q.yearSpan = 2;
        std::vector<SearchHit> hits;
        TFrmSearchExt f(&q, &hits);
        f.show();
        MessageRecorder rec(QMessageBox::Ok);
        f.BtnNormal->click();
        QCOMPARE(f.ProgBar->maximum(), 8766);
        QCOMPARE(hits.size(), size_t{8772});
        // Candidates are numbered from 1 at 2000-1-1 0:30 to 8772 at 2001-12-31 22:30. With the
        // newest first, the front hit is number 8772.
        QCOMPARE(hits.front().cast.name, std::string("某人8772"));
        QCOMPARE(f.RowTexts(0).value(3), U("2001-12-31 22:30"));
        QCOMPARE(f.RowTexts(8771).value(3), U("2000-1-1 0:30"));
        QCOMPARE(hits.back().cast.methodName, std::string("时间起卦"));
        QVERIFY(QString::fromStdString(hits.back().cast.castText).startsWith(U("公:2000-1-1_0:30:0，农:己卯年")));

        // A condition keeps exactly the candidates whose charts meet it.
        q.monthBranch = 1;  // 子月
        q.palace = 1;
        f.ShowConditions(q);
        f.BtnNormal->click();
        QVERIFY(!hits.empty());
        QVERIFY(hits.size() < 8772 / 12);
        MHexloreSearchExt check;
        for (const SearchHit& h : hits) {
            QVERIFY(check.BuildFromRecord(h.cast));
            QVERIFY(check.Matches(q));
            QCOMPARE(hex::BranchOf(h.pillars.month), 1);
        }
    }

    // The seeded random source and the fixed current year make the run repeatable. Dates fall from
    // 2026 - 30 = 1996 to 2026, and every cast is unsaved, so its id is -1.
    void randomCastsAreFiveThousandWithinThirtyYears() {
        TempAppDir dir;
        GuaCondition q;
        q.source = 1;
        q.startYear = 2024;
        std::vector<SearchHit> hits;
        hex::Random random(77);
        TFrmSearchExt f(&q, &hits);
        f.RandomSource = &random;
        f.CurrentYear = [] { return 2026; };
        f.show();
        MessageRecorder rec(QMessageBox::Ok);
        f.BtnNormal->click();
        QCOMPARE(hits.size(), size_t{5000});
        for (const SearchHit& h : hits) {
            QVERIFY(h.date.year >= 1996 && h.date.year <= 2026);
            QCOMPARE(h.caseId, -1);
            QCOMPARE(h.cast.birthYear, int16_t{1996});
        }
        std::vector<double> keys = Keys(hits);
        QVERIFY(std::is_sorted(keys.begin(), keys.end(), std::greater<>()));
    }

    // At 20 µs per candidate the two-year sweep is still running when the 20 ms timer fires inside
    // the click. The search is then seen as running, the second click on Normal is ignored, and
    // Stop ends it with a partial list and no closing message.
    void stopAndCloseEndARunningSearch() {
        TempAppDir dir;
        GuaCondition q;
        q.source = 2;
        q.startYear = 1980;
        q.yearSpan = 2;
        std::vector<SearchHit> hits;
        MessageRecorder rec(QMessageBox::Ok);
        {
            TFrmSearchExt f(&q, &hits);
            f.CandidatePace = slowCandidate;
            f.show();
            bool sawRunning = false;
            QTimer::singleShot(20, &f, [&] {
                sawRunning = f.Searching() && !f.BtnNormal->isEnabled() && f.BtnStop->isEnabled();
                f.BtnNormal->click();  // no second search inside the first
                f.BtnStop->click();
            });
            f.BtnNormal->click();
            QVERIFY(sawRunning);
            QVERIFY(!f.Searching());
            QVERIFY(f.BtnNormal->isEnabled());
            QVERIFY(!hits.empty());
            QVERIFY(hits.size() < 8772);
            QCOMPARE(static_cast<size_t>(f.RowCount()), hits.size());
            QVERIFY(rec.seen.empty());  // stopped: no verdict
            QVERIFY(f.isVisible());
        }
        {
            TFrmSearchExt f(&q, &hits);
            f.CandidatePace = slowCandidate;
            f.show();
            // Closing the window during the sweep ends the search before the click returns.
            QTimer::singleShot(20, &f, [&] { f.close(); });
            f.BtnNormal->click();
            QVERIFY(!f.Searching());
            QVERIFY(!f.isVisible());
        }
    }

    // The hit list is pre-filled with 3 entries, so the empty list at the end shows that closing
    // the program cleared it. The Yes answers confirm the close.
    void closingTheProgramMidSearchEndsCleanly() {
        TempAppDir dir;
        auto w = OpenMain();
        w->SearchCondition.source = 2;
        w->SearchHitList.resize(3);
        MessageRecorder rec(QMessageBox::Yes);
        bool searching = false;
        QTimer::singleShot(0, [&] {
            TFrmSearchExt* f = OpenSearchWindow();
            QVERIFY(f);
            f->CandidatePace = slowCandidate;
            QTimer::singleShot(30, [&] {
                searching = OpenSearchWindow() && OpenSearchWindow()->Searching();
                w->close();
            });
            f->BtnNormal->click();
        });
        w->BtnSearchBaZi->click();
        QVERIFY(searching);
        QVERIFY(!OpenSearchWindow());
        QVERIFY(!w->isVisible());
        QVERIFY(w->SearchHitList.empty());
    }

    // Opening a saved case's hit rebuilds the tree; meanwhile the search
    // window is gone, so the main window's close box is heard and asks to
    // stop showing cases, as during every other fill.
    void closingWhileAHitRebuildsTheTreeAsksToStop() {
        TempAppDir dir;
        StoreNumbered(2000);
        auto w = OpenMain();
        MessageRecorder rec(QMessageBox::Yes);
        bool fired = false, closed = false;
        bool blocked = true;
        QObject::connect(w.get(), &QWidget::windowTitleChanged, w.get(), [&](const QString& t) {
            if (fired || t != U("数据处理.....")) return;
            fired = true;
            // A modal window in front would keep the close box from reaching the main window.
            blocked = QApplication::activeModalWidget() != nullptr;
            QTimer::singleShot(0, w.get(), [&] { closed = w->close(); });
        });
        QTimer::singleShot(0, [&] {
            TFrmSearchExt* f = OpenSearchWindow();
            QVERIFY(f);
            f->BtnNormal->click();
            QVERIFY(f->RowCount() > 0);
            rec.seen.clear();
            SelectRow(*f, 0);
            f->pMenu_PaiBaZi->trigger();
        });
        w->BtnSearchBaZi->click();
        QVERIFY(fired);
        QVERIFY(!blocked);
        QVERIFY(closed);
        QVERIFY(!w->isVisible());
        QCOMPARE(rec.texts().mid(0, 2), U("是否停止显示案例？ 确定要关闭软件吗？").split(' '));
        QVERIFY(!CaseOpen);
        QVERIFY(!OpenSearchWindow());
    }

    // 王 is stored first, so it has id 1. With the newest first, 赵 (2016) is row 0 and 王 (2015) is
    // row 1, so row 1 opens case 1.
    void openingAHitShowsItInTheMainWindow() {
        TempAppDir dir;
        StoreCases({Chartable("王", {2015, 3, 3, 3, 3}, "出行", 0), Chartable("赵", {2016, 4, 4, 4, 4})});
        auto w = OpenMain();
        MessageRecorder rec(QMessageBox::No);

        // A saved case opens as that case.
        WithSearchWindow(*w, [&](TFrmSearchExt& f) {
            f.BtnNormal->click();
            QCOMPARE(f.RowCount(), 2);
            SelectRow(f, 1);
            f.pMenu_PaiBaZi->trigger();
            QVERIFY(!f.isVisible());
        });
        QVERIFY(CaseOpen);
        QCOMPARE(CurCaseId, 1);
        QCOMPARE(w->EdtName->text(), U("王"));
        QVERIFY(w->ChartValid);
        QCOMPARE(CurRecord.cast.sex, uint8_t{0});
        // The search charted the case as the main window does.
        {
            // The last hit is 王, the oldest. Charting it with freshly loaded settings must give
            // the main window's chart.
            MHexloreSearchExt again;
            again.LoadSettings();
            QVERIFY(again.BuildFromRecord(w->SearchHitList.back().cast));
            QVERIFY(again.Chart() == w->ChartEngine->Chart());
            QCOMPARE(w->SearchHitList.back().pillars, w->ChartEngine->Chart().pillars);
        }

        // A generated cast: a new unsaved cast; birth year 0 shows as -1.
        SearchHit hit;
        MHexloreSearchExt maker;
        // Number 5 names the cast 某人5. Use god 4 must select index 4 in the main window, and an id
        // of -1 makes it unsaved, so no case is open and the save button offers a new save.
        FillTimeCandidate(maker, hit.cast, 5, {2020, 7, 7, 8, 30}, 30);
        hit.cast.useGod = 4;
        QVERIFY(maker.BuildFromRecord(hit.cast));
        maker.ResultText(hit);
        hit.caseId = -1;
        OpenFoundCase(*w, 0, hit);
        QVERIFY(!CaseOpen);
        QCOMPARE(CurRecord.id, 0);
        QCOMPARE(CurRecord.cast.sex, uint8_t{1});
        QCOMPARE(w->LedtNian->text(), U("-1"));
        QCOMPARE(CurRecord.cast.birthYear, int16_t{0});
        QCOMPARE(w->EdtName->text(), U("某人5"));
        QCOMPARE(w->CboYong->currentIndex(), 4);
        QCOMPARE(w->SbtoSave->text(), U("存新"));
        QCOMPARE(w->RedtPingYu->toPlainText(), U("输入自己的评语："));
        QCOMPARE(w->CastMethodName, std::string("时间起卦"));
        QVERIFY(w->ChartValid);
        QCOMPARE(w->ChartEngine->Cast().mainLines, hit.cast.mainLines);
        QCOMPARE(w->CastTimeClock[0], int16_t{2020});

        // A hit whose case was deleted meanwhile is charted as a new cast.
        SearchHit gone = w->SearchHitList.front();
        QVERIFY(RecordBase->Delete(gone.caseId));
        OpenFoundCase(*w, 0, gone);
        QVERIFY(!CaseOpen);
        QCOMPARE(w->EdtName->text(), Q(gone.cast.name));
        QVERIFY(w->ChartValid);
        CloseMain(*w);
    }

    // With no rows, copying and opening ask for a selection, and exporting refuses an empty list.
    void copyAndExportTheRows() {
        TempAppDir dir;
        GuaCondition q;
        q.source = 1;
        std::vector<SearchHit> hits;
        hex::Random random(5);
        TFrmSearchExt f(&q, &hits);
        f.RandomSource = &random;
        f.show();
        MessageRecorder rec(QMessageBox::Ok);

        f.N3->trigger();
        QCOMPARE(rec.texts().last(), U("请先选择一条记录！"));
        f.pMenu_PaiBaZi->trigger();
        QCOMPARE(rec.texts().last(), U("请先选择一条记录！"));
        f.N4->trigger();
        QCOMPARE(rec.texts().last(), U("没有可以导出的爻卦！"));

        f.CboZhuGong->setCurrentIndex(2);
        f.CboDongNum->setCurrentIndex(1);
        f.BtnNormal->click();
        QVERIFY(f.RowCount() > 3);
        SelectRow(f, 2);
        f.N3->trigger();
        const QStringList row = f.RowTexts(2);
        // The clipboard holds the row's cells joined by commas, with a trailing comma.
        QCOMPARE(QApplication::clipboard()->text(), row.join(QLatin1Char(',')) + QLatin1Char(','));

        QTemporaryDir out;
        hex::FileDialogRequest asked;
        // The hook stands in for the save dialog and answers a path without an extension, and
        // ".txt" is added when saving. It is removed right after, so later tests see the plain
        // dialog.
        hex::SetFileDialogHook([&](const hex::FileDialogRequest& r) {
            asked = r;
            hex::FileDialogAnswer a;
            a.path = out.path() + QStringLiteral("/新结果");
            return a;
        });
        f.N4->trigger();
        hex::SetFileDialogHook({});
        QCOMPARE(asked.kind, hex::FileDialogRequest::Save);
        QVERIFY(asked.confirmOverwrite);
        const QString path = out.path() + U("/新结果.txt");
        QCOMPARE(rec.texts().last(), U("已经保存到：") + path);
        std::string bytes;
        QVERIFY(hex::readFileBytes(path.toStdString(), bytes));
        const QString text = QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
        // Every row ends in CRLF, so the split gives one empty last line and rows + 1 lines in
        // all. Row index 2 is numbered from 1, as "3：".
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), f.RowCount() + 1);
        QCOMPARE(lines[2], U("3：") + row.join(QLatin1Char(',')) + QLatin1Char(','));
        QVERIFY(lines.last().isEmpty());

        // Clearing the hits clears the rows shown; opening then finds nothing.
        f.ClearResults();
        QCOMPARE(f.RowCount(), 0);
        f.pMenu_PaiBaZi->trigger();
        QCOMPARE(rec.texts().last(), U("请先选择一条记录！"));
    }

    void refusedWhileTheTreeLoads() {
        TempAppDir dir;
        auto w = OpenMain();
        MessageRecorder rec(QMessageBox::Ok);
        // Tag 1 on the tree makes the button refuse with a message and open no window. It is reset
        // before the main window closes.
        w->Tree->setProperty("Tag", 1);
        w->BtnSearchBaZi->click();
        QCOMPARE(rec.texts(), QStringList{U("请等待案例加载完毕！")});
        QVERIFY(!OpenSearchWindow());
        w->Tree->setProperty("Tag", 0);
        CloseMain(*w);
    }

    // Random bytes over the head of leaf pages of a store of 3,000 cases that
    // all chart (the first pattern as outside checks found it): the search
    // over the saved cases steps over the damaged rows, lists only cases that
    // are stored, each once, reads the cases past the damage, and says that
    // some could not be read.
    void aDamagedPageIsSteppedOverAndSaid() {
        std::string good;
        {
            TempAppDir dir;
            std::vector<TRecordData> cases;
            for (int i = 0; i < 3000; ++i)
                cases.push_back(Chartable("损" + std::to_string(i + 1),
                                          {static_cast<int16_t>(1950 + i % 70), static_cast<int16_t>(1 + i % 12), 9,
                                           static_cast<int16_t>(i % 24), 30}));
            StoreCases(cases);
            QVERIFY(hex::readFileBytes(hex::AppPath("dat/Hexlore.db"), good));
        }
        // Page p, counted from 1, starts at (p - 1) × 4096. In the SQLite file format a table leaf
        // page starts with byte 0x0D. Page 1 is skipped because it starts with the file header.
        const size_t pageSize = 4096;
        std::vector<size_t> leaves;  // table leaf pages past the first
        for (size_t p = 2; p * pageSize <= good.size(); ++p)
            if (static_cast<unsigned char>(good[(p - 1) * pageSize]) == 0x0D) leaves.push_back(p);
        QVERIFY(leaves.size() > 20);
        struct Pattern {
            const char* what;
            size_t within, length;
            int pages;
            unsigned seed;
        };
        const Pattern patterns[] = {
            {"13 random bytes in the first 64 of a leaf page", 64, 13, 1, 1},
            {"13 random bytes in the first 64 of a leaf page", 64, 13, 1, 2},
            {"13 random bytes in the first 64 of three leaf pages", 64, 13, 3, 3},
            {"4 random bytes in the first 16 of a leaf page", 16, 4, 1, 4},
            {"64 random bytes in the first 200 of two leaf pages", 200, 64, 2, 5},
        };
        int toldDamaged = 0;
        for (const Pattern& p : patterns) {
            // Seeding each pattern makes the damage the same on every run.
            std::mt19937 rng(p.seed);
            std::string bytes = good;
            for (int k = 0; k < p.pages; ++k) {
                const size_t page = leaves[rng() % (leaves.size() - 1)];
                // The start is chosen so the damaged bytes stay inside the first `within` bytes.
                // For example, 64 and 13 give a start from 0 to 51, so the last byte is at most
                // 63.
                const size_t at = (page - 1) * pageSize + rng() % (p.within - p.length + 1);
                for (size_t i = 0; i < p.length; ++i) bytes[at + i] = static_cast<char>(rng());
            }
            TempAppDir dir;
            QVERIFY(hex::writeFileAtomic(hex::AppPath("dat/Hexlore.db"), bytes));
            MessageRecorder rec(QMessageBox::Ok);
            auto w = OpenMain();
            std::vector<int> ids;
            WithSearchWindow(*w, [&](TFrmSearchExt& f) {
                const int before = static_cast<int>(rec.texts().size());
                f.BtnNormal->click();
                const QStringList said = rec.texts().mid(before);
                for (const SearchHit& h : w->SearchHitList) ids.push_back(h.caseId);
                std::sort(ids.begin(), ids.end());
                const QString what = QString::fromUtf8(p.what) + QStringLiteral(", seed %1: %2 hits; said: %3")
                                                                      .arg(p.seed).arg(ids.size()).arg(said.join(U(" / ")));
                // After sorting, the ids must lie within 1..3000, with no id listed twice.
                QVERIFY2(!ids.empty() && ids.front() >= 1 && ids.back() <= 3000, qPrintable(what));
                QVERIFY2(std::adjacent_find(ids.begin(), ids.end()) == ids.end(), qPrintable(what));
                // Cases on either side of the damage are found.
                QVERIFY2(ids.front() <= 30 && ids.back() >= 2970, qPrintable(what));
                // Losing any case must be reported with the damage message.
                if (ids.size() < 3000) {
                    QVERIFY2(said.contains(U("数据库文件已损坏，有些案例读不出来，没有搜索。")), qPrintable(what));
                    ++toldDamaged;
                }
            });
            CloseMain(*w);
        }
        // At least three of the five patterns must actually lose cases, so the message path is
        // exercised.
        QVERIFY(toldDamaged >= 3);
    }

    void helpText() {
        TempAppDir dir;
        GuaCondition q;
        std::vector<SearchHit> hits;
        TFrmSearchExt f(&q, &hits);
        MessageRecorder rec(QMessageBox::Ok);
        f.BtnHelp->click();
        // The help text is split on CRLF into 12 lines, with empty lines at 4 and 8.
        const QStringList lines = rec.texts().last().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 12);
        QCOMPARE(lines[0], U("一：首先选择数据源，这个是软件计算用到的数据。"));
        QVERIFY(lines[4].isEmpty());
        QVERIFY(lines[8].isEmpty());
        QCOMPARE(lines[10], U("1：可以布卦，复制，导出为文件。"));
    }
};

// QTEST_MAIN builds the QApplication and runs every private slot as a test.
QTEST_MAIN(TestSearchExt)
#include "test_searchext.moc"
