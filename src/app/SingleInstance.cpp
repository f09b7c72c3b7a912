#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaisedAnswer[] = "raised\n";
constexpr char kShownAnswer[] = "shown\n";
// How long a later start waits for the running copy: it answers from its
// event loop, which a long store command may hold for a while.
constexpr int kAnswerWaitMs = 1500;
// A copy that has just taken the lock opens its socket right after; a start
// in between retries for this long.
constexpr int kConnectWaitMs = 1000;

#ifdef Q_OS_LINUX
// An abstract socket address: no file to leave behind, gone with the process.
socklen_t socketAddress(const std::string& name, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const size_t n = std::min(name.size(), sizeof addr.sun_path - 1);
    std::memcpy(addr.sun_path + 1, name.data(), n);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

void setTimeouts(int fd, int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

std::string readLine(int fd) {
    std::string line;
    char ch = 0;
    while (line.size() < 64) {
        const ssize_t n = ::read(fd, &ch, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) break;
        line.push_back(ch);
        if (ch == '\n') break;
    }
    return line;
}

bool writeAll(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::send(fd, text, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}
#endif

}  // namespace

TSingleInstance::TSingleInstance(std::string appDir, QObject* parent) : QObject(parent), appDir_(std::move(appDir)) {
    if (!appDir_.empty() && appDir_.back() != '/') appDir_.push_back('/');
    // The same folder reached by another path (a link, "..") is the same folder.
    QString canonical = QFileInfo(QString::fromStdString(appDir_)).canonicalFilePath();
    if (canonical.isEmpty()) canonical = QDir::cleanPath(QString::fromStdString(appDir_));
    const QByteArray hash =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
#ifdef Q_OS_UNIX
    socketName_ = "hexlore-" + std::to_string(::getuid()) + "-" + hash.toStdString();
#else
    socketName_ = "hexlore-" + hash.toStdString();
#endif
}

TSingleInstance::~TSingleInstance() {
#ifdef Q_OS_UNIX
    delete notifier_;
    if (listenFd_ >= 0) ::close(listenFd_);
    if (lockFd_ >= 0) ::close(lockFd_);  // the lock goes with the descriptor
#endif
}

const char* TSingleInstance::AlreadyRunningText() {
    return "本软件已经在运行，同一个数据文件夹只能打开一个。\r\n请切换到已经打开的窗口。";
}

bool TSingleInstance::BringForward(QWidget* window) {
    if (!window) return false;
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    // A question or dialog open over the window keeps the focus it had.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) {
        modal->raise();
        modal->activateWindow();
    }
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

TSingleInstance::Start TSingleInstance::Claim() {
#ifdef Q_OS_UNIX
    QDir().mkpath(QString::fromStdString(appDir_ + "dat"));
    const std::string path = appDir_ + "dat/Hexlore.lock";
    // Close-on-exec: a program started from this one (the voice reader) must
    // not keep the folder after this copy has ended.
    lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd_ < 0) lockFd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (lockFd_ < 0) return Start::First;
    int rc;
    do {
        rc = ::flock(lockFd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        listen();
        return Start::First;
    }
    const int error = errno;
    ::close(lockFd_);
    lockFd_ = -1;
    if (error != EWOULDBLOCK) return Start::First;
    return ask();
#else
    return Start::First;
#endif
}

bool TSingleInstance::listen() {
#ifdef Q_OS_LINUX
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0) return false;
    sockaddr_un addr;
    const socklen_t len = socketAddress(socketName_, addr);
    if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&addr), len) != 0 || ::listen(listenFd_, 8) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    notifier_ = new QSocketNotifier(static_cast<qintptr>(listenFd_), QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { answer(); });
    return true;
#else
    return false;
#endif
}

void TSingleInstance::answer() {
#ifdef Q_OS_LINUX
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;  // nothing more waiting
        }
        // Only the same account may ask: anyone else could only raise a
        // window, but has no business with this one.
        ucred peer{};
        socklen_t peerLen = sizeof peer;
        const bool sameUser = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLen) == 0 && peer.uid == ::getuid();
        setTimeouts(fd, 500);
        if (sameUser && readLine(fd) == kRaiseRequest) {
            const bool raised = OnRaise ? OnRaise() : false;
            writeAll(fd, raised ? kRaisedAnswer : kShownAnswer);
        }
        ::close(fd);
    }
#endif
}

TSingleInstance::Start TSingleInstance::ask() {
#ifdef Q_OS_LINUX
    sockaddr_un addr;
    const socklen_t len = socketAddress(socketName_, addr);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return Start::AlreadyRunning;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) {
            setTimeouts(fd, kAnswerWaitMs);
            std::string reply;
            if (writeAll(fd, kRaiseRequest)) reply = readLine(fd);
            ::close(fd);
            return reply == kRaisedAnswer ? Start::Raised : Start::AlreadyRunning;
        }
        ::close(fd);
        if (waited.elapsed() >= kConnectWaitMs) return Start::AlreadyRunning;
        QThread::msleep(20);
    }
#else
    return Start::AlreadyRunning;
#endif
}
