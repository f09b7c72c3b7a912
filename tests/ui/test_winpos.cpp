// The main window's place on the screen under a real X server with a window
// manager, where the frame and the client area differ: a stored position
// comes back exactly at every start, and one that would put the title bar
// off the screen is brought back onto it.
//
// The test starts its own Xvfb with openbox and runs itself there; without
// them it is skipped with the reason.
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "WindowManagerRun.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "common/IniFile.h"

using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

// The window with the frame the window manager put round it.
QRect frameOf(const QWidget& w) {
    return w.windowHandle() ? w.geometry().marginsAdded(w.windowHandle()->frameMargins()) : w.geometry();
}

// Shows the main window as the program does and waits until the window
// manager has framed and placed it.
std::unique_ptr<TFrmMain> openMain() {
    auto w = std::make_unique<TFrmMain>();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return w;
    // The frame extents arrive after the window is mapped.
    for (int i = 0; i < 200 && w->windowHandle()->frameMargins().top() <= 0; ++i) QTest::qWait(25);
    // Then until the window manager has carried out every move asked of it.
    QRect last;
    for (int i = 0; i < 20 && (frameOf(*w) != last || i < 2); ++i) {
        last = frameOf(*w);
        QTest::qWait(150);
    }
    return w;
}

void closeMain(TFrmMain& w) {
    MessageRecorder rec(QMessageBox::Yes);
    w.close();
}

QPoint storedPosition(const TempAppDir& dir) {
    const hex::IniFile ini(dir.path(QStringLiteral("dat/hxinit.ini")).toStdString());
    return {ini.ReadInteger("winpos", "left", -9999), ini.ReadInteger("winpos", "top", -9999)};
}

QSize storedSize(const TempAppDir& dir) {
    const hex::IniFile ini(dir.path(QStringLiteral("dat/hxinit.ini")).toStdString());
    return {ini.ReadInteger("winpos", "width", -1), ini.ReadInteger("winpos", "height", -1)};
}

}  // namespace

class TestWinPos : public QObject {
    Q_OBJECT

    bool child() const { return testsupport::UnderWindowManager(); }
    void runUnderWindowManager(const QString& function) { testsupport::RunUnderWindowManager(function); }

private slots:
    void initTestCase() {
        if (child()) InitGlobalObjects();
    }
    void cleanupTestCase() {
        if (child()) FreeGlobalObjects();
    }

    void positionRoundTripsAtEveryStart() {
        if (!child()) return runUnderWindowManager(QStringLiteral("positionRoundTripsAtEveryStart"));
        TempAppDir dir;
        dir.write(QStringLiteral("dat/hxinit.ini"),
                  QStringLiteral("[winpos]\nleft=30\ntop=30\nwidth=900\nheight=600\nstate=0\n"));
        for (int start = 1; start <= 5; ++start) {
            auto w = openMain();
            QVERIFY2(frameOf(*w).top() < w->geometry().top(), "no title bar");
            // The position stored is the client area's, as the size is.
            QCOMPARE(w->geometry(), QRect(30, 30, 900, 600));
            closeMain(*w);
            QCOMPARE(storedPosition(dir), QPoint(30, 30));
            QCOMPARE(storedSize(dir), QSize(900, 600));
        }
        // A moved window is found where it was left.
        auto w = openMain();
        w->setGeometry(QRect(200, 150, 800, 500));
        QTRY_COMPARE(w->geometry(), QRect(200, 150, 800, 500));
        closeMain(*w);
        QCOMPARE(storedPosition(dir), QPoint(200, 150));
        w = openMain();
        QCOMPARE(w->geometry(), QRect(200, 150, 800, 500));
        closeMain(*w);
    }

    void aTitleBarOffTheScreenIsBroughtBack_data() {
        QTest::addColumn<QPoint>("stored");
        QTest::newRow("above") << QPoint(100, -10);
        QTest::newRow("far above") << QPoint(100, -700);
        QTest::newRow("left") << QPoint(-2000, 100);
        QTest::newRow("below") << QPoint(100, 1500);
        QTest::newRow("right") << QPoint(5000, 100);
    }
    void aTitleBarOffTheScreenIsBroughtBack() {
        if (!child()) return runUnderWindowManager(QStringLiteral("aTitleBarOffTheScreenIsBroughtBack:") + QString::fromLatin1(QTest::currentDataTag()));
        QFETCH(QPoint, stored);
        TempAppDir dir;
        dir.write(QStringLiteral("dat/hxinit.ini"), QStringLiteral("[winpos]\nleft=%1\ntop=%2\nwidth=900\nheight=600\n")
                                                        .arg(stored.x())
                                                        .arg(stored.y()));
        auto w = openMain();
        const QRect screen = w->screen()->availableGeometry();
        // Brought back once the window manager has framed it.
        const QRect frame = frameOf(*w);
        const QRect titleBar(frame.left(), frame.top(), frame.width(), w->geometry().top() - frame.top());
        QVERIFY2(screen.contains(titleBar.topLeft()) || screen.intersected(titleBar).width() >= 100,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
        QVERIFY(frame.top() >= screen.top());
        QVERIFY(frame.left() + 100 <= screen.right() && frame.right() >= screen.left() + 100);
        closeMain(*w);
        // What is stored now comes back as it is.
        const QPoint now = storedPosition(dir);
        QCOMPARE(now, w->geometry().topLeft());
        w = openMain();
        QCOMPARE(w->geometry().topLeft(), now);
        closeMain(*w);
    }
};

QTEST_MAIN(TestWinPos)
#include "test_winpos.moc"
