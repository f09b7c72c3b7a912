// The case commands of the main window on a scratch store: saving new and
// stored cases, opening, deleting, moving, a new case, the comment prompts,
// the six data commands with their refusals, and the two category pickers.
#include <QAction>
#include <QTemporaryDir>
#include <QMenuBar>
#include <QInputMethodEvent>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CaseTestSupport.h"
#include "SearchTestSupport.h"
#include "records/CategoryEdit.h"
#include "records/ui/CaseSearchCommands.h"
#include "records/ui/ChartSearchCommands.h"
#include "records/ui/FrmSameName.h"
#include "chart/ui/RtfTextDocument.h"
#include "common/TextUtil.h"
#include "records/ui/FrmExportClass.h"
#include "records/ui/FrmFenLei.h"
#include "scripting/ui/FrmScriptEdit.h"

using namespace casetest;
using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

QAction* Act(TFrmMain& w, const char* name) { return w.Action(QString::fromLatin1(name)); }

void Select(TFrmMain& w, int id) {
    QTreeWidgetItem* n = FindCaseNode(w, id);
    QVERIFY(n);
    w.Tree->setCurrentItem(n);
}

TRecordData Stored(int id) {
    MRecordBase s;
    TRecordData r;
    if (s.Open(hex::AppPath("dat/Hexlore.db"), false) == 0) s.SelectById(id, r);
    return r;
}

int StoredCount() {
    MRecordBase s;
    if (s.Open(hex::AppPath("dat/Hexlore.db"), false) != 0) return -1;
    TContentValues rows;
    s.Query("select count(*) as n from case_data", {}, rows);
    return rows.empty() ? -1 : std::stoi(rows[0]["n"]);
}

// As the user types it: the editor counts as modified.
void TypeComment(TFrmMain& w, const QString& text) {
    w.RedtPingYu->setPlainText(text);
    w.RedtPingYu->document()->setModified(true);
}

bool Cast(TFrmMain& w, const char* lines) {
    CurRecord.cast.mainLines = lines;
    CurRecord.cast.changedLines = Changed(lines);
    w.ApplyCast();
    return w.ChartValid;
}

// Hooks answered by the test, put back afterwards.
struct Hooks {
    Hooks() : saved(CaseHooks()) {
        CaseHooks().pickCategory = [this](QWidget*, const QStringList& classes, QString& chosen) {
            offered = classes;
            chosen = category;
            return !category.isEmpty();
        };
        CaseHooks().chooseFolder = [this](QWidget*, const QString& caption) {
            captions << caption;
            return folder;
        };
        CaseHooks().chooseImportFile = [this](QWidget*) { return importFile; };
        CaseHooks().inputQuery = [this](QWidget*, const QString& caption, const QString&, QString& text) {
            captions << caption;
            text = typed ? typed(caption) : QString();
            return typed != nullptr;
        };
        CaseHooks().pickExportClasses = [this](QWidget*, const QStringList& classes, QStringList& chosen) {
            offered = classes;
            chosen = exportClasses;
            return !exportClasses.isEmpty();
        };
        CaseHooks().openFolder = [this](const QString& f) {
            opened = f;
            return true;
        };
        CaseHooks().exitProgram = [this] { ++exits; };
        CaseHooks().now = [] { return QDateTime(QDate(2024, 3, 5), QTime(9, 8, 7)); };
    }
    ~Hooks() { CaseHooks() = saved; }
    MessageRecorder guard;  // no test waits on a real message box
    CaseCommandHooks saved;
    QString category = U("出行");
    QString folder, importFile, opened;
    QStringList captions, offered, exportClasses;
    std::function<QString(const QString&)> typed;
    int exits = 0;
};

// Answers the real message boxes as they come: the one asking `target` with
// Esc or with the window manager's close (✕), every other with 是 or 确定.
class BoxDriver {
public:
    BoxDriver(const QString& target, bool closeBox) : target_(target), closeBox_(closeBox) {
        hex::SetMessageBoxHook({});
        QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
        timer_.start(10);
    }
    int asked = 0;  // times the target came
    QStringList seen;

private:
    void step() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || handled_.contains(box)) return;
        handled_ << box;
        seen << box->text();
        if (box->text() == target_) {
            ++asked;
            // To look at: the question with its three answers.
            QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
            box->grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/ask_save_changes.png"));
            if (closeBox_) box->close();
            else QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        QAbstractButton* b = box->button(QMessageBox::Yes);
        if (!b) b = box->button(QMessageBox::Ok);
        if (b) b->click();
    }
    QString target_;
    bool closeBox_;
    QTimer timer_;
    QList<QPointer<QMessageBox>> handled_;
};

// Six cases, each with its own comment file name, of which 1 and 2 are
// deleted: a compaction turns 3..6 into 1..4.
void StoreRenumberable() {
    std::vector<TRecordData> six;
    for (int i = 1; i <= 6; ++i) {
        six.push_back(Case("人" + std::to_string(i), {2020, 1, 1, 1, static_cast<int16_t>(i)}));
        six.back().remarkFile = "c" + std::to_string(i);
    }
    StoreCases(six);
    MRecordBase other;
    QVERIFY(other.Open(hex::AppPath("dat/Hexlore.db"), false) == 0);
    QVERIFY(other.Delete(1) && other.Delete(2));
}

// Another running copy of the program, a process of its own, works on the store.
void InAnotherProcess(const std::function<bool(MRecordBase&)>& work) {
    const std::string db = hex::AppPath("dat/Hexlore.db");
    const pid_t pid = fork();
    if (pid == 0) {
        MRecordBase other;
        _exit(other.Open(db, false) == 0 && work(other) ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

void CompactInAnotherProcess() {
    InAnotherProcess([](MRecordBase& other) { return other.Compact(nullptr) == 4; });
}

void DeleteAllInAnotherProcess() {
    InAnotherProcess([](MRecordBase& other) { return other.DeleteAllData(); });
}

// Case 1, 甲, with its own comment file c1.rtf, stored before the window opens.
void StoreCaseWithCommentFile() {
    TRecordData a = Case("甲", {2020, 1, 1, 1, 1});
    a.remarkFile = "c1";
    StoreCases({a});
}

// The comment folder of case 1 cannot be written until FreeCommentFolder.
// The superuser writes into any folder: the file's name is taken by a folder then.
QString BlockCommentFile(const TempAppDir& dir) {
    const QString folder = dir.path(QStringLiteral("Hexlore_f"));
    QDir().mkpath(folder);
    if (geteuid() == 0) QDir().mkpath(folder + QStringLiteral("/c1.rtf"));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    return folder;
}
void FreeCommentFolder(const QString& folder) {
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool Says(const MessageRecorder& rec, const QString& part) {
    for (const QString& t : rec.texts())
        if (t.contains(part)) return true;
    return false;
}

}  // namespace

class TestCaseCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InitGlobalObjects(); }
    void cleanupTestCase() { FreeGlobalObjects(); }

    void savingWithoutAChartIsRefused() {
        TempAppDir dir;
        Hooks hooks;
        auto w = OpenMain();
        MessageRecorder rec;
        Act(*w, "mnuF_save")->trigger();
        QCOMPARE(rec.texts(), QStringList{U("请先排一个正确的盘后再保存")});
        QCOMPARE(rec.seen[0].caption, U("提示"));
        QCOMPARE(StoredCount(), 0);
        CloseMain(*w);
    }

    void saveNewThenIntoTheOpenCase() {
        TempAppDir dir;
        Hooks hooks;
        hooks.category = U("外出新类");  // a category without a node yet (view by category)
        StoreCases({Case("张三", {2020, 1, 1, 10, 0}, "出行")});
        QVERIFY(QDir(dir.path(QStringLiteral("Hexlore_f"))).removeRecursively() || true);
        auto w = OpenMain();
        Act(*w, "pop_style_class")->trigger();
        w->EdtName->setText(U("李四"));
        MessageRecorder rec;
        QVERIFY2(Cast(*w, "123412"), qPrintable(rec.texts().join('|')));
        w->SbtoSave->click();
        QVERIFY(hooks.offered.contains(U("临时保存")));
        QCOMPARE(StoredCount(), 2);
        QVERIFY(CaseOpen);
        QCOMPARE(CurCaseId, 2);
        QCOMPARE(CurRecord.id, 2);
        QCOMPARE(w->SbtoSave->text(), U("存旧"));
        QCOMPARE(w->SbtoSave->palette().color(QPalette::ButtonText), QColor(Qt::blue));
        QCOMPARE(Stored(2).className, std::string("外出新类"));
        // The comment folder is made on the first save.
        QVERIFY(QFileInfo::exists(QString::fromStdString(CurCommentPath)));
        QCOMPARE(NodeTexts(w->Tree), U("出行 外出新类").split(' '));
        QCOMPARE(w->Tree->topLevelItem(1)->child(0)->text(0), U("李四     公2024-03-05 14:25 要问的事情"));
        QCOMPARE(w->ShownCaseCount, 2);
        QVERIFY(rec.seen.empty());

        // Re-charting with an unmodified comment offers nothing.
        w->EdtEvent->setText(U("改过的问题"));
        QVERIFY(Cast(*w, "123412"));
        QVERIFY(rec.seen.empty());
        // A comment with bold, colour and Chinese text goes into the open case.
        w->RedtPingYu->clear();
        QTextCursor c(w->RedtPingYu->document());
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        bold.setForeground(QColor(255, 0, 0));
        c.insertText(U("应期午月"), bold);
        c.insertText(U("，吉。'引号'"), QTextCharFormat());
        w->SbtoSave->click();
        QCOMPARE(rec.texts(), (QStringList{U("要修改“李四”这条记录吗？"), U("已保存编辑后的案例。")}));
        QCOMPARE(Stored(2).remarkText, std::string("应期午月，吉。引号"));
        QCOMPARE(Stored(2).cast.question, std::string("改过的问题"));
        QVERIFY(!w->RedtPingYu->document()->isModified());
        QVERIFY(FindCaseNode(*w, 2)->text(0).endsWith(U("改过的问题")));

        // Opened again, the comment keeps its formats.
        w->RedtPingYu->setPlainText(U("别的"));
        w->RedtPingYu->document()->setModified(false);
        Select(*w, 2);
        Act(*w, "pop_ming_pai")->trigger();
        QCOMPARE(w->RedtPingYu->toPlainText(), U("应期午月，吉。'引号'"));
        QTextCursor at(w->RedtPingYu->document());
        at.setPosition(1);
        QVERIFY(at.charFormat().fontWeight() >= QFont::DemiBold);
        QCOMPARE(at.charFormat().foreground().color(), QColor(255, 0, 0));
        at.setPosition(6);
        QVERIFY(at.charFormat().fontWeight() < QFont::DemiBold);
        CloseMain(*w);
    }

    void aCommentComesBackAtTheSizeItWasWrittenIn() {
        TempAppDir dir;
        Hooks hooks;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1}), Case("乙", {2020, 2, 2, 2, 2})});
        auto w = OpenMain();
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();
        // The comment box writes in the interface font, sized in pixels.
        const int pixels = w->RedtPingYu->font().pixelSize();
        QVERIFY(pixels > 0);
        TypeComment(*w, U("按像素写的评语"));
        MessageRecorder rec;
        w->SbtoSave->click();
        Select(*w, 2);
        Act(*w, "pop_ming_pai")->trigger();
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();
        QCOMPARE(w->RedtPingYu->toPlainText(), U("按像素写的评语"));
        QTextCursor at(w->RedtPingYu->document());
        at.setPosition(2);
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
        QCOMPARE(qRound(at.charFormat().fontPointSize() * dpi / 72.0), pixels);
        CloseMain(*w);
    }

    void savingAStoredCaseWithoutNodeSaysNothing() {
        TempAppDir dir;
        Hooks hooks;
        StoreCases({Case("张三", {2020, 1, 1, 10, 0})});
        auto w = OpenMain();
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();
        QVERIFY(w->ChartValid);
        w->Tree->clear();
        MessageRecorder rec;
        w->RedtPingYu->setPlainText(U("新评语"));
        SaveCase(*w);
        QCOMPARE(rec.texts(), QStringList{U("要修改“张三”这条记录吗？")});
        QCOMPARE(Stored(1).remarkText, std::string("新评语"));
        CloseMain(*w);
    }

    void openingACase() {
        TempAppDir dir;
        Hooks hooks;
        TRecordData a = Case("王五", {2021, 6, 7, 8, 9}, "疾病", 0, "112233");
        a.cast.useGod = 3;
        a.cast.birthYear = 0;  // shown as -1
        a.cast.question = "问病";
        StoreCases({a});
        auto w = OpenMain();
        Select(*w, 1);
        // Double click opens as the menu item does.
        emit w->Tree->itemDoubleClicked(w->Tree->currentItem(), 0);
        QVERIFY(CaseOpen);
        QCOMPARE(CurCaseId, 1);
        QCOMPARE(w->EdtName->text(), U("王五"));
        QCOMPARE(w->EdtEvent->text(), U("问病"));
        QCOMPARE(w->CboYong->currentIndex(), 3);
        QCOMPARE(w->LedtNian->text(), QStringLiteral("-1"));
        QCOMPARE(w->CastMethodName, std::string("铜钱起卦"));
        // No comment file: the stored text.
        QCOMPARE(w->RedtPingYu->toPlainText(), U("评语王五"));
        QVERIFY(w->ChartValid);
        QCOMPARE(w->ChartEngine->Cast().mainLines, std::string("112233"));
        QCOMPARE(w->CastTimeClock[0], int16_t{2021});
        QCOMPARE(w->SbtoSave->text(), U("存旧"));
        // Re-charting the opened case keeps the querent's sex.
        QVERIFY(Cast(*w, "112233"));
        QCOMPARE(CurRecord.cast.sex, uint8_t{0});
        // Selecting a category node and opening does nothing.
        Act(*w, "pop_style_class")->trigger();
        w->Tree->setCurrentItem(w->Tree->topLevelItem(0));
        MessageRecorder rec;
        Act(*w, "pop_ming_pai")->trigger();
        QVERIFY(rec.seen.empty());
        CloseMain(*w);
    }

    void promptBeforeOpeningAnotherSavesIntoTheOldCase() {
        TempAppDir dir;
        Hooks hooks;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1}), Case("乙", {2020, 2, 2, 2, 2})});
        auto w = OpenMain();
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();
        TypeComment(*w, U("甲的新评语"));
        Select(*w, 2);
        MessageRecorder rec;
        Act(*w, "pop_ming_pai")->trigger();
        QCOMPARE(rec.texts().mid(0, 2), (QStringList{U("当前评语文本已改变，要保存吗？"), U("要修改“甲”这条记录吗？")}));
        QCOMPARE(Stored(1).remarkText, std::string("甲的新评语"));
        QCOMPARE(Stored(2).remarkText, std::string("评语乙"));
        QCOMPARE(CurCaseId, 2);
        CloseMain(*w);
    }

    // Where 否 would drop the edited comment, Esc and ✕ on the question take
    // back the command instead: nothing is saved, nothing is lost.
    void escOrTheCloseBoxOnAQuestionThatDiscardsTakesTheCommandBack_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("closeBox");
        for (const char* c : {"close", "open another", "new case", "restore", "search hit", "script editor"}) {
            QTest::newRow((std::string(c) + ", Esc").c_str()) << QString::fromLatin1(c) << false;
            QTest::newRow((std::string(c) + ", close box").c_str()) << QString::fromLatin1(c) << true;
        }
    }
    void escOrTheCloseBoxOnAQuestionThatDiscardsTakesTheCommandBack() {
        QFETCH(QString, command);
        QFETCH(bool, closeBox);
        TempAppDir dir;
        Hooks hooks;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1}), Case("乙", {2020, 2, 2, 2, 2})});
        auto w = OpenMain();
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();
        QCOMPARE(CurCaseId, 1);
        if (command == QLatin1String("script editor")) {
            QDir().mkpath(dir.path(QStringLiteral("script")));
            dir.write(QStringLiteral("script/a.lua"), QStringLiteral("-- a\r\n"));
            TFrmScriptEdit editor;
            editor.ScriptFile = dir.path(QStringLiteral("script/a.lua")).toStdString();
            editor.show();
            QApplication::processEvents();
            QTest::keyClicks(editor.Memo1, QStringLiteral("x"));
            {
                BoxDriver driver(U("脚本已变动，要修改吗？"), closeBox);
                editor.close();
                QCOMPARE(driver.asked, 1);
            }
            QVERIFY(editor.isVisible());
            QVERIFY(editor.Memo1->document()->isModified());
            QVERIFY(editor.Memo1->toPlainText().contains(QLatin1Char('x')));
            QCOMPARE(dir.read(QStringLiteral("script/a.lua")), QStringLiteral("-- a\r\n"));
            MessageRecorder no(QMessageBox::No);
            editor.close();
            CloseMain(*w);
            return;
        }
        TypeComment(*w, U("甲的新评语"));
        const TRecordData before = Stored(1);
        const QString question = U("当前评语文本已改变，要保存吗？");
        {
            BoxDriver driver(question, closeBox);
            if (command == QLatin1String("close")) {
                w->close();
            } else if (command == QLatin1String("open another")) {
                Select(*w, 2);
                emit w->Tree->itemDoubleClicked(w->Tree->currentItem(), 0);
            } else if (command == QLatin1String("new case")) {
                w->BtoNewGua->click();
            } else if (command == QLatin1String("restore")) {
                QDir().mkpath(dir.path(QStringLiteral("backup/Hexlore_f")));
                dir.write(QStringLiteral("backup/Hexlore.db"), QString());
                hooks.folder = dir.path(QStringLiteral("backup"));
                Act(*w, "filesend")->trigger();
            } else {
                SearchHit hit;
                hit.cast = Stored(2).cast;
                hit.caseId = -1;
                OpenFoundCase(*w, 0, hit);
            }
            QApplication::processEvents();
            QCOMPARE(driver.asked, 1);
        }
        hooks.guard.seen.clear();
        hex::SetMessageBoxHook([&](const hex::MessageBoxRequest& r) {
            hooks.guard.seen.push_back(r);
            return QMessageBox::Ok;
        });
        // The window and the open case stay, with the edit in the editor and
        // nothing of it written anywhere.
        QVERIFY(w->isVisible());
        QVERIFY(!w->Closing());
        QVERIFY(CaseOpen);
        QCOMPARE(CurCaseId, 1);
        QCOMPARE(w->RedtPingYu->toPlainText(), U("甲的新评语"));
        QVERIFY(w->RedtPingYu->document()->isModified());
        QCOMPARE(Stored(1).remarkText, before.remarkText);
        QCOMPARE(hooks.exits, 0);
        QCOMPARE(StoredCount(), 2);
        MessageRecorder end;
        end.answers = {QMessageBox::Yes, QMessageBox::No};
        w->close();
        QVERIFY(!w->isVisible());
    }

    void commentPromptBeforeACastKeepsTheOldChart() {
        TempAppDir dir;
        Hooks hooks;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1}, "出行", 1, "123412")});
        auto w = OpenMain();
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();
        TypeComment(*w, U("起卦前的评语"));
        w->EdtName->setText(U("改名"));
        MessageRecorder rec;
        QVERIFY(Cast(*w, "444444"));
        QCOMPARE(rec.texts().first(), U("当前评语文本已改变，要保存吗？"));
        const TRecordData row = Stored(1);
        QCOMPARE(row.remarkText, std::string("起卦前的评语"));
        QCOMPARE(row.cast.mainLines, std::string("123412"));
        QCOMPARE(row.cast.name, std::string("甲"));
        QVERIFY(!w->RedtPingYu->document()->isModified());
        CloseMain(*w);
    }

    void deletingCases() {
        TempAppDir dir;
        Hooks hooks;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1}), Case("乙", {2020, 2, 2, 2, 2}), Case("丙", {2020, 3, 3, 3, 3})});
        auto w = OpenMain();
        MessageRecorder rec;
        w->Tree->setCurrentItem(nullptr);
        Act(*w, "pop_ming_delete")->trigger();
        QCOMPARE(rec.texts(), QStringList{U("请先选择一个案例！")});
        rec.seen.clear();

        // Not the open case: one question, row, comment file and node go.
        dir.write(QStringLiteral("Hexlore_f/n.rtf"), QStringLiteral("x"));
        Select(*w, 2);
        Act(*w, "pop_ming_delete")->trigger();
        QCOMPARE(rec.texts(), QStringList{U("确定要删除“乙”这个卦例吗？")});
        QCOMPARE(rec.seen[0].defaultButton, QMessageBox::No);
        QCOMPARE(StoredCount(), 2);
        QVERIFY(!FindCaseNode(*w, 2));
        QCOMPARE(w->ShownCaseCount, 2);

        // The open case asks twice; No to the second keeps everything.
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();
        QVERIFY(w->ChartValid);
        rec.seen.clear();
        rec.answers = {QMessageBox::Yes, QMessageBox::No};
        Act(*w, "pop_ming_delete")->trigger();
        QCOMPARE(rec.texts(), (QStringList{U("确定要删除“甲”这个卦例吗？"), U("确定要删除当前正在查看的卦例吗？")}));
        QCOMPARE(StoredCount(), 2);
        QVERIFY(w->ChartValid);
        // Yes: the case is deleted and closed.
        Act(*w, "pop_ming_delete")->trigger();
        QCOMPARE(StoredCount(), 1);
        QVERIFY(!w->ChartValid);
        QVERIFY(!CaseOpen);
        QCOMPARE(CurRecord.id, 0);
        QCOMPARE(w->SbtoSave->text(), U("存新"));
        QVERIFY(w->Redt->toPlainText().isEmpty());
        CloseMain(*w);
    }

    // Another running copy compacted: the ids of this window name other
    // cases now. Saving into the open case is refused instead of overwriting
    // another one, the open case becomes a new one and the tree is read again.
    void aSaveAfterAnotherCopyCompactedReloadsTheTree() {
        TempAppDir dir;
        Hooks hooks;
        std::vector<TRecordData> six;
        for (int i = 1; i <= 6; ++i) six.push_back(Case("人" + std::to_string(i), {2020, 1, 1, 1, static_cast<int16_t>(i)}));
        StoreCases(six);
        {
            MRecordBase other;
            QVERIFY(other.Open(hex::AppPath("dat/Hexlore.db"), false) == 0);
            QVERIFY(other.Delete(1) && other.Delete(2));
        }
        auto w = OpenMain();
        Select(*w, 3);
        Act(*w, "pop_ming_pai")->trigger();
        QVERIFY(w->ChartValid);
        {
            MRecordBase other;
            QVERIFY(other.Open(hex::AppPath("dat/Hexlore.db"), false) == 0);
            QCOMPARE(other.Compact(nullptr), 4);  // 3..6 become 1..4
        }
        MessageRecorder rec;
        TypeComment(*w, U("新评语"));
        SaveCase(*w);
        QCOMPARE(rec.texts().size(), 2);
        QVERIFY(rec.texts()[1].contains(U("编号已经改变")));
        QCOMPARE(Stored(3).cast.name, std::string("人5"));
        QCOMPARE(Stored(3).remarkText, std::string("评语人5"));
        QVERIFY(!CaseOpen);
        QCOMPARE(w->SbtoSave->text(), U("存新"));
        WaitForCaseLoader(*w);
        QTRY_VERIFY(FindCaseNode(*w, 1));
        QCOMPARE(w->ShownCaseCount, 4);
        QVERIFY(!FindCaseNode(*w, 5));
        QVERIFY(FindCaseNode(*w, 3)->text(0).startsWith(U("人5")));
        CloseMain(*w);
    }

    // Saving the open case was refused after another copy renumbered the
    // cases; opening a case from the reloaded tree, as the refusal advises,
    // asks about the edited comment first, and 是 saves it into the case that
    // was open, under the id it has now.
    void reopeningAfterAnotherCopyRenumberedOffersTheEditedComment_data() {
        QTest::addColumn<int>("opened");
        QTest::addColumn<bool>("gone");
        QTest::newRow("the same case again") << 3 << false;
        QTest::newRow("another case") << 4 << false;
        QTest::newRow("its case deleted meanwhile") << 4 << true;
    }
    void reopeningAfterAnotherCopyRenumberedOffersTheEditedComment() {
        QFETCH(int, opened);
        QFETCH(bool, gone);
        TempAppDir dir;
        Hooks hooks;
        StoreRenumberable();
        auto w = OpenMain();
        Select(*w, 5);
        Act(*w, "pop_ming_pai")->trigger();
        QCOMPARE(w->EdtName->text(), U("人5"));
        TypeComment(*w, U("改过的评语"));
        CompactInAnotherProcess();
        MessageRecorder rec;
        SaveCase(*w);
        QVERIFY(Says(rec, U("编号已经改变")));
        QCOMPARE(w->RedtPingYu->toPlainText(), U("改过的评语"));
        WaitForCaseLoader(*w);
        QTRY_VERIFY(!CaseTreeLoading(*w) && FindCaseNode(*w, 1));
        QVERIFY(FindCaseNode(*w, 3)->text(0).startsWith(U("人5")));
        rec.seen.clear();
        if (gone) {
            MRecordBase other;
            QVERIFY(other.Open(hex::AppPath("dat/Hexlore.db"), false) == 0);
            QVERIFY(other.Delete(3));
        }
        Select(*w, opened);
        emit w->Tree->itemDoubleClicked(w->Tree->currentItem(), 0);
        if (gone) {
            // Nowhere to save it: the case does not open and the text stays.
            QCOMPARE(rec.texts(), (QStringList{U("当前评语文本已改变，要保存吗？"),
                                               U("原来打开的案例已经不在案例数据中，评语无法保存到这个案例！")}));
            QVERIFY(!CaseOpen);
            QCOMPARE(w->RedtPingYu->toPlainText(), U("改过的评语"));
            QCOMPARE(w->EdtName->text(), U("人5"));
            // Answering 否 lets it go.
            rec.answers = {QMessageBox::No};
            emit w->Tree->itemDoubleClicked(w->Tree->currentItem(), 0);
            QVERIFY(CaseOpen);
            QCOMPARE(w->RedtPingYu->toPlainText(), U("评语人6"));
            CloseMain(*w);
            return;
        }
        QCOMPARE(rec.texts().mid(0, 2), (QStringList{U("当前评语文本已改变，要保存吗？"), U("要修改“人5”这条记录吗？")}));
        QCOMPARE(Stored(3).remarkText, std::string("改过的评语"));
        QCOMPARE(Stored(1).remarkText, std::string("评语人3"));
        QCOMPARE(Stored(4).remarkText, std::string("评语人6"));
        QVERIFY(CaseOpen);
        QCOMPARE(CurCaseId, opened);
        QCOMPARE(w->RedtPingYu->toPlainText(), opened == 3 ? U("改过的评语") : U("评语人6"));
        CloseMain(*w);
    }

    // An id from before another copy's compaction names another case now:
    // opening through it (from the tree, a search result or a chart search
    // hit) says so, opens nothing and reads the tree again.
    void openingThroughAnIdFromBeforeAnotherCopysCompaction_data() {
        QTest::addColumn<QString>("from");
        QTest::newRow("tree") << QStringLiteral("tree");
        QTest::newRow("search result") << QStringLiteral("search");
        QTest::newRow("chart search hit") << QStringLiteral("chart");
    }
    void openingThroughAnIdFromBeforeAnotherCopysCompaction() {
        QFETCH(QString, from);
        TempAppDir dir;
        Hooks hooks;
        StoreRenumberable();
        auto w = OpenMain();
        QVERIFY(FindCaseNode(*w, 3)->text(0).startsWith(U("人3")));
        CompactInAnotherProcess();  // 人3 is 1 now, and 3 is 人5
        MessageRecorder rec;
        if (from == QStringLiteral("tree")) {
            Select(*w, 3);
            emit w->Tree->itemDoubleClicked(w->Tree->currentItem(), 0);
        } else if (from == QStringLiteral("search")) {
            auto shown = searchtest::WhenShown<TFrmSameName>([](TFrmSameName* d) { d->BtnSee->click(); });
            ShowSearchResults(*w, {3});
            QVERIFY(*shown);
        } else {
            SearchHit hit;
            hit.caseId = 3;
            OpenFoundCase(*w, 0, hit);
        }
        QVERIFY2(Says(rec, U("编号已经改变")), qPrintable(rec.texts().join('|')));
        QVERIFY(!CaseOpen);
        QVERIFY(!w->ChartValid);
        QVERIFY(w->EdtName->text() != U("人5"));
        WaitForCaseLoader(*w);
        QTRY_VERIFY(!CaseTreeLoading(*w) && FindCaseNode(*w, 1));
        QCOMPARE(w->ShownCaseCount, 4);
        QVERIFY(FindCaseNode(*w, 1)->text(0).startsWith(U("人3")));
        // From the tree read again, the id opens the case it shows.
        Select(*w, 3);
        Act(*w, "pop_ming_pai")->trigger();
        QVERIFY(CaseOpen);
        QCOMPARE(w->EdtName->text(), U("人5"));
        CloseMain(*w);
    }

    // Another copy deleted every case: 存旧, opening a case from the tree and
    // 存新 each say so and read the tree again; 存新 then saves into the
    // store as it now is.
    void afterAnotherCopyDeletedEveryCase_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("存旧") << QStringLiteral("save");
        QTest::newRow("double click") << QStringLiteral("open");
        QTest::newRow("存新") << QStringLiteral("new");
    }
    void afterAnotherCopyDeletedEveryCase() {
        QFETCH(QString, command);
        TempAppDir dir;
        Hooks hooks;
        StoreRenumberable();
        auto w = OpenMain();
        QCOMPARE(w->ShownCaseCount, 4);
        if (command != QStringLiteral("new")) {
            Select(*w, 5);
            Act(*w, "pop_ming_pai")->trigger();
            QVERIFY(CaseOpen);
        } else {
            QVERIFY(Cast(*w, "123412"));
        }
        TypeComment(*w, U("改过的评语"));
        DeleteAllInAnotherProcess();
        MessageRecorder rec;
        if (command == QStringLiteral("save")) {
            SaveCase(*w);
        } else if (command == QStringLiteral("open")) {
            rec.answers = {QMessageBox::No};  // the edited comment is let go
            Select(*w, 3);
            emit w->Tree->itemDoubleClicked(w->Tree->currentItem(), 0);
        } else {
            SaveCase(*w);
        }
        QVERIFY2(Says(rec, U("已被另一个正在运行的本软件全部删除")), qPrintable(rec.texts().join('|')));
        QVERIFY(!CaseOpen);
        WaitForCaseLoader(*w);
        QTRY_VERIFY(!CaseTreeLoading(*w));
        QCOMPARE(w->ShownCaseCount, 0);
        QVERIFY(!FindCaseNode(*w, 3));
        // 存新 offers the categories of a new store and saves as case 1.
        QVERIFY(Cast(*w, "123412"));
        rec.seen.clear();
        hooks.offered.clear();
        SaveCase(*w);
        QVERIFY2(!hooks.offered.isEmpty(), qPrintable(rec.texts().join('|')));
        QVERIFY(CaseOpen);
        QCOMPARE(CurCaseId, 1);
        QCOMPARE(StoredCount(), 1);
        QVERIFY(FindCaseNode(*w, 1));
        CloseMain(*w);
    }

    // 存旧 with a comment folder that cannot be written: the comment is said
    // not saved, the edited text stays, and the case reads back as before.
    // Two copies on one store (a folder opened from two machines): the
    // other copy saved, moved or re-filed the case this window has open.
    // 存旧 says so and asks instead of overwriting; each answer is kept to.
    void aSaveOverAnotherCopysWorkAsks_data() {
        QTest::addColumn<int>("change");  // 0 comment, 1 moved, 2 category renamed
        QTest::addColumn<QString>("says");
        QTest::newRow("the other saved its comment") << 0 << U("评语");
        QTest::newRow("the other moved the case") << 1 << U("婚姻");
        QTest::newRow("the other renamed its category") << 2 << U("远行");
    }
    void aSaveOverAnotherCopysWorkAsks() {
        QFETCH(int, change);
        QFETCH(QString, says);
        TempAppDir dir;
        Hooks hooks;
        StoreCaseWithCommentFile();
        auto w = OpenMain();
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();
        TypeComment(*w, U("甲这边写的"));
        {
            MRecordBase other;
            QVERIFY(other.Open(hex::AppPath("dat/Hexlore.db"), false) == 0);
            TRecordData r;
            QVERIFY(other.SelectById(1, r));
            if (change == 0) r.remarkText = "乙那边写的";
            if (change == 1) r.className = "婚姻";
            if (change == 2) QVERIFY(SetCasesCategory(other, {1}, "远行").empty());
            else QVERIFY(other.Update(1, r));
        }
        const TRecordData theirs = Stored(1);
        MessageRecorder rec;
        // 取消: nothing is written, the edit stays.
        rec.answers = {QMessageBox::Yes, QMessageBox::Cancel};
        w->SbtoSave->click();
        QCOMPARE(rec.seen.size(), size_t(2));
        QVERIFY2(rec.seen[1].text.contains(says) && rec.seen[1].text.contains(U("没有保存")), qPrintable(rec.seen[1].text));
        QVERIFY(rec.seen[1].text.contains(U("重新载入")) && rec.seen[1].text.contains(U("另存为")));
        QVERIFY(!rec.texts().contains(U("已保存编辑后的案例。")));
        QCOMPARE(Stored(1).remarkText, theirs.remarkText);
        QCOMPARE(Stored(1).className, theirs.className);
        QVERIFY(w->RedtPingYu->document()->isModified());
        QVERIFY(CaseOpen);
        // 否: the edit becomes a new case; the other's case stays as it left it.
        rec.seen.clear();
        rec.answers = {QMessageBox::Yes, QMessageBox::No};
        w->SbtoSave->click();
        QCOMPARE(StoredCount(), 2);
        QCOMPARE(Stored(2).remarkText, std::string("甲这边写的"));
        QCOMPARE(Stored(1).remarkText, theirs.remarkText);
        QCOMPARE(Stored(1).className, theirs.className);
        QCOMPARE(CurCaseId, 2);
        QVERIFY(!w->RedtPingYu->document()->isModified());
        CloseMain(*w);
    }

    void reloadingAfterAnotherCopysSaveShowsItsWork() {
        TempAppDir dir;
        Hooks hooks;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1})});
        auto w = OpenMain();
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();
        TypeComment(*w, U("甲这边写的"));
        {
            MRecordBase other;
            QVERIFY(other.Open(hex::AppPath("dat/Hexlore.db"), false) == 0);
            TRecordData r;
            QVERIFY(other.SelectById(1, r));
            r.remarkText = "乙那边写的";
            QVERIFY(other.Update(1, r));
        }
        MessageRecorder rec;
        rec.answers = {QMessageBox::Yes, QMessageBox::Yes};
        w->SbtoSave->click();
        QCOMPARE(w->RedtPingYu->toPlainText(), U("乙那边写的"));
        QVERIFY(!w->RedtPingYu->document()->isModified());
        QVERIFY(CaseOpen);
        QCOMPARE(CurCaseId, 1);
        // Now it saves over what it shows.
        rec.seen.clear();
        rec.answers.clear();
        TypeComment(*w, U("看过之后再写"));
        w->SbtoSave->click();
        QCOMPARE(rec.texts(), (QStringList{U("要修改“甲”这条记录吗？"), U("已保存编辑后的案例。")}));
        QCOMPARE(Stored(1).remarkText, std::string("看过之后再写"));
        CloseMain(*w);
    }

    // The other copy deleted the open case: 存旧 and the close say why and
    // offer a new case; a double click on a deleted case says so too.
    void aCaseAnotherCopyDeleted() {
        TempAppDir dir;
        Hooks hooks;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1}), Case("乙", {2020, 1, 1, 1, 2})});
        auto w = OpenMain();
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();
        TypeComment(*w, U("甲这边写的"));
        {
            MRecordBase other;
            QVERIFY(other.Open(hex::AppPath("dat/Hexlore.db"), false) == 0);
            QVERIFY(other.Delete(1) && other.Delete(2));
        }
        MessageRecorder rec;
        rec.answers = {QMessageBox::Yes, QMessageBox::No};
        w->SbtoSave->click();
        QCOMPARE(rec.seen.size(), size_t(2));
        QVERIFY2(rec.seen[1].text.contains(U("删除")) && rec.seen[1].text.contains(U("另存为一个新案例")),
                 qPrintable(rec.seen[1].text));
        QVERIFY(!rec.texts().contains(U("无法修改案例！")));
        QVERIFY(w->RedtPingYu->document()->isModified());
        // The close asks the same and, refused, keeps the window and the edit.
        rec.seen.clear();
        rec.answers = {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes, QMessageBox::No};
        QVERIFY(!w->close());
        QVERIFY(Says(rec, U("另存为一个新案例")));
        QVERIFY(w->RedtPingYu->document()->isModified());
        // A double click on the other deleted case: said, and its line goes.
        rec.seen.clear();
        rec.answers.clear();
        w->RedtPingYu->document()->setModified(false);
        Select(*w, 2);
        const int shown = w->ShownCaseCount;
        emit w->Tree->itemDoubleClicked(w->Tree->currentItem(), 0);
        QCOMPARE(rec.seen.size(), size_t(1));
        QVERIFY2(rec.seen[0].text.contains(U("已经不在案例数据中")), qPrintable(rec.seen[0].text));
        QVERIFY(!FindCaseNode(*w, 2));
        QCOMPARE(w->ShownCaseCount, shown - 1);
        // Yes to the new case: the edit is kept as one.
        Select(*w, 1);
        TypeComment(*w, U("甲这边写的"));
        rec.answers = {QMessageBox::Yes, QMessageBox::Yes};
        w->SbtoSave->click();
        QCOMPARE(StoredCount(), 1);
        QCOMPARE(Stored(3).remarkText, std::string("甲这边写的"));
        CloseMain(*w);
    }

    // Cases the other copy saved after this one started are found.
    void casesAnotherCopySavedAreFound() {
        TempAppDir dir;
        Hooks hooks;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1})});
        auto w = OpenMain();
        {
            MRecordBase other;
            QVERIFY(other.Open(hex::AppPath("dat/Hexlore.db"), false) == 0);
            TRecordData r = Case("乙后存", {2020, 1, 1, 1, 2});
            QVERIFY(other.Insert(r) == 2);
        }
        MessageRecorder rec;
        QVERIFY(!FindCaseNode(*w, 2));
        // 模糊查找 finds it, and it opens.
        hooks.typed = [](const QString&) { return U("乙后存"); };
        int lines = -1;
        auto results = searchtest::WhenShown<TFrmSameName>([&lines](TFrmSameName* d) {
            lines = d->LstRecord->count();
            QTest::mouseClick(d->BtnSee, Qt::LeftButton);
        });
        Act(*w, "pop_s_mohu")->trigger();
        QVERIFY(*results);
        QCOMPARE(lines, 1);
        QVERIFY(rec.seen.empty());
        QCOMPARE(CurCaseId, 2);
        // 刷新显示 shows what the other saved next.
        {
            MRecordBase other;
            QVERIFY(other.Open(hex::AppPath("dat/Hexlore.db"), false) == 0);
            TRecordData r = Case("丙又存", {2020, 1, 1, 1, 3});
            QVERIFY(other.Insert(r) == 3);
        }
        Act(*w, "N28")->trigger();
        QVERIFY(FindCaseNode(*w, 3));
        QVERIFY(FindCaseNode(*w, 2));
        QVERIFY(FindCaseNode(*w, 1));
        QVERIFY(rec.seen.empty());
        CloseMain(*w);
    }

    void aCommentThatCannotBeWrittenIsNotReportedSaved() {
        TempAppDir dir;
        Hooks hooks;
        StoreCaseWithCommentFile();
        auto w = OpenMain();
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();
        TypeComment(*w, U("新评语"));
        const QString folder = BlockCommentFile(dir);
        MessageRecorder rec;
        SaveCase(*w);
        FreeCommentFolder(folder);
        QCOMPARE(rec.texts().size(), 2);
        QCOMPARE(rec.texts()[0], U("要修改“甲”这条记录吗？"));
        QVERIFY2(rec.texts()[1].startsWith(U("无法写入评语文件：")), qPrintable(rec.texts()[1]));
        QVERIFY(rec.texts()[1].contains(U("编辑后的评语没有保存")));
        QCOMPARE(w->RedtPingYu->toPlainText(), U("新评语"));
        QVERIFY(w->RedtPingYu->document()->isModified());
        QCOMPARE(Stored(1).remarkText, std::string("评语甲"));
        // Once the folder can be written, the same save goes through.
        QDir(folder + QStringLiteral("/c1.rtf")).removeRecursively();
        rec.seen.clear();
        SaveCase(*w);
        QCOMPARE(rec.texts().back(), U("已保存编辑后的案例。"));
        QCOMPARE(Stored(1).remarkText, std::string("新评语"));
        QVERIFY(QFileInfo(folder + QStringLiteral("/c1.rtf")).isFile());
        CloseMain(*w);
    }

    // 存新 with a comment folder that cannot be written says so and saves
    // nothing. A case whose row names a comment file that is missing (as
    // such a save used to leave) keeps its name: the next case of the same
    // querent in the same minute gets a file of its own.
    void aNewCaseGetsACommentFileOfItsOwn() {
        TempAppDir dir;
        Hooks hooks;
        auto w = OpenMain();
        w->EdtName->setText(U("某人"));
        const QString folder = dir.path(QStringLiteral("Hexlore_f"));
        QVERIFY(QDir().mkpath(folder));
        // The superuser writes into any folder: the comment folder is a file then.
        if (geteuid() == 0) {
            QVERIFY(QDir(folder).removeRecursively());
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        MessageRecorder rec;
        QVERIFY(Cast(*w, "123412"));
        TypeComment(*w, U("第一个"));
        SaveCase(*w);
        if (geteuid() == 0) QVERIFY(QFile::remove(folder) && QDir().mkpath(folder));
        else QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(rec.texts().size(), 1);
        QVERIFY2(rec.texts()[0].startsWith(U("无法写入评语文件：")), qPrintable(rec.texts()[0]));
        QVERIFY(rec.texts()[0].contains(U("案例没有保存")));
        QCOMPARE(StoredCount(), 0);
        QVERIFY(!CaseOpen);
        QCOMPARE(w->SbtoSave->text(), U("存新"));
        QCOMPARE(w->RedtPingYu->toPlainText(), U("第一个"));
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());

        // Once the folder can be written the same save goes through.
        rec.seen.clear();
        SaveCase(*w);
        QCOMPARE(StoredCount(), 1);
        QVERIFY(rec.seen.empty());
        const TRecordData first = Stored(1);
        const QString firstFile = folder + QStringLiteral("/") + QString::fromStdString(first.remarkFile) +
                                  QStringLiteral(".rtf");
        QCOMPARE(QString::fromStdString(CurCommentPath), firstFile);
        QVERIFY(QFile::remove(firstFile));
        w->BtoNewGua->click();
        QVERIFY(Cast(*w, "123412"));
        TypeComment(*w, U("第二个"));
        SaveCase(*w);
        QCOMPARE(StoredCount(), 2);
        const TRecordData second = Stored(2);
        QCOMPARE(second.cast.date, first.cast.date);
        QVERIFY(second.remarkFile != first.remarkFile);
        QCOMPARE(Stored(1).remarkFile, first.remarkFile);
        // Each case opens with its own comment.
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();
        QCOMPARE(w->RedtPingYu->toPlainText(), U("第一个"));
        Select(*w, 2);
        Act(*w, "pop_ming_pai")->trigger();
        QCOMPARE(w->RedtPingYu->toPlainText(), U("第二个"));
        CloseMain(*w);
    }

    // "添加db文件" and "整理数据" end the program: before that they run the
    // close steps as the close box does (the edited comment is offered, the
    // settings are written), without asking whether to quit.
    void commandsThatEndTheProgramRunTheCloseStepsFirst_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("import") << QStringLiteral("db1");
        QTest::newRow("compaction") << QStringLiteral("N30");
    }
    void commandsThatEndTheProgramRunTheCloseStepsFirst() {
        QFETCH(QString, command);
        TempAppDir dir;
        Hooks hooks;
        QTemporaryDir scratch;
        StoreNumbered(500);
        hooks.importFile = scratch.path() + QStringLiteral("/more.db");
        {
            MRecordBase more;
            QCOMPARE(more.Open(hooks.importFile.toStdString(), false), 0);
            TRecordData r = Case("加", {2021, 1, 1, 1, 1});
            QVERIFY(more.Insert(r) > 0);
        }
        auto w = OpenMain();
        Select(*w, 500);
        Act(*w, "pop_ming_pai")->trigger();
        QVERIFY(CaseOpen);
        TypeComment(*w, U("结束前的评语"));
        QFile::remove(dir.path(QStringLiteral("dat/hxinit.ini")));
        MessageRecorder rec;
        Act(*w, command.toLatin1().constData())->trigger();
        QCOMPARE(hooks.exits, 1);
        QVERIFY2(rec.texts().contains(U("当前评语文本已改变，要保存吗？")), qPrintable(rec.texts().join('|')));
        QVERIFY(!rec.texts().contains(U("确定要关闭软件吗？")));
        QCOMPARE(Stored(500).remarkText, std::string("结束前的评语"));
        QVERIFY(dir.exists(QStringLiteral("dat/hxinit.ini")));
        QVERIFY(!w->isVisible());
        CloseMain(*w);
    }

    void movingACase() {
        TempAppDir dir;
        Hooks hooks;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1}, "出行"), Case("乙", {2020, 2, 2, 2, 2}, "疾病"),
                    Case("丙", {2020, 3, 3, 3, 3}, "婚姻", 0)});
        auto w = OpenMain();
        QMenu* move = w->findChild<QMenu*>(QStringLiteral("pop_ming_move"));
        // The list view offers nothing.
        Select(*w, 3);
        emit w->PopGuaLi->aboutToShow();
        QVERIFY(move->actions().isEmpty());

        Act(*w, "pop_style_class")->trigger();
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();  // the moved case is the open one
        emit w->PopGuaLi->aboutToShow();
        QStringList offered;
        for (QAction* a : move->actions()) offered << a->text();
        QCOMPARE(offered, U("疾病 婚姻").split(' '));
        move->actions().at(1)->trigger();
        QCOMPARE(Stored(1).className, std::string("婚姻"));
        QCOMPARE(CurRecord.className, std::string("婚姻"));
        QTreeWidgetItem* moved = FindCaseNode(*w, 1);
        QVERIFY(moved);
        QCOMPARE(moved->parent()->text(0), U("婚姻"));
        // Saving the open case keeps it in its new category.
        MessageRecorder rec;
        SaveCase(*w);
        QCOMPARE(Stored(1).className, std::string("婚姻"));
        CloseMain(*w);
    }

    void newCase() {
        TempAppDir dir;
        Hooks hooks;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1})});
        auto w = OpenMain();
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();
        CurRecord.placeSlots = {3, 4, -1, -1, -1};
        MessageRecorder rec;
        rec.answers = {QMessageBox::No};
        w->BtoNewGua->click();
        QVERIFY(CaseOpen);
        w->BtoNewGua->click();
        QCOMPARE(rec.seen.back().text, U("确定要开始建立一个新案例吗?这将清除现有评语！"));
        QCOMPARE(rec.seen.back().caption, U("新建"));
        QVERIFY(!CaseOpen);
        QCOMPARE(CurRecord.id, 0);
        QVERIFY(!w->ChartValid);
        QCOMPARE(w->RedtPingYu->toPlainText(), U("输入自己的评语："));
        QCOMPARE(w->SbtoSave->text(), U("存新"));
        QCOMPARE(CurRecord.placeSlots, (std::array<int32_t, 5>{-1, -1, -1, -1, -1}));
        // A cast now saves as a new case.
        QVERIFY(Cast(*w, "123412"));
        QCOMPARE(CurRecord.cast.sex, uint8_t{1});
        SaveCase(*w);
        QCOMPARE(StoredCount(), 2);
        CloseMain(*w);
    }

    void closingOffersTheEditedComment() {
        TempAppDir dir;
        Hooks hooks;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1})});
        auto w = OpenMain();
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();
        TypeComment(*w, U("关闭前"));
        MessageRecorder rec(QMessageBox::Yes);
        QVERIFY(w->close());
        QVERIFY(rec.texts().contains(U("当前评语文本已改变，要保存吗？")));
        QCOMPARE(Stored(1).remarkText, std::string("关闭前"));
    }

    // 是 to every question of the close, but the comment folder cannot be
    // written: the close stops at the failed save and the window keeps the
    // edit; once the folder can be written, the next close saves it.
    void aCloseWhoseCommentSaveFailsKeepsTheWindow() {
        TempAppDir dir;
        Hooks hooks;
        StoreCaseWithCommentFile();
        auto w = OpenMain();
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();
        TypeComment(*w, U("关闭前的评语"));
        const QString folder = BlockCommentFile(dir);
        {
            MessageRecorder rec(QMessageBox::Yes);
            QVERIFY(!w->close());
            FreeCommentFolder(folder);
            QVERIFY2(Says(rec, U("编辑后的评语没有保存")), qPrintable(rec.texts().join('|')));
            QVERIFY(w->isVisible());
            QVERIFY(!w->Closing());
            QVERIFY(w->ChartEngine);
            QCOMPARE(w->RedtPingYu->toPlainText(), U("关闭前的评语"));
            QVERIFY(w->RedtPingYu->document()->isModified());
            QCOMPARE(hooks.exits, 0);
        }
        QDir(folder + QStringLiteral("/c1.rtf")).removeRecursively();
        MessageRecorder rec(QMessageBox::Yes);
        QVERIFY(w->close());
        QCOMPARE(Stored(1).remarkText, std::string("关闭前的评语"));
    }

    // 还原 replaces the cases under the open one: its edited comment is
    // offered before the restore starts (and a save that fails stops it).
    void aRestoreOffersTheEditedCommentFirst() {
        TempAppDir dir;
        Hooks hooks;
        QTemporaryDir scratch;
        StoreCaseWithCommentFile();
        auto w = OpenMain();
        dir.write(QStringLiteral("Hexlore_f/c1.rtf"), QStringLiteral("{\\rtf1 x}"));
        hooks.folder = scratch.path();
        {
            MessageRecorder rec;
            Act(*w, "fileImport")->trigger();
            QVERIFY(rec.texts().value(0).startsWith(U("成功备份")));
        }
        hooks.folder = QDir(scratch.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
        hooks.folder = scratch.path() + QLatin1Char('/') + hooks.folder;
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();
        TypeComment(*w, U("还原前的评语"));

        // The save fails: nothing is restored, the edit stays.
        QFile::remove(dir.path(QStringLiteral("Hexlore_f/c1.rtf")));
        const QString folder = BlockCommentFile(dir);
        {
            MessageRecorder rec(QMessageBox::Yes);
            Act(*w, "filesend")->trigger();
            FreeCommentFolder(folder);
            QCOMPARE(rec.texts().value(1), U("当前评语文本已改变，要保存吗？"));
            QVERIFY(Says(rec, U("编辑后的评语没有保存")));
            QVERIFY(!Says(rec, U("成功还原")));
            QCOMPARE(hooks.exits, 0);
            QVERIFY(CaseOpen);
            QCOMPARE(w->RedtPingYu->toPlainText(), U("还原前的评语"));
        }
        QDir(folder + QStringLiteral("/c1.rtf")).removeRecursively();
        // Asked before the restore; 否 lets the restore replace it.
        MessageRecorder rec(QMessageBox::Yes);
        rec.answers = {QMessageBox::Yes, QMessageBox::No};
        Act(*w, "filesend")->trigger();
        QCOMPARE(rec.texts().value(1), U("当前评语文本已改变，要保存吗？"));
        QCOMPARE(rec.texts().back(), U("成功还原，请重新打开软件！"));
        QCOMPARE(hooks.exits, 1);
        CloseMain(*w);
    }

    void aFailedBackupLeavesNoFolderBehind() {
        TempAppDir dir;
        Hooks hooks;
        QTemporaryDir scratch;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1})});  // and no comment file to copy
        auto w = OpenMain();
        MessageRecorder rec;
        hooks.folder = scratch.path();
        Act(*w, "fileImport")->trigger();
        QCOMPARE(rec.texts(), QStringList{U("找不到评语文件！")});
        QCOMPARE(QDir(scratch.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
        CloseMain(*w);
    }

    // While a data command works, the main window shows that it waits (its
    // controls disabled), and nothing reaches it: neither keys nor an input
    // method's text, nor a click, a shortcut or an assistive tool's action
    // on a button or a menu item starts a second command.
    void inputDuringStoreWorkWaitsVisibly_data() {
        QTest::addColumn<QString>("command");
        for (const char* c : {"fileImport", "filesend", "db1", "db2", "N30", "N14"}) QTest::newRow(c) << QString::fromLatin1(c);
    }
    void inputDuringStoreWorkWaitsVisibly() {
        QFETCH(QString, command);
        TempAppDir dir;
        Hooks hooks;
        QTemporaryDir scratch;
        StoreNumbered(500);
        // A backup copies comment files, and shows its progress by them.
        QDir().mkpath(dir.path(QStringLiteral("Hexlore_f")));
        for (int i = 0; i < 40; ++i) dir.write(QStringLiteral("Hexlore_f/n%1.rtf").arg(i), QStringLiteral("{\\rtf1 x}"));
        dir.write(QStringLiteral("Hexlore_f/n.rtf"), QStringLiteral("{\\rtf1 x}"));
        hooks.folder = scratch.path();
        hooks.exportClasses = {U("出行")};
        hooks.typed = [](const QString& caption) { return caption.mid(4, 4); };
        if (command == QLatin1String("filesend")) {
            MRecordBase store;
            QCOMPARE(store.Open(hex::AppPath("dat/Hexlore.db"), false), 0);
            QVERIFY(store.Backup((scratch.path() + QLatin1Char('/')).toStdString()));
        }
        if (command == QLatin1String("db1")) {
            hooks.importFile = scratch.path() + QStringLiteral("/more.db");
            MRecordBase more;
            QCOMPARE(more.Open(hooks.importFile.toStdString(), false), 0);
            TRecordData r = Case("加", {2021, 1, 1, 1, 1});
            QVERIFY(more.Insert(r) > 0);
        }
        auto w = OpenMain();
        w->RedtPingYu->setFocus();
        QTest::keyClicks(w->RedtPingYu, QStringLiteral("note"));
        const QString comment = w->RedtPingYu->toPlainText();

        struct Seen {
            bool probed = false, controlsOff = false, menusOff = false, progressShown = false;
            QString commentAfterKeys, commentAfterIme;
            int foldersAsked = 0;
            QStringList questions;
        } seen;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            QWidget* progress = nullptr;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->objectName() == QLatin1String("StoreProgress") && t->isVisible()) progress = t;
            if (!progress || seen.probed || QApplication::activeModalWidget()) return;
            seen.probed = true;
            seen.progressShown = true;
            seen.controlsOff = !w->centralWidget()->isEnabled() && !w->RedtPingYu->isEnabled();
            seen.menusOff = !w->menuBar()->isEnabled();
            if (command == QLatin1String("fileImport")) {
                // To look at: the main window waiting beside the progress window.
                QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
                w->grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/main_waits_for_backup.png"));
                progress->grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/backup_progress.png"));
            }
            const int asked = hooks.captions.size();
            const size_t questions = hooks.guard.seen.size();
            QTest::keyClicks(w->RedtPingYu, QStringLiteral("xyz"));
            QTest::keyClicks(w.get(), QStringLiteral("xyz"));
            seen.commentAfterKeys = w->RedtPingYu->toPlainText();
            QInputMethodEvent ime;
            ime.setCommitString(U("中文"));
            QApplication::sendEvent(w->RedtPingYu, &ime);
            seen.commentAfterIme = w->RedtPingYu->toPlainText();
            QTest::mouseClick(w->BtoNewGua, Qt::LeftButton);
            QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
            // An assistive tool presses the button and the menu items.
            if (QAccessibleInterface* b = QAccessible::queryAccessibleInterface(w->BtoNewGua); b && b->actionInterface())
                b->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            for (const char* name : {"fileImport", "db2", "mnuF_save"}) {
                QAction* a = Act(*w, name);
                for (QObject* o : a->associatedObjects()) {
                    auto* menu = qobject_cast<QMenu*>(o);
                    QAccessibleInterface* m = menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
                    for (int i = 0; m && i < m->childCount(); ++i) {
                        QAccessibleInterface* item = m->child(i);
                        if (item && item->text(QAccessible::Name) == a->text() && item->actionInterface())
                            item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                    }
                }
            }
            QApplication::processEvents();
            seen.foldersAsked = hooks.captions.size() - asked;
            for (size_t i = questions; i < hooks.guard.seen.size(); ++i) seen.questions << hooks.guard.seen[i].text;
        });
        probe.start(1);
        Act(*w, command.toLatin1().constData())->trigger();
        probe.stop();
        // A button pressed by an assistive tool clicks a moment later.
        QTest::qWait(400);
        QVERIFY2(!hooks.guard.texts().contains(U("确定要开始建立一个新案例吗?这将清除现有评语！")),
                 qPrintable(hooks.guard.texts().join('|')));
        QVERIFY2(seen.progressShown, "the progress window was not seen during the command");
        QVERIFY(seen.controlsOff);
        QVERIFY(seen.menusOff);
        QCOMPARE(seen.commentAfterKeys, comment);
        QCOMPARE(seen.commentAfterIme, comment);
        QCOMPARE(seen.foldersAsked, 0);
        QVERIFY2(seen.questions.isEmpty(), qPrintable(seen.questions.join('|')));
        if (w->isVisible()) {
            // Once the work has ended the window takes input again, where it left off.
            QVERIFY(w->centralWidget()->isEnabled());
            QVERIFY(w->menuBar()->isEnabled());
            QVERIFY(Act(*w, "fileImport")->isEnabled());
            QCOMPARE(w->RedtPingYu->toPlainText(), comment);
            // The assistive tool's press, refused during the work, works now.
            hooks.guard.seen.clear();
            QAccessibleInterface* b = QAccessible::queryAccessibleInterface(w->BtoNewGua);
            QVERIFY(b && b->actionInterface());
            b->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QTRY_VERIFY(hooks.guard.texts().contains(U("确定要开始建立一个新案例吗?这将清除现有评语！")));
            CloseMain(*w);
        }
    }

    // The close box of a data command's progress window never hides the one
    // sign of the work: an export asks whether to stop (Yes leaves no half
    // file, No lets it finish), other work says it goes on and keeps its window.
    void closingAProgressWindow_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("stop");
        QTest::newRow("export, stop") << QStringLiteral("db2") << true;
        QTest::newRow("export, go on") << QStringLiteral("db2") << false;
        QTest::newRow("import") << QStringLiteral("db1") << false;
        QTest::newRow("backup") << QStringLiteral("fileImport") << false;
    }
    void closingAProgressWindow() {
        QFETCH(QString, command);
        QFETCH(bool, stop);
        TempAppDir dir;
        Hooks hooks;
        QTemporaryDir scratch;
        StoreNumbered(400);
        QDir().mkpath(dir.path(QStringLiteral("Hexlore_f")));
        for (int i = 0; i < 40; ++i) dir.write(QStringLiteral("Hexlore_f/n%1.rtf").arg(i), QStringLiteral("{\\rtf1 x}"));
        dir.write(QStringLiteral("Hexlore_f/n.rtf"), QStringLiteral("{\\rtf1 x}"));
        hooks.folder = scratch.path();
        hooks.exportClasses = {U("出行"), U("疾病")};
        hooks.importFile = scratch.path() + QStringLiteral("/more.db");
        {
            MRecordBase more;
            QCOMPARE(more.Open(hooks.importFile.toStdString(), false), 0);
            for (int i = 0; i < 300; ++i) {
                TRecordData r = Case("加" + std::to_string(i), {2021, 1, 1, 1, 1});
                QVERIFY(more.Insert(r) > 0);
            }
        }
        auto w = OpenMain();
        hooks.guard.answers = {stop ? QMessageBox::Yes : QMessageBox::No};
        bool closed = false, stillShown = false;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (closed || QApplication::activeModalWidget()) return;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->objectName() == QLatin1String("StoreProgress") && t->isVisible()) {
                    closed = true;
                    t->close();  // the window manager's close box
                    stillShown = t->isVisible();
                    return;
                }
        });
        probe.start(1);
        Act(*w, command.toLatin1().constData())->trigger();
        probe.stop();
        QVERIFY(closed);
        const QStringList texts = hooks.guard.texts();
        const QString file = scratch.path() + U("/Brennic六爻_2024年3月5日9时8分7秒.db");
        if (command == QLatin1String("db2")) {
            QCOMPARE(texts.value(0), U("是否停止导出案例？"));
            if (stop) {
                QCOMPARE(texts.size(), 1);
                QVERIFY(!QFile::exists(file));
            } else {
                QVERIFY(stillShown);
                QCOMPARE(texts.value(1), U(" 400 个案例文件已经保存到：%1，要打开所在文件夹吗？").arg(file));
            }
        } else {
            // The work goes on with its window, and ends as ever.
            QVERIFY(stillShown);
            const QString title = command == QLatin1String("db1") ? U("添加db文件") : U("备份案例数据");
            QCOMPARE(texts.value(0), title + U("正在进行，请等待完成！"));
            if (command == QLatin1String("db1")) {
                QCOMPARE(texts.value(1), U("共导入 300 个案例！请重启软件！"));
                QCOMPARE(StoredCount(), 700);
            } else {
                QVERIFY(texts.value(1).startsWith(U("成功备份")));
            }
        }
        if (w->isVisible()) CloseMain(*w);
    }

    void backupAndRestore() {
        TempAppDir dir;
        Hooks hooks;
        QTemporaryDir scratch;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1})});
        auto w = OpenMain();
        dir.write(QStringLiteral("Hexlore_f/n.rtf"), QStringLiteral("{\\rtf1 x}"));
        MessageRecorder rec;
        hooks.folder = scratch.path();
        Act(*w, "fileImport")->trigger();
        const QString backup = scratch.path() + U("/Brennic六爻_备份_2024年3月5日9时8分7秒/");
        QCOMPARE(rec.texts(), QStringList{U("成功备份，已保存到") + backup + U("目录下")});
        QVERIFY(QFileInfo::exists(backup + QStringLiteral("Hexlore.db")));
        rec.seen.clear();
        Act(*w, "fileImport")->trigger();
        QCOMPARE(rec.texts(), QStringList{U("当前时间的文件夹已经存在，请稍后再备份！")});

        // Restore: refusals, then the backup over the changed store, then the end.
        rec.seen.clear();
        hooks.folder = scratch.path();
        Act(*w, "filesend")->trigger();
        QCOMPARE(rec.texts(), (QStringList{U("执行此操作将覆盖现有的案例数据，要继续吗？"), U("没有要还原的的db数据文件！")}));
        QCOMPARE(rec.seen[0].defaultButton, QMessageBox::No);
        StoreCases({Case("乙", {2020, 2, 2, 2, 2})});
        QCOMPARE(StoredCount(), 2);
        rec.seen.clear();
        hooks.folder = backup;
        Act(*w, "filesend")->trigger();
        QCOMPARE(rec.texts().back(), U("成功还原，请重新打开软件！"));
        QCOMPARE(hooks.exits, 1);
        QCOMPARE(StoredCount(), 1);
        CloseMain(*w);
    }

    void deleteAllNeedsItsCode() {
        TempAppDir dir;
        Hooks hooks;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1})});
        auto w = OpenMain();
        MessageRecorder rec;
        hooks.typed = [](const QString&) { return QStringLiteral("abcd"); };
        Act(*w, "N14")->trigger();
        QCOMPARE(rec.texts(), (QStringList{U("确定要删除所有案例吗？"), U("删除码错误，无法删除！")}));
        QVERIFY(hooks.captions.back().startsWith(U("删除码：")));
        QCOMPARE(hooks.captions.back().size(), 9);  // "删除码：" + 4 digits + " "
        QCOMPARE(StoredCount(), 1);
        hooks.typed = [](const QString& caption) { return caption.mid(4, 4) + QStringLiteral(" "); };
        Act(*w, "N14")->trigger();
        QCOMPARE(rec.texts().back(), U("删除码错误，无法删除！"));
        QCOMPARE(hooks.exits, 0);
        hooks.typed = [](const QString& caption) { return caption.mid(4, 4); };
        Act(*w, "N14")->trigger();
        QCOMPARE(rec.texts().back(), U("成功删除所有记录，请重新打开软件！"));
        QCOMPARE(hooks.exits, 1);
        QCOMPARE(StoredCount(), 0);
        CloseMain(*w);
    }

    void exportingLeavesTheOpenCommentToBeSaved() {
        TempAppDir dir;
        Hooks hooks;
        QTemporaryDir scratch;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1}, "出行"), Case("乙", {2020, 2, 2, 2, 2}, "疾病")});
        auto w = OpenMain();
        Select(*w, 1);
        Act(*w, "pop_ming_pai")->trigger();
        QCOMPARE(w->RedtPingYu->toPlainText(), U("评语甲"));
        // Every category, and No to opening the folder.
        CaseHooks().pickExportClasses = [](QWidget*, const QStringList& classes, QStringList& chosen) {
            chosen = classes;
            return true;
        };
        hooks.folder = scratch.path();
        MessageRecorder rec;
        rec.answers = {QMessageBox::No};
        Act(*w, "db2")->trigger();
        QCOMPARE(rec.texts().size(), 1);
        QVERIFY(rec.texts()[0].startsWith(U(" 2 个案例文件已经保存到：")));
        QVERIFY(hooks.opened.isEmpty());
        QCOMPARE(w->RedtPingYu->toPlainText(), U("评语甲"));
        QVERIFY(!w->RedtPingYu->document()->isModified());

        // 存旧: the row and the comment file hold the comment, not a progress text.
        rec.seen.clear();
        w->SbtoSave->click();
        QCOMPARE(rec.texts(), (QStringList{U("要修改“甲”这条记录吗？"), U("已保存编辑后的案例。")}));
        QCOMPARE(Stored(1).remarkText, std::string("评语甲"));
        std::string bytes;
        QVERIFY(hex::readFileBytes(CurCommentPath, bytes));
        QTextDocument file;
        chartui::SetRtfText(&file, bytes);
        QCOMPARE(file.toPlainText(), U("评语甲"));
        CloseMain(*w);
    }

    void theDeleteCodeStandsInTheDialogsText() {
        TempAppDir dir;
        Hooks hooks;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1})});
        auto w = OpenMain();
        MessageRecorder rec;
        CaseHooks().inputQuery = hooks.saved.inputQuery;  // the real input dialog
        QString title, label;
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            seen = true;
            title = d->windowTitle();
            label = d->labelText();
            const QRegularExpressionMatch code = QRegularExpression(QStringLiteral("\\d{4}")).match(label);
            d->setTextValue(code.hasMatch() ? code.captured() : QString());
            d->accept();
        });
        Act(*w, "N14")->trigger();
        QVERIFY(seen);
        QVERIFY(title.startsWith(U("删除码：")));
        // The code the title names is in the text, which is never cut short.
        QVERIFY2(label.contains(title.mid(4, 4)), qPrintable(label));
        QCOMPARE(rec.texts().back(), U("成功删除所有记录，请重新打开软件！"));
        QCOMPARE(hooks.exits, 1);
        QCOMPARE(StoredCount(), 0);
        CloseMain(*w);
    }

    void compactionBelowFiveHundredIsRefused() {
        TempAppDir dir;
        Hooks hooks;
        StoreNumbered(499);
        {
            auto w = OpenMain();
            MessageRecorder rec;
            Act(*w, "N30")->trigger();
            QCOMPARE(rec.texts(), QStringList{U("案例数据过少，无需整理！")});
            QCOMPARE(hooks.exits, 0);
            CloseMain(*w);
        }
        // At 500 it asks, compacts and ends the program.
        StoreCases({Case("末", {2020, 1, 1, 1, 1})});
        auto w = OpenMain();
        MessageRecorder rec;
        Act(*w, "N30")->trigger();
        QCOMPARE(rec.seen[0].defaultButton, QMessageBox::No);
        QCOMPARE(rec.texts().back(), U(" 500 个案例已经整理出来！"));
        QCOMPARE(hooks.exits, 1);
        CloseMain(*w);
    }

    // A backup or an export into a folder nothing can be made in (here a
    // file chosen as the folder, refused to root too) names the folder and
    // says it cannot be written: no talk of copying or of a restart.
    void backupAndExportIntoAFolderThatCannotBeWritten() {
        TempAppDir dir;
        Hooks hooks;
        QTemporaryDir scratch;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1}, "出行")});
        auto w = OpenMain();
        dir.write(QStringLiteral("Hexlore_f/n.rtf"), QStringLiteral("{\\rtf1 x}"));
        const QString file = scratch.path() + U("/文件");
        QVERIFY(hex::writeFileAtomic(file.toStdString(), "x"));
        MessageRecorder rec;
        hooks.folder = file;
        Act(*w, "fileImport")->trigger();
        QCOMPARE(rec.texts(), QStringList{QString::fromStdString(hex::FolderNotWritable(file.toStdString(), "没有备份！"))});
        rec.seen.clear();
        hooks.exportClasses = {U("出行")};
        Act(*w, "db2")->trigger();
        QCOMPARE(rec.texts(), QStringList{QString::fromStdString(hex::FolderNotWritable(file.toStdString(), "没有导出！"))});
        CloseMain(*w);
    }

    void importAndExport() {
        TempAppDir dir;
        Hooks hooks;
        QTemporaryDir scratch;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1}, "出行"), Case("乙", {2020, 2, 2, 2, 2}, "疾病")});
        auto w = OpenMain();
        MessageRecorder rec;
        // Export one category.
        hooks.exportClasses = {U("疾病")};
        hooks.folder = scratch.path();
        Act(*w, "db2")->trigger();
        const QString file = scratch.path() + U("/Brennic六爻_2024年3月5日9时8分7秒.db");
        QCOMPARE(rec.texts(), QStringList{U(" 1 个案例文件已经保存到：%1，要打开所在文件夹吗？").arg(file)});
        QCOMPARE(hooks.opened, scratch.path() + QLatin1Char('/'));
        QVERIFY(hooks.offered.contains(U("临时保存")));
        rec.seen.clear();
        Act(*w, "db2")->trigger();
        QCOMPARE(rec.texts(), QStringList{U("当前时间的数据库文件已经存在，请稍后再导出！")});

        // Import: a missing file, then the exported one.
        rec.seen.clear();
        hooks.importFile = scratch.path() + QStringLiteral("/none.db");
        Act(*w, "db1")->trigger();
        QCOMPARE(rec.texts(), QStringList{U("不存在这个数据库文件，无法导入！")});
        rec.seen.clear();
        hooks.importFile = file;
        Act(*w, "db1")->trigger();
        QCOMPARE(rec.texts(), QStringList{U("共导入 1 个案例！请重启软件！")});
        QCOMPARE(hooks.exits, 1);
        QCOMPARE(StoredCount(), 3);

        // A database of this kind without cases says so.
        const QString empty = scratch.path() + QStringLiteral("/empty.db");
        {
            MRecordBase e;
            QCOMPARE(e.Open(empty.toStdString(), false), 0);
        }
        rec.seen.clear();
        hooks.importFile = empty;
        RecordBase->lastError = "旧的错误";
        Act(*w, "db1")->trigger();
        QCOMPARE(rec.texts(), QStringList{U("这个数据库文件中没有可以导入的案例！")});
        QCOMPARE(hooks.exits, 1);
        CloseMain(*w);
    }

    void openingTheFolderSaysWhenTheDesktopCannot() {
        TempAppDir dir;
        Hooks hooks;
        QTemporaryDir scratch;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1}, "出行")});
        auto w = OpenMain();
        hooks.exportClasses = {U("出行")};
        hooks.folder = scratch.path();
        // A desktop with nothing that shows folders, whatever this machine has.
        CaseHooks().openFolder = [&](const QString& f) {
            hooks.opened = f;
            return false;
        };
        MessageRecorder rec;  // Yes: open the folder
        Act(*w, "db2")->trigger();
        QCOMPARE(hooks.opened, scratch.path() + QLatin1Char('/'));
        const QString file = scratch.path() + U("/Brennic六爻_2024年3月5日9时8分7秒.db");
        const QString cannot = U("无法打开所在文件夹：这个桌面没有可以显示文件夹的程序。\r\n导出的文件在：");
        QCOMPARE(rec.texts(), (QStringList{U(" 1 个案例文件已经保存到：%1，要打开所在文件夹吗？").arg(file),
                                           cannot + QDir::toNativeSeparators(file)}));
        CloseMain(*w);
    }

    void storeFailuresLeaveCasesAndFilesWhole() {
        TempAppDir dir;
        Hooks hooks;
        StoreCases({Case("甲", {2020, 1, 1, 1, 1})});
        auto w = OpenMain();
        dir.write(QStringLiteral("Hexlore_f/n.rtf"), QStringLiteral("x"));
        // The table goes away under the running window: every write fails.
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(hex::AppPath("dat/Hexlore.db").c_str(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "drop table case_data", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        MessageRecorder rec;
        // Delete: the row cannot go, so the comment file and the node stay.
        Select(*w, 1);
        Act(*w, "pop_ming_delete")->trigger();
        QCOMPARE(rec.seen.size(), size_t{2});
        QVERIFY(FindCaseNode(*w, 1));
        QVERIFY(dir.exists(QStringLiteral("Hexlore_f/n.rtf")));
        // A new case whose insert fails leaves no comment file behind.
        QVERIFY(Cast(*w, "123412"));
        rec.seen.clear();
        SaveCase(*w);
        QCOMPARE(rec.seen.size(), size_t{1});
        QVERIFY(!CaseOpen);
        QCOMPARE(QDir(dir.path(QStringLiteral("Hexlore_f"))).entryList(QDir::Files), QStringList{QStringLiteral("n.rtf")});
        CloseMain(*w);
    }

    void fileCommandsRefuseWhileTheTreeLoads() {
        TempAppDir dir;
        Hooks hooks;
        auto w = OpenMain();
        w->Tree->setProperty("Tag", 1);
        MessageRecorder rec;
        for (const char* name : {"filesend", "fileImport", "N14", "N30", "db1", "db2", "mnuF_save", "N28"})
            Act(*w, name)->trigger();
        QCOMPARE(rec.texts(), QStringList(8, U("请等待案例加载完毕！")));
        QVERIFY(hooks.captions.isEmpty());
        w->Tree->setProperty("Tag", 0);
        CloseMain(*w);
    }

    void categoryDialog() {
        TFrmFenLei dlg(U("出行 疾病").split(' '));
        dlg.show();
        QCOMPARE(dlg.windowTitle(), U("分类保存"));
        QCOMPARE(dlg.CboFenLei->currentText(), U("出行"));
        MessageRecorder rec;
        dlg.CboFenLei->setEditText(U("新类别"));
        dlg.Btnok->click();
        QCOMPARE(rec.texts(), QStringList{U("请输入已经存在的类别名！如果要增加一个新的类别，请到案例列表上按鼠标右键-编辑类别！")});
        QCOMPARE(rec.seen[0].caption, U("错误"));
        QVERIFY(dlg.isVisible());
        dlg.CboFenLei->setEditText(U(" 疾病\t"));
        dlg.Btnok->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.ClassName, U("疾病"));
    }

    void exportPicker() {
        TFrmExportClass dlg;
        dlg.SetClasses(U("出行 疾病 婚姻").split(' '));
        dlg.show();
        QCOMPARE(dlg.windowTitle(), U("选择导出类别："));
        QVERIFY(dlg.ChkAll->isChecked());
        QCOMPARE(dlg.CheckedClasses().size(), 3);
        MessageRecorder rec;
        dlg.ChkAll->click();
        QVERIFY(dlg.CheckedClasses().isEmpty());
        dlg.BitBtn1->click();
        QCOMPARE(rec.texts(), QStringList{U("没有选择要导出的类别！")});
        QVERIFY(dlg.isVisible());
        // Ticking items by hand leaves the box alone.
        dlg.LstClass->item(2)->setCheckState(Qt::Checked);
        dlg.LstClass->item(0)->setCheckState(Qt::Checked);
        QVERIFY(!dlg.ChkAll->isChecked());
        QCOMPARE(dlg.CheckedClasses(), U("出行 婚姻").split(' '));
        dlg.BitBtn1->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));

        TFrmExportClass none;
        none.show();
        rec.seen.clear();
        none.BitBtn1->click();
        QCOMPARE(rec.texts(), QStringList{U("没有选择要导出的类别！")});
    }
};

QTEST_MAIN(TestCaseCommands)
#include "test_casecommands.moc"
