// The program's windows on a desktop, a 1600 x 1000 screen: every window
// opens inside the screen's available area with its title bar on it, at the
// interface font's offsets 0 and +10; a modal dialog or message box opened
// while a window that stays on top (the perpetual calendar, the tips window)
// is shown comes up above it, active; the window manager's close during an
// export asks whether to stop it, during a search it asks at once, during a
// backup or a restore it is carried out once the work has ended; a long
// command's progress window shows its first step, and deleting every case
// shows its progress while the window answers.
//
// Each test runs under Xvfb with openbox, where the frames, the stacking
// order, the active window and the close box are the real ones, and then
// offscreen (no window manager, no title bars), where it looks at what the
// window manager is told: sizes, the stays-on-top hint, the active window.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextEdit>
#include <QTreeWidget>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

#include "AppTestSupport.h"
#include "CaseTestSupport.h"
#include "MainWindowFixture.h"
#include "OffscreenScreen.h"
#include "SearchTestSupport.h"
#include "EveryWindow.h"
#include "WindowManagerRun.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "app/FrmPrint.h"
#include "app/FrmSet.h"
#include "app/FrmTips.h"
#include "app/HelpWindows.h"
#include "casting/TimeCast.h"
#include "casting/ui/CastMethods.h"
#include "casting/ui/FrmCustomAddress.h"
#include "casting/ui/FrmDiLi.h"
#include "casting/ui/FrmDoubleGua.h"
#include "casting/ui/FrmFanTui.h"
#include "casting/ui/FrmGName.h"
#include "casting/ui/FrmGTime.h"
#include "casting/ui/FrmGua.h"
#include "casting/ui/FrmGuaOther.h"
#include "casting/ui/FrmHanZi.h"
#include "casting/ui/FrmNumGua.h"
#include "casting/ui/FrmRandomGua.h"
#include "casting/ui/FrmThreeNum.h"
#include "casting/ui/FrmTime.h"
#include "chart/NumberRules.h"
#include "records/CaseSearch.h"
#include "records/SearchExt.h"
#include "records/ui/CaseCommands.h"
#include "records/ui/FrmEditClass.h"
#include "records/ui/FrmExportClass.h"
#include "records/ui/FrmFenLei.h"
#include "records/ui/ChartSearchCommands.h"
#include "records/ui/FrmSameName.h"
#include "records/ui/FrmSearch.h"
#include "records/ui/FrmSearchExt.h"
#include "scripting/ui/FrmScriptEdit.h"
#include "scripting/ui/ScriptTab.h"
#include "tools/ui/FrmHeLuo.h"
#include "tools/ui/FrmLiuRen.h"
#include "tools/ui/FrmPhraseBooks.h"
#include "tools/ui/FrmTrigramTools.h"
#include "tools/ui/FrmWnl.h"
#include "tools/ui/FrmZhouYi.h"
#include "ui/UiFont.h"
#include "ui/WindowPlacement.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using testsupport::TempAppDir;
using testsupport::U;

namespace {

// The offset applied by the program's hook when a window is shown.
class Offset {
public:
    explicit Offset(int points) : ui_(points, false), saved_(UiFont) { UiFont = &ui_; }
    ~Offset() { UiFont = saved_; }

private:
    MUiFont ui_;
    MUiFont* saved_;
};

bool underWm() { return testsupport::UnderWindowManager(); }

// The window with the frame round it: under the window manager its title
// bar and border; offscreen the thin frame that platform gives a window.
QRect withTitleBar(const QWidget* w) {
    return w->geometry().marginsAdded(w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins());
}

// Waits until the window manager has framed the window and carried out
// every move asked of it; offscreen, until the queued work has run.
void settle(QWidget* w) {
    QApplication::processEvents();
    if (!underWm()) return;
    (void)QTest::qWaitForWindowExposed(w);
    // A deadlock guard: on a loaded machine the frame may take seconds.
    for (int i = 0; i < 600 && w->windowHandle() && w->windowHandle()->frameMargins().top() <= 0; ++i)
        QTest::qWait(25);
    QRect last;
    for (int i = 0; i < 20 && (withTitleBar(w) != last || i < 3); ++i) {
        last = withTitleBar(w);
        QTest::qWait(100);
    }
}

QString describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// ---- the X server's own view, under the window manager ----

Display* xDisplay() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

std::vector<unsigned long> rootWindows(const char* property) {
    std::vector<unsigned long> out;
    Display* d = xDisplay();
    if (!d) return out;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, property, False), 0, 4096, False, XA_WINDOW, &type,
                           &format, &n, &after, &data) == Success &&
        data) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        out.assign(ids, ids + n);
        XFree(data);
    }
    return out;
}

// Position in the window manager's stacking order, bottom first; -1 unknown.
int stackingIndex(const QWidget* w) {
    const std::vector<unsigned long> order = rootWindows("_NET_CLIENT_LIST_STACKING");
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == w->windowHandle()->winId()) return static_cast<int>(i);
    return -1;
}

bool isActiveForWm(const QWidget* w) {
    const std::vector<unsigned long> active = rootWindows("_NET_ACTIVE_WINDOW");
    return !active.empty() && active.front() == w->windowHandle()->winId();
}

// What the window manager sends when the user clicks a window's close box;
// offscreen, a close of the window.
void closeLikeTheUser(QWidget* w) {
    Display* d = underWm() ? xDisplay() : nullptr;
    if (!d) {
        w->close();
        return;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w->windowHandle()->winId();
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w->windowHandle()->winId(), False, NoEventMask, &e);
    XSync(d, False);
    // The close reaches the program through the X server a moment later:
    // in time for the next step of the work under way.
    QThread::msleep(300);
}

// The texts the progress window's label was painted with, in order.
class PaintedProgress : public QObject {
public:
    PaintedProgress() { qApp->installEventFilter(this); }
    ~PaintedProgress() override { qApp->removeEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() != QEvent::Paint) return false;
        auto* label = qobject_cast<QLabel*>(obj);
        if (label && label->window()->objectName() == QLatin1String("StoreProgress") &&
            (texts.isEmpty() || texts.back() != label->text()))
            texts << label->text();
        return false;
    }
};

// The case commands' questions answered by the test, put back afterwards.
struct StoreHooks {
    explicit StoreHooks(const QString& folder) : saved(CaseHooks()) {
        CaseHooks().chooseFolder = [folder](QWidget*, const QString&) { return folder; };
        CaseHooks().chooseImportFile = [this](QWidget*) { return importFile; };
        CaseHooks().pickExportClasses = [](QWidget*, const QStringList& classes, QStringList& chosen) {
            chosen = classes;
            return true;
        };
        CaseHooks().openFolder = [](const QString&) { return true; };
        CaseHooks().exitProgram = [] {};
        CaseHooks().now = [] { return QDateTime(QDate(2024, 3, 5), QTime(9, 8, 7)); };
    }
    ~StoreHooks() { CaseHooks() = saved; }
    CaseCommandHooks saved;
    QString importFile;
};

void storeManyCases(int n) {
    std::vector<TRecordData> cases;
    for (int i = 0; i < n; ++i)
        cases.push_back(casetest::Case("甲" + std::to_string(i), {2020, 1, 1, 1, static_cast<int16_t>(i % 60)},
                                       i % 2 ? "出行" : "疾病"));
    casetest::StoreCases(cases);
}

// 100,000 cases in the program folder's store: made once in one transaction,
// then copied for each test that needs them.
void copyHundredThousandCases() {
    static QTemporaryDir made;
    static bool done = false;
    const QString file = made.filePath(QStringLiteral("Hexlore.db"));
    if (!done) {
        MRecordBase store;
        QCOMPARE(store.Open(file.toStdString(), false), 0);
        QVERIFY(store.OpenConnection() && store.BeginTransaction());
        TRecordData r = casetest::Case("甲", {2020, 1, 1, 1, 1});
        for (int i = 0; i < 100000; ++i) {
            r.cast.name = "甲" + std::to_string(i);
            r.cast.date.minute = static_cast<int16_t>(i % 60);
            r.className = i % 2 ? "出行" : "疾病";
            QVERIFY(store.InsertOpen(r) > 0);
        }
        QVERIFY(store.CommitTransaction());
        store.CloseConnection();
        done = true;
    }
    QFile::remove(QString::fromStdString(hex::AppPath("dat/Hexlore.db")));
    QVERIFY(QFile::copy(file, QString::fromStdString(hex::AppPath("dat/Hexlore.db"))));
}

// n cases, each with a comment file of its own.
void storeCasesWithComments(int n) {
    MRecordBase store;
    QCOMPARE(store.Open(hex::AppPath("dat/Hexlore.db"), false), 0);
    QVERIFY(QDir().mkpath(QString::fromStdString(store.CommentFolder())));
    QVERIFY(store.OpenConnection() && store.BeginTransaction());
    for (int i = 0; i < n; ++i) {
        TRecordData r = casetest::Case("甲" + std::to_string(i), {2020, 1, 1, 1, static_cast<int16_t>(i % 60)},
                                       i % 2 ? "出行" : "疾病");
        r.remarkFile = "甲_" + std::to_string(i);
        QVERIFY(store.InsertOpen(r) > 0);
        QVERIFY(hex::WriteCommentFile(store.CommentPath(r.remarkFile), r.remarkText));
    }
    QVERIFY(store.CommitTransaction());
    store.CloseConnection();
}

// Sets `arrived` when `target` receives a close.
class CloseWatch : public QObject {
public:
    CloseWatch(QWidget* target, std::atomic<bool>* arrived) : target_(target), arrived_(arrived) {
        qApp->installEventFilter(this);
    }
    ~CloseWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::Close && obj == target_) *arrived_ = true;
        return false;
    }

private:
    QPointer<QWidget> target_;
    std::atomic<bool>* arrived_;
};

// The user closes a window while the store is read off the GUI thread: when
// the n-th scan of the store begins, the close is sent to the window
// `target` names, and the scan waits (on its own thread) until that window
// has received it. The guard is for a close that never comes.
class CloseAtScan {
public:
    CloseAtScan(int atScan, std::function<QWidget*()> target) : atScan_(atScan), target_(std::move(target)) {
        current_ = this;
        hex::StoreStepHook = &hook;
    }
    ~CloseAtScan() {
        hex::StoreStepHook = nullptr;
        current_ = nullptr;
    }
    std::atomic<bool> arrived{false};
    std::atomic<int> scans{0};

private:
    static void hook(const char* step) {
        CloseAtScan* c = current_;
        if (!c || std::strcmp(step, "scan:begins") != 0 || ++c->scans != c->atScan_) return;
        QMetaObject::invokeMethod(
            qApp,
            [c] {
                QWidget* t = c->target_();
                if (!t) return;
                c->watch_ = std::make_unique<CloseWatch>(t, &c->arrived);
                closeLikeTheUser(t);
            },
            Qt::QueuedConnection);
        for (int i = 0; i < 3000 && !c->arrived; ++i) QThread::msleep(10);
    }
    static inline CloseAtScan* current_ = nullptr;
    int atScan_;
    std::function<QWidget*()> target_;
    std::unique_ptr<CloseWatch> watch_;
};

// The user closes the main window when the store's progress window is first
// painted with a text that holds `moment`.
class CloseAtProgress : public QObject {
public:
    CloseAtProgress(TFrmMain* w, const QString& moment) : w_(w), moment_(moment) { qApp->installEventFilter(this); }
    ~CloseAtProgress() override { qApp->removeEventFilter(this); }
    bool sent = false;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (sent || ev->type() != QEvent::Paint) return false;
        auto* label = qobject_cast<QLabel*>(obj);
        if (!label || label->window()->objectName() != QLatin1String("StoreProgress") ||
            !label->text().contains(moment_))
            return false;
        sent = true;
        QTimer::singleShot(0, w_, [w = w_] { closeLikeTheUser(w); });
        return false;
    }

private:
    TFrmMain* w_;
    QString moment_;
};

// Counts the result windows of a search shown meanwhile, closing each.
class ResultWindows : public QObject {
public:
    ResultWindows() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* d = qobject_cast<TFrmSameName*>(QApplication::activeModalWidget()); d && d->isVisible()) {
                ++shown;
                d->reject();
            }
        });
        timer_.start(10);
    }
    int shown = 0;

private:
    QTimer timer_;
};

}  // namespace

class TestDesktop : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> dir_;

private slots:
    void initTestCase() {
        dir_ = std::make_unique<TempAppDir>();
        InitGlobalObjects();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY2(screen.size() == testsupport::TestScreenSize(), qPrintable(describe(screen)));
    }
    void cleanupTestCase() {
        FreeGlobalObjects();
        dir_.reset();
    }

    void everyWindowOpensInsideTheScreen_data() {
        QTest::addColumn<int>("offset");
        QTest::newRow("0") << 0;
        QTest::newRow("+10") << 10;
    }
    void everyWindowOpensInsideTheScreen() {
        // Under the window manager first, then offscreen here.
        if (!testsupport::RanUnderWindowManagerFirst()) return;
        QFETCH(int, offset);
        Offset ui(offset);
        testsupport::MessageRecorder rec(QMessageBox::Ok);
        QStringList faults;
        for (const testsupport::WindowCase& c : testsupport::EveryWindow()) {
            QPointer<QWidget> w = c.open();
            settle(w);
            const QRect area = w->screen()->availableGeometry();
            const QRect outer = withTitleBar(w);
            if (!area.contains(outer))
                faults << QStringLiteral("%1: %2 outside %3").arg(U(c.name), describe(outer), describe(area));
            // A body smaller than its window sits in the middle of it, not in
            // a corner of an empty window.
            QApplication::processEvents();
            for (const QScrollArea* area : w->findChildren<QScrollArea*>(QStringLiteral("ScrollingBody"))) {
                const QWidget* body = area->widget();
                if (!body) continue;
                const QRect port = area->viewport()->rect(), g = body->geometry();
                const bool centredX = g.width() >= port.width() || std::abs(g.center().x() - port.center().x()) <= 2;
                const bool centredY = g.height() >= port.height() || std::abs(g.center().y() - port.center().y()) <= 2;
                if (!centredX || !centredY)
                    faults << QStringLiteral("%1: body %2 in %3").arg(U(c.name), describe(g), describe(port));
            }
            // Nothing cut off: every control lies inside the window.
            for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (child->isVisibleTo(w) && !w->rect().contains(child->geometry()))
                    faults << QStringLiteral("%1: %2 %3 cut off in %4x%5")
                                  .arg(U(c.name), child->objectName(), describe(child->geometry()))
                                  .arg(w->width())
                                  .arg(w->height());
            if (offset == 10) {
                QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
                w->grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/placement_%1_10.png").arg(w->objectName()));
            }
            if (w) {
                w->close();
                delete w.data();
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // A first start with the shipped settings (1280 x 800 at 40, 30): the
    // main window lies inside the screen with its title bar, whatever the
    // screen; at +10 on a small screen every control can still be reached.
    void theMainWindowOpensInsideTheScreen_data() {
        QTest::addColumn<int>("offset");
        QTest::newRow("0") << 0;
        QTest::newRow("+10") << 10;
    }
    void theMainWindowOpensInsideTheScreen() {
        // Under the window manager first, then offscreen here.
        if (!testsupport::RanUnderWindowManagerFirst()) return;
        QFETCH(int, offset);
        Offset ui(offset);
        TempAppDir dir;
        QVERIFY(QFile::copy(QStringLiteral(HEX_RESOURCES_DIR "/dat/hxinit.ini"), dir.path(QStringLiteral("dat/hxinit.ini"))));
        QFile(dir.path(QStringLiteral("dat/hxinit.ini"))).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        auto main = testsupport::OpenMain();
        settle(main.get());
        const QRect area = main->screen()->availableGeometry();
        const QRect outer = withTitleBar(main.get());
        QVERIFY2(area.contains(outer), qPrintable(describe(outer) + QStringLiteral(" outside ") + describe(area)));
        // Every button the window shows lies inside it (存新, 布卦, 搜索爻卦 among them).
        QStringList cut;
        for (const QAbstractButton* b : main->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(main.get()) || b->text().isEmpty()) continue;
            const QRect onWindow(b->mapTo(main.get(), QPoint(0, 0)), b->size());
            if (!main->rect().contains(onWindow))
                cut << QStringLiteral("%1 at %2").arg(b->text(), describe(onWindow));
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; ")) +
                                           QStringLiteral(" in %1x%2").arg(main->width()).arg(main->height())));
        testsupport::CloseMain(*main);
    }

    // At the largest interface font on the screen of the run (a laptop's
    // 1024 x 768 among them): the script tab keeps at least two fifths of
    // its width for the output box, and no less than twelve characters a
    // line; every script name the list has to cut off shows whole when
    // pointed at.
    void theScriptOutputKeepsItsShareOfTheTab_data() {
        QTest::addColumn<int>("offset");
        QTest::newRow("0") << 0;
        QTest::newRow("+10") << 10;
    }
    void theScriptOutputKeepsItsShareOfTheTab() {
        // Under the window manager first, then offscreen here.
        if (!testsupport::RanUnderWindowManagerFirst()) return;
        QFETCH(int, offset);
        Offset ui(offset);
        TempAppDir dir;
        QVERIFY(QFile::copy(QStringLiteral(HEX_RESOURCES_DIR "/dat/hxinit.ini"), dir.path(QStringLiteral("dat/hxinit.ini"))));
        QFile(dir.path(QStringLiteral("dat/hxinit.ini"))).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QDir(dir.path(QStringLiteral("."))).mkpath(QStringLiteral("script"));
        const QString longName = U("六爻一览之用神原神忌神仇神与世应动变的全部关系");
        dir.write(QStringLiteral("script/script.ini"),
                  QStringLiteral("[head]\r\ncount=2\r\ndcount=0\r\n[t1]\r\nname=%1\r\nindex=1\r\ndel=0\r\n"
                                 "[t2]\r\nname=%2\r\nindex=2\r\ndel=0\r\n")
                      .arg(U("财运"), longName));
        dir.write(QStringLiteral("script/") + U("财运") + QStringLiteral(".lua"), U("输出('x')"));
        dir.write(QStringLiteral("script/") + longName + QStringLiteral(".lua"), U("输出('y')"));
        auto main = testsupport::OpenMain();
        settle(main.get());
        main->PageMain->setCurrentWidget(main->TabScript);
        QApplication::processEvents();
        TScriptTab* tab = ScriptTab(*main);
        QVERIFY(tab);
        const QWidget* split = tab->RedtParser->parentWidget();
        const int glyph = tab->RedtParser->fontMetrics().horizontalAdvance(U("国"));
        const QString seen = QStringLiteral("output %1 (%2 a line) of %3 in %4x%5")
                                 .arg(tab->RedtParser->width())
                                 .arg(tab->RedtParser->viewport()->width() / glyph)
                                 .arg(split->width())
                                 .arg(main->width())
                                 .arg(main->height());
        QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
        main->grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/scripttab_share_%1_%2.png")
                              .arg(offset)
                              .arg(main->screen()->geometry().width()));
        QVERIFY2(tab->RedtParser->width() * 5 >= split->width() * 2, qPrintable(seen));
        QVERIFY2(tab->RedtParser->viewport()->width() >= 12 * glyph, qPrintable(seen));
        QCOMPARE(tab->ListScript->topLevelItemCount(), 2);
        for (int i = 0; i < tab->ListScript->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = tab->ListScript->topLevelItem(i);
            QCOMPARE(row->toolTip(0), row->text(0));
        }
        testsupport::CloseMain(*main);
    }

    // A modal window opened while a window that stays on top is shown.
    void modalWindowsComeUpAboveWindowsOnTop_data() {
        QTest::addColumn<QString>("onTop");
        QTest::addColumn<QString>("modal");
        QTest::addColumn<int>("offset");
        for (const char* top : {"calendar", "tips"})
            for (const char* modal : {"method picker", "message box", "place"})
                for (int offset : {0, 10})
                    QTest::addRow("%s, %s, %+d", top, modal, offset)
                        << QString::fromLatin1(top) << QString::fromLatin1(modal) << offset;
    }
    void modalWindowsComeUpAboveWindowsOnTop() {
        // Under the window manager first, then offscreen here.
        if (!testsupport::RanUnderWindowManagerFirst()) return;
        QFETCH(QString, onTop);
        QFETCH(QString, modal);
        QFETCH(int, offset);
        Offset ui(offset);
        TempAppDir dir;
        auto main = testsupport::OpenMain();
        settle(main.get());

        QPointer<QWidget> top;
        if (onTop == QLatin1String("calendar")) {
            top = OpenWnl(main.get(), testsupport::TestNow());
        } else {
            top = new TFrmTips(main.get());
            top->show();
        }
        settle(top);
        QVERIFY(top->windowFlags() & Qt::WindowStaysOnTopHint);

        // Looked at while the modal window holds the input, then closed.
        bool seen = false;
        QString fault;
        QTimer probe;
        probe.setInterval(50);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m || !m->isVisible() || seen) return;
            seen = true;
            probe.stop();
            settle(m);
            const QWindow* h = m->windowHandle();
            if (!h || !(h->flags() & Qt::WindowStaysOnTopHint))
                fault += QStringLiteral("%1 is not kept above the windows on top; ").arg(m->windowTitle());
            if (QApplication::activeWindow() != m)
                fault += QStringLiteral("%1 is not the active window; ").arg(m->windowTitle());
            if (underWm()) {
                const int mine = stackingIndex(m), theirs = stackingIndex(top);
                if (mine < 0 || theirs < 0 || mine < theirs)
                    fault += QStringLiteral("stacked at %1 under %2 at %3; ").arg(mine).arg(top->windowTitle()).arg(theirs);
                if (!isActiveForWm(m)) fault += QStringLiteral("not the window manager's active window; ");
                QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
                m->screen()->grabWindow(0).save(QStringLiteral(HEX_ARTIFACTS_DIR "/stacking_%1_%2_%3.png")
                                                    .arg(onTop, modal.left(5).trimmed())
                                                    .arg(offset));
            }
            if (auto* box = qobject_cast<QMessageBox*>(m)) box->reject();
            else if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
            else m->close();
        });
        probe.start();

        if (modal == QLatin1String("method picker")) {
            QTest::mouseClick(main->BtnGuaStyle, Qt::LeftButton);
        } else if (modal == QLatin1String("message box")) {
            hex::ShowMessageBox(main.get(), U("无法播放这个音乐文件"), U("背景音乐"), QMessageBox::Warning);
        } else {
            QAction* place = main->Action(QStringLiteral("N2"));
            QVERIFY(place);
            place->trigger();
        }
        QVERIFY2(seen, "no modal window came up");
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // Closed, it stacks as usual when it is shown again without a window on top.
        if (top) {
            top->close();
            delete top.data();
        }
        testsupport::CloseMain(*main);
    }

    // Closing the main window during an export asks whether to stop it, as
    // during the other long work; Yes stops it (no half export stays
    // behind) and then closes as ever, No lets it finish.
    void closingDuringAnExportAsksToStopIt_data() {
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("moment");
        QTest::newRow("stop and close") << true << U("进度：");
        QTest::newRow("let it finish") << false << U("进度：");
        QTest::newRow("half-way, stop and close") << true << U("50％");
        QTest::newRow("half-way, let it finish") << false << U("50％");
    }
    void closingDuringAnExportAsksToStopIt() {
        // Under the window manager first, then offscreen here.
        if (!testsupport::RanUnderWindowManagerFirst()) return;
        QFETCH(bool, stop);
        QFETCH(QString, moment);
        TempAppDir dir;
        QTemporaryDir scratch;
        storeManyCases(400);
        StoreHooks hooks(scratch.path());
        auto main = testsupport::OpenMain();
        settle(main.get());
        testsupport::MessageRecorder rec;
        rec.answers = {stop ? QMessageBox::Yes : QMessageBox::No, QMessageBox::Yes, QMessageBox::No};
        CloseAtProgress closing(main.get(), moment);
        main->Action(QStringLiteral("db2"))->trigger();
        const QString file = scratch.path() + U("/Brennic六爻_2024年3月5日9时8分7秒.db");
        // Under the window manager the close arrives a moment later.
        QTRY_VERIFY_WITH_TIMEOUT(!rec.seen.empty(), 30000);
        if (stop) {
            QTRY_VERIFY_WITH_TIMEOUT(!main->isVisible(), 30000);
            QCOMPARE(rec.texts(), (QStringList{U("是否停止导出案例？"), U("确定要关闭软件吗？")}));
            QCOMPARE(rec.seen[0].caption, U("导出db文件"));
            QVERIFY2(!QFile::exists(file), "a half export stayed behind");
            return;
        }
        QCOMPARE(rec.texts().value(0), U("是否停止导出案例？"));
        QCOMPARE(rec.texts().value(1), U("请等待导出完毕！"));
        QCOMPARE(rec.texts().value(2), U(" 400 个案例文件已经保存到：%1，要打开所在文件夹吗？").arg(file));
        QVERIFY(main->isVisible());
        MRecordBase exported;
        QCOMPARE(exported.Open(file.toStdString(), false), 0);
        QCOMPARE(exported.GetPrimaryId(), 400);
        testsupport::CloseMain(*main);
    }

    // The main window's close while a keyword search reads the store (the
    // search itself, then the result lines) is asked about at once: Yes
    // stops the search and closes, No lets it finish.
    void aCloseDuringASearchIsAskedAtOnce_data() {
        QTest::addColumn<int>("atScan");
        QTest::addColumn<bool>("close");
        QTest::newRow("search, close") << 1 << true;
        QTest::newRow("search, go on") << 1 << false;
        QTest::newRow("result lines, close") << 2 << true;
        QTest::newRow("result lines, go on") << 2 << false;
    }
    void aCloseDuringASearchIsAskedAtOnce() {
        // Under the window manager first, then offscreen here.
        if (!testsupport::RanUnderWindowManagerFirst()) return;
        QFETCH(int, atScan);
        QFETCH(bool, close);
        TempAppDir dir;
        storeManyCases(400);
        auto main = testsupport::OpenMain();
        settle(main.get());
        TFrmMain* w = main.get();
        testsupport::MessageRecorder rec;
        rec.answers = {close ? QMessageBox::Yes : QMessageBox::No};
        searchtest::InputAnswers input;
        input.answers = {U("甲1")};
        ResultWindows results;
        {
            CloseAtScan closing(atScan, [w]() -> QWidget* { return w; });
            main->Action(QStringLiteral("pop_s_mohu"))->trigger();
            QVERIFY2(closing.arrived, "the close did not reach the window during the search");
        }
        QCOMPARE(rec.texts().value(0), U("确定要关闭软件吗？"));
        if (close) {
            QVERIFY(!main->isVisible());
            QCOMPARE(results.shown, 0);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(results.shown, 1, 10000);
        QVERIFY(main->isVisible());
        testsupport::CloseMain(*main);
    }

    // The main window's close while the criteria search reads 100,000 cases
    // is asked about at once, as during the keyword search: Yes stops the
    // search and closes with no result list, No lets it finish.
    void aCloseDuringTheCriteriaSearchIsAskedAtOnce_data() {
        QTest::addColumn<bool>("close");
        QTest::newRow("close") << true;
        QTest::newRow("go on") << false;
    }
    void aCloseDuringTheCriteriaSearchIsAskedAtOnce() {
        // Under the window manager first, then offscreen here.
        if (!testsupport::RanUnderWindowManagerFirst()) return;
        QFETCH(bool, close);
        TempAppDir dir;
        copyHundredThousandCases();
        auto main = testsupport::OpenMain();
        settle(main.get());
        TFrmMain* w = main.get();
        testsupport::MessageRecorder rec;
        rec.answers = {close ? QMessageBox::Yes : QMessageBox::No};
        ResultWindows results;
        bool shown = false;
        {
            CloseAtScan closing(1, [w]() -> QWidget* { return w; });
            QTimer start;
            QObject::connect(&start, &QTimer::timeout, [&] {
                auto* d = searchtest::ShownWindow<TFrmSearch>();
                if (!d || shown) return;
                start.stop();
                shown = true;
                settle(d);
                d->EdtName->setText(U("甲1"));
                d->BtnSearch->click();
            });
            start.start(10);
            main->Action(QStringLiteral("pop_s_tiaojian"))->trigger();
            QVERIFY2(shown, "the search window did not show");
            QVERIFY2(closing.arrived, "the close did not reach the main window during the search");
        }
        QCOMPARE(rec.texts().value(0), U("确定要关闭软件吗？"));
        QVERIFY(!searchtest::ShownWindow<TFrmSearch>());
        if (close) {
            QVERIFY(!main->isVisible());
            QCOMPARE(results.shown, 0);
            return;
        }
        QCOMPARE(results.shown, 1);
        QVERIFY(main->isVisible());
        testsupport::CloseMain(*main);
    }

    // While the chart-condition search window is open, idle, the main
    // window's close box is heard: it asks, Yes closes both windows, No
    // keeps both.
    void theMainWindowsCloseIsHeardWhileTheChartSearchIsOpen_data() {
        QTest::addColumn<bool>("close");
        QTest::newRow("close") << true;
        QTest::newRow("keep") << false;
    }
    void theMainWindowsCloseIsHeardWhileTheChartSearchIsOpen() {
        // Under the window manager first, then offscreen here.
        if (!testsupport::RanUnderWindowManagerFirst()) return;
        QFETCH(bool, close);
        TempAppDir dir;
        auto main = testsupport::OpenMain();
        settle(main.get());
        testsupport::MessageRecorder rec;
        rec.answers = {close ? QMessageBox::Yes : QMessageBox::No};
        bool sent = false, stillOpen = false;
        QTimer drive;
        QObject::connect(&drive, &QTimer::timeout, [&] {
            TFrmSearchExt* f = OpenSearchWindow();
            if (!f || !f->isVisible()) return;
            if (!sent) {
                sent = true;
                settle(f);
                closeLikeTheUser(main.get());
                return;
            }
            if (rec.seen.empty()) return;
            // Answered No: the search window is still there, closed by the test.
            stillOpen = true;
            static_cast<QDialog*>(f)->reject();  // "返回"
        });
        drive.start(10);
        main->BtnSearchBaZi->click();
        drive.stop();
        QVERIFY(sent);
        QCOMPARE(rec.texts(), QStringList{U("确定要关闭软件吗？")});
        QVERIFY(!OpenSearchWindow());
        QCOMPARE(stillOpen, !close);
        QCOMPARE(main->isVisible(), !close);
        if (!close) testsupport::CloseMain(*main);
    }

    // Closing the criteria search's window while it searches stops the
    // search and closes the window: no result list follows.
    void closingTheSearchWindowDuringItsSearchClosesIt() {
        // Under the window manager first, then offscreen here.
        if (!testsupport::RanUnderWindowManagerFirst()) return;
        TempAppDir dir;
        storeManyCases(400);
        auto main = testsupport::OpenMain();
        settle(main.get());
        testsupport::MessageRecorder rec;
        ResultWindows results;
        QPointer<TFrmSearch> searching;
        bool shown = false;
        CloseAtScan closing(1, [&searching]() -> QWidget* { return searching; });
        QTimer start;
        QObject::connect(&start, &QTimer::timeout, [&] {
            auto* d = searchtest::ShownWindow<TFrmSearch>();
            if (!d || !d->isVisible() || shown) return;
            start.stop();
            shown = true;
            searching = d;
            settle(d);
            d->EdtName->setText(U("甲1"));
            d->BtnSearch->click();
        });
        start.start(10);
        // Returns once the search window has closed: the test does not close it.
        main->Action(QStringLiteral("pop_s_tiaojian"))->trigger();
        QVERIFY2(shown, "the search window did not show");
        QVERIFY2(closing.arrived, "the close did not reach the search window during the search");
        QCOMPARE(results.shown, 0);
        QVERIFY(rec.seen.empty());
        QVERIFY(main->isVisible());
        testsupport::CloseMain(*main);
    }

    // The main window's close during a backup or a restore is carried out
    // once the work has ended, after its own message; the work is whole.
    void aCloseDuringStoreWorkIsCarriedOutWhenItEnds_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("moment");
        QTest::newRow("backup, first step") << QStringLiteral("fileImport") << U("进度：");
        QTest::newRow("backup, half-way") << QStringLiteral("fileImport") << U("50％");
        QTest::newRow("restore, first step") << QStringLiteral("filesend") << U("进度：");
        QTest::newRow("restore, half-way") << QStringLiteral("filesend") << U("50％");
    }
    void aCloseDuringStoreWorkIsCarriedOutWhenItEnds() {
        // Under the window manager first, then offscreen here.
        if (!testsupport::RanUnderWindowManagerFirst()) return;
        QFETCH(QString, command);
        QFETCH(QString, moment);
        TempAppDir dir;
        QTemporaryDir scratch;
        storeCasesWithComments(300);
        const bool restore = command == QLatin1String("filesend");
        const QString backup = scratch.filePath(QStringLiteral("backup"));
        if (restore) {
            QVERIFY(QDir().mkpath(backup));
            MRecordBase store;
            QCOMPARE(store.Open(hex::AppPath("dat/Hexlore.db"), false), 0);
            QVERIFY(store.Backup(backup.toStdString()));
        }
        StoreHooks hooks(restore ? backup : scratch.path());
        auto main = testsupport::OpenMain();
        settle(main.get());
        testsupport::MessageRecorder rec;
        CloseAtProgress closing(main.get(), moment);
        main->Action(command)->trigger();
        QVERIFY(closing.sent);
        QTRY_VERIFY_WITH_TIMEOUT(!main->isVisible(), 10000);
        if (restore) {
            QCOMPARE(rec.texts(), (QStringList{U("执行此操作将覆盖现有的案例数据，要继续吗？"), U("成功还原，请重新打开软件！")}));
            MRecordBase store;
            QCOMPARE(store.Open(hex::AppPath("dat/Hexlore.db"), false), 0);
            QCOMPARE(store.GetPrimaryId(), 300);
            return;
        }
        const QString made = scratch.filePath(U("Brennic六爻_备份_2024年3月5日9时8分7秒/"));
        QCOMPARE(rec.texts(), (QStringList{U("成功备份，已保存到") + made + U("目录下"), U("确定要关闭软件吗？")}));
        QVERIFY(QFile::exists(made + QStringLiteral("Hexlore_f/save.txt")));
    }

    // Deleting every case shows its progress, and the window answers
    // meanwhile (a timer ticks while the progress window is up); the
    // delete then completes.
    void deletingEveryCaseShowsProgressAndTheWindowAnswers() {
        TempAppDir dir;
        storeCasesWithComments(300);
        StoreHooks hooks(QString());
        auto main = testsupport::OpenMain();
        testsupport::MessageRecorder rec;
        QString codeAsked;
        CaseHooks().inputQuery = [&codeAsked](QWidget*, const QString& caption, const QString&, QString& text) {
            // The caption holds the code: "删除码：1234 ".
            codeAsked = caption.mid(caption.indexOf(QChar(0xFF1A)) + 1).trimmed();
            text = codeAsked;
            return true;
        };
        static std::atomic<bool> answered{false};
        answered = false;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [] {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->objectName() == QLatin1String("StoreProgress") && t->isVisible()) answered = true;
        });
        ticks.start(5);
        // The comment files go only once the window has answered with the
        // progress window up (the guard is for a window that never does).
        hex::StoreStepHook = [](const char* step) {
            if (std::strcmp(step, "delete-all:file-removed") != 0) return;
            for (int i = 0; i < 2000 && !answered; ++i) QThread::msleep(10);
        };
        main->Action(QStringLiteral("N14"))->trigger();
        hex::StoreStepHook = nullptr;
        QVERIFY2(answered, "the window did not answer with the progress window shown during the delete");
        QCOMPARE(rec.texts(), (QStringList{U("确定要删除所有案例吗？"), U("成功删除所有记录，请重新打开软件！")}));
        QVERIFY(!dir.exists(QStringLiteral("dat/Hexlore.db")));
        QVERIFY(QDir(dir.path(QStringLiteral("Hexlore_f"))).entryList({QStringLiteral("*.rtf")}).isEmpty());
    }

    // The progress window of a long command shows its first step, not an
    // empty frame until the next one.
    void aProgressWindowShowsItsFirstStep() {
        // Under the window manager first, then offscreen here.
        if (!testsupport::RanUnderWindowManagerFirst()) return;
        TempAppDir dir;
        QTemporaryDir scratch;
        const QString source = scratch.filePath(QStringLiteral("other.db"));
        {
            MRecordBase other;
            QCOMPARE(other.Open(source.toStdString(), false), 0);
            QVERIFY(other.OpenConnection() && other.BeginTransaction());
            for (int i = 0; i < 300; ++i) {
                TRecordData r = casetest::Case("乙" + std::to_string(i), {2021, 2, 2, 2, 2}, "出行");
                QVERIFY(other.InsertOpen(r) > 0);
            }
            QVERIFY(other.CommitTransaction());
        }
        StoreHooks hooks(scratch.path());
        hooks.importFile = source;
        auto main = testsupport::OpenMain();
        settle(main.get());
        testsupport::MessageRecorder rec(QMessageBox::Ok);
        PaintedProgress painted;
        main->Action(QStringLiteral("db1"))->trigger();
        QCOMPARE(rec.texts().value(0), U("共导入 300 个案例！请重启软件！"));
        QVERIFY2(painted.texts.value(0) == U("导入进度：0％"), qPrintable(painted.texts.join(QLatin1Char('|'))));
        testsupport::CloseMain(*main);
    }
};

HEX_TEST_MAIN_1600x1000(TestDesktop)
#include "test_desktop.moc"
