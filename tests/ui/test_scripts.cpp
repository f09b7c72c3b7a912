// The main window's scripting side: the script list read at start-up, the
// input box scripts ask through, and stopping a running script.
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "scripting/ui/ScriptCommands.h"

using testsupport::TempAppDir;

namespace {

// Decodes the literal's bytes as UTF-8, so the Chinese strings below compare equal to the texts
// the window produces.
QString U(const char* s) { return QString::fromUtf8(s); }

// Answers the next input box: its caption, label and button texts are kept.
struct BoxAnswer {
    QString title, label, ok, cancel;
    bool seen = false;
    void Arm(const QString& text, bool accept) {
        // A zero-delay timer fires once an event loop runs again, which includes the input box's
        // own modal loop, so the lambda finds the box open; if no input box is modal then, it
        // returns and seen stays false.
        QTimer::singleShot(0, [this, text, accept] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!box) return;
            seen = true;
            title = box->windowTitle();
            label = box->labelText();
            ok = box->okButtonText();
            cancel = box->cancelButtonText();
            box->setTextValue(text);
            if (accept)
                box->accept();
            else
                box->reject();
        });
    }
};

}  // namespace

class TestScripts : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempAppDir> dir_;
    std::unique_ptr<testsupport::MessageRecorder> messages_;  // answers the close question

private slots:
    // Each test gets a fresh application folder with an empty script folder, made before
    // InitGlobalObjects runs.
    void init() {
        dir_ = std::make_unique<TempAppDir>();
        messages_ = std::make_unique<testsupport::MessageRecorder>();
        QDir(dir_->path(QStringLiteral("."))).mkpath(QStringLiteral("script"));
        InitGlobalObjects();
    }
    // Frees the globals before the folder is removed, the reverse of init.
    void cleanup() {
        FreeGlobalObjects();
        messages_.reset();
        dir_.reset();
    }

    void startUpListsTheReadableSlotsInOrder() {
        // Four slots: t2 with del=1 is left out, t3 with del=2 is still listed (shown[1].index is
        // 3), and t4, which has no name, shows as 脚本, so three items reach the view.
        dir_->write(QStringLiteral("script/script.ini"),
                    U("[head]\ncount=4\ndcount=1\n[t1]\nname=财运\nindex=1\ndel=0\n[t2]\nname=已删\nindex=2\ndel=1\n"
                      "[t3]\nname=标记二\nindex=3\ndel=2\n[t4]\nindex=4\n"));
        TFrmMain w;
        w.SetNowProvider([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 25, 36)); });
        std::vector<TScriptItem> shown;
        int calls = 0;
        // The callback stands in for the list view; calls must be 1, so showing the window reads
        // the list exactly once.
        SetScriptListView(w, [&](const std::vector<TScriptItem>& items) {
            shown = items;
            ++calls;
        });
        w.show();
        QApplication::processEvents();
        QCOMPARE(calls, 1);
        QCOMPARE(shown.size(), size_t(3));
        QCOMPARE(QString::fromStdString(shown[0].name), U("财运"));
        QCOMPARE(shown[1].index, 3);
        QCOMPARE(QString::fromStdString(shown[2].name), U("脚本"));
        QCOMPARE(ListedScripts(w).size(), size_t(3));
        QVERIFY(ScriptManage->IsOpen());
        QCOMPARE(ScriptManage->AddItem("新"), 2);  // the deleted slot comes back
        w.close();
    }

    void inputBoxSpeaksChineseAndAnswersTheScript() {
        TFrmMain w;
        const QString path = dir_->path(QStringLiteral("script/ask.lua"));
        // The first box is accepted with 王五; the second is rejected, so 输入数字 yields 0.
        dir_->write(QStringLiteral("script/ask.lua"), U("输出(输入('你的名字')) 输出(输入数字('几'))"));
        BoxAnswer first, second;
        first.Arm(U("王五"), true);
        // The second box opens after the first closes.
        QTimer::singleShot(50, [&] { second.Arm(U("12"), false); });
        MLuaMachine& m = ScriptMachine(w);
        QVERIFY2(m.Run(path.toStdString()), m.LastError().c_str());
        QVERIFY(first.seen);
        QCOMPARE(first.title, U("Brennic周易软件"));
        QCOMPARE(first.label, U("你的名字") + QString(13, QLatin1Char(' ')));
        QCOMPARE(first.ok, U("确定"));
        QCOMPARE(first.cancel, U("取消"));
        // The output begins with a banner naming the file, and each 输出 ends its value with \r\n.
        QCOMPARE(QString::fromStdString(m.GetOutput()),
                 U("***----------------------ask.lua------------------***\r\n王五\r\n0\r\n"));
    }

    void aRunningScriptCanBeStopped() {
        TFrmMain w;
        dir_->write(QStringLiteral("script/loop.lua"), U("while true do end"));
        // The flag is cleared before the run, and the timer sets it while Run is still inside the
        // endless loop; Run must then return false with an error that contains 中止.
        ScriptCancel(w) = false;
        QTimer::singleShot(100, [&] { ScriptCancel(w) = true; });
        MLuaMachine& m = ScriptMachine(w);
        QVERIFY(!m.Run(dir_->path(QStringLiteral("script/loop.lua")).toStdString()));
        QVERIFY2(QString::fromStdString(m.LastError()).contains(U("中止")), m.LastError().c_str());
    }
};

// Builds a main that creates the QApplication and runs each private slot as a test, with init and
// cleanup around each one.
QTEST_MAIN(TestScripts)
#include "test_scripts.moc"
