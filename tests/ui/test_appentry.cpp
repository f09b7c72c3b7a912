// The application object: an exception that reaches the event handling is
// shown in the exception box and the program runs on.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QTemporaryDir>
#include <QTreeView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <pwd.h>
#include <unistd.h>
#include <memory>
#include <new>
#include <stdexcept>

#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "app/HexApplication.h"
#include "ui/MessageBox.h"
#include "ui/UserDialogs.h"

namespace {
QString U(const char* s) { return QString::fromUtf8(s); }

// The captions of a menu without accelerators and shortcuts.
QStringList captions(const QMenu* m) {
    QStringList out;
    for (const QAction* a : m->actions()) {
        if (a->isSeparator()) continue;
        QString t = a->text();
        t = t.left(t.indexOf(QLatin1Char('\t')) < 0 ? t.size() : t.indexOf(QLatin1Char('\t')));
        t.remove(QLatin1Char('&'));
        t.remove(QRegularExpression(QStringLiteral("\\(.\\)$")));
        out << t;
    }
    return out;
}

// Shows a box through the program's own entry and reads its buttons.
QStringList buttonsOfShownBox(QMessageBox::StandardButtons buttons) {
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                for (QAbstractButton* b : box->buttons()) texts << b->text();
                texts.sort();
                box->reject();
            }
    });
    hex::ShowMessageBox(nullptr, U("问"), U("题"), QMessageBox::Question, buttons);
    return texts;
}
}  // namespace

// Qt's settings file of the account: under the home of its password entry,
// under HOME, and where Qt puts it when HOME is not set (the root folder).
static QStringList UsersQtSettingsFiles() {
    QStringList homes;
    if (const passwd* me = ::getpwuid(::getuid())) homes << QString::fromLocal8Bit(me->pw_dir);
    if (!qEnvironmentVariableIsEmpty("HOME")) homes << qEnvironmentVariable("HOME");
    homes << QStringLiteral("/");
    QStringList files;
    for (const QString& h : homes) {
        const QString f = QDir::cleanPath(h + QStringLiteral("/.config/QtProject.conf"));
        if (!files.contains(f)) files << f;
    }
    return files;
}

class TestAppEntry : public QObject {
    Q_OBJECT
private slots:
    void qtsOwnTextsAreChinese() {
        auto* app = static_cast<THexApplication*>(qApp);
        QVERIFY2(app->QtChineseTexts(), "Qt's Chinese translation (qt6-translations-l10n) is not installed");
        const QStringList english = {QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Cut"),
                                     QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Delete"),
                                     QStringLiteral("Select All")};
        QLineEdit line;
        QTextEdit rich;
        QPlainTextEdit plain;
        const std::unique_ptr<QMenu> menus[] = {std::unique_ptr<QMenu>(line.createStandardContextMenu()),
                                                std::unique_ptr<QMenu>(rich.createStandardContextMenu()),
                                                std::unique_ptr<QMenu>(plain.createStandardContextMenu())};
        for (const auto& m : menus) {
            const QStringList shown = captions(m.get());
            QVERIFY2(shown.size() >= 6, qPrintable(shown.join(QLatin1Char(','))));
            for (const QString& word : english) QVERIFY2(!shown.contains(word), qPrintable(shown.join(QLatin1Char(','))));
            QVERIFY2(shown.contains(U("复制")) && shown.contains(U("粘贴")), qPrintable(shown.join(QLatin1Char(','))));
        }
        QMessageBox qtBox(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok);
        QCOMPARE(qtBox.button(QMessageBox::Ok)->text(), U("确定"));
        // The file dialogs' type column, which Qt's catalogue leaves in English.
        QCOMPARE(QFileIconProvider().type(QFileInfo(QDir::tempPath())), U("文件夹"));
    }

    // The program runs here under LANG=C.UTF-8 (main below): the file
    // dialog's sizes, types and dates are Chinese all the same.
    void theFileDialogsColumnsAreChineseWhateverTheLocale() {
        // The dialog keeps its last folder in Qt's own settings file, which
        // every Qt program of the account shares: the test's run must not
        // touch the account's own.
        const QStringList userFiles = UsersQtSettingsFiles();
        QList<QPair<bool, QDateTime>> before;
        for (const QString& f : userFiles) before.append({QFileInfo::exists(f), QFileInfo(f).lastModified()});
        QTemporaryDir folder;
        const auto write = [&](const QString& name, int bytes) {
            QFile f(folder.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(bytes, 'x'));
        };
        write(QStringLiteral("说明.lua"), 13);
        write(QStringLiteral("卦例.rtf"), 2060);
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        QMap<QString, QStringList> rows;  // name -> size, type, date
        QTimer::singleShot(0, [&] {
            QFileDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
            if (!dialog) return;
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            const auto readRows = [&] {
                rows.clear();
                QAbstractItemModel* m = view->model();
                const QModelIndex root = view->rootIndex();
                for (int r = 0; r < m->rowCount(root); ++r) {
                    QStringList cells;
                    for (int c = 1; c <= 3; ++c) cells << m->index(r, c, root).data().toString();
                    rows[m->index(r, 0, root).data().toString()] = cells;
                }
                return rows.size() == 2 && !rows.first().at(0).isEmpty() && !rows.first().at(2).isEmpty();
            };
            if (view) (void)QTest::qWaitFor(readRows, 5000);
            dialog->reject();
        });
        hex::FileDialogRequest req;
        req.directory = folder.path();
        req.filter = U("全部 (*)");
        QVERIFY(hex::AskFile(nullptr, req).Cancelled());
        QCOMPARE(rows.size(), 2);
        const QStringList lua = rows.value(QStringLiteral("说明.lua"));
        const QStringList rtf = rows.value(QStringLiteral("卦例.rtf"));
        QCOMPARE(lua.value(0), chinese.formattedDataSize(13));
        QVERIFY2(lua.value(0).contains(U("字节")), qPrintable(lua.join(QLatin1Char('|'))));
        QCOMPARE(rtf.value(0), chinese.formattedDataSize(2060));
        QCOMPARE(lua.value(1), U("Lua 脚本"));
        QCOMPARE(rtf.value(1), U("RTF 文档"));
        const QDateTime modified = QFileInfo(folder.filePath(QStringLiteral("说明.lua"))).lastModified();
        QCOMPARE(lua.value(2), chinese.toString(modified, QLocale::ShortFormat));
        for (int i = 0; i < userFiles.size(); ++i) {
            const QFileInfo now(userFiles[i]);
            QVERIFY2(now.exists() == before[i].first && now.lastModified() == before[i].second,
                     qPrintable(userFiles[i]));
        }
    }

    void ourMessageBoxesHaveChineseButtonsWhateverTheLocale() {
        // Without Qt's translation, as on a system that lacks it.
        QTranslator* t = qApp->findChild<QTranslator*>();
        if (t) QCoreApplication::removeTranslator(t);
        QCOMPARE(buttonsOfShownBox(QMessageBox::Yes | QMessageBox::No), (QStringList{U("否"), U("是")}));
        QCOMPARE(buttonsOfShownBox(QMessageBox::Ok | QMessageBox::Cancel), (QStringList{U("取消"), U("确定")}));
        QCOMPARE(buttonsOfShownBox(QMessageBox::Ok), (QStringList{U("确定")}));
        if (t) QCoreApplication::installTranslator(t);
    }

    void windowTitlesKeepTheirOwnWords() {
        QCOMPARE(QCoreApplication::applicationName(), U("Brennic六爻 3.9 "));
        // An explicit display name would be appended to every title that does
        // not end in it ("起卦方式 — Brennic六爻 3.9"), and a narrow dialog then
        // shows the program's name instead of its own words. Without one the
        // display name follows the application name.
        const QString name = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("probe"));
        const QString shown = QGuiApplication::applicationDisplayName();
        QCoreApplication::setApplicationName(name);
        QCOMPARE(shown, QStringLiteral("probe"));
    }

    void exceptionsAreShownAndTheLoopRunsOn_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("standard exception") << 0 << U("数据损坏");
        QTest::newRow("out of memory") << 1 << U("内存不足");
        QTest::newRow("anything else") << 2 << QString();
    }
    void exceptionsAreShownAndTheLoopRunsOn() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        auto* app = static_cast<THexApplication*>(qApp);
        const int before = app->ExceptionCount();
        testsupport::MessageRecorder rec(QMessageBox::Ok);
        QTimer::singleShot(0, [kind] {
            if (kind == 0) throw std::runtime_error("数据损坏");
            if (kind == 1) throw std::bad_alloc();
            throw 42;
        });
        bool ranOn = false;
        QTimer::singleShot(20, [&ranOn] {
            ranOn = true;
            qApp->exit(7);
        });
        QCOMPARE(QCoreApplication::exec(), 7);
        QVERIFY(ranOn);
        QCOMPARE(app->ExceptionCount(), before + 1);
        QCOMPARE(rec.seen.size(), size_t{1});
        QCOMPARE(rec.seen[0].text, message);
        QCOMPARE(rec.seen[0].caption, U("Brennic六爻 3.9 "));
        QCOMPARE(rec.seen[0].icon, QMessageBox::Critical);
    }

    // A menu command that fails with an exception: the user sees why, and the
    // window goes on working: its menus still run commands, and closing it
    // still asks and writes the settings.
    void anExceptionInAMenuCommandLeavesTheWindowWorking() {
        testsupport::TempAppDir dir;
        InitGlobalObjects();
        auto w = testsupport::OpenMain();
        QMenu* menu = w->menuBar()->actions().last()->menu();
        QVERIFY(menu);
        int calls = 0;
        QAction* failing = menu->addAction(U("会出错的命令"));
        QObject::connect(failing, &QAction::triggered, [&calls] {
            ++calls;
            throw std::runtime_error("读取失败");
        });
        const auto clickItem = [&] {
            menu->popup(w->mapToGlobal(QPoint(10, 10)));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            const QPoint at = menu->actionGeometry(failing).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            QTRY_VERIFY(!menu->isVisible());
        };
        testsupport::MessageRecorder rec(QMessageBox::Yes);
        int rc = -1;
        QTimer::singleShot(0, [&] {
            clickItem();
            clickItem();
            QCoreApplication::exit(7);
        });
        rc = QCoreApplication::exec();
        QCOMPARE(rc, 7);
        QCOMPARE(calls, 2);
        QCOMPARE(rec.texts(), (QStringList{U("读取失败"), U("读取失败")}));
        QCOMPARE(rec.seen[0].icon, QMessageBox::Critical);
        QVERIFY(w->isVisible());
        // The close steps run as ever.
        rec.seen.clear();
        QVERIFY(w->close());
        QCOMPARE(rec.texts(), QStringList{U("确定要关闭软件吗？")});
        QVERIFY(dir.exists(QStringLiteral("dat/hxinit.ini")));
        w.reset();
        FreeGlobalObjects();
    }

    // Work run off the GUI thread that throws: the exception is shown as one
    // on the GUI thread is, the command goes no further, and the program
    // goes on, with work off the GUI thread running as ever.
    void anExceptionInWorkOffTheGuiThreadIsShownAndTheProgramGoesOn() {
        auto* app = static_cast<THexApplication*>(qApp);
        const int before = app->ExceptionCount();
        testsupport::MessageRecorder rec(QMessageBox::Ok);
        bool wentOn = false;
        QTimer::singleShot(0, [&wentOn] {
            TFrmMain::RunOffGuiThread([](const std::atomic<bool>&) { throw std::runtime_error("读取失败"); });
            wentOn = true;
        });
        bool ranAgain = false;
        QTimer::singleShot(0, [&ranAgain] {
            ranAgain = TFrmMain::RunOffGuiThread([](const std::atomic<bool>&) {});
            QCoreApplication::exit(7);
        });
        QCOMPARE(QCoreApplication::exec(), 7);
        QVERIFY(!wentOn);
        QVERIFY(ranAgain);
        QCOMPARE(TFrmMain::WorkRunning(), 0);
        QCOMPARE(app->ExceptionCount(), before + 1);
        QCOMPARE(rec.texts(), QStringList{U("读取失败")});
        QCOMPARE(rec.seen[0].icon, QMessageBox::Critical);
    }
};

int main(int argc, char** argv) {
    // Qt's settings of this run in a folder of its own (the test command
    // gives every test one; run by hand, the program makes its own).
    QTemporaryDir config;
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME")) qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // A system whose locale is not Chinese.
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LC_TIME", "LC_NUMERIC", "LANGUAGE"}) qunsetenv(v);
    qputenv("LANG", "C.UTF-8");
    THexApplication app(argc, argv);
    TestAppEntry t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_appentry.moc"
