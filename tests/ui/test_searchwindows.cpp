// The criteria search "查找案例" and the keyword search "模糊查找" in the main
// window on a store of 300 cases, with the result list "同名案例": the kept
// criteria shown again, the year messages, the sex criterion, the found cases
// put into the tree and the chosen one opened, each line opening its own case.
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <algorithm>

#include "SearchTestSupport.h"
#include "records/CaseSearch.h"
#include "records/ui/FrmSameName.h"
#include "records/ui/FrmSearch.h"
#include "records/ui/CaseSearchCommands.h"

using namespace searchtest;
using casetest::CloseMain;
using casetest::OpenMain;
using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

// Looks up one of the main window's named actions through TFrmMain::Action, so each command is
// reached the same way a menu entry reaches it.
QAction* Act(TFrmMain& w, const char* name) { return w.Action(QString::fromLatin1(name)); }

// Takes the ids by value and returns them ascending, so a result can be compared with the
// ascending expected list whatever order the tree holds it in.
std::vector<int> Sorted(std::vector<int> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Activates the window and waits until it is active before returning, so that key presses such as
// Ctrl+F in the criteria test reach the window. The wait's result is discarded.
std::unique_ptr<TFrmMain> OpenActiveMain() {
    auto w = OpenMain();
    w->activateWindow();
    (void)QTest::qWaitForWindowActive(w.get());
    return w;
}

// The year refusal text shared by three of the four bad-year rows below; it includes the \r\n line
// break as the dialog shows it.
const QString kYearMessage = U("年份必须在-850到2100年之间，并且没有公元0年\r\n注意：公元前用负数，比如公元前120年，就输入-120");

}  // namespace

// Every test builds its own TempAppDir, so the store and dat/set.ini start afresh each time. Only
// the global objects live across tests.
class TestSearchWindows : public QObject {
    Q_OBJECT
private slots:
    // The global objects are created once before the first test and freed after the last one.
    void initTestCase() { InitGlobalObjects(); }
    void cleanupTestCase() { FreeGlobalObjects(); }

    void criteriaSearchShowsTheKeptCriteriaAgain() {
        TempAppDir dir;
        StoreSeveralHundred();
        auto w = OpenActiveMain();
        MessageRecorder rec;
        // 张 contained in the name, female, cast 2001..2005 (id % 30 in 0..4).
        std::vector<int> expect;
        // Keeps ids whose remainder mod 6 is 0, 1 or 2, that are even, and whose id % 30 is at
        // most 4. For example, id 30 (30%6=0, even, 30%30=0) and id 32 (32%6=2, even, 2) are kept,
        // while id 31 is odd and dropped.
        for (int id = 1; id <= 300; ++id)
            if (id % 6 != 3 && id % 6 != 4 && id % 6 != 5 && id % 2 == 0 && id % 30 <= 4) expect.push_back(id);
        // Guards against a filter that would make the comparisons below pass on an empty list.
        QVERIFY(!expect.empty());

        auto dialog = WhenShown<TFrmSearch>([](TFrmSearch* d) {
            QCOMPARE(d->windowTitle(), U("查找案例"));
            // The province box holds 36 entries, with the all-provinces entry first and selected
            // and the unknown-place entry last.
            QCOMPARE(d->CboProv->count(), 36);
            QCOMPARE(d->CboProv->itemText(0), U("全部省份"));
            QCOMPARE(d->CboProv->itemText(35), U("未知地"));
            QCOMPARE(d->CboProv->currentIndex(), 0);
            QVERIFY(d->CboClass->findText(U("临时保存")) >= 0);
            // Id 0 is the sex choice that clearing restores in the clearing test; here it is also
            // the starting state.
            QCOMPARE(d->RdoSexGroup->checkedId(), 0);
            QVERIFY(d->LedtY1->text().isEmpty() && d->EdtName->text().isEmpty());
            QVERIFY(!d->Animate1->isVisible());
            d->EdtName->setText(U("张"));
            d->RdoSexGroup->button(2)->setChecked(true);
            d->LedtY1->setText(QStringLiteral("2001"));
            d->LedtY2->setText(QStringLiteral("2005"));
            // The search runs inside the criteria callback, so the results list below opens while
            // the criteria dialog is still being handled.
            QTest::mouseClick(d->BtnSearch, Qt::LeftButton);
        });
        std::vector<int> listed;
        auto results = WhenShown<TFrmSameName>([&](TFrmSameName* d) {
            // The title is the number of found cases followed by 个案例, so it must match the size of
            // the expected list.
            QCOMPARE(d->windowTitle(), QString::number(expect.size()) + U("个案例"));
            QCOMPARE(d->LstRecord->currentRow(), 0);
            d->ChkShow->setChecked(true);
            d->ChkClear->setChecked(true);
            QTest::mouseClick(d->BtnSee, Qt::LeftButton);
        });
        // Ctrl+F runs the same command as the pop_s_tiaojian action, whose shortcut is checked in
        // commandsWaitForTheLoadingTree. Both callbacks above run during this call.
        QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier);  // "条件查找"
        QVERIFY(*dialog);
        QVERIFY(*results);
        // No message box of any kind appeared during a successful search.
        QCOMPARE(rec.texts().join('|'), QString());
        // Only female cases: the sex chosen filters.
        QCOMPARE(Sorted(CaseIdsInTree(*w)), expect);
        QVERIFY(CaseOpen);
        QCOMPARE(CurCaseId, expect.front());

        const CaseCriteria& c = SearchCriteria(*w);
        QCOMPARE(int(c.nameMode), 1);
        QCOMPARE(c.name, std::string("张"));
        QCOMPARE(int(c.sexOn), 1);
        // Radio button id 2 is stored as sex 0 with sexOn 1. On reopening, that stored value maps
        // back to button 2.
        QCOMPARE(int(c.sex), 0);
        QCOMPARE(int(c.yearOn), 1);
        QCOMPARE(int(c.yearFrom), 2001);
        // Province index 0 in the dialog is kept as kAllProvinces.
        QCOMPARE(c.province, kAllProvinces);

        // Opened again: the kept criteria, "女" included.
        dialog = WhenShown<TFrmSearch>([](TFrmSearch* d) {
            QCOMPARE(d->EdtName->text(), U("张"));
            QVERIFY(!d->ChkName->isChecked());
            QCOMPARE(d->RdoSexGroup->checkedId(), 2);
            QCOMPARE(d->LedtY1->text(), QStringLiteral("2001"));
            QCOMPARE(d->LedtY2->text(), QStringLiteral("2005"));
            // The class box is left empty; it was not filled in the first search.
            QVERIFY(d->CboClass->currentText().isEmpty());
            QTest::mouseClick(d->BtoCancel, Qt::LeftButton);
        });
        // Cancelling the reopened dialog must leave the tree exactly as the search left it.
        Act(*w, "pop_s_tiaojian")->trigger();
        QVERIFY(*dialog);
        QCOMPARE(Sorted(CaseIdsInTree(*w)), expect);
        CloseMain(*w);
    }

    void yearsAndEmptyResultsKeepTheDialogOpen() {
        TempAppDir dir;
        StoreSeveralHundred();
        auto w = OpenActiveMain();
        MessageRecorder rec;
        auto dialog = WhenShown<TFrmSearch>([&](TFrmSearch* d) {
            struct Row {
                const char *from, *to;
                QString message;
                QLineEdit* focus;
            };
            // Each row gives the typed years, the expected message and the box that should take
            // the focus. Rows: only a start year; year 0; -851, one below the -850 limit; and a
            // start year later than the end year.
            const Row rows[] = {{"2017", "", kYearMessage, d->LedtY2},
                                {"0", "2017", kYearMessage, d->LedtY1},
                                {"-851", "2017", kYearMessage, d->LedtY1},
                                {"2018", "2017", U("结束年必须大于或等于起始年"), d->LedtY2}};
            for (const Row& r : rows) {
                // Cleared on each pass so that texts() holds only the message for this row.
                rec.seen.clear();
                d->LedtY1->setText(QString::fromLatin1(r.from));
                d->LedtY2->setText(QString::fromLatin1(r.to));
                QTest::mouseClick(d->BtnSearch, Qt::LeftButton);
                QCOMPARE(rec.texts(), QStringList{r.message});
                QCOMPARE(rec.seen[0].caption, U("年份错误"));
                QCOMPARE(rec.seen[0].icon, QMessageBox::Warning);
                QVERIFY(d->isVisible());
                // After each refusal the focus goes to the year box that needs correcting.
                QCOMPARE(d->focusWidget(), r.focus);
            }
            // Before the common era: stored one higher; no case is that old.
            rec.seen.clear();
            // These are valid years before the common era. The search runs and finds nothing, and
            // after the message the dialog restores its buttons and hides the animation.
            d->LedtY1->setText(QStringLiteral("-120"));
            d->LedtY2->setText(QStringLiteral("-100"));
            QTest::mouseClick(d->BtnSearch, Qt::LeftButton);
            QCOMPARE(rec.texts(), QStringList{U("没有找到符合条件的案例。")});
            QCOMPARE(rec.seen[0].caption, U("信息"));
            QCOMPARE(rec.seen[0].icon, QMessageBox::Information);
            QVERIFY(d->isVisible());
            QVERIFY(d->BtnSearch->isEnabled() && d->BtoAll->isEnabled() && d->BtoCancel->isEnabled());
            QVERIFY(!d->Animate1->isVisible());
            QTest::mouseClick(d->BtoCancel, Qt::LeftButton);
        });
        // Taken before the search so the check below can show that a search with no result leaves
        // the tree untouched.
        const std::vector<int> before = CaseIdsInTree(*w);
        Act(*w, "pop_s_tiaojian")->trigger();
        QVERIFY(*dialog);
        QCOMPARE(CaseIdsInTree(*w), before);
        // The criteria are kept even though nothing was found: -120 is stored as -119 and -100 as
        // -99. The dialog shows them as typed when reopened.
        QCOMPARE(int(SearchCriteria(*w).yearFrom), -119);
        QCOMPARE(int(SearchCriteria(*w).yearTo), -99);
        dialog = WhenShown<TFrmSearch>([](TFrmSearch* d) {
            QCOMPARE(d->LedtY1->text(), QStringLiteral("-120"));
            QCOMPARE(d->LedtY2->text(), QStringLiteral("-100"));
            // reject() closes the dialog without going through the Cancel button.
            d->reject();
        });
        Act(*w, "pop_s_tiaojian")->trigger();
        QVERIFY(*dialog);
        CloseMain(*w);
    }

    // No store is created here, so any search must be refused for lack of records.
    void clearingAsksFirstAndEmptyStoresAreRefused() {
        TempAppDir dir;
        auto w = OpenActiveMain();
        MessageRecorder rec;
        auto dialog = WhenShown<TFrmSearch>([&](TFrmSearch* d) {
            d->EdtName->setText(U("张"));
            d->ChkName->setChecked(true);
            d->LedtY1->setText(QStringLiteral("2001"));
            // A non-zero province, to show that clearing resets it to index 0.
            d->CboProv->setCurrentIndex(3);
            d->RdoSexGroup->button(1)->setChecked(true);
            d->EdtEvent->setText(U("问"));
            // The single queued answer No goes to the first confirmation, so the fields must
            // survive that click.
            rec.answers = {QMessageBox::No};
            QTest::mouseClick(d->BtoAll, Qt::LeftButton);
            QCOMPARE(rec.texts(), QStringList{U("这将清除所有输入的条件参数，确定吗？")});
            QCOMPARE(rec.seen[0].caption, U("提示"));
            QCOMPARE(d->EdtName->text(), U("张"));
            QTest::mouseClick(d->BtoAll, Qt::LeftButton);  // Yes
            QVERIFY(d->EdtName->text().isEmpty() && d->LedtY1->text().isEmpty() && d->EdtEvent->text().isEmpty());
            QVERIFY(!d->ChkName->isChecked());
            QCOMPARE(d->CboProv->currentIndex(), 0);
            QCOMPARE(d->RdoSexGroup->checkedId(), 0);
            rec.seen.clear();
            // Padded with spaces so the check after the dialog can show that the name was trimmed
            // when it was written.
            d->EdtName->setText(U("  张 "));
            QTest::mouseClick(d->BtnSearch, Qt::LeftButton);
            QCOMPARE(rec.texts(), QStringList{U("没有记录，无从查找。")});
            QVERIFY(d->isVisible());
            d->reject();
        });
        Act(*w, "pop_s_tiaojian")->trigger();
        QVERIFY(*dialog);
        // The attempt wrote what it read, trimmed.
        QCOMPARE(SearchCriteria(*w).name, std::string("张"));
        CloseMain(*w);
    }

    void keywordResultsJoinTheTreeAndOpenTheChosenCase() {
        TempAppDir dir;
        StoreSeveralHundred();
        auto w = OpenActiveMain();
        MessageRecorder rec;
        InputAnswers input;
        // Seeds the tree with 3, 2 and 1 so the test can see the results being appended after the
        // existing entries rather than replacing them.
        RebuildCaseTree(*w, {3, 2, 1});
        // 张三 (id % 6 == 0) asking 问病情 (id % 7 == 0).
        input.answers = {U("  张三   问病 ")};
        auto results = WhenShown<TFrmSameName>([](TFrmSameName* d) {
            // Ids that are multiples of both 6 and 7 are multiples of 42. There are seven up to
            // 300: 42, 84, 126, 168, 210, 252 and 294.
            QCOMPARE(d->windowTitle(), U("7个案例"));
            QCOMPARE(d->LstRecord->item(1)->text(), U("张三     2025-01-23 问病情 出行"));
            // The box is left unchecked here, so the found cases are added behind the seeded ones.
            // Its caption carries a trailing space.
            QCOMPARE(d->ChkClear->text(), U("清空现有列表 "));
            // Row 2 is the third found case, 126. The tree and the opened case below must both
            // point at it.
            d->LstRecord->setCurrentRow(2);
            d->ChkShow->setChecked(true);
            QTest::mouseClick(d->BtnSee, Qt::LeftButton);
        });
        Act(*w, "pop_s_mohu")->trigger();
        QVERIFY(*results);
        // The recorded prompt joins the caption, the label and the preset text with '|'. The
        // preset text is a run of spaces.
        QCOMPARE(input.asked,
                 QStringList{U("模糊查找|请输入要查找的关键字（姓名、占问事宜、地址、类别、年-月-日-时、评语）："
                               "            |")});
        QCOMPARE(rec.texts(), QStringList{});
        // The seeded 3, 2, 1 stay first, followed by the seven found ids in list order.
        QCOMPARE(CaseIdsInTree(*w), (std::vector<int>{3, 2, 1, 42, 84, 126, 168, 210, 252, 294}));
        QVERIFY(CaseOpen);
        QCOMPARE(CurCaseId, 126);
        QCOMPARE(w->EdtName->text(), U("张三"));
        QCOMPARE(CaseIdOf(w->Tree->currentItem()), 126);
        // Opening the chosen case also leaves the main window with a valid chart.
        QVERIFY(w->ChartValid);

        // Cleared, only the chosen one; a double click chooses.
        input.answers = {U("张三 问病")};
        results = WhenShown<TFrmSameName>([](TFrmSameName* d) {
            d->ChkClear->setChecked(true);
            // Row 4 of 42, 84, 126, 168, 210 is 210. The double click opens it as BtnSee would,
            // and ChkClear reduces the tree to it alone.
            d->LstRecord->setCurrentRow(4);
            d->LstRecordDblClick();
        });
        Act(*w, "pop_s_mohu")->trigger();
        QVERIFY(*results);
        QCOMPARE(CaseIdsInTree(*w), (std::vector<int>{210}));
        QCOMPARE(CurCaseId, 210);

        // "返回" changes nothing.
        input.answers = {U("张三 问病")};
        results = WhenShown<TFrmSameName>([](TFrmSameName* d) {
            d->ChkClear->setChecked(true);
            // BitBtn2 closes the list without acting on ChkClear, so the tree stays at {210}.
            QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
        });
        Act(*w, "pop_s_mohu")->trigger();
        QVERIFY(*results);
        QCOMPARE(CaseIdsInTree(*w), (std::vector<int>{210}));
        CloseMain(*w);
    }

    void eachLineOpensItsOwnCase() {
        TempAppDir dir;
        StoreSeveralHundred();
        auto w = OpenActiveMain();
        MessageRecorder rec;
        {
            // A separate store object, scoped so it is destroyed before the results are shown. It
            // deletes case 84 behind the main window's back.
            MRecordBase s;
            QCOMPARE(s.Open(hex::AppPath("dat/Hexlore.db"), false), 0);
            QVERIFY(s.Delete(84));
        }
        auto results = WhenShown<TFrmSameName>([](TFrmSameName* d) {
            // Only two of the three given ids are listed, because the deleted 84 is skipped.
            QCOMPARE(d->LstRecord->count(), 2);
            QCOMPARE(d->windowTitle(), U("2个案例"));
            d->LstRecord->setCurrentRow(1);
            // Row 1 maps to 126, not to 84. Row ids follow the shown lines, not the positions in
            // the id list passed in.
            QCOMPARE(d->SelectedId(), 126);
            d->ChkClear->setChecked(true);
            QTest::mouseClick(d->BtnSee, Qt::LeftButton);
        });
        ShowSearchResults(*w, {42, 84, 126});
        QVERIFY(*results);
        QCOMPARE(CurCaseId, 126);
        QCOMPARE(CaseIdsInTree(*w), (std::vector<int>{126}));

        // Without a selected line the list stays open.
        results = WhenShown<TFrmSameName>([&](TFrmSameName* d) {
            // With no current or selected row, BtnSee refuses with a message and the list stays
            // open.
            d->LstRecord->clearSelection();
            d->LstRecord->setCurrentRow(-1);
            QTest::mouseClick(d->BtnSee, Qt::LeftButton);
            QCOMPARE(rec.texts(), QStringList{U("请点击选择要查看的案例！")});
            QVERIFY(d->isVisible());
            QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
        });
        ShowSearchResults(*w, {42, 126});
        QVERIFY(*results);
        // Closing with BitBtn2 leaves the case opened earlier in this test unchanged.
        QCOMPARE(CurCaseId, 126);
        CloseMain(*w);
    }

    void keywordInputsThatFindNothing() {
        TempAppDir dir;
        StoreSeveralHundred();
        auto w = OpenActiveMain();
        MessageRecorder rec;
        InputAnswers input;
        // Taken before the attempts so the test can show that none of them changes the tree.
        const std::vector<int> before = CaseIdsInTree(*w);
        Act(*w, "pop_s_mohu")->trigger();  // cancelled
        input.answers = {U("   ")};
        // Blank input (spaces only) ends the command without a message box.
        Act(*w, "pop_s_mohu")->trigger();  // blank: nothing said
        QCOMPARE(rec.texts(), QStringList{});
        // The same keyword repeated ten times finds no case here, and only this attempt produces
        // the message.
        input.answers = {U("张三 张三 张三 张三 张三 张三 张三 张三 张三 张三")};
        Act(*w, "pop_s_mohu")->trigger();
        QCOMPARE(rec.texts(), QStringList{U("没有符合的案例！")});
        // Each of the three triggers asked once, including the first one, which was cancelled.
        QCOMPARE(input.asked.size(), 3);
        QCOMPARE(CaseIdsInTree(*w), before);
        CloseMain(*w);
    }

    void commandsWaitForTheLoadingTree() {
        TempAppDir dir;
        StoreSeveralHundred();
        auto w = OpenActiveMain();
        MessageRecorder rec;
        InputAnswers input;
        input.answers = {U("张三")};
        // While the tree's Tag property is 1, each of the three commands answers with the waiting
        // message and asks nothing. Tag is reset to 0 before the window is closed.
        w->Tree->setProperty("Tag", 1);
        for (const char* name : {"pop_s_tiaojian", "pop_s_mohu", "pop_edit_class"}) Act(*w, name)->trigger();
        w->Tree->setProperty("Tag", 0);
        QCOMPARE(rec.texts(), QStringList(3, U("请等待案例加载完毕！")));
        QCOMPARE(input.asked.size(), 0);
        // Ctrl+F is bound to the same action that the criteria test triggers by key.
        QCOMPARE(Act(*w, "pop_s_tiaojian")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
        CloseMain(*w);
    }
};

QTEST_MAIN(TestSearchWindows)
#include "test_searchwindows.moc"
