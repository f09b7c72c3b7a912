#pragma once
// Runs a window test function again in a child process on a fresh X server
// (of TestScreenSize(): 1600 x 1000 unless HEX_TEST_SCREEN says) with the
// openbox window manager, where windows get real frames, a real stacking
// order and real focus. The child sees
// HEX_UNDER_WM set; without Xvfb or openbox the test is skipped with the reason.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include "OffscreenScreen.h"

namespace testsupport {

inline const char* const kUnderWmFlag = "HEX_UNDER_WM";

inline bool UnderWindowManager() { return qEnvironmentVariableIsSet(kUnderWmFlag); }

// Ends a server with SIGTERM and waits, so that it removes its socket
// (/tmp/.X11-unix/X<n>) and any lock file; SIGKILL only when it hangs.
inline void EndServer(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
}

// Call as: if (!UnderWindowManager()) return RunUnderWindowManager(...);
inline void RunUnderWindowManager(const QString& function) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfb.isEmpty() || openbox.isEmpty())
        QSKIP("needs Xvfb and openbox (Debian xvfb, openbox) to run a window manager");
    // The server takes a display number no other server holds and tells it
    // on its standard output; its messages go to its standard error.
    QProcess server;
    const QString size = QStringLiteral("%1x%2x24").arg(TestScreenSize().width()).arg(TestScreenSize().height());
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), size, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server.waitForStarted(5000)) QSKIP("Xvfb does not start here");
    QByteArray number;
    QDeadlineTimer serverDeadline(60000);
    while (!number.contains('\n') && server.state() == QProcess::Running && !serverDeadline.hasExpired()) {
        server.waitForReadyRead(200);
        number += server.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        EndServer(server);
        QSKIP("Xvfb ended at once or names no display: no X server can run here");
    }
    const QString name = QStringLiteral(":%1").arg(QString::fromLatin1(number.trimmed()));
    const QByteArray socketPath = "/tmp/.X11-unix/X" + number.trimmed();
    struct stat socket {};
    const bool socketKnown = ::stat(socketPath.constData(), &socket) == 0;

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
        EndServer(wm);
        EndServer(server);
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
    EndServer(wm);
    EndServer(server);
    // A server ended cleanly takes its socket out of the shared folder. (The
    // next test's server may take the number at once: only the very socket
    // ours made counts.)
    struct stat after {};
    if (socketKnown && ::stat(socketPath.constData(), &after) == 0)
        QVERIFY2(after.st_ino != socket.st_ino || after.st_ctim.tv_sec != socket.st_ctim.tv_sec ||
                     after.st_ctim.tv_nsec != socket.st_ctim.tv_nsec,
                 socketPath.constData());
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
