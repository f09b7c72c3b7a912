#pragma once
// Runs a window test function again in a child process on a fresh X server
// (of TestScreenSize(): 1600 x 1000 unless HEX_TEST_SCREEN says) with the
// openbox window manager, where windows get real frames, a real stacking
// order and real focus. The child sees
// HEX_UNDER_WM set; without Xvfb or openbox the test is skipped with the reason.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "OffscreenScreen.h"

namespace testsupport {

inline const char* const kUnderWmFlag = "HEX_UNDER_WM";

inline bool UnderWindowManager() { return qEnvironmentVariableIsSet(kUnderWmFlag); }

// Call as: if (!UnderWindowManager()) return RunUnderWindowManager(...);
inline void RunUnderWindowManager(const QString& function) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfb.isEmpty() || openbox.isEmpty())
        QSKIP("needs Xvfb and openbox (Debian xvfb, openbox) to run a window manager");
    // A display number no other server holds.
    int display = 40 + static_cast<int>(QCoreApplication::applicationPid() % 400);
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)) ||
           QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
        ++display;
    const QString name = QStringLiteral(":%1").arg(display);
    QProcess server;
    const QString size = QStringLiteral("%1x%2x24").arg(TestScreenSize().width()).arg(TestScreenSize().height());
    server.start(xvfb, {name, QStringLiteral("-screen"), QStringLiteral("0"), size,
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server.waitForStarted(5000)) QSKIP("Xvfb does not start here");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)) ||
                                 server.state() != QProcess::Running,
                             10000);
    if (server.state() != QProcess::Running) QSKIP("Xvfb ended at once: no X server can run here");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // openbox runs its start-up command once it manages the screen.
    QTemporaryDir scratch;
    const QString ready = scratch.filePath(QStringLiteral("ready"));
    QProcess wm;
    wm.setProcessEnvironment(env);
    wm.start(openbox, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("touch ") + ready});
    const bool managing = wm.waitForStarted(5000) && [&] {
        for (int i = 0; i < 200 && !QFile::exists(ready); ++i) QTest::qWait(50);
        return QFile::exists(ready);
    }();
    if (!managing) {
        server.kill();
        server.waitForFinished();
        QSKIP("openbox does not start here");
    }

    env.insert(QString::fromLatin1(kUnderWmFlag), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {function});
    const bool ended = run.waitForFinished(120000);
    const QByteArray output = run.readAll();
    wm.kill();
    wm.waitForFinished();
    server.kill();
    server.waitForFinished();
    QVERIFY2(ended, "the run under the window manager did not end");
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, output.constData());
}

// For a test that runs in both places: runs the current test function (and
// data row) under the window manager first, unless this is that run or no
// window manager can run here. False when that run failed: the caller returns.
inline bool RanUnderWindowManagerFirst() {
    if (UnderWindowManager()) return true;
    // Without them the offscreen part still runs.
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        return true;
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag()) function += QLatin1Char(':') + QString::fromLatin1(QTest::currentDataTag());
    RunUnderWindowManager(function);
    return !QTest::currentTestFailed();
}

}  // namespace testsupport
