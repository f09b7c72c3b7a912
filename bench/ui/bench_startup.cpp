// Start-up of the program as a user waits for it: from the exec of the
// program file to the first painted frame of its main window, beside a
// minimal Qt main window (a menu bar and a text box, Qt Widgets alone)
// started the same way, alternately, in the same run.
//
// Each start is a fresh process: the clock is read just before fork/exec and
// the child writes the CLOCK_MONOTONIC time of its first frame into a pipe
// named by HEXLORE_FIRST_PAINT_FD (app/FirstPaintProbe.h), so exec, dynamic
// linking, the application object and the window's whole start-up are in.
// The program runs from a copy of the runtime folder (its dat/ files, scripts,
// skins, documents) with a store of kCases cases, made once before the first
// start. The child is killed after its frame, so no start leaves anything
// behind for the next. Runs on the display it finds (QT_QPA_PLATFORM, or xcb
// under $DISPLAY); without one it uses the offscreen platform.
//
// In the same alternation: exec to the settled window, the frame after every
// start-up step is done (the tips window, the store opened, the case tree
// filled; HEXLORE_SETTLED_FD), and both figures of the program again without
// the thread that reads the font configuration beside the application's start
// (HEXLORE_BENCH_NO_FONT_THREAD), which must gain its keep.
//
// Then start-up with a large store: from the exec to the frame after the
// first fill of the case tree with the newest cases (the child reports it
// through HEXLORE_TREE_FILLED_FD), on another copy of the runtime folder with
// kLargeCases cases of about 2 KB of comment each, made once before the starts.
//
//   build/bench/bench_startup [pairs of starts, default 15] [folder of the program, default build/bin]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "../BenchCases.h"
#include "../BenchStore.h"
#include "../BenchUtil.h"
#include "app/AppGlobals.h"
#include "app/FirstPaintProbe.h"
#include "app/FrmMain.h"
#include "common/AppDir.h"
#include "common/Random.h"
#include "common/TextUtil.h"
#include "records/CaseTree.h"
#include "records/RecordBase.h"
#include "ui/MessageBox.h"

namespace {

constexpr int kCases = 2000;
constexpr int kLargeCases = bench::kCaseCount;
constexpr int kLargeStarts = 5;
constexpr int kTimeoutMs = 30000;

long long MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void CopyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString rel = QDir(from).relativeFilePath(f);
        QDir(to).mkpath(QFileInfo(rel).path());
        QFile::copy(f, to + QLatin1Char('/') + rel);
    }
}

// The runtime folder with the program file and its modules, as installed.
void LayOutProgram(const QString& from, const QString& to) {
    for (const char* sub : {"dat", "script", "skins", "doc"})
        CopyTree(from + QLatin1Char('/') + QLatin1String(sub), to + QLatin1Char('/') + QLatin1String(sub));
    QStringList files{QStringLiteral("Hexlore")};
    files += QDir(from).entryList({QStringLiteral("*.so")}, QDir::Files);
    for (const QString& f : files) {
        QFile::copy(from + QLatin1Char('/') + f, to + QLatin1Char('/') + f);
        QFile::setPermissions(to + QLatin1Char('/') + f, QFile(from + QLatin1Char('/') + f).permissions());
    }
}

void StoreCases(const QString& appDir, int n) {
    hex::SetAppDir(appDir.toStdString());
    MRecordBase store;
    if (store.Open(hex::AppPath("dat/Hexlore.db"), false) != 0) {
        std::fprintf(stderr, "cannot open the store: %s\n", store.lastError.c_str());
        std::exit(1);
    }
    bench::FillRealisticStore(store, n);
}

// Shared objects mapped into a running process.
int MappedLibraries(pid_t pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) return -1;
    std::set<QByteArray> libs;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0) continue;
        const QByteArray path = line.mid(slash);
        if (path.contains(".so")) libs.insert(path);
    }
    return static_cast<int>(libs.size());
}

struct Start {
    double ms = -1;
    int libraries = -1;
};

// One start of `program`: exec to the moment it reports through the
// descriptor named in `variable` (by default its first frame).
Start TimeStart(const std::string& program, const char* variable = hexprobe::kFirstPaintFdVariable,
                bool noFontThread = false) {
    Start result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    const std::string fdText = std::to_string(fds[1]);
    const long long before = MonotonicNs();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setenv(variable, fdText.c_str(), 1);
        if (noFontThread) setenv("HEXLORE_BENCH_NO_FONT_THREAD", "1", 1);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execv(program.c_str(), argv);
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return result;
    }
    std::string text;
    pollfd p{fds[0], POLLIN, 0};
    while (text.find('\n') == std::string::npos) {
        const int r = poll(&p, 1, kTimeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buf[64];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (text.find('\n') != std::string::npos) {
        result.ms = (std::atoll(text.c_str()) - before) / 1e6;
        result.libraries = MappedLibraries(pid);
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string platformName = platform ? platform : "xcb";

    const QString programDir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(HEX_RUNTIME_DIR);
    if (!QFileInfo::exists(programDir + QStringLiteral("/Hexlore"))) {
        std::printf("start-up: no program file in %s\n", qPrintable(programDir));
        return 1;
    }
    QTemporaryDir dir;
    LayOutProgram(programDir, dir.path());
    StoreCases(dir.path(), kCases);
    const std::string program = (dir.path() + QStringLiteral("/Hexlore")).toStdString();
    const std::string peer = HEX_STARTUP_PEER;

    // One start of each first, unmeasured: all then start from a warm file cache.
    TimeStart(program);
    TimeStart(peer);
    TimeStart(program, hexprobe::kSettledFdVariable);
    // The kinds of start, taken in turn, a different one first in each round.
    struct Kind {
        const char* what;
        const std::string* exe;
        const char* variable;
        bool noFontThread;
        std::vector<double> ms;
        int libraries = -1;
    };
    // Starts with and without the font thread follow each other, so the
    // gain is taken start by start (the median of the differences) and the
    // machine's other load weighs on both alike.
    Kind kinds[] = {
        {"Hexlore, first frame", &program, hexprobe::kFirstPaintFdVariable, false, {}},
        {"Hexlore, first frame, no font thread", &program, hexprobe::kFirstPaintFdVariable, true, {}},
        {"minimal window, first frame", &peer, hexprobe::kFirstPaintFdVariable, false, {}},
        {"Hexlore, settled", &program, hexprobe::kSettledFdVariable, false, {}},
        {"Hexlore, settled, no font thread", &program, hexprobe::kSettledFdVariable, true, {}},
    };
    for (int i = 0; i < pairs; ++i) {
        // Three groups (first frame with and without the thread, the minimal
        // window, settled with and without), each round another group first,
        // with or without the thread first by turns.
        static const int groups[3][2] = {{0, 1}, {2, -1}, {3, 4}};
        std::vector<int> order;
        for (int g = 0; g < 3; ++g) {
            const int* kindsOf = groups[(i + g) % 3];
            const bool swap = i % 2 == 1 && kindsOf[1] >= 0;
            order.push_back(kindsOf[swap ? 1 : 0]);
            if (kindsOf[1] >= 0) order.push_back(kindsOf[swap ? 0 : 1]);
        }
        for (int n : order) {
            Kind& kind = kinds[n];
            const Start s = TimeStart(*kind.exe, kind.variable, kind.noFontThread);
            if (s.ms <= 0) {
                std::printf("start-up: %s did not report, no result\n", kind.what);
                return 1;
            }
            kind.ms.push_back(s.ms);
            kind.libraries = s.libraries;
        }
    }
    std::vector<double> firstGain, settledGain;
    for (int i = 0; i < pairs; ++i) {
        firstGain.push_back(kinds[1].ms[i] - kinds[0].ms[i]);
        settledGain.push_back(kinds[4].ms[i] - kinds[3].ms[i]);
    }
    const double a = bench::Median(kinds[0].ms), b = bench::Median(kinds[2].ms);
    const double settled = bench::Median(kinds[3].ms);
    const double aOff = bench::Median(kinds[1].ms), settledOff = bench::Median(kinds[4].ms);
    std::printf("start-up, exec to the first painted frame of the main window (%s), median of %d alternating "
                "starts each, Hexlore on a copy of the runtime folder with %d stored cases: %.1f ms; minimal Qt "
                "main window (menu bar, text box): %.1f ms; ratio %.2f (target <= 1.5) %s\n",
                platformName.c_str(), pairs, kCases, a, b, a / b, a / b <= 1.5 ? "ok" : "OVER");
    std::printf("  shared objects mapped at the first frame: Hexlore %d, minimal window %d\n", kinds[0].libraries,
                kinds[2].libraries);
    std::printf("start-up, exec to the settled window (%s: every start-up step done, tips shown, store open, tree "
                "filled with the newest of %d cases), median of %d: %.1f ms; against the minimal window's first "
                "frame: ratio %.2f (no target yet)\n",
                platformName.c_str(), kCases, pairs, settled, settled / b);
    std::printf("font configuration thread (%s), exec to the first frame: %.1f ms with it, %.1f ms without, gain "
                "%.1f ms (median of start-by-start differences); to the settled window: %.1f ms with, %.1f ms "
                "without, gain %.1f ms (target: gain >= 3 ms to keep it)\n",
                platformName.c_str(), a, aOff, bench::Median(firstGain), settled, settledOff,
                bench::Median(settledGain));
    QTemporaryDir largeDir;
    LayOutProgram(programDir, largeDir.path());
    StoreCases(largeDir.path(), kLargeCases);
    const std::string largeProgram = (largeDir.path() + QStringLiteral("/Hexlore")).toStdString();
    TimeStart(largeProgram, hexprobe::kTreeFilledFdVariable);  // unmeasured, for a warm file cache
    std::vector<double> filledMs;
    for (int i = 0; i < kLargeStarts; ++i) {
        const Start s = TimeStart(largeProgram, hexprobe::kTreeFilledFdVariable);
        if (s.ms <= 0) {
            std::printf("start-up: Hexlore did not report the filled case tree, no result\n");
            return 1;
        }
        filledMs.push_back(s.ms);
    }
    const double filled = bench::Median(filledMs);
    std::printf("start-up with a large store, exec to the frame after the case tree is filled with the newest "
                "cases (%s), median of %d starts, Hexlore on a copy of the runtime folder with %d stored cases "
                "of about %zu bytes of comment each: %.1f ms (target < 1000 ms) %s\n",
                platformName.c_str(), kLargeStarts, kLargeCases, bench::kCommentBytes, filled,
                filled < 1000.0 ? "ok" : "OVER");
    return 0;
}
