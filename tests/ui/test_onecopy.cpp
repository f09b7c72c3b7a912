// One running copy per data folder, with real processes of the program: a
// second start on the folder brings the running window forward and ends; a
// copy killed outright leaves nothing that blocks the next start; another
// folder runs beside it.
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TestTempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Generous: a loaded 2-core machine starts the program slowly.
constexpr int kStartGuardMs = 120000;

// A program folder of its own: the program file (hard-linked where the file
// system allows, else copied; the program takes its folder from its own
// file) and the runtime's dat/, with the tips window hidden.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::string& dir) : dir_(dir) {
        std::error_code ec;
        fs::create_directories(dir_, ec);
        fs::create_hard_link(HEX_PROGRAM, program(), ec);
        if (ec) fs::copy_file(HEX_PROGRAM, program(), fs::copy_options::overwrite_existing, ec);
        fs::copy(fs::path(HEX_RUNTIME_DIR) / "dat", fs::path(dir_) / "dat", fs::copy_options::recursive, ec);
        FILE* tips = std::fopen((dir_ + "/dat/tips.ini").c_str(), "wb");
        if (tips) {
            std::fputs("[set]\r\nhide=1\r\n", tips);
            std::fclose(tips);
        }
    }
    std::string program() const { return dir_ + "/Hexlore"; }

private:
    std::string dir_;
};

// One running program with report pipes named by the probe variables.
class Run {
public:
    Run(const std::string& program, const std::vector<const char*>& reports) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        for (const char* variable : reports) {
            int fds[2];
            if (::pipe(fds) != 0) return;
            ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
            pipes_.push_back({variable, fds[0], fds[1]});
            env.push_back(std::string(variable) + "=" + std::to_string(fds[1]));
        }
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::string path = program;
        char* const argv[] = {path.data(), nullptr};
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        for (Pipe& p : pipes_) {
            ::close(p.write);
            p.write = -1;
        }
    }
    ~Run() {
        Kill();
        for (Pipe& p : pipes_) ::close(p.read);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    bool Started() const { return pid_ > 0; }

    // The line reported through `variable`, "" when the program ended or the
    // guard ran out first.
    std::string Report(const char* variable, int guardMs = kStartGuardMs) {
        for (Pipe& p : pipes_) {
            if (std::strcmp(p.variable, variable) != 0) continue;
            std::string text;
            QElapsedTimer waited;
            waited.start();
            while (text.find('\n') == std::string::npos && waited.elapsed() < guardMs) {
                pollfd pf{p.read, POLLIN, 0};
                const int r = ::poll(&pf, 1, 200);
                if (r < 0 && errno == EINTR) continue;
                if (r == 0) continue;
                char buf[128];
                const ssize_t n = ::read(p.read, buf, sizeof buf);
                if (n <= 0) break;
                text.append(buf, static_cast<size_t>(n));
            }
            const size_t end = text.find('\n');
            return end == std::string::npos ? std::string() : text.substr(0, end);
        }
        return {};
    }

    // Waits for the program to end by itself: its exit code, or -1 when it
    // did not end within the guard (or ended by a signal).
    int Wait(int guardMs = kStartGuardMs) {
        QElapsedTimer waited;
        waited.start();
        while (pid_ > 0 && waited.elapsed() < guardMs) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            QThread::msleep(20);
        }
        return -1;
    }

    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    struct Pipe {
        const char* variable;
        int read;
        int write;
    };
    pid_t pid_ = -1;
    std::vector<Pipe> pipes_;
};

constexpr const char* kSettled = "HEXLORE_SETTLED_FD";
constexpr const char* kRaised = "HEXLORE_RAISED_FD";

}  // namespace

class TestOneCopy : public QObject {
    Q_OBJECT
private slots:
    void aSecondStartBringsTheFirstForwardAndEnds() {
        const testsupport::TestTempDir tmp;
        const ProgramFolder folder(tmp.Path("app"));
        Run first(folder.program(), {kSettled, kRaised});
        QVERIFY(first.Started());
        QVERIFY2(!first.Report(kSettled).empty(), "the first copy never finished starting");

        Run second(folder.program(), {kSettled});
        QVERIFY(second.Started());
        // It ends by itself, without a window of its own (offscreen, a message
        // box would wait for ever) and without an error.
        QCOMPARE(second.Wait(), 0);
        QVERIFY(second.Report(kSettled, 1000).empty());
        // The first copy was asked and came forward.
        const std::string raised = first.Report(kRaised);
        QVERIFY2(raised.rfind("raised", 0) == 0, raised.c_str());
        QVERIFY2(raised.find("visible=1") != std::string::npos, raised.c_str());
        QVERIFY2(raised.find("minimized=0") != std::string::npos, raised.c_str());
        QCOMPARE(first.Wait(500), -1);  // and runs on

        // The same folder reached through a link is the same folder.
        std::error_code ec;
        fs::create_directory_symlink(tmp.Path("app"), tmp.Path("link"), ec);
        if (!ec) {
            Run third(tmp.Path("link") + "/Hexlore", {kSettled});
            QCOMPARE(third.Wait(), 0);
        }
    }

    void aStartAfterTheFirstWasKilledRuns() {
        const testsupport::TestTempDir tmp;
        const ProgramFolder folder(tmp.Path("app"));
        {
            Run first(folder.program(), {kSettled});
            QVERIFY(!first.Report(kSettled).empty());
            first.Kill();  // SIGKILL: nothing of the program's own runs
        }
        Run next(folder.program(), {kSettled});
        QVERIFY2(!next.Report(kSettled).empty(), "a start after a killed copy did not run");
        QCOMPARE(next.Wait(500), -1);
    }

    void anotherFolderRunsBeside() {
        const testsupport::TestTempDir tmp;
        const ProgramFolder a(tmp.Path("a"));
        const ProgramFolder b(tmp.Path("b"));
        Run first(a.program(), {kSettled});
        QVERIFY(!first.Report(kSettled).empty());
        Run other(b.program(), {kSettled});
        QVERIFY2(!other.Report(kSettled).empty(), "a copy on another folder was refused");
    }
};

QTEST_MAIN(TestOneCopy)
#include "test_onecopy.moc"
