// The main window's script tab: the script list with its commands (new, edit,
// external editor, rename, delete, import) and the run of the ticked scripts
// with its progress, cancel, error report and red banners in RedtParser.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QHeaderView>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <functional>
#include <memory>

#include "AppTestSupport.h"
#include "Contrast.h"
#include "MainWindowFixture.h"
#include "WindowManagerRun.h"
#include "app/AppGlobals.h"
#include "common/IniFile.h"
#include "common/TextUtil.h"
#include "scripting/ScriptManage.h"
#include "scripting/ui/FrmScriptEdit.h"
#include "scripting/ui/ScriptCommands.h"
#include "scripting/ui/ScriptTab.h"
#include "scripting/ui/ScriptWorker.h"
#include "ui/UserDialogs.h"
#include "ui/UiFont.h"

using testsupport::MainWindow;
using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Answers the input boxes from a queue and closes every script editor that
// opens (after an optional action in it), keeping what it saw.
class ModalAnswers {
public:
    struct Box {
        QString text;
        bool accept = true;
    };
    ModalAnswers() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    std::deque<Box> boxes;
    std::function<void(TFrmScriptEdit&)> inEditor;
    QStringList boxTitles, boxLabels, boxDefaults;
    QList<QStringList> boxButtons;  // the texts of each box's buttons
    QStringList editorTitles, editorFiles, editorTexts;

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QInputDialog*>(modal)) {
            boxTitles << box->windowTitle();
            boxLabels << box->labelText();
            boxDefaults << box->textValue();
            QStringList buttons;
            for (const QPushButton* b : box->findChildren<QPushButton*>()) buttons << b->text();
            boxButtons << buttons;
            const Box b = boxes.empty() ? Box{QString(), false} : boxes.front();
            if (!boxes.empty()) boxes.pop_front();
            box->setTextValue(b.text);
            b.accept ? box->accept() : box->reject();
        } else if (auto* editor = qobject_cast<TFrmScriptEdit*>(modal)) {
            if (!editor->isVisible() || seen_ == editor) return;
            seen_ = editor;
            editorTitles << editor->windowTitle();
            editorFiles << QString::fromStdString(editor->ScriptFile);
            editorTexts << editor->Memo1->toPlainText();
            if (inEditor) inEditor(*editor);
            editor->close();
        }
    }
    QTimer timer_;
    QWidget* seen_ = nullptr;
};

using testsupport::DrawnContrast;

// Records the URLs the desktop is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// Bounds that hold on a loaded two-core machine. A stop that the script's
// loop escaped, or a window that waited for the script, would never end or
// stand still for the whole run, far beyond them.
constexpr qint64 kStopComes = 5000;      // ms from 取消 to the end of the run
constexpr qint64 kLongestPause = 2000;   // ms between two beats of a 10 ms timer
constexpr int kDeadlockGuard = 60000;    // ms before a hung test ends itself

}  // namespace

class TestScriptTab : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempAppDir> dir_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<MessageRecorder> messages_;
    std::unique_ptr<ModalAnswers> modal_;
    TScriptTab* tab_ = nullptr;

    // The window with these scripts listed (name, text), in slot order.
    void Open(const std::vector<std::pair<QString, QString>>& scripts = {}) {
        QString ini = QStringLiteral("[head]\r\ncount=%1\r\ndcount=0\r\n").arg(scripts.size());
        int slot = 0;
        for (const auto& [name, text] : scripts) {
            ++slot;
            ini += QStringLiteral("[t%1]\r\nname=%2\r\nindex=%1\r\ndel=0\r\n").arg(slot).arg(name);
            dir_->write(QStringLiteral("script/") + name + QStringLiteral(".lua"), text);
        }
        if (!scripts.empty()) dir_->write(QStringLiteral("script/script.ini"), ini);
        main_ = std::make_unique<MainWindow>();
        main_->w->PageMain->setCurrentWidget(main_->w->TabScript);
        messages_ = std::make_unique<MessageRecorder>(QMessageBox::Yes);
        modal_ = std::make_unique<ModalAnswers>();
        tab_ = ScriptTab(*main_->w);
        QVERIFY(tab_);
    }
    QTreeWidgetItem* Select(const QString& name) {
        QTreeWidgetItem* row = tab_->Row(name);
        if (row) tab_->ListScript->setCurrentItem(row);
        return row;
    }
    void Tick(const QString& name) {
        if (QTreeWidgetItem* row = tab_->Row(name)) row->setCheckState(0, Qt::Checked);
    }
    QStringList Rows() const {
        QStringList out;
        for (int i = 0; i < tab_->ListScript->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* r = tab_->ListScript->topLevelItem(i);
            out << r->text(0) + QLatin1Char(':') + r->text(1);
        }
        return out;
    }
    QString ScriptFile(const QString& name) const { return dir_->path(QStringLiteral("script/") + name + ".lua"); }
    hex::IniFile List() const { return hex::IniFile(hex::AppPath("script/script.ini")); }
    QString Output() const { return tab_->RedtParser->toPlainText(); }

private slots:
    void init() {
        dir_ = std::make_unique<TempAppDir>();
        QDir(dir_->path(QStringLiteral("."))).mkpath(QStringLiteral("script"));
        InitGlobalObjects();
    }
    void cleanup() {
        modal_.reset();
        messages_.reset();
        main_.reset();
        tab_ = nullptr;
        hex::SetFileDialogHook({});
        qApp->setStyleSheet(QString());  // a skin a failed test left on
        QApplication::setPalette(QApplication::style()->standardPalette());
        FreeGlobalObjects();
        dir_.reset();
    }

    void theTabListsTheScriptsAndCarriesItsMenus() {
        Open({{U("财运"), U("输出('x')")}, {U("天气"), U("输出('y')")}});
        QCOMPARE(Rows(), QStringList({U("财运:1"), U("天气:2")}));
        QCOMPARE(tab_->ListScript->headerItem()->text(0), U("脚本"));
        QCOMPARE(tab_->ListScript->headerItem()->text(1), U("ID"));
        QVERIFY(tab_->ListScript->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(tab_->ListScript->topLevelItem(0)->checkState(0), Qt::Unchecked);
        QCOMPARE(tab_->ToolButton1->text(), U("开始解释"));
        QCOMPARE(tab_->ToolButton1->toolTip(), U("运行"));
        QCOMPARE(tab_->BtoProCan->text(), U("取消"));
        QVERIFY(!tab_->PanProcess->isVisible());
        QStringList items;
        for (QAction* a : main_->w->PMenuScript->actions())
            if (!a->isSeparator()) items << a->text();
        QCOMPARE(items, QStringList({U("新建"), U("编辑"), U("调用《记事本》编辑"), U("修改名称"), U("删除脚本"),
                                     U("导入脚本文件")}));
        QCOMPARE(tab_->ListScript->contextMenuPolicy(), Qt::CustomContextMenu);
        // The output box is the one the text commands of PEdtScript act on.
        QCOMPARE(tab_->RedtParser->objectName(), QStringLiteral("RedtParser"));
        QCOMPARE(tab_->RedtParser->contextMenuPolicy(), Qt::CustomContextMenu);
        tab_->RedtParser->setPlainText(U("一二三"));
        main_->w->Action(QStringLiteral("MenuItem57"))->trigger();  // 全选
        QCOMPARE(tab_->RedtParser->textCursor().selectedText(), U("一二三"));
    }

    void newCreatesTheFileListsItAndOpensTheEditor() {
        Open();
        modal_->boxes = {{U("测试"), true}};
        main_->w->Action(QStringLiteral("MenuItem43"))->trigger();
        QCOMPARE(modal_->boxTitles, QStringList({U("脚本名")}));
        QCOMPARE(modal_->boxLabels, QStringList({U("请输入新建的脚本名称：")}));
        QCOMPARE(modal_->boxDefaults, QStringList({U("新的脚本")}));
        std::string bytes;
        QVERIFY(hex::readFileBytes(ScriptFile(U("测试")).toStdString(), bytes));
        QCOMPARE(QString::fromStdString(bytes), U("-- 编写你的脚本\r\n"));
        QCOMPARE(Rows(), QStringList({U("测试:1")}));
        QCOMPARE(List().ReadInteger("head", "count", 0), 1);
        QCOMPARE(QString::fromStdString(List().ReadString("t1", "name", "")), U("测试"));
        // The editor opened on the new file with its caption.
        QCOMPARE(modal_->editorTitles, QStringList({U("脚本：测试")}));
        QCOMPARE(modal_->editorFiles, QStringList({ScriptFile(U("测试"))}));
        QCOMPARE(modal_->editorTexts, QStringList({U("-- 编写你的脚本\n")}));
        QVERIFY(messages_->seen.empty());

        // Cancel ends; the same name again is refused as a duplicate.
        modal_->boxes = {{U("x"), false}, {U("测试"), true}};
        main_->w->Action(QStringLiteral("MenuItem43"))->trigger();
        main_->w->Action(QStringLiteral("MenuItem43"))->trigger();
        QCOMPARE(messages_->seen.size(), size_t(1));
        QCOMPARE(messages_->seen[0].text, U("已有这个脚本文件名，请另起一个名"));
        QCOMPARE(messages_->seen[0].caption, U("重复"));
        QCOMPARE(messages_->seen[0].icon, QMessageBox::Critical);
        QCOMPARE(Rows(), QStringList({U("测试:1")}));
        QCOMPARE(modal_->editorTitles.size(), 1);
    }

    // Another running copy on the folder (over a network share) made a
    // script after this one listed them: it keeps its slot, and is listed
    // once this copy makes one or is told that name is taken.
    void aScriptAnotherCopyMadeStaysListed() {
        Open({{U("财运"), U("输出('x')")}});
        {
            MScriptManage other;
            other.Open(hex::AppPath("script/"));
            dir_->write(QStringLiteral("script/乙的.lua"), U("输出('乙')"));
            QCOMPARE(other.AddItem(U("乙的").toStdString()), 2);
        }
        modal_->boxes = {{U("甲的"), true}};
        main_->w->Action(QStringLiteral("MenuItem43"))->trigger();
        QCOMPARE(Rows(), QStringList({U("财运:1"), U("乙的:2"), U("甲的:3")}));
        QCOMPARE(List().ReadInteger("head", "count", 0), 3);
        QCOMPARE(QString::fromStdString(List().ReadString("t2", "name", "")), U("乙的"));
        QVERIFY(messages_->seen.empty());
        {
            MScriptManage other;
            other.Open(hex::AppPath("script/"));
            dir_->write(QStringLiteral("script/乙又一个.lua"), U("输出('乙')"));
            QCOMPARE(other.AddItem(U("乙又一个").toStdString()), 4);
        }
        modal_->boxes = {{U("乙又一个"), true}};
        main_->w->Action(QStringLiteral("MenuItem43"))->trigger();
        QCOMPARE(messages_->texts(), QStringList{U("已有这个脚本文件名，请另起一个名")});
        QVERIFY(Rows().contains(U("乙又一个:4")));
    }

    void newScriptNamesMustFitAndStayInTheFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        const QString han30 = QString(30, QChar(0x6C49));  // 汉 x 30: 60 bytes
        QTest::newRow("61 bytes") << han30 + U("a") << U("脚本名长度在1-30个汉字之间。");
        QTest::newRow("empty") << QString() << U("脚本名长度在1-30个汉字之间。");
        QTest::newRow("60 bytes") << han30 << QString();
        QTest::newRow("folder") << U("../外面") << U("bad");
        QTest::newRow("separator") << U("a/b") << U("bad");
        QTest::newRow("backslash") << U("a\\b") << U("bad");
        QTest::newRow("leading dot") << U(".隐藏") << U("bad");
        QTest::newRow("colon") << U("a:b") << U("bad");
        QTest::newRow("inner dot and blank") << U("财运 v1.2") << QString();
        // the list file would drop them when read, and the file could not be found
        QTest::newRow("outer blanks dropped") << U("  财运  ") << QString();
        QTest::newRow("only blanks") << U("   ") << U("脚本名长度在1-30个汉字之间。");
    }
    void newScriptNamesMustFitAndStayInTheFolder() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        Open();
        modal_->boxes = {{name, true}};
        main_->w->Action(QStringLiteral("MenuItem43"))->trigger();
        if (message.isEmpty()) {
            const QString kept = name.trimmed();
            QVERIFY(messages_->seen.empty());
            QCOMPARE(Rows(), QStringList({kept + U(":1")}));
            QVERIFY(QFile::exists(ScriptFile(kept)));
            // What the list file gives back after a restart names that file.
            MScriptManage reread;
            reread.Open(hex::AppPath("script/"));
            QCOMPARE(QString::fromStdString(reread.ListItems().at(0).name), kept);
            return;
        }
        QCOMPARE(messages_->seen.size(), size_t(1));
        if (message == U("bad"))
            QVERIFY(messages_->seen[0].text.startsWith(U("脚本名不能含有")));
        else
            QCOMPARE(messages_->seen[0].text, message);
        QVERIFY(Rows().isEmpty());
        QCOMPARE(QDir(dir_->path(QStringLiteral("script"))).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QDir(dir_->path(QStringLiteral("."))).entryList(QDir::Files), QStringList());
        QVERIFY(modal_->editorTitles.isEmpty());
    }

    void aNewScriptThatCannotBeWrittenIsNotListed() {
        Open();
        // The script folder is a file: nothing can be created in it.
        QDir(dir_->path(QStringLiteral("."))).rmdir(QStringLiteral("script"));
        dir_->write(QStringLiteral("script"), U("x"));
        modal_->boxes = {{U("测试"), true}};
        main_->w->Action(QStringLiteral("MenuItem43"))->trigger();
        QCOMPARE(messages_->seen.size(), size_t(1));
        QVERIFY(messages_->seen[0].text.startsWith(U("无法建立脚本文件")));
        QVERIFY(Rows().isEmpty());
        QVERIFY(modal_->editorTitles.isEmpty());
    }

    void editOpensTheSelectedScript() {
        Open({{U("甲"), U("输出('甲')\r\n")}, {U("乙"), U("输出('乙')\r\n")}});
        main_->w->Action(QStringLiteral("MenuItem44"))->trigger();
        QCOMPARE(messages_->texts(), QStringList({U("请先选择一个脚本！")}));
        messages_->seen.clear();
        Select(U("乙"));
        modal_->inEditor = [](TFrmScriptEdit& e) {
            e.Memo1->moveCursor(QTextCursor::End);
            e.Memo1->insertPlainText(U("输出('丙')"));
            QTest::keyClick(e.Memo1, Qt::Key_S, Qt::ControlModifier);
        };
        main_->w->Action(QStringLiteral("MenuItem44"))->trigger();
        QCOMPARE(modal_->editorTitles, QStringList({U("脚本：乙")}));
        QCOMPARE(messages_->texts(), QStringList({U("已保存！")}));
        QCOMPARE(dir_->read(QStringLiteral("script/乙.lua")), U("输出('乙')\r\n输出('丙')\r\n"));
        // A double click edits too.
        modal_->inEditor = nullptr;
        QTreeWidgetItem* row = Select(U("甲"));
        emit tab_->ListScript->itemDoubleClicked(row, 0);
        QCOMPARE(modal_->editorTitles, QStringList({U("脚本：乙"), U("脚本：甲")}));
        // A script whose file is gone.
        messages_->seen.clear();
        QFile::remove(ScriptFile(U("甲")));
        main_->w->Action(QStringLiteral("MenuItem44"))->trigger();
        QCOMPARE(messages_->seen.size(), size_t(1));
        QCOMPARE(messages_->seen[0].text, U("找不到这个脚本，请重新启动软件。"));
        QCOMPARE(messages_->seen[0].caption, U("文件丢失"));
        QCOMPARE(modal_->editorTitles.size(), 2);
    }

    void theExternalEditorIsTheDesktopsHandler() {
        Open({{U("甲"), U("输出('甲')")}});
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        main_->w->Action(QStringLiteral("MenuItem45"))->trigger();
        QCOMPARE(messages_->texts(), QStringList({U("请先选择一个脚本！")}));
        Select(U("甲"));
        main_->w->Action(QStringLiteral("MenuItem45"))->trigger();
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls[0].toLocalFile(), ScriptFile(U("甲")));
        QFile::remove(ScriptFile(U("甲")));
        main_->w->Action(QStringLiteral("MenuItem45"))->trigger();
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(messages_->seen.back().text, U("脚本文件丢失，请重新启动软件"));
        QCOMPARE(messages_->seen.back().caption, U("找不到脚本"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // No program opens the file: said in this system's own words, not Windows'.
    void noTextEditorIsSaid() {
        Open({{U("甲"), U("输出('甲')")}});
        UrlCatcher catcher;
        // A handler that cannot be called is a desktop that cannot open the file.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "noSuchEditor");
        Select(U("甲"));
        main_->w->Action(QStringLiteral("MenuItem45"))->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY(catcher.urls.isEmpty());
        QCOMPARE(messages_->texts(), QStringList({U("你的电脑中没有找到文本编辑器！")}));
    }

    void renameMovesTheFileAndTheListEntry() {
        Open({{U("甲"), U("输出('甲')")}, {U("乙"), U("输出('乙')")}});
        Select(U("甲"));
        // Its own name and another script's name are both taken; a bad name is refused.
        modal_->boxes = {{U("甲"), true}, {U("乙"), true}, {U("a/b"), true}};
        for (int i = 0; i < 3; ++i) main_->w->Action(QStringLiteral("MenuItem47"))->trigger();
        QCOMPARE(modal_->boxTitles.first(), U("新脚本名"));
        QCOMPARE(modal_->boxLabels.first(), U("请输入新的脚本名称："));
        QCOMPARE(modal_->boxDefaults.first(), U("甲"));
        QCOMPARE(messages_->seen.size(), size_t(3));
        for (int i : {0, 1}) {
            QCOMPARE(messages_->seen[i].text, U("已有这个脚本文件名，请另起一个名"));
            QCOMPARE(messages_->seen[i].caption, U("重复"));
            QCOMPARE(messages_->seen[i].icon, QMessageBox::Critical);
        }
        QVERIFY(messages_->seen[2].text.startsWith(U("脚本名不能含有")));
        QCOMPARE(dir_->read(QStringLiteral("script/甲.lua")), U("输出('甲')"));
        QCOMPARE(Rows(), QStringList({U("甲:1"), U("乙:2")}));

        messages_->seen.clear();
        modal_->boxes = {{U("丙"), true}};
        main_->w->Action(QStringLiteral("MenuItem47"))->trigger();
        QVERIFY(messages_->seen.empty());
        QCOMPARE(Rows(), QStringList({U("丙:1"), U("乙:2")}));
        QVERIFY(!QFile::exists(ScriptFile(U("甲"))));
        QCOMPARE(dir_->read(QStringLiteral("script/丙.lua")), U("输出('甲')"));
        QCOMPARE(QString::fromStdString(List().ReadString("t1", "name", "")), U("丙"));
        // A file that vanished cannot be renamed: reported, nothing changes.
        QFile::remove(ScriptFile(U("乙")));
        Select(U("乙"));
        modal_->boxes = {{U("丁"), true}};
        main_->w->Action(QStringLiteral("MenuItem47"))->trigger();
        QCOMPARE(messages_->seen.size(), size_t(1));
        QVERIFY(messages_->seen[0].text.startsWith(U("脚本改名失败")));
        QCOMPARE(Rows(), QStringList({U("丙:1"), U("乙:2")}));
        QCOMPARE(QString::fromStdString(List().ReadString("t2", "name", "")), U("乙"));
    }

    void deleteAsksTwiceWithNoAsDefault() {
        Open({{U("甲"), U("输出('甲')")}, {U("乙"), U("输出('乙')")}});
        Select(U("甲"));
        // No to the first, then No to the second question: the script stays.
        messages_->answers = {QMessageBox::No, QMessageBox::Yes, QMessageBox::No};
        main_->w->Action(QStringLiteral("MenuItem48"))->trigger();
        main_->w->Action(QStringLiteral("MenuItem48"))->trigger();
        QCOMPARE(messages_->seen.size(), size_t(3));
        QCOMPARE(messages_->seen[0].text, U("要删除这个脚本吗？"));
        QCOMPARE(messages_->seen[0].caption, U("小心！"));
        QCOMPARE(messages_->seen[0].icon, QMessageBox::Warning);
        QCOMPARE(messages_->seen[0].defaultButton, QMessageBox::No);
        QCOMPARE(messages_->seen[2].text, U("确定要删除\"甲\"这个脚本吗？"));
        QCOMPARE(messages_->seen[2].caption, U("注意！"));
        QCOMPARE(messages_->seen[2].defaultButton, QMessageBox::No);
        QVERIFY(QFile::exists(ScriptFile(U("甲"))));
        QCOMPARE(Rows(), QStringList({U("甲:1"), U("乙:2")}));

        messages_->seen.clear();
        main_->w->Action(QStringLiteral("MenuItem48"))->trigger();
        QCOMPARE(messages_->texts().last(), U("已删除！"));
        QVERIFY(!QFile::exists(ScriptFile(U("甲"))));
        QCOMPARE(Rows(), QStringList({U("乙:2")}));
        QCOMPARE(List().ReadInteger("t1", "del", 0), 1);
        QCOMPARE(List().ReadInteger("head", "dcount", 0), 1);
        // The next new script takes the freed slot.
        modal_->boxes = {{U("丙"), true}};
        main_->w->Action(QStringLiteral("MenuItem43"))->trigger();
        QCOMPARE(Rows(), QStringList({U("乙:2"), U("丙:1")}));
        messages_->seen.clear();
        tab_->ListScript->clearSelection();
        main_->w->Action(QStringLiteral("MenuItem48"))->trigger();
        QCOMPARE(messages_->texts(), QStringList({U("请先选择一个脚本！")}));
    }

    void importNumbersTakenNamesAndReportsFailedCopies() {
        Open();
        QTemporaryDir from;
        const QString a = from.path() + U("/a.lua");
        QFile f(a);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("输出('a')");
        f.close();
        std::vector<hex::FileDialogRequest> requests;
        std::deque<QStringList> answers = {{a}, {a}, {a, from.path() + U("/没有.lua"), a}};
        hex::SetFileDialogHook([&](const hex::FileDialogRequest& r) {
            requests.push_back(r);
            hex::FileDialogAnswer ans;
            if (!answers.empty()) {
                ans.paths = answers.front();
                ans.path = ans.paths.first();
                answers.pop_front();
            }
            return ans;
        });
        for (int i = 0; i < 3; ++i) main_->w->Action(QStringLiteral("MenuItem50"))->trigger();
        QCOMPARE(requests.size(), size_t(3));
        QCOMPARE(requests[0].filter, U("All.lua (*.lua)"));
        QVERIFY(requests[0].multiple);
        QCOMPARE(Rows(), QStringList({U("a:1"), U("a_1:2"), U("a_2:3"), U("a_3:4")}));
        for (const char* n : {"a", "a_1", "a_2", "a_3"})
            QCOMPARE(dir_->read(QStringLiteral("script/") + U(n) + ".lua"), U("输出('a')"));
        QCOMPARE(QString::fromStdString(List().ReadString("t3", "name", "")), U("a_2"));
        // Only the file that could not be copied is reported.
        QCOMPARE(messages_->seen.size(), size_t(1));
        QVERIFY(messages_->seen[0].text.contains(U("没有.lua")));
        QVERIFY(!messages_->seen[0].text.contains(a));
        // Cancelling imports nothing.
        main_->w->Action(QStringLiteral("MenuItem50"))->trigger();
        QCOMPARE(Rows().size(), 4);
    }

    void runNeedsAChartAndATickedScript() {
        Open({{U("甲"), U("输出('甲')")}});
        tab_->RedtParser->setPlainText(U("旧的输出"));
        QVERIFY(!tab_->RunScripts());
        QCOMPARE(messages_->seen.size(), size_t(1));
        QCOMPARE(messages_->seen[0].text, U("请先排一个正确的盘"));
        QCOMPARE(messages_->seen[0].caption, U("排盘"));
        QCOMPARE(messages_->seen[0].icon, QMessageBox::Information);
        QVERIFY(main_->Cast());
        messages_->seen.clear();
        tab_->ToolButton1->click();
        QCOMPARE(messages_->seen.size(), size_t(1));
        QCOMPARE(messages_->seen[0].text, U("请勾选要运行的脚本"));
        QCOMPARE(messages_->seen[0].caption, U("请先选择"));
        QCOMPARE(Output(), U("旧的输出"));
        QVERIFY(!tab_->PanProcess->isVisible());
    }

    void twoScriptsShowTheirOutputsWithRedBanners() {
        Open({{U("甲"), U("输出('甲')\r\n")}, {U("不运行"), U("输出('不')")}, {U("乙"), U("输出(主卦())")}});
        QVERIFY(main_->Cast("111113", "111112"));
        Tick(U("乙"));
        Tick(U("甲"));
        QVERIFY(tab_->RunScripts());
        QVERIFY(messages_->seen.empty());
        const QString b1 = U("***----------------------甲.lua------------------***");
        const QString b2 = U("***----------------------乙.lua------------------***");
        QCOMPARE(Output(), b1 + U("\n甲\n\n\n") + b2 + U("\n乾\n\n\n"));
        QCOMPARE(tab_->ProgScript->value(), 2);
        QCOMPARE(tab_->ProgScript->maximum(), 2);
        QVERIFY(!tab_->PanProcess->isVisible());
        // Each banner in red, without its line break.
        QTextDocument* doc = tab_->RedtParser->document();
        auto formatAt = [doc](int pos) {
            QTextCursor c(doc);
            c.setPosition(pos + 1);
            return c.charFormat();
        };
        const int second = Output().indexOf(b2);
        for (int pos : {0, int(b1.size()) - 1, second, second + int(b2.size()) - 1})
            QCOMPARE(formatAt(pos).foreground().color(), QColor(255, 0, 0));
        // The rest in the box's own text colour (black unskinned), 2 points below the box's font.
        QCOMPARE(tab_->RedtParser->palette().color(QPalette::Text), QColor(0, 0, 0));
        for (int pos : {int(b1.size()) + 1, second + int(b2.size()) + 1}) {
            QVERIFY(!formatAt(pos).hasProperty(QTextFormat::ForegroundBrush));
            QCOMPARE(qRound(formatAt(pos).fontPointSize()), tab_->RedtParser->font().pointSize() - 2);
            QVERIFY(formatAt(pos).fontWeight() <= QFont::Normal);
        }
        QCOMPARE(tab_->RedtParser->textCursor().position(), 0);
        QVERIFY(!tab_->RedtParser->textCursor().hasSelection());
        QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
        main_->w->resize(1100, 760);
        QApplication::processEvents();
        QVERIFY(main_->w->grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/scripttab_run.png")));
    }

    // The report reads under every shipped skin and without one: its text and
    // its red banners stand out from the box's background as they are drawn,
    // both for a report made under the skin and for one made before it.
    void theReportReadsUnderEverySkin() {
        QDir(dir_->path(QStringLiteral("."))).mkpath(QStringLiteral("skins"));
        const QDir shipped(QStringLiteral(HEX_RESOURCES_DIR "/skins"));
        QStringList skins;
        for (const QString& f : shipped.entryList({QStringLiteral("*.qss")}, QDir::Files)) {
            QVERIFY(QFile::copy(shipped.filePath(f), dir_->path(QStringLiteral("skins/") + f)));
            skins << QFileInfo(f).completeBaseName();
        }
        QVERIFY(skins.contains(U("墨韵")));
        Open({{U("报告"), U("输出('用神妻财官鬼父母兄弟子孙')")}});
        QVERIFY(main_->Cast());
        Tick(U("报告"));
        main_->w->resize(1100, 760);
        QVERIFY(tab_->RunScripts());
        const int body = int(Output().indexOf(U("用神")));
        QVERIFY(body > 0);
        QStringList faults;
        const auto check = [&](const QString& when) {
            QApplication::processEvents();
            const double text = DrawnContrast(tab_->RedtParser, body);
            const double banner = DrawnContrast(tab_->RedtParser, 0);
            if (text < 4.5) faults << QStringLiteral("%1: text %2").arg(when).arg(text, 0, 'f', 2);
            if (banner < 3) faults << QStringLiteral("%1: banner %2").arg(when).arg(banner, 0, 'f', 2);
        };
        check(U("不用皮肤"));
        for (const QString& skin : skins + QStringList{U("系统默认")}) {
            QAction* item = nullptr;
            for (QAction* a : main_->w->MnuSkin->actions())
                if (a->text() == skin) item = a;
            QVERIFY2(item, qPrintable(skin));
            item->trigger();
            check(skin + U("，换皮肤以前的报告"));
            QVERIFY(tab_->RunScripts());
            check(skin);
        }
        // And on a dark desktop, without a skin.
        QApplication::setPalette(testsupport::DarkDesktopPalette());
        check(U("深色桌面，换颜色以前的报告"));
        QVERIFY(tab_->RunScripts());
        check(U("深色桌面"));
        QApplication::setPalette(QApplication::style()->standardPalette());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // At the interface font of a fresh start and at +10, in a window of the
    // shipped size under a window manager, every shipped script's name shows
    // whole in the list beside its ID.
    void theShippedScriptNamesShowWhole_data() {
        QTest::addColumn<int>("offset");
        QTest::newRow("0") << 0;
        QTest::newRow("+10") << 10;
    }
    void theShippedScriptNamesShowWhole() {
        if (!testsupport::UnderWindowManager()) {
            testsupport::RunUnderWindowManager(QStringLiteral("theShippedScriptNamesShowWhole:") +
                                               QString::fromLatin1(QTest::currentDataTag()));
            return;
        }
        QFETCH(int, offset);
        struct UseOffset {
            MUiFont ui;
            MUiFont* saved = UiFont;
            explicit UseOffset(int points) : ui(points, false) { UiFont = &ui; }
            ~UseOffset() { UiFont = saved; }
        } use(offset);
        QVERIFY(QFile::copy(QStringLiteral(HEX_RESOURCES_DIR "/dat/hxinit.ini"), dir_->path(QStringLiteral("dat/hxinit.ini"))));
        const QDir shipped(QStringLiteral(HEX_RESOURCES_DIR "/script"));
        for (const QString& f : shipped.entryList(QDir::Files))
            QVERIFY(QFile::copy(shipped.filePath(f), dir_->path(QStringLiteral("script/") + f)));
        Open();
        QTreeWidget* list = tab_->ListScript;
        QCOMPARE(list->topLevelItemCount(), int(shipped.entryList({QStringLiteral("*.lua")}, QDir::Files).size()));
        // The ID column fits its contents once the first frame is out.
        QVERIFY(QTest::qWaitFor(
            [list] { return list->header()->sectionResizeMode(1) == QHeaderView::ResizeToContents; }, 5000));
        QApplication::processEvents();
        // What each column's widest cell asks for (check box, text, margins).
        const auto need = [list](int column) { return static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column); };
        QStringList names;
        for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
        const QString seen = QStringLiteral("%1 at %2: name column %3, needs %4; ID column %5; list %6")
                                 .arg(names.join(QLatin1Char(' ')))
                                 .arg(offset)
                                 .arg(list->columnWidth(0))
                                 .arg(need(0))
                                 .arg(list->columnWidth(1))
                                 .arg(list->viewport()->width());
        QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
        main_->w->grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/scripttab_names_%1.png").arg(offset));
        QVERIFY2(list->columnWidth(0) >= need(0), qPrintable(seen));
        QVERIFY2(list->columnWidth(0) + list->columnWidth(1) <= list->viewport()->width(), qPrintable(seen));
        QVERIFY2(list->columnWidth(1) >= need(1), qPrintable(seen));
    }

    // print shows in the box as Lua prints (each value through tostring, a
    // tab between them, a line break after), in order with 输出; a run of
    // many prints reaches the box whole.
    void printShowsInTheBoxInOrderWithOutput() {
        Open({{U("打印"), U("print('甲', 1, nil, true) 输出('乙') 连接输出('丙') print()\r\n"
                            "print(setmetatable({}, {__tostring = function() return '对象' end}), false)")},
              {U("多"), U("for i = 1, 100000 do print('行', i) end")}});
        QVERIFY(main_->Cast());
        Tick(U("打印"));
        Tick(U("多"));
        QVERIFY(tab_->RunScripts());
        QVERIFY(messages_->seen.empty());
        const QString b1 = U("***----------------------打印.lua------------------***");
        const QString b2 = U("***----------------------多.lua------------------***");
        const QString out = Output();
        QVERIFY2(out.startsWith(b1 + U("\n甲\t1\tnil\ttrue\n乙\n丙\n对象\tfalse\n\n\n") + b2 + U("\n行\t1\n行\t2\n")),
                 qPrintable(out.left(200)));
        QVERIFY2(out.endsWith(U("\n行\t99999\n行\t100000\n\n\n")), qPrintable(out.right(80)));
        QCOMPARE(out.count(U("行\t")), 100000);
    }

    // Ten million characters of output: the window answers all the while
    // (a 10 ms timer keeps ticking), the box shows the first million with a
    // note of what it left out, and "取消" while it fills ends the filling.
    void aHugeOutputReachesTheBoxWhileTheWindowAnswers() {
        Open({{U("长输出"), U("输出(string.rep('汉字', 5000000))")}});
        QVERIFY(main_->Cast());
        Tick(U("长输出"));
        main_->w->resize(1100, 760);
        QElapsedTimer sinceBeat;
        qint64 longestGap = 0;
        QTimer beat;
        beat.setInterval(10);
        connect(&beat, &QTimer::timeout, [&] {
            if (sinceBeat.isValid()) longestGap = std::max(longestGap, sinceBeat.elapsed());
            sinceBeat.start();
        });
        beat.start();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(tab_->RunScripts());
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        // A window that waited for the box would stand still for the whole
        // filling; a loaded machine may hold it a moment.
        QVERIFY2(longestGap < kLongestPause, qPrintable(QString::number(longestGap)));
        QVERIFY(messages_->seen.empty());
        const QString banner = U("***----------------------长输出.lua------------------***");
        const QString out = Output();
        QVERIFY(out.startsWith(banner + U("\n汉字汉字")));
        // 10,000,000 characters, the banner and four line breaks (the banner's,
        // 输出's and the two after each script).
        const qint64 total = 10000000 + banner.size() + 4;
        QVERIFY2(out.endsWith(U("……输出太长，这里只显示了前 1000000 个字，后面的 %1 个字没有显示。").arg(total - 1000000)),
                 qPrintable(out.right(80)));
        QCOMPARE(tab_->ProgScript->value(), 1);
        QVERIFY(!tab_->PanProcess->isVisible());
        QVERIFY(tab_->ToolButton1->isEnabled());
        QApplication::processEvents();
        QVERIFY(main_->w->grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/scripttab_huge.png")));

        // "取消" while the box fills.
        QElapsedTimer sinceStop;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, [&] {
            if (!sinceStop.isValid() && tab_->ProgScript->format().startsWith(U("正在显示")) &&
                tab_->ProgScript->value() >= 10 && tab_->BtoProCan->isVisible()) {
                sinceStop.start();
                QTest::mouseClick(tab_->BtoProCan, Qt::LeftButton);
            }
        });
        watch.start();
        longestGap = 0;
        sinceBeat.invalidate();
        QVERIFY(!tab_->RunScripts());
        QVERIFY(sinceStop.isValid());
        QVERIFY2(sinceStop.elapsed() < kStopComes, qPrintable(QString::number(sinceStop.elapsed())));
        QVERIFY2(longestGap < kLongestPause, qPrintable(QString::number(longestGap)));
        QVERIFY2(Output().endsWith(U("个字没有显示。")) && Output().contains(U("……显示被手工中断了，后面的 ")),
                 qPrintable(Output().right(80)));
        QVERIFY(Output().size() < 1000000);
        QVERIFY(!tab_->PanProcess->isVisible());
        QVERIFY(tab_->ToolButton1->isEnabled());
        QVERIFY(tab_->ListScript->isEnabled());
    }

    void anErrorInTheSecondScriptStopsTheRun() {
        const QString marker = dir_->path(QStringLiteral("third_ran"));
        Open({{U("一"), U("全局 = 1\r\n输出('一')")},
              {U("二"), U("输出('二')\r\n输出(")},
              {U("三"), U("local f = io.open([[") + marker + U("]], 'w') f:write('x') f:close()")}});
        QVERIFY(main_->Cast());
        Tick(U("一"));
        Tick(U("二"));
        Tick(U("三"));
        tab_->RedtParser->setPlainText(U("旧的输出"));
        QVERIFY(!tab_->RunScripts());
        QCOMPARE(messages_->seen.size(), size_t(1));
        const QString text = messages_->seen[0].text;
        QVERIFY2(text.startsWith(U("脚本文件错误：") + ScriptFile(U("二"))), qPrintable(text));
        QVERIFY2(text.contains(U("二.lua:")), qPrintable(text));  // where Lua found the error
        QCOMPARE(Output(), U("旧的输出"));
        QVERIFY(!QFile::exists(marker));
        QVERIFY(!tab_->PanProcess->isVisible());
        QVERIFY(tab_->ToolButton1->isEnabled());
        // The machine was reset: the first script's global is gone.
        dir_->write(QStringLiteral("probe.lua"), U("输出(tostring(全局))"));
        MLuaMachine& m = ScriptMachine(*main_->w);
        QVERIFY(m.Run(dir_->path(QStringLiteral("probe.lua")).toStdString()));
        QVERIFY(QString::fromStdString(m.GetOutput()).endsWith(U("nil\r\n")));
    }

    void cancellingStopsALongScript() {
        Open({{U("长"), U("while true do end")}, {U("后"), U("输出('后')")}});
        QVERIFY(main_->Cast());
        Tick(U("长"));
        Tick(U("后"));
        tab_->RedtParser->setPlainText(U("旧的输出"));
        main_->w->resize(1100, 760);
        bool panelShown = false, buttonDisabled = false;
        int maximum = 0;
        QTimer::singleShot(300, [&] {
            panelShown = tab_->PanProcess->isVisible();
            buttonDisabled = !tab_->ToolButton1->isEnabled();
            maximum = tab_->ProgScript->maximum();
            QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
            main_->w->grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/scripttab_running.png"));
            QTest::mouseClick(tab_->BtoProCan, Qt::LeftButton);
        });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!tab_->RunScripts());
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY(panelShown);
        QVERIFY(buttonDisabled);
        QCOMPARE(maximum, 2);
        QCOMPARE(Output(), U("解释程序被手工中断了！"));
        QVERIFY(messages_->seen.empty());
        QVERIFY(!tab_->PanProcess->isVisible());
        QVERIFY(tab_->ToolButton1->isEnabled());
        // The next run starts afresh.
        tab_->Row(U("长"))->setCheckState(0, Qt::Unchecked);
        QVERIFY(tab_->RunScripts());
        QVERIFY(Output().contains(U("后")));
    }

    // However a script loops, catches or waits, the window keeps answering
    // (its timers fire all the while) and "取消" ends the run at once; for a
    // script looping around 输入 it is "停止脚本" in the input box itself, as
    // the box keeps the rest of the window from input.
    void everyLoopFormStopsAtOnceWhileTheWindowAnswers() {
        Open({{U("循环"), U("while true do end")}});
        QVERIFY(main_->Cast());
        Tick(U("循环"));
        modal_.reset();  // the input boxes are answered below
        struct Case {
            const char* name;
            const char* text;
            bool inBox;  // stopped from the script's input box
        };
        const Case cases[] = {
            {"plain loop", "while true do end", false},
            {"loop inside pcall", "while true do pcall(function() while true do end end) end", false},
            {"nested pcall", "while true do pcall(pcall, function() while true do end end) end", false},
            {"xpcall with a looping handler",
             "while true do xpcall(function() while true do end end, function() while true do end end) end", false},
            {"coroutine", "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
             false},
            {"hooks cleared first", "debug.sethook() while true do end", false},
            {"script function in the loop", "while true do 天干(1) 主卦六亲(1) 连接输出('') end", false},
            {"searches through 20 MB in a loop",
             "local s = string.rep(string.rep('a', 1000), 20000) while true do local x = s:find('b', 1, true) end",
             false},
            {"loop around 输入", "while true do 输入('名字') end", true},
        };
        for (const Case& c : cases) {
            dir_->write(QStringLiteral("script/循环.lua"), U(c.text));
            int ticks = 0;
            int ticksBeforeStop = -1;
            bool boxOpen = false;
            QElapsedTimer sinceStop;
            auto stop = [&] {
                sinceStop.start();
                if (c.inBox) {
                    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
                    boxOpen = box != nullptr;
                    if (box) box->findChild<QPushButton*>(QStringLiteral("BtoStopScript"))->click();
                } else {
                    QTest::mouseClick(tab_->BtoProCan, Qt::LeftButton);
                }
            };
            // The stop comes once the window has answered ten beats while the
            // script runs (in its input box, for the loop around 输入).
            QTimer beat;
            beat.setInterval(10);
            connect(&beat, &QTimer::timeout, [&] {
                ++ticks;
                const bool running = c.inBox ? qobject_cast<QInputDialog*>(QApplication::activeModalWidget()) != nullptr
                                             : tab_->BtoProCan->isVisible();
                if (ticksBeforeStop < 0 && ticks >= 10 && running) {
                    ticksBeforeStop = ticks;
                    QTimer::singleShot(0, stop);
                }
            });
            beat.start();
            // Only against a hang: a window that never gets there still ends.
            QTimer guard;
            guard.setSingleShot(true);
            connect(&guard, &QTimer::timeout, [&] {
                if (!sinceStop.isValid()) stop();
            });
            guard.start(kDeadlockGuard);
            QVERIFY2(!tab_->RunScripts(), c.name);
            const qint64 took = sinceStop.elapsed();
            QVERIFY2(ticksBeforeStop >= 10, qPrintable(QStringLiteral("%1: %2 beats").arg(U(c.name)).arg(ticks)));
            QVERIFY2(took < kStopComes, qPrintable(QStringLiteral("%1: %2 ms").arg(U(c.name)).arg(took)));
            if (c.inBox) QVERIFY2(boxOpen, c.name);
            QCOMPARE(Output(), U("解释程序被手工中断了！"));
            QVERIFY(messages_->seen.empty());
        }
        // An input box answered with OK goes on as before.
        modal_ = std::make_unique<ModalAnswers>();
        modal_->boxes = {{U("王五"), true}};
        dir_->write(QStringLiteral("script/循环.lua"), U("输出(输入('名字'))"));
        QVERIFY(tab_->RunScripts());
        QVERIFY2(Output().contains(U("\n王五\n")), qPrintable(Output()));
    }

    // "取消" in the box of 输入 or 输入数字 answers the script (an empty text,
    // 0) and the script goes on to its end; the run's output shows as usual.
    void cancellingTheInputBoxAnswersTheScript() {
        Open({{U("问"), U("local s = 输入('姓名') 输出('继续运行，得到：[' .. s .. ']') "
                          "local n = 输入数字('几') 输出('数：' .. n) 输出(输入('再问'))")}});
        QVERIFY(main_->Cast());
        Tick(U("问"));
        modal_->boxes = {{U("张三"), false}, {U("12"), false}, {U("李四"), true}};
        QVERIFY(tab_->RunScripts());
        QCOMPARE(modal_->boxTitles.size(), 3);
        QVERIFY(messages_->seen.empty());
        QCOMPARE(Output(), U("***----------------------问.lua------------------***\n继续运行，得到：[]\n数：0\n李四\n\n\n"));
        // The box also carries the run's own stop, out of reach behind it.
        QCOMPARE(modal_->boxButtons.first(), QStringList({U("确定"), U("取消"), U("停止脚本")}));
    }

    // Closing the window during a run stops the script, and the window closes.
    void closingTheWindowStopsARunningScript() {
        Open({{U("循环"), U("while true do pcall(function() while true do end end) end")}});
        QVERIFY(main_->Cast());
        Tick(U("循环"));
        QFile::remove(dir_->path(QStringLiteral("dat/hxinit.ini")));
        const MLuaMachine* machine = &ScriptMachine(*main_->w);
        qint64 closeTook = -1;
        QTimer::singleShot(200, [&] {
            QElapsedTimer clock;
            clock.start();
            main_->w->close();
            closeTook = clock.elapsed();
        });
        QVERIFY(!tab_->RunScripts());
        QVERIFY2(closeTook >= 0 && closeTook < kStopComes, qPrintable(QString::number(closeTook)));
        // The script stopped: its machine was not given up on.
        QCOMPARE(&ScriptMachine(*main_->w), machine);
        QVERIFY(!main_->w->isVisible());
        QVERIFY(dir_->read(QStringLiteral("dat/hxinit.ini")).contains(U("[winpos]")));
        QVERIFY(!ScriptWorker(*main_->w).Busy());
        QVERIFY(!tab_->LabStop->isVisible());
    }

    void aFailedScriptsErrorIsExplained() {
        Open({{U("错"), U("输出('x'\r\n输出('y')")}});
        QVERIFY(main_->Cast());
        Tick(U("错"));
        QVERIFY(!tab_->RunScripts());
        QCOMPARE(messages_->seen.size(), size_t(1));
        const QString text = messages_->seen[0].text;
        QVERIFY2(text.startsWith(U("脚本文件错误：") + ScriptFile(U("错")) + U("\r\n\r\n语法错误：")), qPrintable(text));
        QVERIFY2(text.endsWith(U("错.lua:2: ')' expected (to close '(' at line 1) near '输出'")), qPrintable(text));
    }

    // An error of a million characters once kept the window still for a
    // quarter of a minute inside the message box: the box shows its head,
    // never cut inside a character, and the output box the whole of it.
    void aLongErrorShowsItsHeadAndGoesWholeToTheOutput() {
        Open({{U("长错"), U("error(('六爻x'):rep(100000))")}});
        QVERIFY(main_->Cast());
        Tick(U("长错"));
        tab_->RedtParser->setPlainText(U("旧的输出"));
        QVERIFY(!tab_->RunScripts());
        QCOMPARE(messages_->seen.size(), size_t(1));
        const QString text = messages_->seen[0].text;
        QVERIFY2(text.startsWith(U("脚本文件错误：") + ScriptFile(U("长错")) + U("\r\n\r\n脚本运行出错：")),
                 qPrintable(text.left(300)));
        QVERIFY2(text.size() < 2000, qPrintable(QString::number(text.size())));
        QVERIFY(text.endsWith(U("（错误信息太长，这里只显示了开头，全文在输出框里。）")));
        QVERIFY(!text.contains(QChar(QChar::ReplacementCharacter)));
        const QString head = text.left(text.indexOf(U("……")));
        for (const QString& line : head.split(QLatin1Char('\n')))
            QVERIFY2(line.size() <= 130, qPrintable(line.left(200)));
        QString whole = Output();
        whole.remove(QLatin1Char('\n'));
        QVERIFY2(whole.startsWith(U("脚本文件错误：")), qPrintable(whole.left(200)));
        QVERIFY(whole.contains(U("长错.lua:1: ") + U("六爻x").repeated(100000)));
        QVERIFY(tab_->ToolButton1->isEnabled());
        QVERIFY(!tab_->PanProcess->isVisible());
    }

    // A call into the Lua library that would take hours (a pattern that
    // backtracks) ends at "取消" as a loop does: the run shows as stopped,
    // the window keeps its machine (none was given up on) and the next run
    // starts at once.
    void aLongCallIntoTheLibraryStopsAtCancel() {
        Open({{U("长"), U("string.find(string.rep('a', 40), string.rep('a*', 40) .. 'b')")}, {U("后"), U("输出('后')")}});
        QVERIFY(main_->Cast());
        Tick(U("长"));
        const MLuaMachine* machine = &ScriptMachine(*main_->w);
        int ticks = 0;
        bool clicked = false, guardFired = false;
        QTimer beat;
        beat.setInterval(10);
        connect(&beat, &QTimer::timeout, [&] {
            if (++ticks >= 10 && !clicked && tab_->BtoProCan->isVisible()) {
                clicked = true;
                QTest::mouseClick(tab_->BtoProCan, Qt::LeftButton);
            }
        });
        beat.start();
        QTimer guard;  // only against a hang: a call that did not stop keeps the run going
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [&] {
            guardFired = true;
            main_->w->close();
        });
        guard.start(kDeadlockGuard);
        QVERIFY(!tab_->RunScripts());
        beat.stop();
        guard.stop();
        QVERIFY(clicked);
        QVERIFY(!guardFired);
        QCOMPARE(Output(), U("解释程序被手工中断了！"));
        QVERIFY(&ScriptMachine(*main_->w) == machine);
        QVERIFY(!ScriptWorker(*main_->w).Busy());
        tab_->Row(U("长"))->setCheckState(0, Qt::Unchecked);
        Tick(U("后"));
        QVERIFY(tab_->RunScripts());
        QVERIFY(Output().contains(U("后")));
    }

    // A script past the memory limit fails with the memory error explained,
    // the machine is reset and the next run works.
    void aScriptPastTheMemoryLimitIsExplainedAndTheNextRunWorks() {
        Open({{U("大"), U("全局 = 1\r\nlocal t = {} for i = 1, 100 do t[i] = ('x'):rep(1e7) .. i end")},
              {U("后"), U("输出(tostring(全局))")}});
        QVERIFY(main_->Cast());
        ScriptMachine(*main_->w).SetMemoryLimit(size_t(64) << 20);
        Tick(U("大"));
        tab_->RedtParser->setPlainText(U("旧的输出"));
        QVERIFY(!tab_->RunScripts());
        QCOMPARE(messages_->seen.size(), size_t(1));
        const QString text = messages_->seen[0].text;
        QVERIFY2(text.startsWith(U("脚本文件错误：") + ScriptFile(U("大")) + U("\r\n\r\n内存不足")), qPrintable(text));
        QVERIFY2(text.contains(U("not enough memory")), qPrintable(text));
        QCOMPARE(Output(), U("旧的输出"));
        tab_->Row(U("大"))->setCheckState(0, Qt::Unchecked);
        Tick(U("后"));
        QVERIFY(tab_->RunScripts());
        QVERIFY2(Output().contains(U("nil")), qPrintable(Output()));  // reset: the global is gone
    }
};

QTEST_MAIN(TestScriptTab)
#include "test_scripttab.moc"
