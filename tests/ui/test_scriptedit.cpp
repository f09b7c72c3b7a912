// The script editor: the script and its caret position, saving (once per
// Ctrl+S, UTF-8 through a temporary file), the save question on close, the
// font kept in dat/edit.ini, and the function list, its filter and the
// lookups in the function reference.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QScrollBar>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "OffscreenScreen.h"
#include "app/AppGlobals.h"
#include "common/IniFile.h"
#include "common/TextUtil.h"
#include "scripting/ScriptFunctions.h"
#include "scripting/ScriptReference.h"
#include "scripting/ui/FrmScriptEdit.h"
#include "ui/UserDialogs.h"

using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Puts the caret at (line, column), both from 1.
void PlaceCaret(QPlainTextEdit* memo, int line, int column) {
    QTextCursor c(memo->document()->findBlockByNumber(line - 1));
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column - 1);
    memo->setTextCursor(c);
}

}  // namespace

class TestScriptEdit : public QObject {
    Q_OBJECT
private:
    // init creates a fresh application directory and message recorder for each test, and cleanup
    // releases them after the editor.
    std::unique_ptr<TempAppDir> dir_;
    std::unique_ptr<MessageRecorder> messages_;
    // Kept as a member so that cleanup can close the editor even when a test stops at a failed
    // check.
    std::unique_ptr<TFrmScriptEdit> editor_;

    // The editor on script/a.lua holding `text`, with the reference in dat/.
    TFrmScriptEdit& Open(const QString& text = U("-- 编写你的脚本\r\n输出(主卦六亲(1))\r\n输出(\"完\")\r\n"),
                         bool reference = true) {
        // script/ is created first so that the write finds its folder.
        QDir(dir_->path(QStringLiteral("."))).mkpath(QStringLiteral("script"));
        dir_->write(QStringLiteral("script/a.lua"), text);
        // The function reference file is written into dat/ only when asked; without it the
        // reference page stays empty.
        if (reference) hex::script::WriteScriptReference(hex::AppPath(hex::script::kReferenceFile));
        editor_ = std::make_unique<TFrmScriptEdit>();
        editor_->ScriptFile = dir_->path(QStringLiteral("script/a.lua")).toStdString();
        editor_->setWindowTitle(U("脚本：a"));
        editor_->show();
        // Activating and waiting lets key clicks reach Memo1. The wait's result is ignored, so a
        // window that never becomes active does not fail here.
        editor_->activateWindow();
        (void)QTest::qWaitForWindowActive(editor_.get());
        QApplication::processEvents();
        // Messages raised while opening are dropped, so each test checks only its own.
        messages_->seen.clear();
        return *editor_;
    }
    void Shot(QWidget* w, const char* name) {
        QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
        QVERIFY(w->grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/") + QString::fromLatin1(name)));
    }

private slots:
    // The global objects live across the whole test case, not per test.
    void initTestCase() { InitGlobalObjects(); }
    void cleanupTestCase() { FreeGlobalObjects(); }
    void init() {
        dir_ = std::make_unique<TempAppDir>();
        // Every question the editor asks is answered No unless a test sets other answers.
        messages_ = std::make_unique<MessageRecorder>(QMessageBox::No);
    }
    void cleanup() {
        if (editor_) {
            // Clearing the modified flag first keeps close from asking to save.
            editor_->Memo1->document()->setModified(false);
            editor_->close();
        }
        editor_.reset();
        // Puts the real font dialog back after a test that replaced it.
        hex::SetFontDialogHook({});
        messages_.reset();
        dir_.reset();
    }

    void windowShowsTheScriptAndItsPages() {
        TFrmScriptEdit& e = Open();
        QCOMPARE(e.size(), QSize(1000, 800));
        QVERIFY(e.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(e.windowTitle(), U("脚本：a"));
        QCOMPARE(e.PageControl1->tabText(0), U("脚本编辑"));
        QCOMPARE(e.PageControl1->tabText(1), U("解释语言"));
        QCOMPARE(e.Memo1->toPlainText(), U("-- 编写你的脚本\n输出(主卦六亲(1))\n输出(\"完\")\n"));
        QVERIFY(!e.Memo1->document()->isModified());
        QVERIFY(e.Memo1->hasFocus() || QApplication::focusWidget() == e.Memo1);
        QCOMPARE(e.StatusText(), U("行=1   列=1"));
        QCOMPARE(e.ToolButton1->toolTip(), U("保存"));
        QCOMPARE(e.ToolButton2->toolTip(), U("设置字体"));
        QCOMPARE(e.ToolButton4->toolTip(), U("函数说明"));
        QCOMPARE(e.LblName->text(), U("函数名"));
        QCOMPARE(e.EdtName->toolTip(), U("回车查找"));
        // The function list in table order, the reference loaded.
        QCOMPARE(e.ChkFun->count(), 131);
        QCOMPARE(e.ChkFun->item(0)->text(), U("输出"));
        QCOMPARE(e.ChkFun->item(130)->text(), U("综卦下"));
        QVERIFY(e.Redt->toPlainText().contains(U("主卦六亲(爻位, [名称])")));
        QStringList popup;
        for (QAction* a : e.pMenuEdt->actions()) popup << a->text();
        QCOMPARE(popup, QStringList({U("查找"), U("复制"), U("全选")}));
        Shot(&e, "scriptedit_script.png");
    }

    // The reference opens on its first line, not scrolled to its end.
    void theReferenceOpensAtItsBeginning() {
        TFrmScriptEdit& e = Open();
        e.PageControl1->setCurrentIndex(1);
        QApplication::processEvents();
        // The reference must be long enough to scroll; otherwise a scroll value of 0 would prove
        // nothing.
        QVERIFY(e.Redt->verticalScrollBar()->maximum() > 0);
        QCOMPARE(e.Redt->verticalScrollBar()->value(), 0);
        QCOMPARE(e.Redt->textCursor().position(), 0);
        // The block under the top-left corner is block 0, so the view itself starts at the top,
        // not only the cursor.
        QCOMPARE(e.Redt->cursorForPosition(QPoint(4, 4)).blockNumber(), 0);
        Shot(&e, "scriptedit_reference.png");
    }

    void caretPositionCountsLinesAndColumnsFromOne() {
        TFrmScriptEdit& e = Open(U("a\r\nbcd\r\n三四五\r\n"));
        PlaceCaret(e.Memo1, 3, 1);
        QCOMPARE(e.StatusText(), U("行=3   列=1"));
        PlaceCaret(e.Memo1, 3, 3);
        QCOMPARE(e.StatusText(), U("行=3   列=3"));
        // With a selection the caret is its end, wherever the selection began.
        QTextCursor c(e.Memo1->document()->findBlockByNumber(1));
        c.setPosition(c.position() + 2);
        c.setPosition(0, QTextCursor::KeepAnchor);
        e.Memo1->setTextCursor(c);
        QCOMPARE(e.StatusText(), U("行=2   列=3"));
        // Typing moves it.
        PlaceCaret(e.Memo1, 1, 2);
        QTest::keyClick(e.Memo1, Qt::Key_Return);
        QCOMPARE(e.StatusText(), U("行=2   列=1"));
    }

    void ctrlSSavesOnceInUtf8WithWindowsLineBreaks() {
        TFrmScriptEdit& e = Open(U("a\r\n"));
        // The inserted text has no line end, yet the file ends with CRLF; Memo1's LF lines are
        // written as CRLF in UTF-8.
        e.Memo1->moveCursor(QTextCursor::End);
        e.Memo1->insertPlainText(U("输出(\"乙\")"));
        QVERIFY(e.Memo1->document()->isModified());
        QTest::keyClick(e.Memo1, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(messages_->texts(), QStringList({U("已保存！")}));
        QVERIFY(!e.Memo1->document()->isModified());
        std::string bytes;
        QVERIFY(hex::readFileBytes(e.ScriptFile, bytes));
        QCOMPARE(QByteArray::fromStdString(bytes), U("a\r\n输出(\"乙\")\r\n").toUtf8());
        // No temporary file is left beside the script.
        QCOMPARE(QDir(dir_->path(QStringLiteral("script"))).entryList(QDir::Files), QStringList({U("a.lua")}));
        // The tool button saves too.
        messages_->seen.clear();
        e.ToolButton1->click();
        QCOMPARE(messages_->texts(), QStringList({U("已保存！")}));
    }

    // Another running copy saved the same script since this window read it:
    // the later save asks before it replaces that work.
    void aSaveOverAnotherCopysSaveAsks() {
        TFrmScriptEdit& e = Open(U("a\r\n"));
        QTest::keyClicks(e.Memo1, QStringLiteral("x"));
        // The file is overwritten after the editor read it, so the next save finds it changed and
        // asks. No keeps the other copy's text and the editor's unsaved changes.
        dir_->write(QStringLiteral("script/a.lua"), U("乙存的\r\n"));
        messages_->answers = {QMessageBox::No};
        QVERIFY(!e.SaveScript());
        QCOMPARE(messages_->seen.size(), size_t(1));
        QVERIFY2(messages_->seen[0].text.contains(U("已被修改")), qPrintable(messages_->seen[0].text));
        QCOMPARE(dir_->read(QStringLiteral("script/a.lua")), U("乙存的\r\n"));
        QVERIFY(e.Memo1->document()->isModified());
        // Yes replaces it; the next save, with nothing new from the other, asks nothing.
        messages_->seen.clear();
        messages_->answers = {QMessageBox::Yes};
        QVERIFY(e.SaveScript());
        // The x was typed at the caret's starting position 0, so the saved text begins with xa.
        QVERIFY(dir_->read(QStringLiteral("script/a.lua")).startsWith(QStringLiteral("xa")));
        messages_->seen.clear();
        QTest::keyClicks(e.Memo1, QStringLiteral("y"));
        // The file now matches what this window last wrote, so this save asks nothing and only
        // reports success.
        QVERIFY(e.SaveScript());
        QCOMPARE(messages_->texts(), QStringList{U("已保存！")});
    }

    void aSaveThatFailsIsReportedAndKeepsTheChanges() {
        TFrmScriptEdit& e = Open(U("a\r\n"));
        QTest::keyClicks(e.Memo1, U("x"));
        // A path under a folder that does not exist makes the save fail.
        e.ScriptFile = dir_->path(QStringLiteral("no/such/folder/a.lua")).toStdString();
        QVERIFY(!e.SaveScript());
        QCOMPARE(messages_->seen.size(), size_t(1));
        QVERIFY(messages_->seen[0].text.startsWith(U("脚本保存失败")));
        QVERIFY(e.Memo1->document()->isModified());
        // Yes to the question with a save that fails keeps the window open.
        messages_->answers = {QMessageBox::Yes};
        // Yes answers the close question; the save then fails, so the window stays open.
        e.close();
        QVERIFY(e.isVisible());
    }

    void closingAsksOnlyAfterAChange_data() {
        QTest::addColumn<bool>("change");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("file");
        // Rows: no change closes without asking; a change answered No keeps the file; a change
        // answered Yes saves it.
        QTest::newRow("unchanged") << false << int(QMessageBox::Yes) << U("b\r\n");
        QTest::newRow("changed, No keeps the file") << true << int(QMessageBox::No) << U("b\r\n");
        QTest::newRow("changed, Yes saves") << true << int(QMessageBox::Yes) << U("xb\r\n");
    }
    void closingAsksOnlyAfterAChange() {
        QFETCH(bool, change);
        QFETCH(int, answer);
        QFETCH(QString, file);
        TFrmScriptEdit& e = Open(U("b\r\n"));
        if (change) QTest::keyClicks(e.Memo1, U("x"));
        // The recorder answers the close question with this row's answer.
        messages_->answers = {static_cast<QMessageBox::StandardButton>(answer)};
        e.close();
        QVERIFY(!e.isVisible());
        if (change) {
            QVERIFY(!messages_->seen.empty());
            const hex::MessageBoxRequest& q = messages_->seen.front();
            QCOMPARE(q.text, U("脚本已变动，要修改吗？"));
            QCOMPARE(q.caption, U("提示"));
            QCOMPARE(q.icon, QMessageBox::Information);
            // 取消 next to 否, which drops the changes.
            QCOMPARE(q.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        } else {
            QVERIFY(messages_->seen.empty());
        }
        // Only a change answered Yes alters the file; the x typed at position 0 gives xb.
        QCOMPARE(dir_->read(QStringLiteral("script/a.lua")), file);
    }

    void fontIsKeptInEditIniAndOnlyPlainBoldStaysBold_data() {
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<int>("style");
        // Style 1 is stored only for bold without italic; bold italic and regular both store 0.
        QTest::newRow("bold italic") << true << true << 0;
        QTest::newRow("bold") << true << false << 1;
        QTest::newRow("regular") << false << false << 0;
    }
    void fontIsKeptInEditIniAndOnlyPlainBoldStaysBold() {
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(int, style);
        TFrmScriptEdit& e = Open();
        // Defaults of a missing edit.ini.
        QCOMPARE(e.Memo1->font().pointSize(), 10);
        QVERIFY(!e.Memo1->font().bold());
        // The hook stands in for the font dialog: it returns 14-point 黑体 with this row's styles
        // and red, and true as if OK were pressed.
        hex::SetFontDialogHook([&](QFont& f, QColor* colour) {
            f = QFont(U("黑体"), 14);
            f.setBold(bold);
            f.setItalic(italic);
            if (colour) *colour = QColor(255, 0, 0);
            return true;
        });
        e.ToolButton2->click();
        QCOMPARE(e.Memo1->font().italic(), italic);
        // The choice is written at once to the [edit] section of dat/edit.ini, with the colour as
        // 0x00BBGGRR, so red 255, 0, 0 becomes 0x0000FF.
        hex::IniFile ini(hex::AppPath("dat/edit.ini"));
        QCOMPARE(QString::fromStdString(ini.ReadString("edit", "name", "")), U("黑体"));
        QCOMPARE(ini.ReadInteger("edit", "size", 0), 14);
        QCOMPARE(ini.ReadInteger("edit", "color", -1), 0x0000FF);  // red as the window system writes it
        QCOMPARE(ini.ReadInteger("edit", "style", -1), style);
        // Nothing was typed, so close asks nothing; the next Open replaces editor_ with a new
        // window that reads edit.ini.
        e.close();

        // The next opening takes it back: bold only for plain bold, never italic.
        TFrmScriptEdit& again = Open();
        QCOMPARE(again.Memo1->font().family(), U("黑体"));
        QCOMPARE(again.Memo1->font().pointSize(), 14);
        QCOMPARE(again.Memo1->font().bold(), style == 1);
        QVERIFY(!again.Memo1->font().italic());
        QCOMPARE(again.Memo1->palette().color(QPalette::Text), QColor(255, 0, 0));
    }

    void filterMarksEveryMatchInBlueAndShowsTheFirst() {
        TFrmScriptEdit& e = Open();
        e.PageControl1->setCurrentWidget(e.TabSheet2);
        int expected = 0;
        // expected counts the names containing 五行 in the same table the list is built from.
        for (const auto& f : hex::script::ScriptFunctions())
            if (QString::fromUtf8(f.name).contains(U("五行"))) ++expected;
        QVERIFY(expected > 5);
        // The blanks around the name are trimmed before the search.
        e.EdtName->setText(U(" 五行 "));
        QTest::keyClick(e.EdtName, Qt::Key_Return);
        QCOMPARE(e.LblName->text(), U("找到%1个").arg(expected));
        int blue = 0;
        for (int i = 0; i < e.ChkFun->count(); ++i) {
            const QListWidgetItem* item = e.ChkFun->item(i);
            const bool match = item->text().contains(U("五行"));
            QCOMPARE(item->checkState() == Qt::Checked, match);
            // Matches are checked and blue; every other row is unchecked and black.
            QCOMPARE(item->foreground().color(), match ? QColor(0, 0, 255) : QColor(0, 0, 0));
            blue += match ? 1 : 0;
        }
        QCOMPARE(blue, expected);
        // The first match in list order is selected and its entry shown.
        QCOMPARE(e.ChkFun->currentItem()->text(), U("五行"));
        // The entry's heading name and its opening parenthesis are selected in the reference.
        QCOMPARE(e.Redt->textCursor().selectedText(), U("五行("));
        QCOMPARE(e.Redt->textCursor().block().text(), U("五行(五行数)"));
        Shot(&e, "scriptedit_reference.png");

        // A filter that matches nothing clears every mark; blanks alone do nothing.
        e.EdtName->setText(U("没有"));
        QTest::keyClick(e.EdtName, Qt::Key_Return);
        QCOMPARE(e.LblName->text(), U("找到0个"));
        QCOMPARE(e.ChkFun->item(12)->foreground().color(), QColor(0, 0, 0));
        e.EdtName->setText(U("   "));
        QTest::keyClick(e.EdtName, Qt::Key_Return);
        QCOMPARE(e.LblName->text(), U("找到0个"));
    }

    void clickingAFunctionShowsItsOwnEntry() {
        TFrmScriptEdit& e = Open();
        e.PageControl1->setCurrentWidget(e.TabSheet2);
        // 四柱 is also the end of 算四柱, 空亡 of 日空亡: each finds its own heading.
        for (const char* name : {"四柱", "空亡", "主卦", "输出", "综卦下"}) {
            const auto items = e.ChkFun->findItems(U(name), Qt::MatchExactly);
            QCOMPARE(items.size(), 1);
            e.ChkFun->setCurrentItem(items.first());
            const QRect r = e.ChkFun->visualItemRect(items.first());
            QTest::mouseClick(e.ChkFun->viewport(), Qt::LeftButton, {}, r.center());
            const QTextCursor c = e.Redt->textCursor();
            QCOMPARE(c.selectedText(), U(name) + U("("));
            QCOMPARE(c.block().text().left(c.block().text().indexOf(QLatin1Char('(')) + 1), U(name) + U("("));
            // The selection starts at the beginning of its block, so a match at the end of a
            // longer heading such as 算四柱 fails here.
            QCOMPARE(c.positionInBlock() - c.selectedText().size(), 0);
        }
        QVERIFY(messages_->seen.empty());
    }

    void functionDescriptionFromTheScript() {
        TFrmScriptEdit& e = Open();
        // No selection.
        e.ToolButton4->click();
        QCOMPARE(messages_->texts(), QStringList({U("请先选择要查看的函数名！")}));
        QCOMPARE(e.PageControl1->currentWidget(), e.TabSheet1);
        // "主卦六亲" selected in line 2.
        QTextCursor c(e.Memo1->document()->findBlockByNumber(1));
        c.setPosition(c.position() + 3);
        c.setPosition(c.position() + 4, QTextCursor::KeepAnchor);
        e.Memo1->setTextCursor(c);
        QCOMPARE(c.selectedText(), U("主卦六亲"));
        e.ToolButton4->click();
        QCOMPARE(e.PageControl1->currentWidget(), e.TabSheet2);
        QCOMPARE(e.Redt->textCursor().selectedText(), U("主卦六亲("));
        QCOMPARE(e.Redt->textCursor().block().text(), U("主卦六亲(爻位, [名称])"));
        // A name that is no function.
        messages_->seen.clear();
        e.PageControl1->setCurrentWidget(e.TabSheet1);
        QTextCursor d(e.Memo1->document()->findBlockByNumber(0));
        d.setPosition(3);
        d.setPosition(7, QTextCursor::KeepAnchor);
        e.Memo1->setTextCursor(d);
        e.ToolButton4->click();
        QCOMPARE(messages_->texts(), QStringList({U("找不到这个函数名！")}));
        QCOMPARE(e.PageControl1->currentWidget(), e.TabSheet1);
    }

    void findRunsDownwardsFromTheSelection() {
        TFrmScriptEdit& e = Open();
        e.PageControl1->setCurrentWidget(e.TabSheet2);
        QTextCursor start(e.Redt->document());
        e.Redt->setTextCursor(start);
        // The popup's "查找" opens the box; its button searches from the selection's end.
        e.pMenuEdt->actions().at(0)->trigger();
        QVERIFY(e.DlgFind && e.DlgFind->isVisible());
        // The search text is trimmed, so the padded 随机数 still finds 随机数.
        e.DlgFind->EdtFind->setText(U("  随机数 "));
        e.DlgFind->BtnFind->click();
        const int first = e.Redt->textCursor().selectionStart();
        QCOMPARE(e.Redt->textCursor().selectedText(), U("随机数"));
        e.DlgFind->BtnFind->click();
        QVERIFY(e.Redt->textCursor().selectionStart() > first);
        // Past the last one: nothing found, the selection stays.
        while (e.FindInReference(U("随机数"), false, false)) {
        }
        // Stepping past the remaining matches with FindInReference shows no message; only the
        // button reports that nothing was found.
        QVERIFY(messages_->seen.empty());
        e.DlgFind->BtnFind->click();
        QCOMPARE(messages_->texts(), QStringList({U("找不到这个函数名！")}));
        // Match case and whole word follow the box.
        e.Redt->setTextCursor(start);
        // The second argument makes case count and the third requires a whole word: lua matches
        // without case, only Lua matches with case, and tostrin is not a whole word.
        QVERIFY(e.FindInReference(U("lua"), false, false));
        e.Redt->setTextCursor(start);
        QVERIFY(!e.FindInReference(U("lua"), true, false));
        e.Redt->setTextCursor(start);
        QVERIFY(e.FindInReference(U("Lua"), true, false));
        e.Redt->setTextCursor(start);
        QVERIFY(!e.FindInReference(U("tostrin"), false, true));
        QVERIFY(e.FindInReference(U("tostring"), false, true));
        // "复制" and "全选" of the popup.
        e.pMenuEdt->actions().at(2)->trigger();
        QCOMPARE(e.Redt->textCursor().selectedText().size(), e.Redt->toPlainText().size());
        e.DlgFind->hide();
    }

    void withoutTheReferenceEveryLookupSaysNotFound() {
        TFrmScriptEdit& e = Open(U("主卦\r\n"), false);
        // Without the reference file the list is still built from the function table, but every
        // lookup fails with the same message.
        QVERIFY(e.Redt->toPlainText().isEmpty());
        QCOMPARE(e.ChkFun->count(), 131);
        e.EdtName->setText(U("主卦"));
        QTest::keyClick(e.EdtName, Qt::Key_Return);
        QCOMPARE(messages_->texts(), QStringList({U("找不到这个函数名！")}));
        QTextCursor c(e.Memo1->document());
        // The cursor keeps its anchor at 0 and moves to 2, selecting 主卦.
        c.setPosition(2, QTextCursor::KeepAnchor);
        e.Memo1->setTextCursor(c);
        e.ToolButton4->click();
        QCOMPARE(messages_->texts(), QStringList({U("找不到这个函数名！"), U("找不到这个函数名！")}));
    }

    void aScriptThatCannotBeReadClosesTheWindowUntouched() {
        QDir(dir_->path(QStringLiteral("."))).mkpath(QStringLiteral("script"));
        editor_ = std::make_unique<TFrmScriptEdit>();
        // The script file does not exist: the window reports this and closes itself after it is
        // shown, without creating the file.
        editor_->ScriptFile = dir_->path(QStringLiteral("script/missing.lua")).toStdString();
        editor_->show();
        // The close comes later through the event loop, so QTRY_VERIFY waits for it.
        QTRY_VERIFY(!editor_->isVisible());
        QCOMPARE(messages_->seen.size(), size_t(1));
        QVERIFY(messages_->seen[0].text.startsWith(U("无法读取脚本文件")));
        QVERIFY(!QFile::exists(dir_->path(QStringLiteral("script/missing.lua"))));
    }
};

// The editor opens at 1000 x 800: on a screen with room for it.
HEX_TEST_MAIN_1600x1000(TestScriptEdit)
#include "test_scriptedit.moc"
