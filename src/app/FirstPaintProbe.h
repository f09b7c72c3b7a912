#pragma once
// Tells a start-up benchmark when a window's first frame is on the screen.
// When the environment variable HEXLORE_FIRST_PAINT_FD holds the number of an
// open file descriptor, the CLOCK_MONOTONIC time (nanoseconds) at which the
// first painted frame of the window has been handed to the display is written
// to it as one decimal line. That clock is the same in every process, so the
// starting process can take its own reading just before it starts us and the
// difference covers exec, dynamic linking and everything up to the frame.
// Without the variable nothing is installed. Header only and Qt only, so a
// minimal Qt program measured beside this one reports the same way.
// HEXLORE_TREE_FILLED_FD works the same way for the moment the case tree
// shows the newest cases after a start, HEXLORE_SETTLED_FD for the frame after
// every start-up step is done (tips, store, case tree). HEXLORE_RAISED_FD
// gets one line when a later start on the same folder has asked this copy to
// come forward: "raised", then "visible=1" or 0, "minimized=1" or 0 and
// "active=1" or 0 as the window is afterwards.
#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace hexprobe {

inline const char* const kFirstPaintFdVariable = "HEXLORE_FIRST_PAINT_FD";
inline const char* const kTreeFilledFdVariable = "HEXLORE_TREE_FILLED_FD";
inline const char* const kSettledFdVariable = "HEXLORE_SETTLED_FD";
inline const char* const kRaisedFdVariable = "HEXLORE_RAISED_FD";

// The descriptor the benchmark named in `variable`, or -1. The variable is
// cleared: programs started from this one must not report into the same pipe.
inline int TakeReportFd(const char* variable) {
    const QByteArray text = qgetenv(variable);
    if (text.isEmpty()) return -1;
    qunsetenv(variable);
    bool ok = false;
    const int fd = text.toInt(&ok);
    return ok && fd >= 0 ? fd : -1;
}

// Whether a start-up benchmark times this start (before the variables are taken).
inline bool StartTimed() {
    return qEnvironmentVariableIsSet(kFirstPaintFdVariable) || qEnvironmentVariableIsSet(kTreeFilledFdVariable) ||
           qEnvironmentVariableIsSet(kSettledFdVariable);
}

// Writes the present time to fd as one line and closes it.
inline void ReportNow(int fd) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%lld\n",
                                static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
    if (n > 0 && ::write(fd, line, static_cast<size_t>(n)) < 0) {
        // The benchmark has gone; nothing else cares.
    }
    ::close(fd);
}

// Writes one line of text to fd and closes it.
inline void ReportLine(int fd, const QByteArray& text) {
    const QByteArray line = text + '\n';
    if (::write(fd, line.constData(), static_cast<size_t>(line.size())) < 0) {
        // The reader has gone; nothing else cares.
    }
    ::close(fd);
}

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(int fd, QWidget* window) : QObject(window), fd_(fd) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // The window's own paint comes first, its children's follow in the
            // same pass and the frame is flushed after it: the next turn of the
            // event loop is the moment the whole frame is out.
            QTimer::singleShot(0, this, [this] {
                ReportNow(fd_);
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int fd_;
    bool seen_ = false;
};

// Installs the watch on `window` when the benchmark asked for it.
inline void WatchFirstPaint(QWidget* window) {
    const int fd = TakeReportFd(kFirstPaintFdVariable);
    if (fd < 0) return;
    window->installEventFilter(new FirstPaintWatch(fd, window));
}

}  // namespace hexprobe
