// The tips window, the help and document windows, the document menus and the
// start of the voice reader.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <array>
#include <csignal>
#include <memory>

#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "app/FrmSet.h"
#include "app/FrmTips.h"
#include "app/HelpCommands.h"
#include "app/HelpWindows.h"
#include "casting/TimeCast.h"
#include "casting/ui/FrmGTime.h"
#include "casting/ui/FrmGua.h"
#include "common/IniFile.h"
#include "common/TextUtil.h"
#include "scripting/ui/FrmScriptEdit.h"

using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

// Builds a QString from UTF-8 bytes for the Chinese literals.
QString U(const char* s) { return QString::fromUtf8(s); }

// Builds a CRLF INI text. For example, set "index=2" and tips {一, 二} give
// "[set]\r\nindex=2\r\n[text]\r\nk0=一\r\nk1=二\r\n". An empty set leaves a blank line under [set].
QString tipsFile(const QString& set, const QStringList& tips) {
    QString s = QStringLiteral("[set]\r\n") + set + QStringLiteral("\r\n[text]\r\n");
    for (int i = 0; i < tips.size(); ++i) s += QStringLiteral("k%1=%2\r\n").arg(i).arg(tips[i]);
    return s;
}

using testsupport::CloseMain;
using testsupport::OpenMain;

// Lists only the actions that carry a submenu, that is the folders; the file items are skipped.
QStringList menuTitles(const QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions())
        if (a->menu()) out << a->text();
    return out;
}

// Returns the first submenu whose caption equals title, or nullptr. Callers dereference the result
// straight away.
QMenu* subMenu(const QMenu* m, const QString& title) {
    for (QAction* a : m->actions())
        if (a->menu() && a->text() == title) return a->menu();
    return nullptr;
}

QString shown(const TFrmTips& t) { return t.MeoShow->toPlainText(); }

// Every text a user can read on a window's controls: captions of menus and
// their items, buttons, labels, group boxes, tabs, list items and the title;
// without keyboard accelerators, shortcuts and trailing blanks.
void addWindowTexts(QObject* root, QSet<QString>& out) {
    // Normalizes a caption in this order. "打开(&O)\tCtrl+O" is cut at the tab, then loses the
    // trailing "(&O)", leaving "打开". A bare & is removed only after that step; otherwise "(O)"
    // would stay behind.
    auto add = [&out](QString t) {
        const int tab = t.indexOf(QLatin1Char('\t'));
        if (tab >= 0) t.truncate(tab);
        t.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
        t.remove(QLatin1Char('&'));
        t = t.trimmed();
        if (!t.isEmpty()) out.insert(t);
    };
    // findChildren searches recursively but leaves out root, so root is appended to include the
    // window's own title. The set drops duplicates.
    QList<QObject*> all = root->findChildren<QObject*>();
    all << root;
    for (QObject* o : all) {
        if (auto* a = qobject_cast<QAction*>(o)) add(a->text());
        if (auto* m = qobject_cast<QMenu*>(o)) add(m->title());
        if (auto* b = qobject_cast<QAbstractButton*>(o)) add(b->text());
        if (auto* l = qobject_cast<QLabel*>(o)) add(l->text());
        if (auto* g = qobject_cast<QGroupBox*>(o)) add(g->title());
        if (auto* t = qobject_cast<QTabWidget*>(o))
            for (int i = 0; i < t->count(); ++i) add(t->tabText(i));
        if (auto* c = qobject_cast<QComboBox*>(o))
            for (int i = 0; i < c->count(); ++i) add(c->itemText(i));
        // Titles are taken only from widgets that are windows, so inner widgets add nothing here.
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) add(w->windowTitle());
    }
}

// The texts that describe the program to its user: the tips, the help
// window's pages, the manual and the method documents.
std::vector<std::pair<QString, QString>> programDescriptions() {
    // Pairs each description with its text. An unreadable file gives an empty text under its full
    // path, which the quoting test then reports by name. Tags are stripped so that markup cannot
    // split a quoted name.
    std::vector<std::pair<QString, QString>> out;
    auto file = [&out](const QString& path) {
        std::string text;
        if (!hex::readTextFile(path.toStdString(), text)) {
            out.emplace_back(path, QString());
            return;
        }
        QString t = QString::fromStdString(text);
        t.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        out.emplace_back(QFileInfo(path).fileName(), t);
    };
    file(QStringLiteral(HEX_RESOURCES_DIR "/dat/tips.ini"));
    file(QStringLiteral(HEX_RESOURCES_DIR "/dat/hxzs.html"));
    // Walks every file under doc, including those in nested folders.
    QDirIterator docs(QStringLiteral(HEX_RESOURCES_DIR "/doc"), QDir::Files, QDirIterator::Subdirectories);
    while (docs.hasNext()) file(docs.next());
    out.emplace_back(QStringLiteral("使用说明"), TFrmTxtHelp::UsageText());
    out.emplace_back(QStringLiteral("升级改进历史"), TFrmTxtHelp::HistoryText());
    return out;
}


// Runs `check` on the modal dialog that `open` shows, then closes it.
template <class Open, class Check>
void withModal(Open open, Check check) {
    // The zero-delay timer fires only once an event loop runs, that is inside the modal exec that
    // open() starts. The timer checks the dialog, then closes it so that exec returns. If open()
    // shows nothing modal, seen stays false and the test fails. A QVERIFY inside the lambda
    // returns only from the lambda.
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
    // The global objects the windows rely on are set up once, before any test slot runs.
    void initTestCase() { InitGlobalObjects(); }

    // The stored index is the last tip shown, and opening shows the next one with wraparound. With
    // three tips, index=2 gives 3, which wraps to 0, and going back from 0 wraps to 2. index=0
    // opens at 1; back gives 0, forward gives 1 again.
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
        // Each case gets its own temporary folder, so every window reads only that case's
        // tips.ini.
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

    // The key is k, and the tip is everything after the first '='. Later '=' signs stay in the
    // text.
    void aTipKeepsEverythingAfterTheFirstEqualsSign() {
        TempAppDir dir;
        dir.write(QStringLiteral("dat/tips.ini"),
                  QStringLiteral("[text]\r\nk=a=b 用神=世爻\r\n"));
        TFrmTips t;
        t.show();
        QCOMPARE(shown(t), U("a=b 用神=世爻"));
    }

    // The seed makes the 60 draws repeatable. Every draw must lie in [0,4), and all four tips must
    // come up.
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

    // index=0 opens at tip 1. Ticking writes hide=true at once and shows one message; unticking
    // writes false with no message. The OK button writes index 1. After the file is set to 7, a
    // second close must leave the 7, so the index is stored once only.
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

    // The tick is the user's however it is given: by the space bar, or by a
    // screen reader's "toggle" over the accessibility bus (no click at all).
    void theTickIsStoredHoweverItIsGiven_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("space bar") << QStringLiteral("key");
        QTest::newRow("accessibility toggle") << QStringLiteral("accessible");
    }
    // Runs once per data row. Either way the tick must write hide=true and raise the same single
    // message; unticking writes false silently.
    void theTickIsStoredHoweverItIsGiven() {
        QFETCH(QString, how);
        TempAppDir dir;
        const std::string path = dir.path(QStringLiteral("dat/tips.ini")).toStdString();
        dir.write(QStringLiteral("dat/tips.ini"), tipsFile(QStringLiteral("hide=0"), {U("一"), U("二")}));
        TFrmTips t;
        t.show();
        MessageRecorder rec(QMessageBox::Ok);
        const auto tick = [&] {
            if (how == QLatin1String("key")) {
                t.ChkShow->setFocus();
                QTest::keyClick(t.ChkShow, Qt::Key_Space);
                return;
            }
            // The accessibility path toggles the check box through its action interface, with no
            // mouse or key event.
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(t.ChkShow);
            QVERIFY(a && a->actionInterface());
            a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        };
        tick();
        QVERIFY(t.ChkShow->isChecked());
        QVERIFY(hex::IniFile(path).ReadBool("set", "hide", false));
        QCOMPARE(rec.texts(), QStringList{U("点击菜单“选项-排盘设置”，再点击窗口左下角的“启动窗口”，可以再次打开！")});
        tick();
        QVERIFY(!t.ChkShow->isChecked());
        QVERIFY(!hex::IniFile(path).ReadBool("set", "hide", true));
        QCOMPARE(rec.seen.size(), size_t{1});
        // Shown again from a file that says hide, the window's own tick writes
        // nothing and says nothing.
        t.close();
        // A new window read from hide=1 starts ticked. Setting that state on load must neither
        // write nor raise a message, so the recorder still holds one.
        dir.write(QStringLiteral("dat/tips.ini"), tipsFile(QStringLiteral("hide=1"), {U("一"), U("二")}));
        TFrmTips again;
        again.show();
        QVERIFY(again.ChkShow->isChecked());
        QCOMPARE(rec.seen.size(), size_t{1});
    }

    // Case one ticks and then presses OK, so hide stays true and the next start shows no tips. In
    // case two, the settings dialog's Button1 clears hide between the tick and OK, and OK must not
    // write the tick back, so the tips return.
    void theTickStaysAcrossARestart() {
        struct Case {
            const char* name;
            bool settingsAskAgain;  // "启动窗口" of the settings dialog while the tips are open
            bool hidden;            // at the next start
        } cases[] = {{"ticked, then 学习了", false, true}, {"ticked, then 启动窗口", true, false}};
        for (const Case& c : cases) {
            TempAppDir dir;
            const std::string path = dir.path(QStringLiteral("dat/tips.ini")).toStdString();
            dir.write(QStringLiteral("dat/tips.ini"), tipsFile(QStringLiteral("hide=0"), {U("一"), U("二")}));
            {
                auto w = OpenMain();
                // The tips come with the work that follows the main window's first frame.
                QTRY_COMPARE(w->Redt->toPlainText(), TFrmMain::IntroductionText());
                TFrmTips* tips = w->findChild<TFrmTips*>(QStringLiteral("TFrmTips"));
                QVERIFY2(tips, c.name);
                MessageRecorder rec(QMessageBox::Ok);
                QTest::mouseClick(tips->ChkShow, Qt::LeftButton);
                if (c.settingsAskAgain) {
                    TFrmSet set(w.get());
                    set.Button1->click();
                }
                QTest::mouseClick(tips->OKButton, Qt::LeftButton);  // "学习了"
                CloseMain(*w);
            }
            // The default is the opposite of the expected value, so a missing key fails the check.
            QVERIFY2(hex::IniFile(path).ReadBool("set", "hide", !c.hidden) == c.hidden, c.name);
            auto w = OpenMain();
            QTRY_COMPARE(w->Redt->toPlainText(), TFrmMain::IntroductionText());
            QVERIFY2((w->findChild<TFrmTips*>(QStringLiteral("TFrmTips")) == nullptr) == c.hidden, c.name);
            CloseMain(*w);
        }
    }

    // An empty [text] section must still give a non-empty notice and disable the three stepping
    // buttons. Calling their slots directly with zero tips must not divide by the count. OK stays
    // usable.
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

    // With hide=0 the tips window is a child of the main window: on top, non-modal and showing the
    // first tip. Closing the main window must delete it and store index 0.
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

    // Reads the shipped file directly rather than the temporary folder. It needs at least 40 tips,
    // none empty, and hide read as false with a default of true, so a missing key fails.
    void theShippedTipsAreManyAndShowAtStart() {
        hex::IniFile ini(HEX_RESOURCES_DIR "/dat/tips.ini");
        QVERIFY(ini.ReadSectionValues("text").size() >= 40);
        QVERIFY(!ini.ReadBool("set", "hide", true));
        for (const auto& [key, tip] : ini.ReadSectionValues("text")) QVERIFY(!tip.empty());
    }

    // Folders whose names contain a dot are left out, an empty folder is still listed, and a
    // nested folder adds no item. Only txt, rtf, doc and html files appear, whatever the case of
    // the extension, so e.pdf is dropped. Items are sorted by caption, with Latin before CJK.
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

    // The three items are triggered in menu order a, b, c and matched to expected by position. The
    // txt file is written as GB18030 bytes, so the window must decode it rather than read it as
    // UTF-8.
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
        // Once the file is gone, triggering its item gives a message box with caption and text.
        // The recorder answers it instead of blocking.
        QFile::remove(dir.path(U("doc/资料/a.html")));
        MessageRecorder rec(QMessageBox::Ok);
        sub->actions()[0]->trigger();
        QCOMPARE(rec.texts(), QStringList{U("文件丢失，无法显示！")});
        QCOMPARE(rec.seen[0].caption, U("文件丢失"));
        CloseMain(*w);
    }

    // mnuyixue does nothing while the temporary folder lacks hxzs.html. After the copy, it opens
    // exactly one non-modal TFrmHtml child. HmnuRhelp instead opens a modal two-tab help window.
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

    // What the help texts tell the user to click or choose must be on the
    // windows: every quoted name is a caption of the main window, its menus
    // and the dialogs it opens, or a word of the chart text. And every list
    // of the topics names the analysis buttons as they are captioned.
    void theHelpTextsQuoteOnlyWhatTheWindowsShow() {
        // m.Cast fills the chart, so words of the chart text can count as quoted names. The
        // dialogs live in a block, so they are destroyed before the descriptions are scanned.
        TempAppDir dir;
        QSet<QString> texts;
        testsupport::MainWindow m;
        QVERIFY(m.Cast("111113", "111112"));
        addWindowTexts(m.w.get(), texts);
        const QString chart = m.w->Redt->toPlainText() + m.w->MeoDec->toPlainText();
        QStringList topics;
        for (QToolButton* b : m.w->AnalysisButtons)
            if (b->text() != U("解释")) topics << b->text();
        // The analysis buttons other than 解释 are the only allowed names in a topic list, and there
        // must be 11 of them.
        QCOMPARE(topics.size(), 11);
        {
            TFrmSet set(m.w.get());
            addWindowTexts(&set, texts);
            TFrmGua coins(m.w.get());  // every casting dialog has the default box
            addWindowTexts(&coins, texts);
            TimeCastParams params{};
            const std::array<int16_t, 6> clock{2024, 3, 5, 14, 25, 0};
            TFrmGTime time(params, clock, clock, m.w.get());
            addWindowTexts(&time, texts);
            TFrmScriptEdit editor(m.w.get());
            addWindowTexts(&editor, texts);
        }
        // Words of the craft, not of a window.
        const QSet<QString> craft = {U("我")};
        // The save button reads so while an opened case is shown.
        texts.insert(U("存旧"));

        const QRegularExpression quoted(QStringLiteral("“([^”]+)”"));
        // Matches a run starting 财运 followed by one or more groups of 、 and exactly two characters
        // that are not separators, punctuation or whitespace. captured(0) includes 财运, so 财运 must
        // itself be a button caption.
        const QRegularExpression topicList(U("财运(、[^、，。；）\\s]{2})+"));
        for (const auto& [name, text] : programDescriptions()) {
            QVERIFY2(!text.isEmpty(), qPrintable(name));
            for (auto it = quoted.globalMatch(text); it.hasNext();) {
                const QString q = it.next().captured(1);
                // A quote passes when it is a window text, a craft word or part of the chart text.
                // Otherwise every dash-separated part must be a window text.
                if (texts.contains(q) || craft.contains(q) || chart.contains(q)) continue;
                // A menu path: 选项-排盘设置.
                const QStringList parts = q.split(QLatin1Char('-'));
                const bool path = parts.size() > 1 && std::all_of(parts.begin(), parts.end(), [&](const QString& p) {
                                      return texts.contains(p);
                                  });
                QVERIFY2(path, qPrintable(name + U("：“") + q + U("”不在任何窗口上")));
            }
            for (auto it = topicList.globalMatch(text); it.hasNext();) {
                const QString list = it.next().captured(0);
                for (const QString& t : list.split(U("、")))
                    QVERIFY2(topics.contains(t), qPrintable(name + U("：") + list + U(" 中的“") + t + U("”不是分类按钮")));
            }
        }
    }

    // With no reader program, N5Click returns false and shows the reinstall message. The script
    // then written to VoiceProgramPath records its process id and execs sleep, so that id stays
    // the running process.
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
            // The file must be owner-executable for the menu command to start it.
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        {
            MessageRecorder rec(QMessageBox::Ok);
            w->Action(QStringLiteral("N5"))->trigger();
            QVERIFY(rec.seen.empty());
        }
        // The reader starts asynchronously, so the test waits up to 30 seconds for the id to
        // appear.
        QTRY_VERIFY_WITH_TIMEOUT(QFile(pidFile).size() > 0, 30000);
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const int pid = QString::fromLatin1(f.readAll()).trimmed().toInt();
        QVERIFY(pid > 0);
        // kill with signal 0 only checks that the process exists. SIGTERM then ends it, so it does
        // not outlive the test.
        QCOMPARE(::kill(pid, 0), 0);  // running
        QCOMPARE(::kill(pid, SIGTERM), 0);
        CloseMain(*w);
    }
};

QTEST_MAIN(TestHelp)
#include "test_help.moc"
