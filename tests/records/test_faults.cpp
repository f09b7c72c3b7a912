// A child process doing store work is killed (SIGKILL) at random moments;
// afterwards the store must open sound, with nothing lost or doubled, and
// the interrupted work must be able to run again. HEX_LONG_TESTS=1 runs 200
// kills per operation instead of 20.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

#include "RecordTestUtil.h"
#include "records/BulkJournal.h"
#include "records/CaseSearch.h"
#include "records/CaseSearchScan.h"
#include "records/CaseTree.h"
#include "records/SqliteDb.h"

using namespace rectest;

namespace {

using Clock = std::chrono::steady_clock;

// Microseconds one run of fn takes (to spread the kills over its whole length).
template <class Fn>
unsigned timeOf(Fn fn) {
    const auto t0 = Clock::now();
    fn();
    return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count());
}

void copyTree(const TempApp& from, const TempApp& to) {
    fs::copy(from.dir(), to.dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::vector<std::string> column(const std::string& db, const std::string& q) {
    std::vector<std::string> out;
    for (const auto& r : sql(db, q)) out.push_back(r[0]);
    return out;
}

// An import scene: `source` holds 150 cases with comments (names `prefix` +
// number), `base` a live store of three cases with their comment files.
void makeImportScene(const TempApp& source, const TempApp& base, const std::string& prefix) {
    MRecordBase src;
    ASSERT_EQ(src.Open(source.db(), false, source.dir()), 0);
    ASSERT_TRUE(src.OpenConnection() && src.BeginTransaction());
    for (int i = 0; i < 150; ++i) {
        TRecordData r = sampleCase(prefix + std::to_string(i), i % 60);
        r.remarkText = "评语" + std::to_string(i);
        ASSERT_GT(src.InsertOpen(r), 0);
    }
    ASSERT_TRUE(src.CommitTransaction());
    src.CloseConnection();
    MRecordBase live;
    ASSERT_EQ(live.Open(base.db(), false, base.dir()), 0);
    for (int i = 0; i < 3; ++i) {
        TRecordData r = sampleCase("原" + std::to_string(i), i);
        ASSERT_GT(live.Insert(r), 0);
        hex::WriteCommentFile(live.CommentPath(r.remarkFile), r.remarkText);
    }
}

}  // namespace

TEST(Faults, KilledDuringSaves) {
    TempApp app;
    {
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    }
    std::mt19937 rng(1);
    for (int run = 0; run < faultRuns(); ++run) {
        killChildAfter(
            [&] {
                MRecordBase s;
                if (s.Open(app.db(), false, app.dir()) != 0) return;
                for (int i = 0; i < 100000; ++i) {
                    TRecordData r = sampleCase("k" + std::to_string(run) + "_" + std::to_string(i));
                    std::string base;
                    s.NewCommentFileName(r, base);
                    r.remarkFile = base;
                    hex::WriteCommentFile(s.CommentPath(base), r.remarkText);
                    s.Insert(r);
                }
            },
            200 + rng() % 20000);
        expectStoreSound(app);
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
        TRecordData r = sampleCase("after" + std::to_string(run));
        const int id = s.Insert(r);
        EXPECT_EQ(id, s.GetPrimaryId());
        EXPECT_GT(r.id, sqlInt(app.db(), "select coalesce(max(id),0) from case_data where id<>" + std::to_string(r.id)));
    }
}

TEST(Faults, KilledDuringImport) {
    TempApp source, base;
    ASSERT_NO_FATAL_FAILURE(makeImportScene(source, base, "导"));
    unsigned full = 0;
    {
        TempApp scratch;
        copyTree(base, scratch);
        MRecordBase s;
        ASSERT_EQ(s.Open(scratch.db(), false, scratch.dir()), 0);
        full = timeOf([&] { EXPECT_EQ(s.ImportDatabase(source.db(), nullptr), 150); });
    }
    std::mt19937 rng(2);
    int interrupted = 0;
    // The kills are spread over the length of the timed run. That length is
    // only a guess on a busy machine: while no kill has caught an import
    // half done, the spread narrows and more runs follow.
    unsigned window = full + full / 5 + 1;
    for (int run = 0; run < faultRuns() || (interrupted == 0 && run < 10 * faultRuns()); ++run) {
        TempApp app;
        copyTree(base, app);
        killChildAfter(
            [&] {
                MRecordBase s;
                if (s.Open(app.db(), false, app.dir()) == 0) s.ImportDatabase(source.db(), nullptr);
            },
            static_cast<unsigned>(rng() % window));
        expectStoreSound(app);
        expectEveryCommentPresent(app);  // imported cases come with their files
        const int rows = sqlInt(app.db(), "select count(*) from case_data");
        EXPECT_TRUE(rows == 3 || rows == 153) << rows;  // all or nothing
        if (rows != 3 && interrupted == 0) window = window * 3 / 4 + 1;
        if (rows == 3) {
            ++interrupted;
            MRecordBase s;
            ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
            EXPECT_EQ(s.ImportDatabase(source.db(), nullptr), 150) << s.lastError;
            expectStoreSound(app);
        }
        EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data"), 153);
    }
    EXPECT_GT(interrupted, 0);
}

TEST(Faults, KilledDuringCompaction) {
    TempApp base;
    std::vector<std::string> kept;
    {
        MRecordBase s;
        ASSERT_EQ(s.Open(base.db(), false, base.dir()), 0);
        ASSERT_TRUE(s.OpenConnection() && s.BeginTransaction());
        for (int i = 0; i < 300; ++i) {
            TRecordData r = sampleCase("整" + std::to_string(i), i % 60);
            ASSERT_GT(s.InsertOpen(r), 0);
            if (i % 3 == 1) ASSERT_TRUE(s.DeleteOpen(r.id));
            else kept.push_back(r.cast.name);
        }
        ASSERT_TRUE(s.CommitTransaction());
        s.CloseConnection();
    }
    const int n = static_cast<int>(kept.size());
    unsigned full = 0;
    {
        TempApp scratch;
        copyTree(base, scratch);
        MRecordBase s;
        ASSERT_EQ(s.Open(scratch.db(), false, scratch.dir()), 0);
        full = timeOf([&] { EXPECT_EQ(s.Compact(nullptr), n); });
    }
    std::mt19937 rng(3);
    for (int run = 0; run < faultRuns(); ++run) {
        TempApp app;
        copyTree(base, app);
        killChildAfter(
            [&] {
                MRecordBase s;
                if (s.Open(app.db(), false, app.dir()) == 0) s.Compact(nullptr);
            },
            static_cast<unsigned>(rng() % (full + full / 5 + 1)));
        expectStoreSound(app);
        // Either the old file or the compacted one, never a mixture.
        EXPECT_EQ(column(app.db(), "select name from case_data order by id"), kept);
        const int top = sqlInt(app.db(), "select max(id) from case_data");
        EXPECT_TRUE(top == n || top == 300) << top;
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
        EXPECT_EQ(s.Compact(nullptr), n) << s.lastError;
        EXPECT_EQ(column(app.db(), "select name from case_data order by id"), kept);
        EXPECT_EQ(sqlInt(app.db(), "select max(id) from case_data"), n);
    }
}

TEST(Faults, KilledDuringConversion) {
    TempApp base;
    std::vector<OldCase> cases;
    std::map<std::string, std::string> comments;  // cleaned name -> comment text
    for (int i = 0; i < 120; ++i) {
        OldCase c;
        c.name = (i % 4 == 0 ? "旧:" : "旧") + std::to_string(i);
        c.minute = static_cast<int16_t>(i % 60);
        c.deleted = i % 10 == 9;
        c.remarkFile = c.name + "_r";
        cases.push_back(c);
        if (c.deleted) continue;
        std::string cleaned = c.name;
        MRecordBase::SanitizeName(cleaned, 10);
        if (i % 2 == 0) {
            comments[cleaned] = "旧评语" + std::to_string(i);
            hex::WriteCommentFile(base.comment(c.remarkFile), comments[cleaned]);
        } else {
            comments[cleaned] = "输入自己的评语：";
        }
    }
    writeOldFile(base, cases);
    unsigned full = 0;
    {
        TempApp scratch;
        copyTree(base, scratch);
        MRecordBase s;
        full = timeOf([&] { EXPECT_EQ(s.Open(scratch.db(), true, scratch.dir()), 1); });
    }
    std::mt19937 rng(4);
    for (int run = 0; run < faultRuns(); ++run) {
        TempApp app;
        copyTree(base, app);
        killChildAfter([&] { MRecordBase s; s.Open(app.db(), true, app.dir()); },
                       static_cast<unsigned>(rng() % (full + full / 5 + 1)));
        MRecordBase s;
        ASSERT_GE(s.Open(app.db(), true, app.dir()), 0) << s.lastError;
        EXPECT_FALSE(fs::exists(app.path("dat/Hexlore.dat")));
        expectStoreSound(app);
        std::map<std::string, std::string> stored;
        for (const auto& r : sql(app.db(), "select name,remarkText from case_data")) stored[r[0]] = r[1];
        EXPECT_EQ(stored, comments);
        EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data"), static_cast<int>(comments.size()));
        // Old comment files of renamed cases are gone, the others stay.
        for (const OldCase& c : cases) {
            if (c.deleted || !fs::exists(base.comment(c.remarkFile))) continue;
            EXPECT_EQ(fs::exists(app.comment(c.remarkFile)), c.name.find(':') == std::string::npos) << c.name;
        }
    }
}

namespace {

// A live store whose comments changed after it was backed up: restoring it
// changes every case's text under the same comment file name, so a mixture of
// the two states shows.
struct RestoreScene {
    TempApp live, backup;
    std::string folder;  // the backup folder inside `backup`
    std::vector<std::string> before, after;  // "name|text" of every case, by id
    std::set<std::string> filesBefore, filesAfter;

    static std::vector<std::string> state(const TempApp& app) {
        std::vector<std::string> out;
        for (const auto& r : sql(app.db(), "select name||'|'||remarkText from case_data order by id")) out.push_back(r[0]);
        return out;
    }

    explicit RestoreScene(int cases) {
        folder = backup.dir() + "bk/";
        fs::create_directories(folder);
        MRecordBase s;
        EXPECT_EQ(s.Open(live.db(), false, live.dir()), 0);
        EXPECT_TRUE(s.OpenConnection() && s.BeginTransaction());
        for (int i = 0; i < cases; ++i) {
            TRecordData r = sampleCase("还" + std::to_string(i), i % 60);
            r.remarkFile += "_" + std::to_string(i);
            r.remarkText = "备份时的评语" + std::to_string(i);
            EXPECT_GT(s.InsertOpen(r), 0);
            hex::WriteCommentFile(s.CommentPath(r.remarkFile), r.remarkText);
        }
        EXPECT_TRUE(s.CommitTransaction());
        s.CloseConnection();
        hex::writeFileAtomic(live.path("Hexlore_f/keep.txt"), "not a comment");
        EXPECT_TRUE(s.Backup(folder)) << s.lastError;
        after = state(live);
        filesAfter = rtfNames(live.path("Hexlore_f"));
        // Later work: every text changes, some cases go, some come.
        EXPECT_TRUE(s.OpenConnection() && s.BeginTransaction());
        for (int id = 1; id <= cases; ++id) {
            TRecordData r;
            EXPECT_TRUE(s.SelectByIdOpen(id, r));
            if (id % 7 == 0) {
                EXPECT_TRUE(s.DeleteOpen(id));
                fs::remove(s.CommentPath(r.remarkFile));
                continue;
            }
            r.remarkText = "后来改过的评语" + std::to_string(id);
            EXPECT_TRUE(s.UpdateOpen(id, r));
            hex::WriteCommentFile(s.CommentPath(r.remarkFile), r.remarkText);
        }
        for (int i = 0; i < 5; ++i) {
            TRecordData r = sampleCase("新" + std::to_string(i), i);
            r.remarkText = "新加的评语";
            EXPECT_GT(s.InsertOpen(r), 0);
            hex::WriteCommentFile(s.CommentPath(r.remarkFile), r.remarkText);
        }
        EXPECT_TRUE(s.CommitTransaction());
        s.CloseConnection();
        before = state(live);
        filesBefore = rtfNames(live.path("Hexlore_f"));
    }
};

// Nothing of a restore's staging may stay behind once a store has opened.
void expectNoRestoreLeftovers(const TempApp& app) {
    for (const char* rel : {"dat/Hexlore.db.restore~", "dat/Hexlore.db.restore-ready", "Hexlore_f.restore~",
                            "Hexlore_f.old~", "dat/Hexlore.db.restore-ready.tmp~", "Hexlore_f/.restore~"})
        EXPECT_FALSE(fs::exists(app.path(rel))) << rel;
}

}  // namespace

TEST(Faults, KilledDuringRestore) {
    RestoreScene scene(60);
    unsigned full = 0;
    {
        TempApp app, bk;
        copyTree(scene.live, app);
        copyTree(scene.backup, bk);
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
        full = timeOf([&] { EXPECT_TRUE(s.Restore(bk.dir() + "bk/")) << s.lastError; });
        EXPECT_EQ(RestoreScene::state(app), scene.after);
    }
    std::mt19937 rng(5);
    int old = 0, restored = 0;
    for (int run = 0; run < faultRuns(); ++run) {
        SCOPED_TRACE(run);
        TempApp app, bk;
        copyTree(scene.live, app);
        copyTree(scene.backup, bk);
        // Every other kill falls in the second half, where the point of no return lies.
        const unsigned from = run % 2 ? full / 2 : 0;
        killChildAfter(
            [&] {
                MRecordBase s;
                if (s.Open(app.db(), false, app.dir()) == 0) s.Restore(bk.dir() + "bk/");
            },
            from + static_cast<unsigned>(rng() % (full - from + full / 5 + 1)));
        // Opening finishes the restore or leaves the old data: never a mixture.
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
        const auto now = RestoreScene::state(app);
        const bool isOld = now == scene.before;
        EXPECT_TRUE(isOld || now == scene.after);
        EXPECT_EQ(rtfNames(app.path("Hexlore_f")), isOld ? scene.filesBefore : scene.filesAfter);
        EXPECT_TRUE(fs::exists(app.path("Hexlore_f/keep.txt")));
        expectEveryCommentPresent(app);
        expectStoreSound(app);
        expectNoRestoreLeftovers(app);
        ++(isOld ? old : restored);
        // And the restore can be run again (every few runs: it takes time).
        if (run % 4 != 0) continue;
        EXPECT_TRUE(s.Restore(bk.dir() + "bk/")) << s.lastError;
        EXPECT_EQ(RestoreScene::state(app), scene.after);
        expectEveryCommentPresent(app);
        expectNoRestoreLeftovers(app);
    }
    std::printf("restore killed: %d runs kept the old data, %d were completed\n", old, restored);
}

TEST(Faults, KilledDuringBackup) {
    RestoreScene scene(60);
    const std::string target = scene.backup.dir() + "again/";
    unsigned full = 0;
    {
        MRecordBase s;
        ASSERT_EQ(s.Open(scene.live.db(), false, scene.live.dir()), 0);
        fs::create_directories(target);
        full = timeOf([&] { EXPECT_TRUE(s.Backup(target)) << s.lastError; });
        fs::remove_all(target);
    }
    std::mt19937 rng(6);
    int refused = 0, accepted = 0;
    for (int run = 0; run < faultRuns(); ++run) {
        SCOPED_TRACE(run);
        // Half the runs back up over an older complete backup in the same folder.
        fs::remove_all(target);
        fs::create_directories(target);
        const bool overOlder = run % 2 == 1;
        if (overOlder) fs::copy(scene.folder, target, fs::copy_options::recursive);
        killChildAfter(
            [&] {
                MRecordBase s;
                if (s.Open(scene.live.db(), false, scene.live.dir()) == 0) s.Backup(target);
            },
            static_cast<unsigned>(rng() % (full + full / 5 + 1)));
        // A backup cut short is refused, saying why, and changes nothing; a
        // finished one brings back exactly the store as it was backed up.
        TempApp app;
        copyTree(scene.live, app);
        const std::string liveBytes = readBytes(app.db());
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
        if (s.Restore(target)) {
            // A kill before the backup had begun leaves the older backup whole.
            ++accepted;
            const bool older = overOlder && RestoreScene::state(app) == scene.after;
            EXPECT_EQ(RestoreScene::state(app), older ? scene.after : scene.before);
            EXPECT_EQ(rtfNames(app.path("Hexlore_f")), older ? scene.filesAfter : scene.filesBefore);
            expectEveryCommentPresent(app);
        } else {
            ++refused;
            EXPECT_FALSE(s.lastError.empty());
            EXPECT_TRUE(readBytes(app.db()) == liveBytes);
            EXPECT_EQ(rtfNames(app.path("Hexlore_f")), scene.filesBefore);
        }
        expectNoRestoreLeftovers(app);
    }
    std::printf("backup killed: %d backups refused, %d complete\n", refused, accepted);
}

namespace {

int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// A second program that saves a case every two milliseconds, tells each
// save it was told had succeeded on a pipe (one byte), and at the end reports
// them all (the case's name and the moment it was told) in `reported`. It
// saves until `Stop`; the other side waits for saves as they come, so a
// loaded machine makes the run slower, never different.
class Saver {
public:
    Saver(const TempApp& app, const std::string& reported) : stopFile_(reported + ".stop") {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ != 0) {
            close(fds[1]);
            progress_ = fds[0];
            return;
        }
        close(fds[0]);
        fcntl(fds[1], F_SETFL, O_NONBLOCK);  // nobody may be reading just now
        MRecordBase s;
        if (s.Open(app.db(), false, app.dir()) != 0) _exit(2);
        std::string saved;
        // A deadlock guard only: the test stops it long before.
        const auto end = Clock::now() + std::chrono::minutes(5);
        for (int i = 0; !fs::exists(stopFile_) && Clock::now() < end; ++i) {
            TRecordData r = sampleCase("存" + std::to_string(i), i % 60);
            if (s.Insert(r) > 0) {
                saved += r.cast.name + " " + std::to_string(nowUs()) + "\n";
                [[maybe_unused]] const ssize_t n = write(fds[1], "s", 1);
            } else if (s.lastError.empty()) {
                _exit(3);  // a failure must say why
            } else if (s.IdsChanged()) {
                s.Resync();  // as the program does when it reloads its case list
            }
            usleep(2000);
        }
        hex::writeFileAtomic(reported, saved);
        _exit(0);
    }
    ~Saver() {
        if (progress_ >= 0) close(progress_);
    }
    bool Started() const { return pid_ > 0 && progress_ >= 0; }
    // Waits until `more` saves made from now on have been told (false after a
    // minute without them, or when the saver has ended).
    bool WaitForSaves(int more) {
        for (pollfd p{progress_, POLLIN, 0}; poll(&p, 1, 0) > 0 && (p.revents & POLLIN);) {
            char buf[256];
            if (read(progress_, buf, sizeof buf) <= 0) break;  // saves told before now
        }
        for (int got = 0; got < more;) {
            pollfd p{progress_, POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0) return false;
            char buf[256];
            const ssize_t n = read(progress_, buf, std::min<size_t>(sizeof buf, static_cast<size_t>(more - got)));
            if (n <= 0) return false;
            got += static_cast<int>(n);
        }
        return true;
    }
    // Tells the saver to end and waits for it: its exit status.
    int Stop() {
        hex::writeFileAtomic(stopFile_, "stop");
        int status = 0;
        waitpid(pid_, &status, 0);
        return status;
    }

private:
    std::string stopFile_;
    pid_t pid_ = -1;
    int progress_ = -1;
};

}  // namespace

// One running copy of the program compacts, restores or deletes everything
// while another saves: no save is reported stored and then lost. (A save
// made before a restore or a deletion is meant to go; one reported after it
// finished must be there, in a store begun anew after a deletion.)
TEST(Faults, AnotherProgramSavesMeanwhile) {
    struct Case { const char* what; int times; };
    const Case cases[] = {{"compaction", 5}, {"restore", 3}, {"delete all", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        TempApp app, backup;
        {
            MRecordBase s;
            ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
            ASSERT_TRUE(s.OpenConnection() && s.BeginTransaction());
            for (int i = 0; i < 200; ++i) {
                TRecordData r = sampleCase("旧" + std::to_string(i), i % 60);
                ASSERT_GT(s.InsertOpen(r), 0);
                hex::WriteCommentFile(s.CommentPath(r.remarkFile), r.remarkText);
                if (i % 2) ASSERT_TRUE(s.DeleteOpen(r.id));
            }
            ASSERT_TRUE(s.CommitTransaction());
            s.CloseConnection();
            ASSERT_TRUE(s.Backup(backup.dir()));
        }
        const std::string reported = backup.path("saved.txt");
        Saver saver(app, reported);
        ASSERT_TRUE(saver.Started());
        // The other program is saving before the first operation starts ...
        ASSERT_TRUE(saver.WaitForSaves(3));
        int done = 0;
        int64_t lastEnd = 0;
        {
            MRecordBase s;
            ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
            for (int k = 0; k < c.times; ++k) {
                usleep(150000);
                bool ok = false;
                if (what == "compaction") ok = s.Compact(nullptr) > 0;
                else if (what == "restore") ok = s.Restore(backup.dir());
                else ok = s.DeleteAllData();
                lastEnd = nowUs();
                if (ok) ++done;
                else EXPECT_FALSE(s.lastError.empty());
            }
        }
        // ... and after the last (into the store begun anew after a deletion).
        EXPECT_TRUE(saver.WaitForSaves(3));
        const int status = saver.Stop();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_GT(done, 0);
        std::set<std::string> stored;
        if (fs::exists(app.db()))
            for (const auto& r : sql(app.db(), "select name from case_data")) stored.insert(r[0]);
        int saves = 0, after = 0, lost = 0;
        for (const std::string& line : hex::splitLines(readBytes(reported))) {
            const size_t blank = line.find(' ');
            const std::string name = line.substr(0, blank);
            const int64_t when = std::stoll(line.substr(blank + 1));
            ++saves;
            const bool mustStay = what == "compaction" || when > lastEnd;
            after += when > lastEnd;
            if (mustStay && !stored.count(name)) ++lost;
        }
        EXPECT_GE(saves, 6);  // the saver did run alongside
        // After a deletion the saver reloads into the store begun anew, as the
        // program does: no case of before comes back with its saves.
        if (what == "delete all")
            for (const std::string& name : stored) EXPECT_NE(name.rfind("旧", 0), 0u) << name;
        EXPECT_EQ(lost, 0) << "of " << saves << " reported saves";
        if (what != "delete all") expectStoreSound(app);
        std::printf("%s: %d done, %d saves reported stored (%d after the last), %d lost\n", c.what, done, saves,
                    after, lost);
    }
}

// --- two running copies, and kills at named file steps ---------------------------

namespace {

// The step a child stops at, and how many times it is passed first.
std::string stopStep;
int stopAfter = 0;
int stopFd = -1;      // when set, the child writes one byte there and sleeps, once
int resumeFd = -1;    // when set, it waits for a byte from there instead of sleeping
bool paused = false;
void stopAtStep(const char* step) {
    if (paused || stopStep != step || stopAfter-- > 0) return;
    if (stopFd >= 0) {
        const char b = 1;
        if (::write(stopFd, &b, 1) != 1) _exit(9);
        paused = true;
        char go = 0;
        if (resumeFd >= 0) {
            if (::read(resumeFd, &go, 1) != 1) _exit(9);
        } else {
            usleep(400000);  // long enough for the other copy to start and wait
        }
        return;
    }
    raise(SIGKILL);
}

// Runs fn in a child that is killed when it reaches `step` (after passing it
// `skip` times). True when it died there.
template <class Fn>
bool killAtStep(const char* step, int skip, Fn fn) {
    const int code = inChild([&] {
        stopStep = step;
        stopAfter = skip;
        hex::StoreStepHook = stopAtStep;
        fn();
        return 0;
    });
    return code == -SIGKILL;
}

// Starts a child that runs fn (its exit code) and pauses for a while when it
// reaches `step`, holding whatever it holds there. Returns once the child is
// there; false when it ended without getting there.
template <class Fn>
bool startPausedAt(const char* step, Fn fn, pid_t& child) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    child = fork();
    if (child == 0) {
        close(fds[0]);
        stopStep = step;
        stopAfter = 0;
        stopFd = fds[1];
        hex::StoreStepHook = stopAtStep;
        _exit(fn());
    }
    close(fds[1]);
    char b = 0;
    const bool there = read(fds[0], &b, 1) == 1;
    close(fds[0]);
    return there;
}

// Ids 1..n saved, every third deleted: the cases kept, by name, in id order.
std::vector<std::string> fillWithGaps(const TempApp& app, int n) {
    std::vector<std::string> kept;
    MRecordBase s;
    EXPECT_EQ(s.Open(app.db(), false, app.dir()), 0);
    EXPECT_TRUE(s.OpenConnection() && s.BeginTransaction());
    for (int i = 1; i <= n; ++i) {
        TRecordData r = sampleCase("隙" + std::to_string(i), i % 60);
        r.remarkFile += "_" + std::to_string(i);
        EXPECT_EQ(s.InsertOpen(r), i);
        if (i % 3 == 0) EXPECT_TRUE(s.DeleteOpen(i));
        else kept.push_back(r.cast.name);
    }
    EXPECT_TRUE(s.CommitTransaction());
    s.CloseConnection();
    return kept;
}

}  // namespace

// Two copies compact at once; the second starts while the first holds its
// finished temporary copy. Neither may lose a case, and neither may report
// success over an empty store.
TEST(Copies, TwoCompactionsAtOnceKeepEveryCase) {
    TempApp base;
    const std::vector<std::string> kept = fillWithGaps(base, 3000);
    ASSERT_EQ(kept.size(), 2000u);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        TempApp app;
        copyTree(base, app);
        pid_t first = 0;
        ASSERT_TRUE(startPausedAt("compact:temp-committed", [&] {
            MRecordBase s;
            if (s.Open(app.db(), false, app.dir()) != 0) return 2;
            return s.Compact(nullptr) == 2000 ? 0 : 3;
        }, first));
        MRecordBase second;
        ASSERT_EQ(second.Open(app.db(), false, app.dir()), 0) << second.lastError;
        const int n = second.Compact(nullptr);
        int status = 0;
        waitpid(first, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        if (n == 0) EXPECT_FALSE(second.lastError.empty());
        else EXPECT_EQ(n, 2000) << second.lastError;
        EXPECT_EQ(column(app.db(), "select name from case_data order by id"), kept);
        EXPECT_EQ(sqlInt(app.db(), "select max(id) from case_data"), 2000);
        expectStoreSound(app);
        // No temporary file of either stays behind.
        for (const auto& e : fs::directory_iterator(app.path("dat")))
            EXPECT_EQ(e.path().filename().string().find("_back"), std::string::npos) << e.path();
    }
}

// Another copy saves while a compaction has let go of the store between
// building its compacted copy and putting it in place: the compaction sees
// it, is made again with the store held to the end, and keeps that case too.
TEST(Copies, ACaseSavedWhileACompactionIsBetweenItsStepsIsKept) {
    TempApp base;
    std::vector<std::string> kept = fillWithGaps(base, 300);
    TempApp app;
    copyTree(base, app);
    pid_t compactor = 0;
    // The compaction waits there until the case is saved.
    int resume[2];
    ASSERT_EQ(pipe(resume), 0);
    ASSERT_TRUE(startPausedAt("compact:unlocked", [&] {
        ::close(resume[1]);
        resumeFd = resume[0];
        MRecordBase s;
        if (s.Open(app.db(), false, app.dir()) != 0) return 2;
        const int n = s.Compact(nullptr);
        if (n != 201) std::fprintf(stderr, "compaction: %d %s\n", n, s.lastError.c_str());
        return n == 201 ? 0 : 3;
    }, compactor));
    ::close(resume[0]);
    struct Resume {
        int fd;
        void go() {
            if (fd < 0) return;
            (void)!::write(fd, "x", 1);
            ::close(fd);
            fd = -1;
        }
        ~Resume() { go(); }
    } resumeCompaction{resume[1]};
    MRecordBase saver;
    ASSERT_EQ(saver.Open(app.db(), false, app.dir()), 0) << saver.lastError;
    TRecordData r = sampleCase("整理时存的", 7);
    r.remarkText = "整理时存的评语";
    const std::string rtf = hex::RtfFromPlainText(r.remarkText);
    ASSERT_GT(saver.InsertWithComment(r, [&](const std::string& path) { return hex::writeFileAtomic(path, rtf); }), 0)
        << saver.lastError;
    kept.push_back(r.cast.name);
    int status = 0;
    resumeCompaction.go();
    waitpid(compactor, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(column(app.db(), "select name from case_data order by id"), kept);
    EXPECT_EQ(sqlInt(app.db(), "select max(id) from case_data"), 201);
    EXPECT_EQ(readBytes(saver.CommentPath(r.remarkFile)), rtf);
    expectStoreSound(app);
}

// After another copy compacted (and so renumbered), this copy's ids name
// other cases: every write through them is refused, saying why, and nothing
// changes, until the copy takes the store as it now is.
TEST(Copies, WritesThroughIdsFromBeforeAnotherCopysCompactionAreRefused) {
    TempApp base;
    fillWithGaps(base, 3000);
    TRecordData edit = sampleCase("改过的");
    std::vector<std::string> list{"甲", "乙"};
    struct Case { const char* what; std::function<bool(MRecordBase&)> write; };
    const Case cases[] = {
        {"save into the open case", [&](MRecordBase& s) { TRecordData r = edit; return s.Update(1000, r); }},
        {"delete", [&](MRecordBase& s) { return s.Delete(1000); }},
        {"batch save", [&](MRecordBase& s) {
             TRecordData r = edit;
             const bool ok = s.OpenConnection() && s.UpdateOpen(1000, r);
             s.CloseConnection();
             return ok;
         }},
        {"save a new case", [&](MRecordBase& s) { TRecordData r = edit; return s.Insert(r) > 0; }},
        {"category list", [&](MRecordBase& s) { return s.WriteClassList(list); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempApp app;
        copyTree(base, app);
        MRecordBase s;  // this copy has case 1000 open
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
        TRecordData open;
        ASSERT_TRUE(s.SelectById(1000, open));
        ASSERT_EQ(inChild([&] {
                      MRecordBase other;
                      return other.Open(app.db(), false, app.dir()) == 0 && other.Compact(nullptr) == 2000 ? 0 : 1;
                  }),
                  0);
        const auto before = sql(app.db(), "select * from case_data order by id");
        const std::string extra = sqlOne(app.db(), "select className from case_extra");
        EXPECT_FALSE(c.write(s));
        EXPECT_TRUE(s.IdsChanged());
        EXPECT_NE(s.lastError.find("编号已经改变"), std::string::npos) << s.lastError;
        EXPECT_EQ(sql(app.db(), "select * from case_data order by id"), before);
        EXPECT_EQ(sqlOne(app.db(), "select className from case_extra"), extra);
        // Taken afresh, the store accepts writes again.
        ASSERT_TRUE(s.Resync()) << s.lastError;
        EXPECT_FALSE(s.IdsChanged());
        EXPECT_TRUE(c.write(s)) << s.lastError;
    }
    // The copy that compacted goes on writing.
    TempApp app;
    copyTree(base, app);
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    ASSERT_EQ(s.Compact(nullptr), 2000);
    TRecordData r = edit;
    EXPECT_TRUE(s.Update(1000, r)) << s.lastError;
}

// Reading a case by an id from before another copy's compaction is refused
// too (that id names another case now); the case that was read before is
// found again under its new id once the store is taken as it now is.
TEST(Copies, ReadsThroughIdsFromBeforeAnotherCopysCompactionAreRefused) {
    TempApp app;
    fillWithGaps(app, 30);  // 20 cases kept: 1, 2, 4, 5, 7, ...
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    TRecordData open;
    ASSERT_TRUE(s.SelectById(29, open));
    ASSERT_EQ(inChild([&] {
                  MRecordBase other;
                  return other.Open(app.db(), false, app.dir()) == 0 && other.Compact(nullptr) == 20 ? 0 : 1;
              }),
              0);
    TRecordData rec;
    rec.cast.name = "未读";
    EXPECT_FALSE(s.SelectById(20, rec));
    EXPECT_TRUE(s.IdsChanged());
    EXPECT_NE(s.lastError.find("编号已经改变"), std::string::npos) << s.lastError;
    EXPECT_EQ(rec.cast.name, "未读");
    ASSERT_TRUE(s.Resync()) << s.lastError;
    EXPECT_EQ(s.FindRenumberedCase(open), 20);
    ASSERT_TRUE(s.SelectById(20, rec));
    EXPECT_EQ(rec.cast.name, open.cast.name);
    // A case that is gone, or one that two rows match, is not guessed at.
    TRecordData gone = open;
    gone.cast.name = "没有的";
    EXPECT_EQ(s.FindRenumberedCase(gone), -1);
    TRecordData twin = rec;
    ASSERT_GT(s.Insert(twin), 0);
    EXPECT_EQ(s.FindRenumberedCase(open), -1);
}

// A restore of one copy dies at each of its file steps past its point of no
// return while another copy has the store open: the other copy's save is
// refused, saying why, and the next start finishes the restore as if no save
// had been tried.
TEST(Copies, ASaveBesideARestoreKilledAtEachStep) {
    RestoreScene scene(30);
    const char* steps[] = {"restore:marker",         "restore:installed", "restore:staged-removed",
                           "restore:comment-moved-in", "unit:files-done",   "restore:folders-swapped"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        TempApp app, bk;
        copyTree(scene.live, app);
        copyTree(scene.backup, bk);
        MRecordBase other;
        ASSERT_EQ(other.Open(app.db(), false, app.dir()), 0);
        ASSERT_TRUE(killAtStep(step, 0, [&] {
            MRecordBase s;
            if (s.Open(app.db(), false, app.dir()) == 0) s.Restore(bk.dir() + "bk/");
        }));
        TRecordData r = sampleCase("旁存", 59);
        r.remarkFile = "旁存";
        // Before its point of no return the restore changed nothing and the
        // save goes in; after it, the ids the other copy holds name other
        // cases, and the save is refused saying so.
        const bool installed = std::string(step) != "restore:marker";
        if (installed) {
            EXPECT_EQ(other.Insert(r), -1);
            EXPECT_FALSE(other.lastError.empty());
        } else {
            EXPECT_GT(other.Insert(r), 0) << other.lastError;
        }
        MRecordBase next;
        ASSERT_EQ(next.Open(app.db(), false, app.dir()), 0) << next.lastError;
        auto now = RestoreScene::state(app);
        if (!installed) {
            ASSERT_FALSE(now.empty());
            EXPECT_EQ(now.back(), "旁存|" + r.remarkText);
            now.pop_back();
        }
        EXPECT_EQ(now, installed ? scene.after : scene.before);
        expectNoRestoreLeftovers(app);
        expectStoreSound(app);
    }
}

// An import killed at its file steps: the next start removes the comment
// files it wrote for cases that were never stored, and keeps every file a
// stored case names.
TEST(Copies, AnImportKilledAtAFileStepLeavesNoStrayCommentFiles) {
    TempApp source, base;
    ASSERT_NO_FATAL_FAILURE(makeImportScene(source, base, "入"));
    // A comment file of nobody's that was there before stays too.
    hex::WriteCommentFile(base.comment("别人的"), "不是导入的");
    struct Case { const char* step; int skip; int rows; };
    const Case cases[] = {
        {"import:comment-written", 0, 3},
        {"import:comment-written", 74, 3},
        {"import:comment-written", 149, 3},
        {"import:committed", 0, 153},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + std::to_string(c.skip));
        TempApp app;
        copyTree(base, app);
        ASSERT_TRUE(killAtStep(c.step, c.skip, [&] {
            MRecordBase s;
            if (s.Open(app.db(), false, app.dir()) == 0) s.ImportDatabase(source.db(), nullptr);
        }));
        // The import had staged its files.
        EXPECT_FALSE(fs::is_empty(app.path("Hexlore_f/.staging~")));
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
        EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data"), c.rows);
        std::set<std::string> named{"别人的.rtf"};
        for (const auto& row : sql(app.db(), "select remarkFile from case_data")) named.insert(row[0] + ".rtf");
        EXPECT_EQ(rtfNames(app.path("Hexlore_f")), named);
        expectEveryCommentPresent(app);
        EXPECT_FALSE(fs::exists(app.path("dat/Hexlore.db.import~")));
        if (c.rows == 3) EXPECT_EQ(s.ImportDatabase(source.db(), nullptr), 150) << s.lastError;
        expectStoreSound(app);
    }
}

// A rewrite of every case through the journal that restore writes in large
// pieces, with a cache so small that changed pages reach the file before the
// end: undone, or cut short by a kill, it leaves the cases exactly as they
// were.
TEST(Faults, ARewriteThroughTheGatheredJournalIsUndoneWhole) {
    ASSERT_NE(hex::BulkJournalVfs(), nullptr);
    TempApp base;
    {
        MRecordBase s;
        ASSERT_EQ(s.Open(base.db(), false, base.dir()), 0);
        ASSERT_TRUE(s.OpenConnection() && s.BeginTransaction());
        for (int i = 0; i < 150; ++i) {
            TRecordData r = sampleCase("页" + std::to_string(i), i % 60);
            r.remarkFile += "_" + std::to_string(i);
            r.remarkText = std::string(3000, static_cast<char>('a' + i % 26));
            ASSERT_GT(s.InsertOpen(r), 0);
        }
        ASSERT_TRUE(s.CommitTransaction());
    }
    const auto before = sql(base.db(), "select * from case_data order by id");
    const std::string bytes = readBytes(base.db());
    // The layer gathers only while SQLite syncs the journal before writing
    // the database: a connection set to skip the syncs is served all the same.
    struct Case { const char* what; bool killed; const char* synchronous = "full"; };
    const Case cases[] = {{"rolled back", false},
                          {"killed before its commit", true},
                          {"killed before its commit, synchronous off", true, "off"},
                          {"killed before its commit, synchronous normal", true, "normal"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempApp app;
        copyTree(base, app);
        const int code = inChild([&] {
            hex::SqliteDb db;
            if (!db.Open(app.db(), hex::SqliteDb::Mode::ReadWrite, hex::BulkJournalVfs()) ||
                !db.Exec("pragma cache_size=8") ||
                !db.Exec((std::string("pragma synchronous=") + c.synchronous).c_str()) ||
                !db.Exec("begin immediate") ||
                !db.Exec("update case_data set remarkText=upper(remarkText)||'改'"))
                return 1;
            // The file must have taken changed pages for the journal to matter.
            if (readBytes(app.db()) == bytes) return 2;
            if (c.killed) raise(SIGKILL);
            return db.Exec("rollback") ? 0 : 3;
        });
        EXPECT_EQ(code, c.killed ? -SIGKILL : 0);
        if (c.killed) EXPECT_TRUE(hex::LooksDamaged(app.db()));
        EXPECT_EQ(sql(app.db(), "select * from case_data order by id"), before);
        EXPECT_EQ(sqlOne(app.db(), "pragma integrity_check"), "ok");
        expectStoreSound(app, false);
    }
}

// --- a copy held at a store step while another uses the store ----------------

namespace {

const char* const kRestoringText = "另一个正在运行的本软件正在还原案例数据，请等它完成后再试！";

// A child doing store work, held when it first reaches a named step until
// the test lets it go on.
class HeldChild {
public:
    template <class Fn>
    HeldChild(const char* step, Fn fn) {
        signal(SIGPIPE, SIG_IGN);  // a child that ended before its step reads no release
        int reached[2], release[2];
        if (pipe(reached) != 0 || pipe(release) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(reached[0]);
            close(release[1]);
            holdStep = step;
            holdReached = reached[1];
            holdRelease = release[0];
            hex::StoreStepHook = holdAt;
            _exit(fn());
        }
        close(reached[1]);
        close(release[0]);
        reached_ = reached[0];
        release_ = release[1];
    }
    ~HeldChild() {
        Release();
        Wait();
    }
    // True once the child stands at its step (false when it ended before).
    bool Reached() {
        char b = 0;
        return reached_ >= 0 && read(reached_, &b, 1) == 1;
    }
    void Release() {
        if (release_ < 0) return;
        const char b = 1;
        (void)!write(release_, &b, 1);
        close(release_);
        release_ = -1;
    }
    // The child's exit code, or minus the signal that ended it.
    int Wait() {
        if (pid_ <= 0) return -1000;
        Release();
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        if (reached_ >= 0) close(reached_);
        reached_ = -1;
        code_ = WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
        return code_;
    }

private:
    static inline std::string holdStep;
    static inline int holdReached = -1, holdRelease = -1;
    static void holdAt(const char* step) {
        if (holdStep != step) return;
        holdStep.clear();
        const char b = 1;
        if (write(holdReached, &b, 1) != 1) _exit(9);
        char r = 0;
        (void)!read(holdRelease, &r, 1);
    }
    pid_t pid_ = -1;
    int reached_ = -1, release_ = -1, code_ = -1000;
};

// A restore in a child: 0 when it reported success.
int restoreIn(const TempApp& app, const std::string& folder) {
    MRecordBase s;
    if (s.Open(app.db(), false, app.dir()) != 0) return 2;
    if (s.Restore(folder)) {
        return 0;
    }
    std::fprintf(stderr, "restore: %s\n", s.lastError.c_str());
    return 1;
}

}  // namespace

// A restore killed at each of its file steps, with the comment folder as a
// folder of its own and as a link to the user's folder elsewhere: the next
// Open finishes it (or drops it before its marker), rows and comment files
// agree, the link and the user's own files in the folder stay as they were,
// and nothing of the restore is left.
TEST(Faults, ARestoreKilledAtEachFileStepKeepsTheUsersFiles) {
    RestoreScene scene(30);
    struct Step {
        const char* step;
        int skip;
    };
    const Step steps[] = {{"restore:staged", 0},           {"restore:marker", 0},
                          {"restore:installed", 0},        {"restore:staged-removed", 0},
                          {"restore:comment-moved-in", 0}, {"restore:comment-moved-in", 12},
                          {"unit:files-done", 0},          {"restore:folders-swapped", 0},
                          {"restore:comments-regenerated", 0}};
    const std::map<std::string, std::string> own = {{"读我.txt", "用户的笔记"}, {"图片/1.png", "\x89PNG\r\n"}};
    int killed = 0;
    for (const bool linked : {false, true}) {
        for (const Step& st : steps) {
            SCOPED_TRACE(std::string(linked ? "linked folder, " : "own folder, ") + st.step + " +" +
                         std::to_string(st.skip));
            TempApp app, bk, elsewhere;
            copyTree(scene.live, app);
            copyTree(scene.backup, bk);
            const std::string folder = linked ? elsewhere.path("评语") : app.path("Hexlore_f");
            if (linked) {
                fs::rename(app.path("Hexlore_f"), folder);
                fs::create_directory_symlink(folder, app.path("Hexlore_f"));
            }
            fs::create_directories(folder + "/图片");
            for (const auto& [rel, bytes] : own) ASSERT_TRUE(hex::writeFileAtomic(folder + "/" + rel, bytes));
            // A step this kind of folder does not pass lets the restore finish.
            if (!killAtStep(st.step, st.skip, [&] { restoreIn(app, bk.dir() + "bk/"); })) continue;
            ++killed;
            MRecordBase next;
            ASSERT_EQ(next.Open(app.db(), false, app.dir()), 0) << next.lastError;
            const auto now = RestoreScene::state(app);
            const bool isOld = now == scene.before;
            EXPECT_TRUE(isOld || now == scene.after);
            EXPECT_EQ(rtfNames(folder), isOld ? scene.filesBefore : scene.filesAfter);
            EXPECT_EQ(fs::is_symlink(app.path("Hexlore_f")), linked);
            for (const auto& [rel, bytes] : own) EXPECT_EQ(readBytes(folder + "/" + rel), bytes) << rel;
            EXPECT_TRUE(fs::exists(folder + "/keep.txt"));
            expectEveryCommentPresent(app);
            expectNoRestoreLeftovers(app);
            for (const std::string& rel : {app.path("Hexlore_f.old~"), folder + "/.restore~", folder + "/.restore-in~"}) {
                struct stat lst {};
                EXPECT_NE(::lstat(rel.c_str(), &lst), 0) << rel;
            }
        }
    }
    EXPECT_GE(killed, 14);
}

// A second copy starts while the first finishes a restore: only the first
// finishes it. The second is told that another copy is restoring, touches
// nothing, and opens the store at its next use once the restore is done.
TEST(Copies, OnlyTheRestoringCopyFinishesItsRestore) {
    RestoreScene scene(60);
    for (const char* step : {"restore:marker", "restore:installed", "restore:staged-removed",
                             "restore:comment-moved-in", "restore:folders-swapped"}) {
        SCOPED_TRACE(step);
        TempApp app, bk;
        copyTree(scene.live, app);
        copyTree(scene.backup, bk);
        HeldChild restorer(step, [&] { return restoreIn(app, bk.dir() + "bk/"); });
        ASSERT_TRUE(restorer.Reached());
        MRecordBase second;
        EXPECT_EQ(second.Open(app.db(), false, app.dir()), -1);
        EXPECT_EQ(second.lastError, kRestoringText);
        TRecordData r = sampleCase("等还原", 59);
        r.remarkFile = "等还原";
        EXPECT_EQ(second.Insert(r), -1);  // still restoring: asked again, still refused
        EXPECT_EQ(second.lastError, kRestoringText);
        EXPECT_EQ(restorer.Wait(), 0) << "the restoring copy was told its restore failed";
        EXPECT_EQ(RestoreScene::state(app), scene.after);
        EXPECT_EQ(rtfNames(app.path("Hexlore_f")), scene.filesAfter);
        EXPECT_TRUE(fs::exists(app.path("Hexlore_f/keep.txt")));
        expectNoRestoreLeftovers(app);
        // Done: the same store object saves without a new start.
        EXPECT_GT(second.Insert(r), 0) << second.lastError;
        hex::WriteCommentFile(second.CommentPath(r.remarkFile), r.remarkText);
        EXPECT_EQ(RestoreScene::state(app).back(), "等还原|" + r.remarkText);
        expectEveryCommentPresent(app);
        expectStoreSound(app);
    }
}

// A backup taken while another copy restores copies one state or none: it
// is refused, saying why, and once the restore is done it is taken whole.
TEST(Copies, ABackupBesideAnotherCopysRestoreIsOfOneState) {
    RestoreScene scene(60);
    // What restoring a backup folder into a copy of the old store brings back.
    auto restoredFrom = [&](const std::string& folder, std::vector<std::string>& cases, std::set<std::string>& files) {
        TempApp other;
        copyTree(scene.live, other);
        MRecordBase s;
        if (s.Open(other.db(), false, other.dir()) != 0 || !s.Restore(folder)) return false;
        cases = RestoreScene::state(other);
        files = rtfNames(other.path("Hexlore_f"));
        expectEveryCommentPresent(other);
        return true;
    };
    for (const char* step : {"restore:staged", "restore:marker", "restore:installed", "restore:comment-moved-in"}) {
        SCOPED_TRACE(step);
        TempApp app, bk, target;
        copyTree(scene.live, app);
        copyTree(scene.backup, bk);
        MRecordBase keeper;  // opened before the restore began
        ASSERT_EQ(keeper.Open(app.db(), false, app.dir()), 0);
        HeldChild restorer(step, [&] { return restoreIn(app, bk.dir() + "bk/"); });
        ASSERT_TRUE(restorer.Reached());
        const bool backedUp = keeper.Backup(target.dir());
        std::vector<std::string> cases;
        std::set<std::string> files;
        if (backedUp) {
            ASSERT_TRUE(restoredFrom(target.dir(), cases, files));
            const bool old = cases == scene.before;
            EXPECT_TRUE(old || cases == scene.after);
            EXPECT_EQ(files, old ? scene.filesBefore : scene.filesAfter);
        } else {
            EXPECT_EQ(keeper.lastError, kRestoringText);
            EXPECT_FALSE(fs::exists(target.path("Hexlore_f/save.txt")));
        }
        EXPECT_EQ(restorer.Wait(), 0);
        ASSERT_TRUE(keeper.Backup(target.dir())) << keeper.lastError;
        ASSERT_TRUE(restoredFrom(target.dir(), cases, files));
        EXPECT_EQ(cases, scene.after);
        EXPECT_EQ(files, scene.filesAfter);
    }
}

// A copy that finds the store busy with another copy's work is told so, not
// that the file is damaged, and uses the store once the other copy is done,
// without a new start.
TEST(Copies, AStoreBusyWithAnotherCopyIsSaidSoAndUsableLater) {
    RestoreScene scene(30);
    struct Case { const char* what; const char* step; const char* said; };
    const Case cases[] = {
        {"a restore installing its rows", "restore:marker", kRestoringText},
        {"a copy holding the write lock", nullptr, "另一个正在运行的本软件正在修改或删除案例数据，请稍后再试！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempApp app, bk;
        copyTree(scene.live, app);
        copyTree(scene.backup, bk);
        const std::string db = app.db();
        HeldChild other(c.step ? c.step : "busy:locked", [&] {
            if (c.step) return restoreIn(app, bk.dir() + "bk/");
            hex::SqliteDb h;
            if (!h.Open(db, hex::SqliteDb::Mode::ReadWrite) || !h.Exec("begin exclusive") ||
                !h.Exec("update case_data set name=name"))
                return 2;
            hex::StoreStepHook("busy:locked");
            return h.Exec("rollback") ? 0 : 3;
        });
        ASSERT_TRUE(other.Reached());
        MRecordBase s;
        EXPECT_EQ(s.Open(app.db(), false, app.dir()), -1);
        EXPECT_EQ(s.lastError, c.said);
        EXPECT_EQ(s.lastError.find("损坏"), std::string::npos);
        EXPECT_EQ(other.Wait(), 0);
        const auto now = RestoreScene::state(app);
        EXPECT_EQ(now, c.step ? scene.after : scene.before);
        // The next use opens the store: searching finds every case, saving works.
        std::vector<int> hits;
        EXPECT_TRUE(s.FuzzySearch({"问出行吉凶"}, hits)) << s.lastError;
        EXPECT_EQ(hits.size(), now.size());
        TRecordData r = sampleCase("后存", 58);
        r.remarkFile = "后存";
        EXPECT_GT(s.Insert(r), 0) << s.lastError;
        hex::WriteCommentFile(s.CommentPath(r.remarkFile), r.remarkText);
        expectStoreSound(app);
    }
}

// Searches while another copy deletes every case say so, not that the
// file lacks tables or is read-only.
TEST(Copies, SearchesBesideAnotherCopysDeleteAllSaySo) {
    TempApp base;
    fillWithGaps(base, 300);
    struct Case { const char* step; const char* said; };
    const Case cases[] = {
        {"delete-all:tables-dropped", "另一个正在运行的本软件正在修改或删除案例数据，请稍后再试！"},
        {"delete-all:file-removed", "案例数据库文件已不存在（可能已被另一个正在运行的本软件全部删除）！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        TempApp app;
        copyTree(base, app);
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
        HeldChild deleter(c.step, [&] {
            MRecordBase d;
            return d.Open(app.db(), false, app.dir()) == 0 && d.DeleteAllData() ? 0 : 1;
        });
        ASSERT_TRUE(deleter.Reached());
        std::vector<int> hits;
        EXPECT_FALSE(s.FuzzySearch({"隙"}, hits));
        EXPECT_EQ(s.lastError, c.said);
        CaseCriteria all;
        EXPECT_FALSE(s.Search(all, hits));
        EXPECT_EQ(s.lastError, c.said);
        EXPECT_EQ(deleter.Wait(), 0);
    }
}

// A search whose helper threads cannot be started scans on its own thread:
// every case is found and the program goes on.
TEST(Faults, ASearchWithoutThreadsToBeHadScansOnItsOwnThread) {
    TempApp app;
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    TRecordData first = sampleCase("线一", 1);
    ASSERT_GT(s.Insert(first), 0);
    sql(app.db(), "update case_extra set primaryId=45000");
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    TRecordData last = sampleCase("线二", 2);
    ASSERT_EQ(s.Insert(last), 45001);
    if (CaseScanSlices(1, s.GetPrimaryId()) < 2) GTEST_SKIP() << "a search of this machine scans in one slice";
    const int code = inChild([&] {
        // No room left for another thread's stack.
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        if (pages <= 0) return 4;
        const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (3 << 20) / 2;
        const rlimit lim{room, room};
        if (setrlimit(RLIMIT_AS, &lim) != 0) return 5;
        // As in the program, nothing catches what escapes the search.
        return [&]() noexcept {
            std::vector<int> hits;
            if (!s.FuzzySearch({"问出行吉凶"}, hits)) return 1;
            return hits == std::vector<int>{1, 45001} ? 0 : 2;
        }();
    });
    EXPECT_EQ(code, 0) << (code == -SIGABRT ? "the program ended" : "");
}

// Two running copies save at once. One copy is stopped inside its save with
// the write lock held while the other saves, edits, deletes and writes the
// category list: each of those waits for the first copy instead of failing.
// Then both save as fast as they can: not one save may fail.
namespace {

// The writes of a running copy that wait for another copy's write lock.
struct CopyWrite {
    const char* what;
    std::function<bool(MRecordBase&)> write;
};
const std::vector<CopyWrite>& copyWrites() {
    static const std::vector<CopyWrite> writes = {
        {"save a new case", [](MRecordBase& s) { TRecordData r = sampleCase("这边存"); return s.Insert(r) > 0; }},
        {"save into a case", [](MRecordBase& s) { TRecordData r = sampleCase("这边改"); return s.Update(2, r); }},
        {"delete", [](MRecordBase& s) { return s.Delete(4); }},
        {"category list", [](MRecordBase& s) { return s.WriteClassList({"甲", "乙"}); }},
    };
    return writes;
}

}  // namespace

TEST(Copies, TwoCopiesSavingAtOnceBothSucceed) {
    TempApp base;
    fillWithGaps(base, 30);
    for (const CopyWrite& c : copyWrites()) {
        SCOPED_TRACE(c.what);
        TempApp app;
        copyTree(base, app);
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
        pid_t other = 0;
        // The other copy then holds the write lock.
        ASSERT_TRUE(startPausedAt("save:written", [&] {
            MRecordBase t;
            TRecordData r = sampleCase("那边存");
            return t.Open(app.db(), false, app.dir()) == 0 && t.Insert(r) > 0 ? 0 : 3;
        }, other));
        EXPECT_TRUE(c.write(s)) << s.lastError;
        int status = 0;
        waitpid(other, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data where name='那边存'"), 1);
        expectStoreSound(app);
    }

    TempApp app;
    copyTree(base, app);
    constexpr int kSaves = 200;
    MRecordBase s;  // opened by both copies before either saves
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    auto saveMany = [&](const std::string& who) {
        int failed = 0;
        for (int i = 0; i < kSaves; ++i) {
            TRecordData r = sampleCase(who + std::to_string(i), i % 60);
            const bool ok = i % 3 == 2 ? s.Update(s.GetPrimaryId(), r) : s.Insert(r) > 0;
            if (!ok) std::fprintf(stderr, "%s %d: %s\n", who.c_str(), i, s.lastError.c_str());
            failed += ok ? 0 : 1;
        }
        return failed;
    };
    const pid_t other = fork();
    if (other == 0) _exit(std::min(saveMany("乙"), 100));
    const int failedHere = saveMany("甲");
    int status = 0;
    waitpid(other, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(failedHere, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "saves failed in the other copy";
    expectStoreSound(app, false);
}

// Another running copy moves cases 1 and 40,000 of 60,000 between two
// categories, both in one transaction, again and again, while this copy
// searches. A search reads its slices side by side, each on a connection of
// its own; here the second slice (which holds case 40,000) of each search
// begins 400 ms late, when the others have read theirs. Every result must come from one
// committed state, holding both cases or neither, never one of them.
std::atomic<bool> sliceDelayed{false};
TEST(Copies, SearchesSeeOneStateWhileAnotherCopyCommits) {
    static constexpr int kCases = 60000;
    TempApp app;
    ASSERT_NO_FATAL_FAILURE(storeMany(app, kCases, [](int i) { return sampleCase("案" + std::to_string(i + 1), i % 60); }));
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    static constexpr int kOther = 40000;
    if (CaseScanSlices(1, kCases) < 2) GTEST_SKIP() << "a search here reads in one slice";
    struct Reader { const char* what; std::function<int(std::string&)> pair; };  // how many of the two are in 甲
    auto inHits = [](const std::vector<int>& hits) {
        return static_cast<int>(std::count(hits.begin(), hits.end(), 1) + std::count(hits.begin(), hits.end(), kOther));
    };
    const Reader readers[] = {
        {"criteria search",
         [&](std::string& error) {
             CaseCriteria c;
             c.classMode = 2;
             c.className = "甲";
             std::vector<int> hits;
             if (!s.Search(c, hits)) error = s.lastError;
             return inHits(hits);
         }},
        {"keyword search",
         [&](std::string& error) {
             std::vector<int> hits;
             if (!s.FuzzySearch({"甲"}, hits)) error = s.lastError;
             return inHits(hits);
         }},
        {"tree",
         [&](std::string& error) {
             std::vector<TCusTreeItem> items;
             std::vector<std::string> categories;
             if (!CollectCaseItems(s, {1, kOther}, 0, {"甲", "乙"}, items, categories, nullptr, error)) return -1;
             int n = 0;
             for (const TCusTreeItem& it : items) n += it.className == "甲";
             return n;
         }},
    };
    hex::StoreStepHook = [](const char* step) {
        if (std::strcmp(step, "scan:slice-begins") == 0 && !sliceDelayed.exchange(true)) usleep(400000);
    };
    const std::string stopFile = app.path("stop-moving");
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.what);
        fs::remove(stopFile);
        const pid_t mover = fork();
        if (mover == 0) {
            hex::StoreStepHook = nullptr;
            MRecordBase other;
            TRecordData a, b;
            if (other.Open(app.db(), false, app.dir()) != 0 || !other.SelectById(1, a) || !other.SelectById(kOther, b))
                _exit(2);
            // Until the reader has seen enough; the time is a deadlock guard.
            const auto end = Clock::now() + std::chrono::minutes(5);
            for (int k = 0; !fs::exists(stopFile) && Clock::now() < end; ++k) {
                a.className = b.className = k % 2 ? "甲" : "乙";
                if (!other.OpenConnection() || !other.BeginTransaction() || !other.UpdateOpen(1, a) ||
                    !other.UpdateOpen(kOther, b) || !other.CommitTransaction())
                    _exit(3);
                other.CloseConnection();
                usleep(1000);
            }
            _exit(0);
        }
        int runs = 0, mixed = 0, failed = 0;
        std::set<int> seen;
        int status = 0;
        // Reads until both states of the other copy were seen a few times over
        // (however slowly a loaded machine lets either side go), or the other
        // copy ended.
        const auto giveUp = Clock::now() + std::chrono::minutes(2);
        while ((runs <= 5 || !(seen.count(0) && seen.count(2))) && Clock::now() < giveUp &&
               waitpid(mover, &status, WNOHANG) == 0) {
            std::string error;
            sliceDelayed = false;
            const int n = reader.pair(error);
            if (!error.empty()) {
                ++failed;
                ADD_FAILURE() << error;
                continue;
            }
            ++runs;
            seen.insert(n);
            mixed += n == 1;
        }
        hex::writeFileAtomic(stopFile, "stop");
        waitpid(mover, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(mixed, 0) << "of " << runs;
        EXPECT_EQ(failed, 0);
        EXPECT_GT(runs, 5);
        EXPECT_TRUE(seen.count(0) && seen.count(2)) << "the other copy's changes were seen";
        std::printf("%s: %d runs, %d mixed\n", reader.what, runs, mixed);
    }
    hex::StoreStepHook = nullptr;
}


// --- a backup beside another copy's saves, one comment file per case -----------

namespace {

// What a comment file of the other copy holds: more than the plain text
// (like a comment with a picture), so that a file a restore had to write
// anew from the case's text shows.
std::string pictureComment(const std::string& text) { return "{\\pict}" + hex::RtfFromPlainText(text); }

bool writePictureComment(const std::string& path, const std::string& text) {
    return hex::writeFileAtomic(path, pictureComment(text));
}

// The cases of a store by id (name and comment text) and its comment files
// by name, byte for byte.
struct StoreState {
    std::map<int, std::string> rows;
    std::map<std::string, std::string> files;
    bool operator==(const StoreState&) const = default;
};

StoreState stateOf(const TempApp& app) {
    StoreState st;
    for (const auto& r : sql(app.db(), "select id,name,remarkText from case_data order by id"))
        st.rows[std::stoi(r[0])] = r[1] + "|" + r[2];
    for (const std::string& name : rtfNames(app.path("Hexlore_f")))
        st.files[name] = readBytes(app.path("Hexlore_f/" + name));
    return st;
}

// Rows and comment files agree: every case has its own file holding what
// the other copy wrote for its text, and no file belongs to no case.
void expectRowsAndFilesAgree(const TempApp& app) {
    std::set<std::string> named;
    for (const auto& r : sql(app.db(), "select remarkFile,remarkText from case_data")) {
        named.insert(r[0] + ".rtf");
        EXPECT_EQ(readBytes(app.path("Hexlore_f/" + r[0] + ".rtf")), pictureComment(r[1])) << r[0];
    }
    EXPECT_EQ(rtfNames(app.path("Hexlore_f")), named);
}

// A store of n cases, each with its comment file as the other copy writes them.
void fillWithPictures(const TempApp& app, int n) {
    storeMany(app, n, [](int i) {
        TRecordData r = sampleCase("图" + std::to_string(i + 1), i % 60);
        r.remarkText = "原评语" + std::to_string(i + 1);
        return r;
    });
    for (const auto& r : sql(app.db(), "select remarkFile,remarkText from case_data"))
        writePictureComment(app.comment(r[0]), r[1]);
}

// A backup folder restored into a store of its own: what comes back.
StoreState restoredFrom(const std::string& folder) {
    TempApp other;
    MRecordBase s;
    EXPECT_EQ(s.Open(other.db(), false, other.dir()), 0);
    EXPECT_TRUE(s.Restore(folder)) << s.lastError;
    expectRowsAndFilesAgree(other);
    return stateOf(other);
}

// The other copy's work, step k of it, the same whoever replays it: a new
// case, an edited comment or a deleted case, in turn. `ids` are the cases
// stored, in id order.
struct OtherCopysWork {
    std::vector<int> ids;
    int nextId;
    explicit OtherCopysWork(int n) : nextId(n + 1) {
        for (int i = 1; i <= n; ++i) ids.push_back(i);
    }
    // Runs step k on the store (nullptr: only follows it in `state`).
    bool step(int k, MRecordBase* s, StoreState* state) {
        const std::string text = "第" + std::to_string(k) + "次";
        switch (k % 3) {
            case 0: {
                TRecordData r = sampleCase("新", 30);
                r.remarkText = text;
                if (s && s->InsertWithComment(r, [&](const std::string& p) { return writePictureComment(p, text); }) != nextId)
                    return false;
                if (state) state->rows[nextId] = "新|" + text;
                ids.push_back(nextId++);
                return true;
            }
            case 1: {
                const int id = ids[static_cast<size_t>(k * 7) % ids.size()];
                if (s) {
                    TRecordData r;
                    if (!s->SelectById(id, r)) return false;
                    r.remarkText = text;
                    if (!s->UpdateWithComment(id, r, s->CommentPath(r.remarkFile),
                                              [&](const std::string& p) { return writePictureComment(p, text); }))
                        return false;
                }
                if (state) state->rows[id] = state->rows[id].substr(0, state->rows[id].find('|') + 1) + text;
                return true;
            }
            default: {
                const size_t at = static_cast<size_t>(k * 5) % ids.size();
                const int id = ids[at];
                if (s) {
                    TRecordData r;
                    if (!s->SelectById(id, r) || !s->DeleteWithComment(id, s->CommentPath(r.remarkFile)))
                        return false;
                }
                if (state) state->rows.erase(id);
                ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
                return true;
            }
        }
    }
};

}  // namespace

// A backup held at a step while another copy saves, edits or deletes a case
// with its comment: restored, it is the store before that change or after
// it, rows and comment files byte for byte, never the row of one and the
// file of the other.
TEST(Copies, ABackupBesideAnotherCopysSaveIsOfOneState) {
    TempApp base;
    fillWithPictures(base, 40);
    struct Case { const char* what; const char* step; bool overOlder; int work; };
    const Case cases[] = {
        {"an edited comment after the rows were copied", "backup:rows-copied", true, 1},
        {"a new case before the rows were copied", "backup:rows-begin", false, 0},
        {"a deleted case before the rows were copied", "backup:rows-begin", false, 2},
        {"a new case after the rows were copied", "backup:rows-copied", true, 0},
        {"a deleted case after the rows were copied", "backup:rows-copied", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempApp app, target;
        copyTree(base, app);
        MRecordBase older;
        ASSERT_EQ(older.Open(app.db(), false, app.dir()), 0);
        if (c.overOlder) ASSERT_TRUE(older.Backup(target.dir())) << older.lastError;
        StoreState before = stateOf(app);
        HeldChild backup(c.step, [&] {
            MRecordBase a;
            return a.Open(app.db(), false, app.dir()) == 0 && a.Backup(target.dir()) ? 0 : 1;
        });
        ASSERT_TRUE(backup.Reached());
        MRecordBase b;
        ASSERT_EQ(b.Open(app.db(), false, app.dir()), 0);
        OtherCopysWork work(40);
        ASSERT_TRUE(work.step(c.work, &b, nullptr)) << b.lastError;
        const StoreState after = stateOf(app);
        ASSERT_NE(before, after);
        ASSERT_EQ(backup.Wait(), 0);
        const StoreState restored = restoredFrom(target.dir());
        EXPECT_TRUE(restored == before || restored == after);
    }
}

// Another copy saves, edits and deletes cases with their comments without a
// pause while this copy backs up again and again: every backup, restored, is
// one state the other copy committed, rows and comment files byte for byte.
TEST(Copies, BackupsWhileAnotherCopySavesNonStopAreEachOneState) {
    constexpr int kCases = 1000, kBackups = 4, kBackupsAtMost = 30, kStepsBeside = 120;
    TempApp app;
    fillWithPictures(app, kCases);
    // How many steps the other copy has made so far.
    auto* made = static_cast<std::atomic<int>*>(
        mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(made, MAP_FAILED);
    new (made) std::atomic<int>(0);
    int done[2], stop[2];
    ASSERT_EQ(pipe(done), 0);
    ASSERT_EQ(pipe(stop), 0);
    fcntl(stop[0], F_SETFL, O_NONBLOCK);
    const pid_t other = fork();
    if (other == 0) {
        close(done[0]);
        close(stop[1]);
        MRecordBase b;
        if (b.Open(app.db(), false, app.dir()) != 0) _exit(2);
        OtherCopysWork work(kCases);
        int k = 0;
        char c = 0;
        while (read(stop[0], &c, 1) != 1) {
            // A step that fails (the store held too long) is tried again:
            // the steps must stay those a replay makes.
            int tries = 0;
            while (!work.step(k, &b, nullptr))
                if (++tries == 20) _exit(3);
            *made = ++k;
        }
        if (write(done[1], &k, sizeof k) != sizeof k) _exit(4);
        _exit(0);
    }
    close(done[1]);
    close(stop[0]);
    std::vector<std::unique_ptr<TempApp>> targets;
    MRecordBase a;
    ASSERT_EQ(a.Open(app.db(), false, app.dir()), 0);
    while (*made < 10) usleep(1000);
    // Backups one after another until the other copy has made enough steps
    // beside them.
    const int until = *made + kStepsBeside;
    for (int i = 0; i < kBackupsAtMost && (i < kBackups || *made < until); ++i) {
        targets.push_back(std::make_unique<TempApp>());
        EXPECT_TRUE(a.Backup(targets.back()->dir())) << a.lastError;
    }
    const char c = 1;
    ASSERT_EQ(write(stop[1], &c, 1), 1);
    int steps = -1;
    ASSERT_EQ(read(done[0], &steps, sizeof steps), static_cast<ssize_t>(sizeof steps));
    int status = 0;
    waitpid(other, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_GT(steps, 0);
    std::vector<StoreState> restored;
    for (const auto& t : targets) restored.push_back(restoredFrom(t->dir()));
    munmap(made, sizeof(std::atomic<int>));
    // The committed states, one after each step of the other copy.
    StoreState state;
    for (int i = 1; i <= kCases; ++i) state.rows[i] = "图" + std::to_string(i) + "|原评语" + std::to_string(i);
    OtherCopysWork replay(kCases);
    std::vector<bool> matched(restored.size(), false);
    for (int k = 0; k <= steps; ++k) {
        for (size_t i = 0; i < restored.size(); ++i) matched[i] = matched[i] || restored[i].rows == state.rows;
        if (k < steps) replay.step(k, nullptr, &state);
    }
    EXPECT_EQ(state.rows, stateOf(app).rows) << "the replay follows the other copy";
    for (size_t i = 0; i < restored.size(); ++i) EXPECT_TRUE(matched[i]) << "backup " << i << " of " << steps << " steps";
    std::printf("%d steps of the other copy beside %zu backups\n", steps, targets.size());
}

// Copies started at the same moment (a user's double click, a session
// restoring its programs) all open the store: settling what a killed
// restore left is never taken by another copy for a restore of its own.
TEST(Copies, CopiesOpeningAtOnceAreNotToldOfARestore) {
    TempApp app;
    {
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    }
    std::vector<pid_t> copies;
    for (int k = 0; k < 6; ++k) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (int i = 0; i < 60; ++i) {
                MRecordBase s;
                if (s.Open(app.db(), false, app.dir()) != 0) {
                    std::fprintf(stderr, "%s\n", s.lastError.c_str());
                    _exit(1);
                }
            }
            _exit(0);
        }
        copies.push_back(pid);
    }
    for (pid_t pid : copies) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// Two running copies save cases of one querent cast in one minute, many
// times at once: every case gets a comment file of its own, holding its
// own comment.
TEST(Copies, TwoCopiesSavingOneNameInOneMinuteGetFilesOfTheirOwn) {
    constexpr int kSaves = 120;
    TempApp app;
    {
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    }
    auto saveMany = [&](const std::string& who) {
        MRecordBase s;
        if (s.Open(app.db(), false, app.dir()) != 0) {
            std::fprintf(stderr, "%s: %s\n", who.c_str(), s.lastError.c_str());
            return 100;
        }
        int failed = 0;
        for (int i = 0; i < kSaves; ++i) {
            TRecordData r = sampleCase("某人", 44);
            r.remarkText = who + std::to_string(i);
            const std::string text = r.remarkText;
            if (s.InsertWithComment(r, [&](const std::string& p) { return writePictureComment(p, text); }) < 0)
                ++failed;
        }
        return failed;
    };
    const pid_t other = fork();
    if (other == 0) _exit(std::min(saveMany("乙"), 100));
    EXPECT_EQ(saveMany("甲"), 0);
    int status = 0;
    waitpid(other, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data"), 2 * kSaves);
    EXPECT_EQ(sqlInt(app.db(), "select count(distinct remarkFile) from case_data"), 2 * kSaves);
    expectRowsAndFilesAgree(app);
}

// Another copy deletes the case this copy has open, saves one just like it
// (the same querent, minute, lines and question, so the same comment file
// name) with another comment, and compacts: the open case is not found in
// that one. Without the deletion it is found under its new id.
TEST(Copies, ARenumberedCaseIsFoundOnlyAsItself) {
    TempApp base;
    fillWithPictures(base, 6);
    struct Case { const char* what; bool deleteOpenCase; int expected; };
    const Case cases[] = {
        {"deleted, and a case like it saved", true, -1},
        {"kept", false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempApp app;
        copyTree(base, app);
        MRecordBase a;
        ASSERT_EQ(a.Open(app.db(), false, app.dir()), 0);
        TRecordData open;
        ASSERT_TRUE(a.SelectById(5, open));
        const int code = inChild([&] {
            MRecordBase b;
            if (b.Open(app.db(), false, app.dir()) != 0) return 2;
            TRecordData r;
            if (!b.SelectById(1, r) || !b.DeleteWithComment(1, b.CommentPath(r.remarkFile))) return 3;
            if (c.deleteOpenCase) {
                if (!b.SelectById(5, r) || !b.DeleteWithComment(5, b.CommentPath(r.remarkFile))) return 4;
                TRecordData like = r;
                like.remarkFile = "n";
                like.remarkText = "另一个案例的评语";
                if (b.InsertWithComment(like, [](const std::string& p) { return writePictureComment(p, "另一个"); }) < 0)
                    return 5;
                if (like.remarkFile != r.remarkFile) return 6;  // not the scene wanted
            }
            return b.Compact(nullptr) > 0 ? 0 : 7;
        });
        ASSERT_EQ(code, 0);
        TRecordData edited = open;
        edited.remarkText = "编辑后的评语";
        EXPECT_FALSE(a.Update(5, edited));
        EXPECT_TRUE(a.IdsChanged());
        ASSERT_TRUE(a.Resync());
        EXPECT_EQ(a.FindRenumberedCase(open), c.expected);
    }
}

// A save that waits in vain for another running copy's write lock says that
// another copy holds the store.
TEST(Copies, AWriteRefusedForAnotherCopysLockSaysSo) {
    TempApp base;
    fillWithGaps(base, 10);
    for (const CopyWrite& c : copyWrites()) {
        SCOPED_TRACE(c.what);
        TempApp app;
        copyTree(base, app);
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
        const std::string db = app.db();
        HeldChild other("busy:locked", [&] {
            hex::SqliteDb h;
            if (!h.Open(db, hex::SqliteDb::Mode::ReadWrite) || !h.Exec("begin immediate")) return 2;
            hex::StoreStepHook("busy:locked");
            return h.Exec("rollback") ? 0 : 3;
        });
        ASSERT_TRUE(other.Reached());
        EXPECT_FALSE(c.write(s));
        EXPECT_NE(s.lastError.find("另一个正在运行的本软件正占用案例数据库"), std::string::npos) << s.lastError;
        EXPECT_EQ(s.lastError.find("无法"), 0u) << s.lastError;
        EXPECT_EQ(other.Wait(), 0);
        EXPECT_TRUE(c.write(s)) << s.lastError;
    }
}

// A backup taken while another copy imports holds only the comment files its
// cases name: none of an import not yet committed comes back as a stray file.
TEST(Copies, ABackupBesideAnotherCopysImportHoldsOnlyTheFilesItsCasesName) {
    TempApp source, app, target;
    makeImportScene(source, app, "入");
    HeldChild importer("import:comment-written", [&] {
        MRecordBase b;
        return b.Open(app.db(), false, app.dir()) == 0 && b.ImportDatabase(source.db(), nullptr) == 150 ? 0 : 1;
    });
    ASSERT_TRUE(importer.Reached());
    MRecordBase a;
    ASSERT_EQ(a.Open(app.db(), false, app.dir()), 0) << a.lastError;
    // The import goes on a while after the backup has begun.
    std::thread release([&] {
        usleep(300000);
        importer.Release();
    });
    const bool backedUp = a.Backup(target.dir());
    release.join();
    EXPECT_EQ(importer.Wait(), 0);
    ASSERT_TRUE(backedUp) << a.lastError;
    std::set<std::string> named;
    for (const auto& r : sql(target.path("Hexlore.db"), "select remarkFile from case_data")) named.insert(r[0] + ".rtf");
    EXPECT_EQ(rtfNames(target.path("Hexlore_f")), named);
    EXPECT_TRUE(named.size() == 3 || named.size() == 153) << named.size();
}


// Another program (a database tool) holds the store open in WAL mode, with
// the pages of its latest changes still in its WAL file: the store is not
// called damaged. Open says that another program holds it in another journal
// mode; once that program has closed it, the store opens with every case,
// those the tool wrote included, and is kept in the rollback journal again.
TEST(Copies, AStoreHeldInWalModeByAnotherProgramIsSaidSo) {
    TempApp app;
    ASSERT_NO_FATAL_FAILURE(storeMany(app, 200, [](int i) {
        TRecordData r = sampleCase("外" + std::to_string(i), i % 60);
        r.remarkText = std::string(2000, 'a' + static_cast<char>(i % 26));
        return r;
    }));
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t tool = fork();
    if (tool == 0) {
        sqlite3* db = nullptr;
        char b = 1;
        if (sqlite3_open_v2(app.db().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(db,
                         "pragma journal_mode=wal; pragma wal_autocheckpoint=0;"
                         "insert into case_data select id+1000,name,sex,className,dateY,dateNum,dateStyle,addrInd,"
                         "addrName,addrNum,remarkFile||'_w',tag1,tag2,guaSymbol,event,guaExtend,guaTag,remarkText "
                         "from case_data; update case_extra set primaryId=(select max(id) from case_data);",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            b = 0;
        if (::write(ready[1], &b, 1) != 1 || ::read(done[0], &b, 1) != 1) _exit(3);
        sqlite3_close(db);
        _exit(0);
    }
    char b = 0;
    ASSERT_EQ(::read(ready[0], &b, 1), 1);
    ASSERT_EQ(b, 1) << "the tool could not switch the store to WAL";
    ASSERT_GT(fs::file_size(app.db() + "-wal"), 0u);
    MRecordBase s;
    EXPECT_EQ(s.Open(app.db(), false, app.dir()), -1);
    EXPECT_NE(s.lastError.find("另一个程序以另一种日志方式"), std::string::npos) << s.lastError;
    EXPECT_EQ(s.lastError.find("损坏"), std::string::npos) << s.lastError;
    TRecordData r;
    EXPECT_FALSE(s.SelectById(1, r));  // asked again while the tool holds it: said again
    EXPECT_NE(s.lastError.find("另一种日志方式"), std::string::npos) << s.lastError;
    ASSERT_EQ(::write(done[1], &b, 1), 1);
    int status = 0;
    waitpid(tool, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
    // The same store object opens afresh at its next use.
    ASSERT_TRUE(s.SelectById(1200, r)) << s.lastError;
    EXPECT_EQ(r.cast.name, "外199");
    MRecordBase next;
    ASSERT_EQ(next.Open(app.db(), false, app.dir()), 0) << next.lastError;
    EXPECT_EQ(next.GetPrimaryId(), 1200);
    EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data"), 400);
    EXPECT_EQ(sql(app.db(), "pragma journal_mode")[0][0], "delete");
    EXPECT_FALSE(fs::exists(app.db() + "-wal"));
}

// --- backups over an older complete backup ------------------------------------

namespace {

// What the backup in `folder` brings back into a copy of the scene's live
// store: the cases ("name|text" by id) and the comment-file names; false
// (with the reason in why) when it does not restore.
bool restoredFrom(const RestoreScene& scene, const std::string& folder, std::vector<std::string>& state,
                  std::set<std::string>& files, std::string& why) {
    TempApp app;
    copyTree(scene.live, app);
    MRecordBase s;
    if (s.Open(app.db(), false, app.dir()) != 0 || !s.Restore(folder)) {
        why = s.lastError;
        return false;
    }
    state = RestoreScene::state(app);
    files = rtfNames(app.path("Hexlore_f"));
    expectEveryCommentPresent(app);
    return true;
}

std::set<std::string> entriesOf(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

}  // namespace

// A backup killed at each of its steps over an older complete backup in the
// same folder: the folder still holds one complete backup, the older or the
// new one, that restores whole, also when the next backup is killed at the
// same step. A backup run to its end settles what the kills left, and the
// user's own file in the older backup's comment folder stays.
TEST(Faults, ABackupKilledAtEachStepOverAnOlderOneLeavesOneComplete) {
    RestoreScene scene(30);  // the backup in scene.folder holds `after`; the live store, `before`
    const char* const steps[] = {"backup:rows-begin", "backup:rows-copied", "backup:locked",
                                 "backup:staged",     "backup:older-aside", "backup:database",
                                 "backup:comments",   "backup:older-removed"};
    int newer = 0;
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        TempApp bk;
        const std::string folder = bk.dir() + "bk/";
        fs::copy(scene.folder, folder, fs::copy_options::recursive);
        ASSERT_TRUE(hex::writeFileAtomic(folder + "Hexlore_f/说明.txt", "用户的说明"));
        EXPECT_TRUE(killAtStep(step, 0, [&] {
            MRecordBase s;
            if (s.Open(scene.live.db(), false, scene.live.dir()) == 0) s.Backup(folder);
        }));
        std::vector<std::string> state;
        std::set<std::string> files;
        std::string why;
        ASSERT_TRUE(restoredFrom(scene, folder, state, files, why)) << why;
        const bool isNew = state == scene.before;
        EXPECT_TRUE(isNew || state == scene.after);
        EXPECT_EQ(files, isNew ? scene.filesBefore : scene.filesAfter);
        newer += isNew ? 1 : 0;
        // The next backup, killed at the same step (settling this one's
        // remains or in its own switch), leaves one complete backup too.
        killAtStep(step, 0, [&] {
            MRecordBase s;
            if (s.Open(scene.live.db(), false, scene.live.dir()) == 0) s.Backup(folder);
        });
        ASSERT_TRUE(restoredFrom(scene, folder, state, files, why)) << why;
        EXPECT_TRUE(state == scene.before || (!isNew && state == scene.after));
        EXPECT_EQ(files, state == scene.before ? scene.filesBefore : scene.filesAfter);

        MRecordBase s;
        ASSERT_EQ(s.Open(scene.live.db(), false, scene.live.dir()), 0) << s.lastError;
        ASSERT_TRUE(s.Backup(folder)) << s.lastError;
        ASSERT_TRUE(restoredFrom(scene, folder, state, files, why)) << why;
        EXPECT_EQ(state, scene.before);
        EXPECT_EQ(files, scene.filesBefore);
        EXPECT_EQ(entriesOf(folder), (std::set<std::string>{"Hexlore.db", "Hexlore_f"}));
        EXPECT_EQ(readBytes(folder + "Hexlore_f/说明.txt"), "用户的说明");
    }
    // From the first step of the switch on, the new backup is the complete one.
    EXPECT_EQ(newer, 4);
}

// Another copy deletes every case while a backup into a folder with an
// older complete backup is under way: the backup fails and the older backup
// stays whole.
TEST(Copies, ABackupFailingBesideAnotherCopysDeleteAllKeepsTheOlderBackup) {
    RestoreScene scene(30);
    TempApp app, bk;
    copyTree(scene.live, app);
    const std::string folder = bk.dir() + "bk/";
    fs::copy(scene.folder, folder, fs::copy_options::recursive);
    HeldChild backup("backup:rows-copied", [&] {
        MRecordBase s;
        if (s.Open(app.db(), false, app.dir()) != 0) return 2;
        if (s.Backup(folder)) return 3;
        return s.lastError.empty() ? 4 : 0;
    });
    ASSERT_TRUE(backup.Reached());
    MRecordBase other;
    ASSERT_EQ(other.Open(app.db(), false, app.dir()), 0) << other.lastError;
    ASSERT_TRUE(other.DeleteAllData()) << other.lastError;
    EXPECT_EQ(backup.Wait(), 0);
    std::vector<std::string> state;
    std::set<std::string> files;
    std::string why;
    ASSERT_TRUE(restoredFrom(scene, folder, state, files, why)) << why;
    EXPECT_EQ(state, scene.after);
    EXPECT_EQ(files, scene.filesAfter);
}

// A copy stopped (Ctrl+Z, a debugger) while it waits for the write lock
// holds the writers' turn, which the other copies' saves give way to. Its
// claim runs out with the longest wait it could have made: the other copies
// save on while it stays stopped, without waiting for it at every save (as
// long as a save waits for the lock: twenty saves took a minute).
// Twenty saves of this copy, one after another: how long they took.
static Clock::duration twentySaves(const TempApp& app) {
    MRecordBase s;
    EXPECT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
    const auto t0 = Clock::now();
    for (int i = 0; i < 20; ++i) {
        TRecordData r = sampleCase("这边存" + std::to_string(i), i);
        EXPECT_GT(s.Insert(r), 0) << s.lastError;
    }
    return Clock::now() - t0;
}

TEST(Copies, ACopyStoppedHoldingTheWritersTurnHoldsNoSaveUp) {
    TempApp app;
    fillWithGaps(app, 6);
    const std::string turn = app.db() + ".turn";
    auto turnHeld = [&] {
        const int fd = ::open(turn.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    };
    auto ended = [](pid_t child) {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
    };
    pid_t stopped = -1;
    for (int attempt = 0; attempt < 10 && stopped < 0; ++attempt) {
        // This copy holds the write lock; the other's save waits for it and
        // claims the turn after a while.
        hex::SqliteDb holder;
        ASSERT_TRUE(holder.Open(app.db(), hex::SqliteDb::Mode::ReadWrite) && holder.Exec("begin immediate"));
        const pid_t child = fork();
        if (child == 0) {
            // A group of its own, whose parent is in another: a stopped
            // member of a group that is orphaned (the test started from a
            // shell that has gone) would be sent SIGHUP by the kernel.
            setpgid(0, 0);
            MRecordBase t;
            TRecordData r = sampleCase("那边等");
            _exit(t.Open(app.db(), false, app.dir()) == 0 && t.Insert(r) > 0 ? 0 : 1);
        }
        const auto guard = Clock::now() + std::chrono::seconds(60);  // a deadlock guard only
        while (!turnHeld() && !ended(child) && Clock::now() < guard) usleep(200);
        kill(child, SIGSTOP);
        int status = 0;
        waitpid(child, &status, WUNTRACED);
        if (WIFSTOPPED(status) && turnHeld()) {
            stopped = child;
            break;  // and lets go of the write lock
        }
        // Its wait had just ended: once more.
        kill(child, SIGCONT);
        waitpid(child, &status, 0);
    }
    ASSERT_GT(stopped, 0) << "the other copy never held the turn";
    const auto took = twentySaves(app);
    EXPECT_TRUE(turnHeld());
    EXPECT_FALSE(ended(stopped));
    EXPECT_LT(took, std::chrono::seconds(30));
    kill(stopped, SIGCONT);
    int status = 0;
    waitpid(stopped, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data where name like '这边存%'"), 20);
    expectStoreSound(app);
}

// A copy stopped just after it took the writers' turn, before it wrote its
// claim, holds nobody up either: the claim it found (run out) or, on a turn
// file made just then, the file's age says when it runs out.
TEST(Copies, ACopyStoppedBeforeItWroteItsClaimHoldsNoSaveUp) {
    for (const char* found : {"", "0000001700000000000"}) {
        SCOPED_TRACE(*found ? "an older claim" : "a new turn file");
        TempApp app;
        fillWithGaps(app, 2);
        const std::string turn = app.db() + ".turn";
        hex::writeFileAtomic(turn, found);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t stopped = fork();
        if (stopped == 0) {
            setpgid(0, 0);  // no SIGHUP for a stopped member of an orphaned group
            const int fd = ::open(turn.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(2);
            (void)!::write(ready[1], "x", 1);
            raise(SIGSTOP);
            _exit(0);
        }
        close(ready[1]);
        char b = 0;
        ASSERT_EQ(read(ready[0], &b, 1), 1);
        close(ready[0]);
        // 3 s a save would be a minute (a generous guard, not a speed bound).
        EXPECT_LT(twentySaves(app), std::chrono::seconds(30));
        kill(stopped, SIGKILL);
        waitpid(stopped, nullptr, 0);
        EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data where name like '这边存%'"), 20);
    }
}
