// A child process doing store work is killed (SIGKILL) at random moments;
// afterwards the store must open sound, with nothing lost or doubled, and
// the interrupted work must be able to run again. HEX_LONG_TESTS=1 runs 200
// kills per operation instead of 20.
#include <chrono>
#include <cstdio>
#include <random>

#include "RecordTestUtil.h"
#include "records/BulkJournal.h"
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
    for (int run = 0; run < faultRuns(); ++run) {
        TempApp app;
        copyTree(base, app);
        killChildAfter(
            [&] {
                MRecordBase s;
                if (s.Open(app.db(), false, app.dir()) == 0) s.ImportDatabase(source.db(), nullptr);
            },
            static_cast<unsigned>(rng() % (full + full / 5 + 1)));
        expectStoreSound(app);
        expectEveryCommentPresent(app);  // imported cases come with their files
        const int rows = sqlInt(app.db(), "select count(*) from case_data");
        EXPECT_TRUE(rows == 3 || rows == 153) << rows;  // all or nothing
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
                            "Hexlore_f.old~", "dat/Hexlore.db.restore-ready.tmp~"})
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

// Starts a second program that saves a case every two milliseconds for
// `ms` milliseconds and reports each save it was told had succeeded: the
// case's name and the moment it was told.
pid_t startSaver(const TempApp& app, const std::string& reported, int ms) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    MRecordBase s;
    if (s.Open(app.db(), false, app.dir()) != 0) _exit(2);
    std::string saved;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (int i = 0; Clock::now() < end; ++i) {
        TRecordData r = sampleCase("存" + std::to_string(i), i % 60);
        if (s.Insert(r) > 0) saved += r.cast.name + " " + std::to_string(nowUs()) + "\n";
        else if (s.lastError.empty()) _exit(3);  // a failure must say why
        else if (s.IdsChanged()) s.Resync();  // as the program does when it reloads its case list
        usleep(2000);
    }
    hex::writeFileAtomic(reported, saved);
    _exit(0);
}

}  // namespace

// One running copy of the program compacts, restores or deletes everything
// while another saves: no save is reported stored and then lost. (A save
// made before a restore or a deletion is meant to go; one reported after it
// finished must be there, or, after a deletion, must not have been reported.)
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
        const pid_t saver = startSaver(app, reported, 1000);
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
        int status = 0;
        waitpid(saver, &status, 0);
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
        EXPECT_GT(saves, 5);  // the saver did run alongside
        if (what == "delete all") EXPECT_EQ(after, 0);  // nothing to save into any more
        EXPECT_EQ(lost, 0) << "of " << saves << " reported saves";
        if (what != "delete all") expectStoreSound(app);
        std::printf("%s: %d done, %d saves reported stored (%d after the last), %d lost\n", c.what, done, saves,
                    after, lost);
    }
}

// A restore stopped at each of its steps, laid out on disk as it leaves
// them: before its marker the next Open drops the staged copies, after it the
// next Open completes the restore; either way rows and comment files agree.
TEST(Faults, RestoreStoppedAtEachStepIsSettledByOpen) {
    RestoreScene scene(40);
    struct Case { const char* what; bool marked; int swapped; bool restored; bool rows = true; };
    // swapped: 0 nothing, 1 rows installed, 2 live folder moved aside, 3 folders swapped
    const Case cases[] = {
        {"staged, no marker", false, 0, false},
        {"staged rows only, no marker", false, -1, false},
        {"staged comment files only, no marker", false, 0, false, false},
        {"marker written", true, 0, true},
        {"rows installed", true, 1, true},
        {"live comment folder moved aside", true, 2, true},
        {"folders swapped, old one not yet removed", true, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempApp app;
        copyTree(scene.live, app);
        const std::string stagedDb = app.path("dat/Hexlore.db.restore~");
        const std::string staged = app.path("Hexlore_f.restore~"), live = app.path("Hexlore_f"),
                          old = app.path("Hexlore_f.old~");
        if (c.rows) fs::copy_file(scene.folder + "Hexlore.db", stagedDb);
        if (c.swapped != -1) {
            fs::create_directories(staged);
            for (const std::string& n : rtfNames(scene.folder + "Hexlore_f"))
                fs::copy_file(scene.folder + "Hexlore_f/" + n, staged + "/" + n);
        }
        if (c.marked) hex::writeFileAtomic(app.path("dat/Hexlore.db.restore-ready"), "restore\r\n");
        if (c.swapped >= 1) {
            fs::copy_file(stagedDb, app.db(), fs::copy_options::overwrite_existing);
            fs::remove(stagedDb);
        }
        if (c.swapped >= 2) fs::rename(live, old);
        if (c.swapped >= 3) fs::rename(staged, live);
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
        EXPECT_EQ(RestoreScene::state(app), c.restored ? scene.after : scene.before);
        EXPECT_EQ(rtfNames(live), c.restored ? scene.filesAfter : scene.filesBefore);
        EXPECT_TRUE(fs::exists(app.path("Hexlore_f/keep.txt")));
        expectEveryCommentPresent(app);
        expectNoRestoreLeftovers(app);
    }
}

// A restore past its marker that cannot be finished keeps the store closed:
// nothing may be saved into cases about to be replaced. The next Open that can
// finish it does.
TEST(Faults, AnUnfinishableRestoreKeepsTheStoreClosed) {
    RestoreScene scene(10);
    TempApp app;
    copyTree(scene.live, app);
    hex::writeFileAtomic(app.path("dat/Hexlore.db.restore~"), std::string(5000, 'x'));  // unreadable
    fs::copy(scene.folder + "Hexlore_f", app.path("Hexlore_f.restore~"));
    fs::remove(app.path("Hexlore_f.restore~/save.txt"));
    hex::writeFileAtomic(app.path("dat/Hexlore.db.restore-ready"), "restore\r\n");
    const std::string before = readBytes(app.db());
    MRecordBase s;
    EXPECT_EQ(s.Open(app.db(), false, app.dir()), -1);
    EXPECT_EQ(s.lastError.rfind("上次的还原没有完成：", 0), 0u) << s.lastError;
    TRecordData r = sampleCase("不该存");
    EXPECT_EQ(s.Insert(r), -1);
    EXPECT_TRUE(readBytes(app.db()) == before);
    EXPECT_EQ(rtfNames(app.path("Hexlore_f")), scene.filesBefore);
    fs::copy_file(scene.folder + "Hexlore.db", app.path("dat/Hexlore.db.restore~"), fs::copy_options::overwrite_existing);
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
    EXPECT_EQ(RestoreScene::state(app), scene.after);
    expectEveryCommentPresent(app);
}

// --- two running copies, and kills at named file steps ---------------------------

namespace {

// The step a child stops at, and how many times it is passed first.
std::string stopStep;
int stopAfter = 0;
int stopFd = -1;      // when set, the child writes one byte there and sleeps
void stopAtStep(const char* step) {
    if (stopStep != step || stopAfter-- > 0) return;
    if (stopFd >= 0) {
        const char b = 1;
        if (::write(stopFd, &b, 1) != 1) _exit(9);
        usleep(400000);  // long enough for the other copy to start and wait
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
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t first = fork();
        if (first == 0) {
            close(fds[0]);
            stopStep = "compact:temp-committed";
            stopAfter = 0;
            stopFd = fds[1];
            hex::StoreStepHook = stopAtStep;
            MRecordBase s;
            if (s.Open(app.db(), false, app.dir()) != 0) _exit(2);
            _exit(s.Compact(nullptr) == 2000 ? 0 : 3);
        }
        close(fds[1]);
        char b = 0;
        ASSERT_EQ(read(fds[0], &b, 1), 1);
        close(fds[0]);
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

// A restore of one copy dies at each of its file steps past its point of no
// return while another copy has the store open: the other copy's save is
// refused, saying why, and the next start finishes the restore as if no save
// had been tried.
TEST(Copies, ASaveBesideARestoreKilledAtEachStep) {
    RestoreScene scene(30);
    const char* steps[] = {"restore:marker", "restore:installed", "restore:staged-removed",
                           "restore:live-folder-aside", "restore:folders-swapped", "restore:comments-regenerated"};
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
        EXPECT_EQ(other.Insert(r), -1);
        EXPECT_NE(other.lastError.find("还原还没有完成"), std::string::npos) << other.lastError;
        MRecordBase next;
        ASSERT_EQ(next.Open(app.db(), false, app.dir()), 0) << next.lastError;
        EXPECT_EQ(RestoreScene::state(app), scene.after);
        expectNoRestoreLeftovers(app);
        expectStoreSound(app);
    }
}

// A restore killed while its marker is half written leaves nothing behind
// once a store has opened, and the old cases stay.
TEST(Copies, ARestoreKilledWritingItsMarkerLeavesNothing) {
    RestoreScene scene(10);
    TempApp app, bk;
    copyTree(scene.live, app);
    copyTree(scene.backup, bk);
    ASSERT_TRUE(killAtStep("restore:marker-written-aside", 0, [&] {
        MRecordBase s;
        if (s.Open(app.db(), false, app.dir()) == 0) s.Restore(bk.dir() + "bk/");
    }));
    ASSERT_TRUE(fs::exists(app.path("dat/Hexlore.db.restore-ready.tmp~")));
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
    EXPECT_EQ(RestoreScene::state(app), scene.before);
    expectNoRestoreLeftovers(app);
    EXPECT_TRUE(s.Restore(bk.dir() + "bk/")) << s.lastError;
    EXPECT_EQ(RestoreScene::state(app), scene.after);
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
        EXPECT_GT(rtfNames(app.path("Hexlore_f")).size(), 4u);  // the import had written files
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
    struct Case { const char* what; bool killed; };
    const Case cases[] = {{"rolled back", false}, {"killed before its commit", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempApp app;
        copyTree(base, app);
        const int code = inChild([&] {
            hex::SqliteDb db;
            if (!db.Open(app.db(), hex::SqliteDb::Mode::ReadWrite, hex::BulkJournalVfs()) ||
                !db.Exec("pragma cache_size=8") || !db.Exec("begin immediate") ||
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
