// The tips window, the help and document windows, the document menus and the
// start of the voice reader.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <memory>

#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "app/FrmTips.h"
#include "app/HelpCommands.h"
#include "app/HelpWindows.h"
#include "common/IniFile.h"
#include "common/TextUtil.h"

using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

QString tipsFile(const QString& set, const QStringList& tips) {
    QString s = QStringLiteral("[set]\r\n") + set + QStringLiteral("\r\n[text]\r\n");
    for (int i = 0; i < tips.size(); ++i) s += QStringLiteral("k%1=%2\r\n").arg(i).arg(tips[i]);
    return s;
}

using testsupport::CloseMain;
using testsupport::OpenMain;

QStringList menuTitles(const QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions())
        if (a->menu()) out << a->text();
    return out;
}

QMenu* subMenu(const QMenu* m, const QString& title) {
    for (QAction* a : m->actions())
        if (a->menu() && a->text() == title) return a->menu();
    return nullptr;
}

QString shown(const TFrmTips& t) { return t.MeoShow->toPlainText(); }

// Runs `check` on the modal dialog that `open` shows, then closes it.
template <class Open, class Check>
void withModal(Open open, Check check) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget* m = QApplication::activeModalWidget();
        QVERIFY(m != nullptr);
        check(m);
        seen = true;
        m->close();
    });
    open();
    QVERIFY(seen);
}

}  // namespace

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InitGlobalObjects(); }

    void tipsStartAfterTheStoredIndexAndStepRound() {
        struct Case {
            const char* set;
            int first;       // tip shown when the window opens
            int afterBack;   // after "<<<"
        };
        const Case cases[] = {
            {"index=2", 0, 2},    // past the last tip: round to the first
            {"index=-1", 0, 2},   // first start
            {"index=-7", 0, 2},   // nonsense below -1 is read as a first start
            {"index=0", 1, 0},
            {"", 0, 2},           // no index at all
        };
        for (const Case& c : cases) {
            TempAppDir dir;
            dir.write(QStringLiteral("dat/tips.ini"),
                      tipsFile(QString::fromUtf8(c.set), {U("一"), U("二"), U("三")}));
            TFrmTips t;
            t.show();
            const QStringList tips = {U("一"), U("二"), U("三")};
            QCOMPARE(shown(t), tips[c.first]);
            QTest::mouseClick(t.Button1, Qt::LeftButton);
            QCOMPARE(shown(t), tips[c.afterBack]);
            QCOMPARE(t.Index(), c.afterBack);
            QTest::mouseClick(t.Button2, Qt::LeftButton);
            QCOMPARE(t.Index(), c.first);
        }
    }

    void aTipKeepsEverythingAfterTheFirstEqualsSign() {
        TempAppDir dir;
        dir.write(QStringLiteral("dat/tips.ini"),
                  QStringLiteral("[text]\r\nk=a=b 用神=世爻\r\n"));
        TFrmTips t;
        t.show();
        QCOMPARE(shown(t), U("a=b 用神=世爻"));
    }

    void randomTipStaysInRange() {
        TempAppDir dir;
        dir.write(QStringLiteral("dat/tips.ini"), tipsFile({}, {U("一"), U("二"), U("三"), U("四")}));
        AppRandom().Seed(12345);
        TFrmTips t;
        t.show();
        QSet<int> seen;
        for (int i = 0; i < 60; ++i) {
            QTest::mouseClick(t.Button3, Qt::LeftButton);
            QVERIFY(t.Index() >= 0 && t.Index() < 4);
            seen.insert(t.Index());
        }
        QCOMPARE(seen.size(), 4);
    }

    void closingStoresTheIndexOnceAndTheTickAtOnce() {
        TempAppDir dir;
        dir.write(QStringLiteral("dat/tips.ini"), tipsFile(QStringLiteral("index=0"), {U("一"), U("二"), U("三")}));
        auto t = std::make_unique<TFrmTips>();
        t->show();
        QCOMPARE(t->Index(), 1);
        MessageRecorder rec(QMessageBox::Ok);
        QTest::mouseClick(t->ChkShow, Qt::LeftButton);
        QCOMPARE(rec.texts(), QStringList{U("点击菜单“选项-排盘设置”，再点击窗口左下角的“启动窗口”，可以再次打开！")});
        QVERIFY(hex::IniFile(dir.path(QStringLiteral("dat/tips.ini")).toStdString()).ReadBool("set", "hide", false));
        QTest::mouseClick(t->ChkShow, Qt::LeftButton);  // unticking says nothing
        QCOMPARE(rec.seen.size(), size_t{1});
        QVERIFY(!hex::IniFile(dir.path(QStringLiteral("dat/tips.ini")).toStdString()).ReadBool("set", "hide", true));

        QTest::mouseClick(t->OKButton, Qt::LeftButton);  // "学习了"
        QVERIFY(!t->isVisible());
        const std::string path = dir.path(QStringLiteral("dat/tips.ini")).toStdString();
        QCOMPARE(hex::IniFile(path).ReadInteger("set", "index", -9), 1);
        // The second close (the main window's) stores nothing.
        hex::IniFile(path).WriteInteger("set", "index", 7);
        t->Button2Click();
        t->close();
        QCOMPARE(hex::IniFile(path).ReadInteger("set", "index", -9), 7);
    }

    void withoutTipsTheWindowSaysSoAndItsButtonsRest() {
        TempAppDir dir;
        dir.write(QStringLiteral("dat/tips.ini"), QStringLiteral("[set]\r\nindex=3\r\n[text]\r\n"));
        TFrmTips t;
        t.show();
        QVERIFY(!shown(t).isEmpty());
        QVERIFY(!t.Button1->isEnabled() && !t.Button2->isEnabled() && !t.Button3->isEnabled());
        t.Button2Click();  // even when called, nothing divides by zero
        t.Button3Click();
        t.ShowTip(0);
        QVERIFY(t.OKButton->isEnabled());
    }

    void theMainWindowShowsTipsAtStartUnlessHiddenAndClosesThem() {
        for (bool hide : {false, true}) {
            TempAppDir dir;
            dir.write(QStringLiteral("dat/tips.ini"),
                      tipsFile(hide ? QStringLiteral("hide=1") : QStringLiteral("hide=0"), {U("一"), U("二")}));
            auto w = OpenMain();
            // The tips come with the work that follows the main window's first frame.
            QTRY_COMPARE(w->Redt->toPlainText(), TFrmMain::IntroductionText());
            QPointer<TFrmTips> tips = w->findChild<TFrmTips*>(QStringLiteral("TFrmTips"));
            QCOMPARE(tips.isNull(), hide);
            if (tips) {
                QVERIFY(tips->isVisible());
                QVERIFY(tips->windowFlags() & Qt::WindowStaysOnTopHint);
                QVERIFY(!tips->isModal());
                QCOMPARE(shown(*tips), U("一"));
            }
            CloseMain(*w);
            QVERIFY(tips.isNull());
            if (!hide)
                QCOMPARE(hex::IniFile(dir.path(QStringLiteral("dat/tips.ini")).toStdString())
                             .ReadInteger("set", "index", -9), 0);
        }
    }

    void theShippedTipsAreManyAndShowAtStart() {
        hex::IniFile ini(HEX_RESOURCES_DIR "/dat/tips.ini");
        QVERIFY(ini.ReadSectionValues("text").size() >= 40);
        QVERIFY(!ini.ReadBool("set", "hide", true));
        for (const auto& [key, tip] : ini.ReadSectionValues("text")) QVERIFY(!tip.empty());
    }

    void documentMenusListFoldersWithoutDotsAndKnownExtensions() {
        TempAppDir dir;
        QDir d(dir.path(QStringLiteral("doc")));
        d.mkpath(U("基础"));
        d.mkpath(U("旧.bak"));
        d.mkpath(U("空"));
        d.mkpath(U("基础/更深"));
        dir.write(U("doc/基础/纳甲.HTM"), QStringLiteral("<p>x</p>"));
        dir.write(U("doc/基础/b.txt"), QStringLiteral("t"));
        dir.write(U("doc/基础/c.rtf"), QStringLiteral("{\\rtf1 x}"));
        dir.write(U("doc/基础/d.doc"), QStringLiteral("d"));
        dir.write(U("doc/基础/e.pdf"), QStringLiteral("p"));
        dir.write(U("doc/基础/更深/f.html"), QStringLiteral("f"));
        dir.write(U("doc/旧.bak/g.html"), QStringLiteral("g"));
        dir.write(U("doc/top.html"), QStringLiteral("top"));
        auto w = OpenMain();
        QCOMPARE(menuTitles(w->MnuKnowledge), (QStringList{U("基础"), U("空")}));
        QStringList items;
        for (QAction* a : subMenu(w->MnuKnowledge, U("基础"))->actions()) items << a->text();
        QCOMPARE(items, (QStringList{QStringLiteral("b.txt"), QStringLiteral("c.rtf"),
                                     QStringLiteral("d.doc"), U("纳甲.HTM")}));
        QVERIFY(subMenu(w->MnuKnowledge, U("空"))->actions().isEmpty());
        CloseMain(*w);
    }

    void aDocumentItemShowsItsFileOrSaysItIsMissing() {
        TempAppDir dir;
        QDir(dir.path(QStringLiteral("doc"))).mkpath(U("资料"));
        dir.write(U("doc/资料/a.html"), U("<html><body><p>纳甲的配法</p></body></html>"));
        // A text file from the old system, in GBK.
        {
            QFile f(dir.path(U("doc/资料/b.txt")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            std::string gbk;
            QVERIFY(hex::utf8ToGb18030("六亲：生我者父母", gbk));
            f.write(QByteArray::fromStdString(gbk));
        }
        dir.write(U("doc/资料/c.rtf"),
                  QStringLiteral("{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 \\'cb\\'ce\\'cc\\'e5;}}"
                                 "\\f0\\b \\'d3\\'c3\\'c9\\'f1\\b0 \\par}"));
        auto w = OpenMain();
        QMenu* sub = subMenu(w->MnuKnowledge, U("资料"));
        QVERIFY(sub);
        const QStringList expected = {U("纳甲的配法"), U("六亲：生我者父母"), U("用神")};
        for (int i = 0; i < 3; ++i) {
            withModal([&] { sub->actions()[i]->trigger(); },
                      [&](QWidget* m) {
                          auto* html = qobject_cast<TFrmHtml*>(m);
                          QVERIFY(html);
                          QCOMPARE(html->windowTitle(), U("命理知识"));
                          QVERIFY2(html->WebPan->toPlainText().contains(expected[i]),
                                   qPrintable(html->WebPan->toPlainText()));
                      });
        }
        QFile::remove(dir.path(U("doc/资料/a.html")));
        MessageRecorder rec(QMessageBox::Ok);
        sub->actions()[0]->trigger();
        QCOMPARE(rec.texts(), QStringList{U("文件丢失，无法显示！")});
        QCOMPARE(rec.seen[0].caption, U("文件丢失"));
        CloseMain(*w);
    }

    void theHelpDocumentOpensBesideTheWindowAndTheHelpPagesModally() {
        TempAppDir dir;
        auto w = OpenMain();
        QVERIFY(w->Action(QStringLiteral("mnuyixue"))->isEnabled());
        w->Action(QStringLiteral("mnuyixue"))->trigger();  // no help document: nothing
        QVERIFY(w->findChildren<TFrmHtml*>().isEmpty());
        QVERIFY(QFile::copy(HEX_RESOURCES_DIR "/dat/hxzs.html", dir.path(QStringLiteral("dat/hxzs.html"))));
        w->Action(QStringLiteral("mnuyixue"))->trigger();
        const auto docs = w->findChildren<TFrmHtml*>();
        QCOMPARE(docs.size(), 1);
        QVERIFY(docs[0]->isVisible() && !docs[0]->isModal());
        QVERIFY(docs[0]->WebPan->toPlainText().contains(U("起卦")));
        docs[0]->close();

        withModal([&] { w->Action(QStringLiteral("HmnuRhelp"))->trigger(); },
                  [](QWidget* m) {
                      auto* help = qobject_cast<TFrmTxtHelp*>(m);
                      QVERIFY(help);
                      QCOMPARE(help->windowTitle(), U("软件帮助"));
                      QCOMPARE(help->Pages->count(), 2);
                      QCOMPARE(help->Pages->tabText(0), U("使用说明"));
                      QCOMPARE(help->Pages->tabText(1), U("升级改进历史"));
                  });
        CloseMain(*w);
    }

    void theVoiceReaderStartsFromBesideTheProgram() {
        TempAppDir dir;
        auto w = OpenMain();
        {
            MessageRecorder rec(QMessageBox::Ok);
            QVERIFY(!N5Click(*w));
            QCOMPARE(rec.texts(), QStringList{U("语音助手程序丢失，请重新安装软件！")});
        }
        // A stand-in reader that tells its process id, so the test can end it.
        const QString pidFile = dir.path(QStringLiteral("reader.pid"));
        {
            QFile f(VoiceProgramPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 30\n").arg(pidFile).toUtf8());
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        {
            MessageRecorder rec(QMessageBox::Ok);
            w->Action(QStringLiteral("N5"))->trigger();
            QVERIFY(rec.seen.empty());
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFile(pidFile).size() > 0, 5000);
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const int pid = QString::fromLatin1(f.readAll()).trimmed().toInt();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid, 0), 0);  // running
        QCOMPARE(::kill(pid, SIGTERM), 0);
        CloseMain(*w);
    }
};

QTEST_MAIN(TestHelp)
#include "test_help.moc"
