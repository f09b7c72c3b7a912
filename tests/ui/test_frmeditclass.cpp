// The category editor "编辑类别" from the case tree's popup on a store of 300
// cases: the lines and their counts, reordering, adding, renaming, moving and
// deleting with the store changed underneath, the open case following its
// category (or closed when its row is gone), and partial failures.
#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <sqlite3.h>

#include "SearchTestSupport.h"
#include "records/ui/FrmEditClass.h"

using namespace searchtest;
using casetest::CloseMain;
using casetest::OpenMain;
using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

// Looks up one of the main window's actions by its object name, so that popup menu entries such as
// "pop_ming_pai" and "pop_edit_class" can be triggered without opening the menu.
QAction* Act(TFrmMain& w, const char* name) { return w.Action(QString::fromLatin1(name)); }

// Returns the editor's list lines in display order, each exactly as shown: the category name
// followed by its padded case count.
QStringList Lines(const TFrmEditClass* d) {
    QStringList out;
    for (int i = 0; i < d->LstClass->count(); ++i) out << d->LstClass->item(i)->text();
    return out;
}

// Matches on the text before the first blank, so the line "出行 … 案例" is found by "出行". Returns -1
// when no line matches.
int Row(const TFrmEditClass* d, const QString& name) {
    for (int i = 0; i < d->LstClass->count(); ++i)
        if (d->LstClass->item(i)->text().section(QLatin1Char(' '), 0, 0) == name) return i;
    return -1;
}

// Selects a category by name. If the name is missing, Row gives -1 and the list is left with no
// valid current row, which the refusal checks rely on.
void Pick(TFrmEditClass* d, const char* name) { d->LstClass->setCurrentRow(Row(d, U(name))); }

// The expected list line built by the program's own CategoryLineText, so comparisons don't
// hard-code the padding. The few checks that spell a line out literally also pin that format.
QString Line(const char* name, int count) {
    return QString::fromStdString(CategoryLineText(name, static_cast<size_t>(count)));
}

// A second, separate connection to the store file in the temporary app directory. Tests scope it
// in braces so that it behaves like another copy of the program writing to the same store.
struct Db {
    // open records whether Open returned 0; nothing below checks it.
    Db() { open = s.Open(hex::AppPath("dat/Hexlore.db"), false) == 0; }
    // Yields "-" when SelectById finds no row, which is how the tests see that a case was deleted.
    std::string category(int id) {
        TRecordData r;
        return s.SelectById(id, r) ? r.className : std::string("-");
    }
    std::vector<std::string> classes() {
        std::vector<std::string> l;
        s.ReadClassList(l);
        return l;
    }
    MRecordBase s;
    bool open = false;
};

// Category of id in the store of StoreSeveralHundred.
const char* CategoryOf(int id) {
    return id % 10 == 0 ? "外类" : (id % 3 == 0 ? "出行" : (id % 3 == 1 ? "疾病" : "临时保存"));
}
// Counts by replaying CategoryOf over ids 1 to 300. For 出行 that is the 100 multiples of 3 minus
// the 10 multiples of 30, which is 90. 疾病 and 临时保存 are also 90 each, and 外类 is 30, for 300 in all.
int CountOf(const char* name) {
    int n = 0;
    for (int id = 1; id <= 300; ++id) n += QString::fromUtf8(CategoryOf(id)) == U(name);
    return n;
}

// Selects the case's tree node and triggers the popup's open action, then asserts the globals
// CaseOpen and CurCaseId. A failing QVERIFY here only leaves this helper, not the calling test.
void OpenCase(TFrmMain& w, int id) {
    w.Tree->setCurrentItem(FindCaseNode(w, id));
    Act(w, "pop_ming_pai")->trigger();
    QVERIFY(CaseOpen);
    QCOMPARE(CurCaseId, id);
}

// Runs fn in the editor opened from the popup, then closes it with "返回".
void InEditor(TFrmMain& w, std::function<void(TFrmEditClass*)> fn) {
    // WhenShown runs the callback once the editor appears, and the result marks whether it ran.
    // Button6 is clicked only if fn left the editor visible. Checking *ran right after trigger
    // requires the callback to have finished by the time trigger returns.
    auto ran = WhenShown<TFrmEditClass>([fn](TFrmEditClass* d) {
        fn(d);
        if (d->isVisible()) QTest::mouseClick(d->Button6, Qt::LeftButton);
    });
    Act(w, "pop_edit_class")->trigger();
    QVERIFY(*ran);
}

}  // namespace

// Each test builds its own temporary app directory and store, so no test depends on another. Only
// the global objects live across the whole run.
class TestFrmEditClass : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InitGlobalObjects(); }
    void cleanupTestCase() { FreeGlobalObjects(); }

    void listsEveryCategoryAndCompletesTheStoredOrder() {
        TempAppDir dir;
        StoreSeveralHundred();
        auto w = OpenMain();
        MessageRecorder rec;
        InEditor(*w, [](TFrmEditClass* d) {
            QCOMPARE(d->windowTitle(), U("编辑类别（全部案例，共300个）"));
            const QStringList lines = Lines(d);
            QCOMPARE(lines.size(), 16);
            QCOMPARE(lines[0], U("经营求财      0 案例"));
            QCOMPARE(lines[3], Line("出行", CountOf("出行")));
            QCOMPARE(lines[14], U("临时保存      %1 案例").arg(CountOf("临时保存")));
            // Found only in cases: after the stored ones, and the window is modified at once.
            QCOMPARE(lines[15], U("外类          30 案例"));
            QVERIFY(d->Modified);
            // CategoryCases maps each category name to its case ids; the first 外类 id is 10, the
            // smallest multiple of 10.
            QCOMPARE(d->CategoryCases.at("外类").front(), 10);
            QCOMPARE(d->Button1->toolTip(), U("上移"));
        });
        QCOMPARE(rec.texts(), QStringList{});
        Db db;
        QCOMPARE(db.classes().back(), std::string("外类"));
        QCOMPARE(db.classes().size(), size_t{16});
        CloseMain(*w);
    }

    // The stored order lists all four categories in use, so the editor opens with Modified false.
    void reorderingWithItsRefusals() {
        TempAppDir dir;
        StoreSeveralHundred();
        {
            Db db;
            QVERIFY(db.s.WriteClassList({"疾病", "出行", "临时保存", "外类"}));
        }
        auto w = OpenMain();
        MessageRecorder rec;
        InEditor(*w, [&](TFrmEditClass* d) {
            QVERIFY(!d->Modified);
            // Three refusals follow: moving up with nothing selected, moving row 0 up, and moving
            // row 3 (the last of four) down. None of them sets Modified.
            QTest::mouseClick(d->Button1, Qt::LeftButton);
            d->LstClass->setCurrentRow(0);
            QTest::mouseClick(d->Button1, Qt::LeftButton);
            d->LstClass->setCurrentRow(3);
            QTest::mouseClick(d->Button2, Qt::LeftButton);
            QCOMPARE(rec.texts(), (QStringList{U("请先点击选择一个类别！"), U("移动超出列表范围！"),
                                               U("移动超出列表范围！")}));
            QVERIFY(!d->Modified);
            // 临时保存 starts at row 2, so two moves up put it at row 0. That order is what closing
            // writes back.
            Pick(d, "临时保存");
            QTest::mouseClick(d->Button1, Qt::LeftButton);
            QTest::mouseClick(d->Button1, Qt::LeftButton);
            QCOMPARE(d->LstClass->currentRow(), 0);
            QVERIFY(d->Modified);
        });
        Db db;
        QCOMPARE(db.classes(), (std::vector<std::string>{"临时保存", "疾病", "出行", "外类"}));
        CloseMain(*w);
    }

    // Another copy on the store (over a network share) adds and removes
    // categories and saves a case while this editor is open, or before:
    // closing keeps what the other did, and the other's new case is counted.
    void anotherCopysCategoriesAndCasesAreKept() {
        TempAppDir dir;
        StoreSeveralHundred();
        {
            Db db;
            // The stored order includes 天气, which no case uses.
            QVERIFY(db.s.WriteClassList({"疾病", "出行", "临时保存", "外类", "天气"}));
        }
        auto w = OpenMain();
        {
            // Another copy inserts a case in a new category after the main window opened but
            // before the editor opened. The insert must get id 301, and the editor must list that
            // category.
            Db other;
            TRecordData r = Case("乙后存", {2020, 1, 1, 1, 1}, "后来的类");
            QVERIFY(other.s.Insert(r) == 301);
        }
        MessageRecorder rec;
        InEditor(*w, [&](TFrmEditClass* d) {
            QVERIFY(Row(d, U("后来的类")) >= 0);
            {
                // While the editor is open, the other copy rewrites the order: 天气 is dropped and
                // 乙加的 is added.
                Db other;
                QVERIFY(other.s.WriteClassList({"疾病", "出行", "临时保存", "外类", "后来的类", "乙加的"}));
            }
            // This editor moves only 临时保存 up one place past 出行. The expected result on closing is
            // the other copy's list with just that swap applied, so 天气 stays gone and 乙加的 is kept.
            Pick(d, "临时保存");
            QTest::mouseClick(d->Button1, Qt::LeftButton);
            QVERIFY(d->Modified);
        });
        Db db;
        QCOMPARE(db.classes(),
                 (std::vector<std::string>{"疾病", "临时保存", "出行", "外类", "后来的类", "乙加的"}));
        CloseMain(*w);
    }

    void addingCleansTheName() {
        TempAppDir dir;
        StoreSeveralHundred();
        auto w = OpenMain();
        MessageRecorder rec;
        InputAnswers input;
        // The notice shown whenever the typed name had characters that were cleaned out, blanks
        // included.
        const QString cleaner =
            U("类别名中包含：\"、*、<、>、?、\\、/、|、'、：等字符。，已经处理为合适的文本！");
        InEditor(*w, [&](TFrmEditClass* d) {
            struct Row {
                QStringList typed;  // one answer per time the box is shown
                QStringList messages;
            };
            const QString tooLong = U("类别名称最多10个字，请改短一些！");
            // Each row holds the answers queued for one click of Button3 and the messages that
            // click must produce. A name made only of removed characters ends up empty and is
            // refused after the notice.
            const Row rows[] = {
                {{U("")}, {cleaner, U("新增完成！")}},  // becomes 甲
                {{U("甲")}, {U("甲：这个类别已经存在，请另外起一个名称！")}},
                {{U("* ?")}, {cleaner, U("类别名称不能为空，请另外起一个名称！")}},
                {{U("新 类")}, {cleaner, U("新增完成！")}},
                // Eleven characters are refused, not cut: the box comes again.
                {{U("十一个字的类别名称太长")}, {tooLong}},
                {{U("十一个字的类别名称太长"), U("十个字的类别名称不长")}, {tooLong, U("新增完成！")}},
                // Counted after the cleaning: blanks do not count.
                {{U("十 个 字 的 类 别 名 称 正 好")}, {cleaner, U("新增完成！")}},
            };
            // Clearing the recorded messages and queueing the answers before each click makes
            // every comparison cover that click only.
            for (const Row& r : rows) {
                rec.seen.clear();
                input.answers.assign(r.typed.begin(), r.typed.end());
                QTest::mouseClick(d->Button3, Qt::LeftButton);
                QCOMPARE(rec.texts(), r.messages);
            }
            rec.seen.clear();
            // No answers are queued for this click, and the input box is treated as cancelled
            // without any message.
            QTest::mouseClick(d->Button3, Qt::LeftButton);  // cancelled
            QCOMPARE(rec.texts(), QStringList{});
            const QStringList lines = Lines(d);
            // The 16 lines from the start plus the 4 accepted names give 20. The accepted names
            // are appended in the order they were added, with zero cases.
            QCOMPARE(lines.size(), 20);
            QCOMPARE(lines.mid(16), (QStringList{Line("甲", 0), Line("新类", 0), Line("十个字的类别名称不长", 0),
                                                 Line("十个字的类别名称正好", 0)}));
        });
        // A recorded prompt joins caption, prompt and prefilled text with "|". When a name is
        // refused as too long, the box comes back prefilled with it.
        QCOMPARE(input.asked.first(), U("新类别|请输入新的类别名称：        |"));
        QVERIFY(input.asked.contains(U("新类别|请输入新的类别名称：        |十一个字的类别名称太长")));
        Db db;
        const auto classes = db.classes();
        QCOMPARE(classes.size(), size_t{20});
        QCOMPARE(classes[16], std::string("甲"));
        CloseMain(*w);
    }

    void renamingRefilesTheCasesAndTheOpenCase() {
        TempAppDir dir;
        StoreSeveralHundred();
        auto w = OpenMain();
        MessageRecorder rec;
        InputAnswers input;
        // Case 3 belongs to 出行, the category renamed below.
        OpenCase(*w, 3);
        rec.seen.clear();
        InEditor(*w, [&](TFrmEditClass* d) {
            rec.seen.clear();
            QTest::mouseClick(d->BtoRename, Qt::LeftButton);
            QCOMPARE(rec.texts(), QStringList{U("没有选择的类别可以修改！")});
            Pick(d, "出行");
            const int row = d->LstClass->currentRow();
            // No to the question: nothing asked further.
            rec.seen.clear();
            // Answering No to the confirmation stops the rename before the name box is shown. The
            // confirmation's default button is No.
            rec.answers = {QMessageBox::No};
            QTest::mouseClick(d->BtoRename, Qt::LeftButton);
            QCOMPARE(rec.texts(), QStringList{U("确定要修改“出行”这个类别吗？")});
            QCOMPARE(rec.seen[0].caption, U("注意"));
            QCOMPARE(rec.seen[0].defaultButton, QMessageBox::No);
            QCOMPARE(input.asked.size(), 0);
            // "出行 " with a trailing blank counts as unchanged, because it is compared after
            // cleaning. "疾病" is refused as a name that already exists.
            const std::pair<QString, QString> refusals[] = {
                {U("出行 "), U("类别名称没有改变，请输入新的名称！")},
                {U("疾病"), U("疾病：这个类别已经存在，请另外起一个名称！")}};
            for (const auto& [typed, message] : refusals) {
                rec.seen.clear();
                input.answers = {typed};
                QTest::mouseClick(d->BtoRename, Qt::LeftButton);
                QCOMPARE(rec.texts().last(), message);
            }
            // The rename box comes prefilled with the current category name.
            QCOMPARE(input.asked.last(), U("新类别|请输入新的类别名称：        |出行"));
            rec.seen.clear();
            input.answers = {U("远行")};
            QTest::mouseClick(d->BtoRename, Qt::LeftButton);
            QCOMPARE(rec.texts().last(), U("改名完成！"));
            // The renamed line keeps its row and its case count, and the old name is gone from
            // CategoryCases.
            QCOMPARE(d->LstClass->item(row)->text(), Line("远行", CountOf("出行")));
            QCOMPARE(d->CategoryCases.count("出行"), size_t{0});
            QVERIFY(d->BtoRename->isEnabled());
        });
        Db db;
        // Cases 3 and 6, both in 出行, are refiled in the store, and the stored order keeps the new
        // name in the same place.
        QCOMPARE(db.category(3), std::string("远行"));
        QCOMPARE(db.category(6), std::string("远行"));
        QCOMPARE(db.classes()[3], std::string("远行"));
        // The open case follows: saving it keeps the new category.
        QCOMPARE(CurRecord.className, std::string("远行"));
        QCOMPARE(w->OpenedRecord.className, std::string("远行"));
        rec.seen.clear();
        // Saving the open case after the rename asks about its record 李四 and leaves the new
        // category in place.
        SaveCase(*w);
        QCOMPARE(rec.texts().first(), U("要修改“李四”这条记录吗？"));
        QCOMPARE(db.category(3), std::string("远行"));
        CloseMain(*w);
    }

    void movingAllCasesIntoAnotherCategory() {
        TempAppDir dir;
        StoreSeveralHundred();
        auto w = OpenMain();
        MessageRecorder rec;
        InputAnswers input;
        // Case 1 is in 疾病, the category moved below.
        OpenCase(*w, 1);  // 疾病
        const int moved = CountOf("疾病"), kept = CountOf("临时保存");
        InEditor(*w, [&](TFrmEditClass* d) {
            rec.seen.clear();
            // Moving an empty category is refused before any confirmation.
            d->LstClass->setCurrentRow(0);  // 经营求财, no cases
            QTest::mouseClick(d->BtoMove, Qt::LeftButton);
            QCOMPARE(rec.texts(), QStringList{U("这个类别没有案例可以移动！")});
            Pick(d, "疾病");
            // Both refusals come after the confirmation: the target is the category itself, or the
            // target is not an existing category.
            const std::pair<QString, QString> refusals[] = {
                {U("疾病"), U("同组类别不能移动，请输入已经存在的其他类别名称！")},
                {U("不存在"), U("请输入已经存在的类别名称，如果不存在可以先新建一个。")}};
            for (const auto& [typed, message] : refusals) {
                rec.seen.clear();
                input.answers = {typed};
                QTest::mouseClick(d->BtoMove, Qt::LeftButton);
                QCOMPARE(rec.texts(), (QStringList{U("确定要移动“疾病”这个类别吗？"), message}));
            }
            QCOMPARE(input.asked.first(), U("目的类别|请输入要移动到目的类别名称：        |"));
            rec.seen.clear();
            input.answers = {U("临时保存")};
            QTest::mouseClick(d->BtoMove, Qt::LeftButton);
            QCOMPARE(rec.texts().last(), U("移动完成！"));
            QCOMPARE(d->LstClass->item(Row(d, U("疾病")))->text(), Line("疾病", 0));
            // The target now holds both counts, 90 + 90 = 180, and its merged id list must remain
            // sorted.
            QCOMPARE(d->LstClass->item(Row(d, U("临时保存")))->text(), Line("临时保存", moved + kept));
            const std::vector<int>& ids = d->CategoryCases.at("临时保存");
            QVERIFY(std::is_sorted(ids.begin(), ids.end()));
            QVERIFY(d->Modified);
        });
        Db db;
        QCOMPARE(db.category(1), std::string("临时保存"));
        QCOMPARE(db.category(4), std::string("临时保存"));
        QCOMPARE(CurRecord.className, std::string("临时保存"));
        // Still listed, with no cases.
        QCOMPARE(db.classes()[4], std::string("疾病"));
        CloseMain(*w);
    }

    void deletingClosesTheOpenCaseAndKeepsCommentFiles() {
        TempAppDir dir;
        StoreSeveralHundred();
        auto w = OpenMain();
        // A comment file in the store's side folder; it must survive the category delete.
        dir.write(QStringLiteral("Hexlore_f/n.rtf"), QStringLiteral("{\\rtf1 x}"));
        QVERIFY(dir.exists(QStringLiteral("Hexlore_f/n.rtf")));
        MessageRecorder rec;
        // Case 10 is in 外类, the category deleted below, and the chart must be valid before the
        // delete.
        OpenCase(*w, 10);  // 外类
        QVERIFY(w->ChartValid);
        InEditor(*w, [&](TFrmEditClass* d) {
            rec.seen.clear();
            QTest::mouseClick(d->BtoDelete, Qt::LeftButton);
            QCOMPARE(rec.texts(), QStringList{U("没有选择的类别可以删除！")});
            Pick(d, "外类");
            rec.seen.clear();
            // Declining the warning-icon confirmation leaves 外类 at row 15.
            rec.answers = {QMessageBox::No};
            QTest::mouseClick(d->BtoDelete, Qt::LeftButton);
            QCOMPARE(rec.texts(), QStringList{U("确定要删除“外类”这个类别吗？")});
            QCOMPARE(rec.seen[0].icon, QMessageBox::Warning);
            QCOMPARE(Row(d, U("外类")), 15);
            rec.seen.clear();
            QTest::mouseClick(d->BtoDelete, Qt::LeftButton);
            QCOMPARE(rec.texts().last(), U("删除完成！"));
            QCOMPARE(Row(d, U("外类")), -1);
            // After the delete, the title no longer carries the case total.
            QCOMPARE(d->windowTitle(), U("编辑类别（全部案例）"));
            QVERIFY(d->BtoDelete->isEnabled());
        });
        Db db;
        QCOMPARE(db.category(10), std::string("-"));
        // Case 11 (11 % 3 == 2) keeps its category; only the 30 cases of 外类 are gone from the
        // store and the tree.
        QCOMPARE(db.category(11), std::string("临时保存"));
        QVERIFY(dir.exists(QStringLiteral("Hexlore_f/n.rtf")));
        // The tree lost the deleted cases; the open case is closed, so saving
        // cannot report success on its missing row.
        QCOMPARE(CaseIdsInTree(*w).size(), size_t{270});
        QCOMPARE(FindCaseNode(*w, 10), nullptr);
        QVERIFY(!CaseOpen);
        rec.seen.clear();
        // The open case was closed, so saving is refused with the message about having no valid
        // chart.
        SaveCase(*w);
        QCOMPARE(rec.texts(), QStringList{U("请先排一个正确的盘后再保存")});
        QCOMPARE(db.category(10), std::string("-"));
        CloseMain(*w);
    }

    void casesThatCannotBeChangedStayInTheirCategory() {
        TempAppDir dir;
        StoreSeveralHundred();
        {
            // The store order lists all four categories in use, so Modified stays false unless a
            // change fully succeeds.
            Db db;  // every category listed: the window starts unmodified
            QVERIFY(db.s.WriteClassList({"出行", "疾病", "临时保存", "外类"}));
        }
        // Case 20 refuses to be deleted, case 3 to be rewritten.
        {
            // The triggers abort any delete of row 20 and any update of row 3 in case_data. The
            // results of these sqlite3 calls are not checked.
            sqlite3* raw = nullptr;
            sqlite3_open(hex::AppPath("dat/Hexlore.db").c_str(), &raw);
            sqlite3_exec(raw,
                         "create trigger k20 before delete on case_data when old.id=20 begin select "
                         "raise(abort,'kept'); end; create trigger k3 before update on case_data when old.id=3 "
                         "begin select raise(abort,'kept'); end;",
                         nullptr, nullptr, nullptr);
            sqlite3_close(raw);
        }
        auto w = OpenMain();
        MessageRecorder rec;
        InputAnswers input;
        InEditor(*w, [&](TFrmEditClass* d) {
            const QString caption = d->windowTitle();
            QVERIFY(!d->Modified);
            Pick(d, "外类");
            rec.seen.clear();
            QTest::mouseClick(d->BtoDelete, Qt::LeftButton);
            // 29 of the 30 外类 cases are deleted. The line shows the one that remained (id 20), and
            // the title is unchanged, unlike a full delete.
            QCOMPARE(rec.texts().last(), U("外类：这个类别的案例没有删除完！"));
            QCOMPARE(d->LstClass->currentItem()->text(), Line("外类", 1));
            QCOMPARE(d->CategoryCases.at("外类"), std::vector<int>{20});
            QCOMPARE(d->windowTitle(), caption);
            QVERIFY(d->BtoDelete->isEnabled());

            Pick(d, "出行");
            rec.seen.clear();
            input.answers = {U("远行")};
            QTest::mouseClick(d->BtoRename, Qt::LeftButton);
            // Only case 3 fails to change. The 出行 line shows that one case, 远行 gets no entry in
            // CategoryCases, and Modified stays false.
            QCOMPARE(rec.texts().last(), U("出行：这个类别的案例没有修改完！"));
            QCOMPARE(d->LstClass->currentItem()->text(), Line("出行", 1));
            QCOMPARE(d->CategoryCases.count("远行"), size_t{0});
            QVERIFY(d->BtoRename->isEnabled());
            QVERIFY(!d->Modified);
        });
        // The tree follows the rows that did change.
        QCOMPARE(FindCaseNode(*w, 30), nullptr);
        QVERIFY(FindCaseNode(*w, 20));
        Db db;
        QCOMPARE(db.category(20), std::string("外类"));
        QCOMPARE(db.category(30), std::string("-"));
        QCOMPARE(db.category(3), std::string("出行"));
        QCOMPARE(db.category(6), std::string("远行"));
        CloseMain(*w);
    }

    // Renaming, moving and deleting a large category write thousands of rows:
    // the window goes on answering its timers (and painting) meanwhile.
    void largeBatchesLeaveTheWindowAnswering() {
        TempAppDir dir;
        // 4000 cases: odd ids in 出行, even ids in 疾病.
        std::vector<TRecordData> cases;
        for (int id = 1; id <= 4000; ++id)
            cases.push_back(casetest::Case("张三", {2001, 1, 1, 0, 0}, id % 2 ? "出行" : "疾病"));
        casetest::StoreCases(cases);
        auto w = OpenMain();
        MessageRecorder rec;
        InputAnswers input;
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        // The timer fires every 2 ms. Each batch must let at least two ticks through, which can
        // only happen if events are processed while the rows are written.
        timer.start(2);
        InEditor(*w, [&](TFrmEditClass* d) {
            struct Step { const char* what; const char* pick; QPushButton* button; const char* typed; };
            // The batches are a rename from 出行 to 远行, a move of 远行 into 疾病, and a delete of 疾病.
            // Together they remove all 4000 cases, so ids 1 and 4000 both report "-".
            const Step steps[] = {{"改名", "出行", d->BtoRename, "远行"},
                                  {"移动", "远行", d->BtoMove, "疾病"},
                                  {"删除", "疾病", d->BtoDelete, ""}};
            for (const Step& step : steps) {
                Pick(d, step.pick);
                rec.seen.clear();
                rec.answers = {QMessageBox::Yes};
                input.answers = {U(step.typed)};
                const int before = ticks;
                QTest::mouseClick(step.button, Qt::LeftButton);
                QVERIFY2(ticks - before >= 2, step.what);
                // Each success message is the step's verb followed by 完成！.
                QCOMPARE(rec.texts().last(), U(step.what) + U("完成！"));
            }
        });
        Db db;
        QCOMPARE(db.category(1), std::string("-"));
        QCOMPARE(db.category(4000), std::string("-"));
        CloseMain(*w);
    }
};

// QTEST_MAIN provides main, which creates the application and runs the private slots. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestFrmEditClass)
#include "test_frmeditclass.moc"
