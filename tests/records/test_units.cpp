// A case and its comment file change as one unit: every store operation that
// changes rows and files is killed at each of its steps in a child process,
// and the live store's Open must then show every case in one committed
// state, row and file byte for byte, no comment file that no case names, and
// the user's own files in the comment folder untouched. The same table runs
// where hard links and rename flags are refused, and beside another running
// copy that saves all the time.
#include <fcntl.h>
#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "RecordTestUtil.h"
#include "records/SqliteDb.h"

using namespace rectest;

// Hard links and rename flags, refused on request (as on exFAT, vfat or
// NFS): nothing the store relies on may need them.
namespace {
bool refuseLinks = false;
}
extern "C" int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
    if (refuseLinks) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_linkat, olddirfd, oldpath, newdirfd, newpath, flags));
}
extern "C" int link(const char* oldpath, const char* newpath) { return linkat(AT_FDCWD, oldpath, AT_FDCWD, newpath, 0); }
extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags) {
    if (refuseLinks && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath, flags));
}

namespace {

// A comment as the comment editor writes it: its text with a picture the
// plain text does not hold, so that a file written again from the row's
// text is told from the one saved.
std::string pictureComment(const std::string& text) {
    std::string rtf = hex::RtfFromPlainText(text);
    const size_t end = rtf.rfind('}');
    rtf.insert(end, "{\\pict\\pngblip\\picw1\\pich1 89504e470d0a1a0a0000000d49484452}");
    return rtf;
}

// The bytes a case's comment file must hold for its stored text: the saved
// picture comment, or for an imported case the file written from its text.
std::string expectedBytes(const std::string& text) {
    return text.rfind("导入", 0) == 0 ? hex::RtfFromPlainText(text) : pictureComment(text);
}

MRecordBase::CommentWriter writerOf(const std::string& text) {
    return [text](const std::string& path) { return hex::writeFileAtomic(path, pictureComment(text)); };
}

const std::map<std::string, std::string> kUserFiles = {
    {"我的.rtf", "{\\rtf1 用户自己的文件}"}, {"草稿.tmp~", "草稿"}, {"keep.txt", "not a comment"}};

// "name|text" of every case in id order.
std::vector<std::string> caseState(const TempApp& app) {
    std::vector<std::string> out;
    if (!fs::exists(app.db())) return out;
    for (const auto& r : sql(app.db(), "select name||'|'||remarkText from case_data order by id")) out.push_back(r[0]);
    return out;
}

// The store as a user finds it after Open: each case whole, nothing stray.
// knownCases: the cases that must be there as one of the given states
// (empty: any, when another copy saves meanwhile).
void expectWholeCases(const TempApp& app, const std::vector<std::vector<std::string>>& states, bool userFiles = true) {
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
    EXPECT_EQ(sqlOne(app.db(), "pragma integrity_check"), "ok");
    if (!states.empty()) {
        const auto now = caseState(app);
        EXPECT_TRUE(std::find(states.begin(), states.end(), now) != states.end())
            << "a state that was never committed: " << now.size() << " cases";
    }
    std::set<std::string> named;
    for (const auto& row : sql(app.db(), "select remarkFile,remarkText from case_data")) {
        named.insert(row[0] + ".rtf");
        const std::string path = s.CommentPath(row[0]);
        ASSERT_TRUE(fs::exists(path)) << "a case without its comment file: " << row[0];
        EXPECT_EQ(readBytes(path), expectedBytes(row[1])) << "a case and a comment of another state: " << row[0];
    }
    EXPECT_EQ(sqlInt(app.db(), "select count(*) from (select 1 from case_data group by remarkFile having count(*)>1)"),
              0);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(app.path("Hexlore_f"), ec)) {
        const std::string name = e.path().filename().string();
        if (kUserFiles.count(name)) continue;
        if (e.is_directory()) {
            EXPECT_TRUE(fs::is_empty(e.path())) << "staged files left: " << name;
            continue;
        }
        EXPECT_TRUE(named.count(name)) << "a file no case names: " << name;
    }
    for (const auto& [name, bytes] : kUserFiles)
        if (userFiles) EXPECT_EQ(readBytes(app.path("Hexlore_f/" + name)), bytes) << "the user's file changed: " << name;
}

// The scene every operation starts from: six cases saved through the store
// with picture comments, backed up; then two edited, one deleted, one added,
// and the user's own files in the comment folder. An import source of three cases.
struct Scene {
    TempApp live, backup, source;
    std::string backupFolder;
    Scene() {
        backupFolder = backup.dir() + "bk/";
        fs::create_directories(backupFolder);
        MRecordBase s;
        EXPECT_EQ(s.Open(live.db(), false, live.dir()), 0);
        for (int i = 0; i < 6; ++i) {
            TRecordData r = sampleCase("案" + std::to_string(i), i);
            r.remarkText = "评语" + std::to_string(i);
            EXPECT_GT(s.InsertWithComment(r, writerOf(r.remarkText)), 0) << s.lastError;
        }
        EXPECT_TRUE(s.Backup(backupFolder)) << s.lastError;
        for (int id : {1, 2}) {
            TRecordData r;
            EXPECT_TRUE(s.SelectById(id, r));
            r.remarkText = "改过的评语" + std::to_string(id);
            EXPECT_TRUE(s.UpdateWithComment(id, r, s.CommentPath(r.remarkFile), writerOf(r.remarkText)));
        }
        TRecordData gone;
        EXPECT_TRUE(s.SelectById(4, gone));
        EXPECT_TRUE(s.DeleteWithComment(4, s.CommentPath(gone.remarkFile)));
        TRecordData added = sampleCase("后加", 30);
        added.remarkText = "后加的评语";
        EXPECT_GT(s.InsertWithComment(added, writerOf(added.remarkText)), 0);
        for (const auto& [name, bytes] : kUserFiles) hex::writeFileAtomic(live.path("Hexlore_f/" + name), bytes);
        MRecordBase src;
        EXPECT_EQ(src.Open(source.db(), false, source.dir()), 0);
        for (int i = 0; i < 3; ++i) {
            TRecordData r = sampleCase("案" + std::to_string(i), i);  // names this store holds already
            r.remarkText = "导入" + std::to_string(i);
            EXPECT_GT(src.Insert(r), 0);
        }
    }
};

struct Operation {
    const char* what;
    std::function<bool(MRecordBase& s, const Scene& scene)> run;
};

const std::vector<Operation>& operations() {
    static const std::vector<Operation> ops = {
        {"save a new case",
         [](MRecordBase& s, const Scene&) {
             TRecordData r = sampleCase("新案", 40);
             r.remarkText = "新案的评语";
             return s.InsertWithComment(r, writerOf(r.remarkText)) > 0;
         }},
        {"edit a case",
         [](MRecordBase& s, const Scene&) {
             TRecordData r;
             if (!s.SelectById(3, r)) return false;
             r.remarkText = "再改的评语";
             return s.UpdateWithComment(3, r, s.CommentPath(r.remarkFile), writerOf(r.remarkText));
         }},
        {"delete a case",
         [](MRecordBase& s, const Scene&) {
             TRecordData r;
             return s.SelectById(5, r) && s.DeleteWithComment(5, s.CommentPath(r.remarkFile));
         }},
        {"import", [](MRecordBase& s, const Scene& scene) { return s.ImportDatabase(scene.source.db(), nullptr) == 3; }},
        {"delete everything", [](MRecordBase& s, const Scene&) { return s.DeleteAllData(); }},
        {"compaction", [](MRecordBase& s, const Scene&) { return s.Compact(nullptr) > 0; }},
        {"backup",
         [](MRecordBase& s, const Scene& scene) {
             const std::string to = scene.backup.dir() + "again/";
             fs::create_directories(to);
             return s.Backup(to);
         }},
        {"restore", [](MRecordBase& s, const Scene& scene) { return s.Restore(scene.backupFolder); }},
    };
    return ops;
}

int stepsPassed = 0;
int killAt = -1;
void countOrKill(const char*) {
    if (stepsPassed++ == killAt) raise(SIGKILL);
}

// Runs an operation in a child on app, killed at its step `at` (-1: not at
// all): the number of steps it passed, or -1 when it was killed or failed.
int runOperation(const Operation& op, const TempApp& app, const Scene& scene, int at) {
    const int code = inChild([&] {
        stepsPassed = 0;
        killAt = at;
        hex::StoreStepHook = countOrKill;
        MRecordBase s;
        if (s.Open(app.db(), false, app.dir()) != 0) return 250;
        if (!op.run(s, scene)) {
            if (at < 0) std::fprintf(stderr, "%s: %s\n", op.what, s.lastError.c_str());
            return 251;
        }
        return std::min(stepsPassed, 200);
    });
    return code >= 0 && code < 250 ? code : -1;
}

// A copy of the scene's store to work on.
void copyLive(const Scene& scene, const TempApp& app) {
    fs::copy(scene.live.dir(), app.dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Another running copy that saves cases with picture comments until told to stop.
class NonStopSaver {
public:
    explicit NonStopSaver(const TempApp& app) : stop_(app.path("stop-saver")) {
        pid_ = fork();
        if (pid_ != 0) return;
        MRecordBase s;
        if (s.Open(app.db(), false, app.dir()) != 0) _exit(2);
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);  // a deadlock guard only
        for (int i = 0; !fs::exists(stop_) && std::chrono::steady_clock::now() < end; ++i) {
            TRecordData r = sampleCase("存" + std::to_string(i), i % 60);
            r.remarkText = "存的评语" + std::to_string(i);
            if (s.InsertWithComment(r, writerOf(r.remarkText)) < 0 && s.IdsChanged()) s.Resync();
        }
        _exit(0);
    }
    ~NonStopSaver() {
        hex::writeFileAtomic(stop_, "stop");
        int status = 0;
        waitpid(pid_, &status, 0);
        fs::remove(stop_);
    }

private:
    std::string stop_;
    pid_t pid_ = -1;
};

enum class Setting { Plain, NoLinks, BesideASaver };

void killAtEveryStep(Setting setting) {
    const Scene scene;
    refuseLinks = setting == Setting::NoLinks;
    struct Reset {
        ~Reset() { refuseLinks = false; }
    } reset;
    int runs = 0;
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.what);
        // Uncut, to learn its steps and the state it ends in.
        TempApp whole;
        copyLive(scene, whole);
        const auto before = caseState(whole);
        const int steps = runOperation(op, whole, scene, -1);
        ASSERT_GT(steps, 0) << "the operation failed or passed no step";
        std::printf("%s: %d steps\n", op.what, steps);
        const auto after = caseState(whole);
        for (int at = 0; at < steps; ++at) {
            SCOPED_TRACE(at);
            TempApp app;
            copyLive(scene, app);
            fs::remove_all(scene.backup.dir() + "again");
            if (setting == Setting::BesideASaver) {
                const NonStopSaver saver(app);
                usleep(20000);
                runOperation(op, app, scene, at);
            } else {
                runOperation(op, app, scene, at);
            }
            ++runs;
            // A deleted store is opened anew, empty.
            expectWholeCases(app, setting == Setting::BesideASaver
                                      ? std::vector<std::vector<std::string>>{}
                                      : std::vector<std::vector<std::string>>{before, after, {}});
            if (setting != Setting::BesideASaver && std::string(op.what) != "delete everything") {
                const auto now = caseState(app);
                EXPECT_TRUE(now == before || now == after);
            }
            // A backup cut short never looks complete; a complete one holds
            // exactly the files its cases name, as the store had them.
            const std::string again = scene.backup.dir() + "again/";
            if (fs::exists(again + "Hexlore_f/save.txt")) {
                for (const auto& row : sql(again + "Hexlore.db", "select remarkFile,remarkText from case_data"))
                    EXPECT_EQ(readBytes(again + "Hexlore_f/" + row[0] + ".rtf"), expectedBytes(row[1]));
            }
        }
    }
    std::printf("%d kills, each followed by Open\n", runs);
}

}  // namespace

TEST(Units, KilledAtEveryStepEachCaseIsOneCommittedState) { killAtEveryStep(Setting::Plain); }

TEST(Units, KilledAtEveryStepWithoutLinksOrRenameFlags) { killAtEveryStep(Setting::NoLinks); }

TEST(Units, KilledAtEveryStepBesideACopySavingNonStop) { killAtEveryStep(Setting::BesideASaver); }

// A refused commit (another program reads the store) after the comment was
// written: the case keeps its old row and its old comment, and says why.
TEST(Units, AnEditRefusedAtItsCommitKeepsTheOldComment) {
    for (bool noLinks : {false, true}) {
        SCOPED_TRACE(noLinks);
        refuseLinks = noLinks;
        TempApp app;
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
        TRecordData r = sampleCase("读", 1);
        r.remarkText = "原来的评语";
        ASSERT_GT(s.InsertWithComment(r, writerOf(r.remarkText)), 0);
        const std::string path = s.CommentPath(r.remarkFile);
        const std::string oldBytes = readBytes(path);
        // Another program holds a read lock from the moment the comment is written.
        sqlite3* reader = nullptr;
        static sqlite3** held;
        held = &reader;
        static std::string dbPath;
        dbPath = app.db();
        hex::StoreStepHook = [](const char* step) {
            if (std::string(step) != "save:comment-written") return;
            sqlite3_open(dbPath.c_str(), held);
            sqlite3_exec(*held, "begin; select count(*) from case_data;", nullptr, nullptr, nullptr);
        };
        TRecordData edited = r;
        edited.remarkText = "编辑后的评语";
        const bool saved = s.UpdateWithComment(r.id, edited, path, writerOf(edited.remarkText));
        hex::StoreStepHook = nullptr;
        sqlite3_exec(reader, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
        refuseLinks = false;
        if (saved) {
            // SQLite waited for the reader: then the whole edit is there.
            EXPECT_EQ(readBytes(path), pictureComment("编辑后的评语"));
        } else {
            EXPECT_FALSE(s.lastError.empty());
            EXPECT_EQ(readBytes(path), oldBytes);
            EXPECT_EQ(sqlOne(app.db(), "select remarkText from case_data"), "原来的评语");
        }
        expectWholeCases(app, {}, false);
    }
}

// A store as the previous version could leave it: two cases naming one
// comment file. Open gives the case that is not the file's a file of its
// own (from the file's bytes when it holds that case's text, else from its
// row's text); deleting or editing one never touches the other's comment.
TEST(Units, TwoCasesThatShareAFileGetOneEachAndStayApart) {
    struct Case {
        const char* what;
        std::string fileText;  // what the shared file holds
    };
    const Case cases[] = {{"the file is the first case's", "甲的评语"},
                          {"the file is the second case's", "乙的评语"},
                          {"both cases hold the file's text", "同样的评语"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempApp app;
        {
            // Rows written the way that version wrote them: plain inserts.
            MRecordBase old;
            ASSERT_EQ(old.Open(app.db(), false, app.dir()), 0);
            TRecordData a = sampleCase("甲", 1), b = sampleCase("乙", 2);
            a.remarkFile = b.remarkFile = "共用_201705071301";
            a.remarkText = "甲的评语";
            b.remarkText = "乙的评语";
            if (c.fileText == "同样的评语") a.remarkText = b.remarkText = c.fileText;
            ASSERT_GT(old.Insert(a), 0);
            ASSERT_GT(old.Insert(b), 0);
            hex::writeFileAtomic(app.path("Hexlore_f/共用_201705071301.rtf"), pictureComment(c.fileText));
        }
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
        TRecordData a, b;
        ASSERT_TRUE(s.SelectById(1, a) && s.SelectById(2, b));
        ASSERT_NE(a.remarkFile, b.remarkFile);
        // The case the file belongs to keeps it, bytes and all.
        const TRecordData& owner = c.fileText == "乙的评语" ? b : a;
        EXPECT_EQ(owner.remarkFile, "共用_201705071301");
        EXPECT_EQ(readBytes(s.CommentPath(owner.remarkFile)), pictureComment(c.fileText));
        const TRecordData& other = &owner == &a ? b : a;
        const std::string otherBytes = readBytes(s.CommentPath(other.remarkFile));
        EXPECT_EQ(hex::RtfPlainText(otherBytes), other.remarkText);
        if (c.fileText == "同样的评语") EXPECT_EQ(otherBytes, pictureComment(c.fileText));
        // Editing one leaves the other's file as it was; deleting one too.
        TRecordData edited = owner;
        edited.remarkText = "新的评语";
        ASSERT_TRUE(s.UpdateWithComment(owner.id, edited, s.CommentPath(owner.remarkFile), writerOf("新的评语")));
        EXPECT_EQ(readBytes(s.CommentPath(other.remarkFile)), otherBytes);
        ASSERT_TRUE(s.DeleteWithComment(owner.id, s.CommentPath(owner.remarkFile)));
        EXPECT_EQ(readBytes(s.CommentPath(other.remarkFile)), otherBytes);
        EXPECT_FALSE(fs::exists(s.CommentPath(owner.remarkFile)));
    }
}

namespace {

// Runs fn in a child that, when it reaches `step`, says so on a pipe and
// holds still for a while (holding whatever it holds there) before going on.
class PausedChild {
public:
    template <class Fn>
    PausedChild(const char* step, Fn fn) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            pauseStep = step;
            pauseFd = fds[1];
            hex::StoreStepHook = [](const char* s) {
                if (pauseFd < 0 || pauseStep != s) return;
                const char b = 1;
                if (::write(pauseFd, &b, 1) != 1) _exit(9);
                ::close(pauseFd);
                pauseFd = -1;
                usleep(400000);  // long enough for the other copy to start and wait
            };
            _exit(fn());
        }
        close(fds[1]);
        char b = 0;
        reached_ = read(fds[0], &b, 1) == 1;
        close(fds[0]);
    }
    bool Reached() const { return reached_; }
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static inline std::string pauseStep;
    static inline int pauseFd = -1;
    pid_t pid_ = -1;
    bool reached_ = false;
};

int restoreIn(const TempApp& app, const std::string& folder) {
    MRecordBase s;
    if (s.Open(app.db(), false, app.dir()) != 0) return 2;
    if (s.Restore(folder)) return 0;
    std::fprintf(stderr, "restore: %s\n", s.lastError.c_str());
    return 1;
}

}  // namespace

// Another running copy, whose store was open before the restore began,
// compacts or exports while the restore is paused at each of its steps (and
// unpaused, at random moments): the restore either says it failed and
// changed nothing, or succeeds with every case and its comment whole; the
// other copy's work never touches the restore's files.
TEST(Units, ACompactionOrAnExportDuringARestoreMixesNothing) {
    const Scene scene;
    TempApp whole;
    copyLive(scene, whole);
    const auto before = caseState(whole);
    ASSERT_EQ(inChild([&] { return restoreIn(whole, scene.backupFolder); }), 0);
    const auto after = caseState(whole);
    const char* steps[] = {"restore:staged",           "restore:marker",  "restore:installed",      "restore:staged-removed",
                           "restore:comment-moved-in", "unit:files-done", "restore:folders-swapped"};
    std::mt19937 rng(59);
    for (const char* other : {"compaction", "export"}) {
        for (int k = 0; k < 11; ++k) {
            const bool paused = k < 7;
            SCOPED_TRACE(std::string(other) + (paused ? std::string(" paused at ") + steps[k] : " unpaused"));
            TempApp app, out;
            copyLive(scene, app);
            MRecordBase keeper;  // the other copy, open before the restore begins
            ASSERT_EQ(keeper.Open(app.db(), false, app.dir()), 0);
            const std::string exported = out.path("导出.db");
            auto work = [&] {
                return std::string(other) == "compaction" ? (keeper.Compact(nullptr) > 0 ? 0 : 1)
                                                          : (keeper.ExportDatabase(exported, {}, true, nullptr) > 0 ? 0 : 1);
            };
            int restored = -1, worked = -1;
            if (paused) {
                PausedChild restorer(steps[k], [&] { return restoreIn(app, scene.backupFolder); });
                ASSERT_TRUE(restorer.Reached());
                worked = inChild(work);
                restored = restorer.Wait();
            } else {
                const pid_t restorer = fork();
                if (restorer == 0) _exit(restoreIn(app, scene.backupFolder));
                usleep(rng() % 60000);
                worked = inChild(work);
                int status = 0;
                waitpid(restorer, &status, 0);
                restored = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            EXPECT_TRUE(restored == 0 || restored == 1);
            expectWholeCases(app, {before, after});
            EXPECT_EQ(caseState(app), restored == 0 ? after : before);
            if (fs::exists(exported)) {
                const int n = sqlInt(exported, "select count(*) from case_data");
                // (An export that failed, saying so, leaves its new file with no cases.)
                if (worked != 0) EXPECT_EQ(n, 0);
                else EXPECT_TRUE(n == static_cast<int>(before.size()) || n == static_cast<int>(after.size())) << n;
            }
        }
    }
}

// The user's own files in the comment folder, and whatever stands where a
// restore of an older version put things aside, never stop a restore and
// are never moved or removed, also where rename flags and hard links are
// refused; restoring twice works the same.
TEST(Units, RestoresLeaveTheUsersFilesAndStrayNamesAlone) {
    for (bool noLinks : {false, true}) {
        SCOPED_TRACE(noLinks);
        const Scene scene;
        TempApp app;
        copyLive(scene, app);
        hex::writeFileAtomic(app.path("Hexlore_f.old~"), "a file of the user's");
        refuseLinks = noLinks;
        for (int round = 0; round < 2; ++round) {
            MRecordBase s;
            ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
            EXPECT_TRUE(s.Restore(scene.backupFolder)) << s.lastError;
            TRecordData r = sampleCase("还原后", 50 + round);
            r.remarkText = "还原后存的" + std::to_string(round);
            MRecordBase next;
            ASSERT_EQ(next.Open(app.db(), false, app.dir()), 0) << next.lastError;
            EXPECT_GT(next.InsertWithComment(r, writerOf(r.remarkText)), 0) << next.lastError;
        }
        refuseLinks = false;
        EXPECT_EQ(readBytes(app.path("Hexlore_f.old~")), "a file of the user's");
        expectWholeCases(app, {});
    }
}

// A restore writes the comments it brings back over the live files where
// they are. Killed while writing one (the file cut short, or its start new
// and the rest still the longer old comment's), the next Open writes it
// whole. A comment file that is also reached by another name (a second name
// the user gave it outside the folder, or a link in its place) becomes a
// file of its own, and what the other name leads to is left as it was.
TEST(Units, ARestoreCutOffWhileWritingACommentIsWrittenWholeAtOpen) {
    const Scene scene;
    TempApp whole;
    copyLive(scene, whole);
    ASSERT_EQ(inChild([&] { return restoreIn(whole, scene.backupFolder); }), 0);
    const auto restored = caseState(whole);
    // Cases 1 and 2 were edited since the backup: the restore writes theirs back.
    auto fileOf = [](const TempApp& app, int id) {
        return app.path("Hexlore_f/" + sqlOne(app.db(), "select remarkFile from case_data where id=" + std::to_string(id)) +
                        ".rtf");
    };
    {
        TempApp app;
        copyLive(scene, app);
        const std::string one = fileOf(app, 1), two = fileOf(app, 2);
        static const char* const stopAt = "restore:staged-removed";
        const int code = inChild([&] {
            hex::StoreStepHook = [](const char* step) {
                if (std::string(step) == stopAt) raise(SIGKILL);
            };
            return restoreIn(app, scene.backupFolder);
        });
        EXPECT_LT(code, 0) << "the restore was not cut off";
        // What a kill inside the writes leaves: one file longer and not a
        // comment yet, one cut short.
        hex::writeFileAtomic(one, std::string(4000, 'x'));
        hex::writeFileAtomic(two, "{\\rtf1");
        expectWholeCases(app, {restored});
    }
    {
        TempApp app;
        copyLive(scene, app);
        const std::string one = fileOf(app, 1), two = fileOf(app, 2);
        const std::string oneBefore = readBytes(one), twoBefore = readBytes(two);
        const std::string secondName = app.path("第二个名字.rtf"), linked = app.path("链到的文件.rtf");
        fs::create_hard_link(one, secondName);
        fs::rename(two, linked);
        fs::create_symlink(linked, two);
        ASSERT_EQ(inChild([&] { return restoreIn(app, scene.backupFolder); }), 0);
        expectWholeCases(app, {restored});
        EXPECT_FALSE(fs::is_symlink(two));
        EXPECT_EQ(readBytes(secondName), oneBefore);
        EXPECT_EQ(readBytes(linked), twoBefore);
    }
}

// A restore the previous version of the program was killed in, past the
// point it wrote its marker, at each of the states it could leave: the next
// Open finishes it (every case of the backup whole, row and file), writes
// are allowed again, and the user's files are where they were.
TEST(Units, ARestoreAnOlderVersionLeftHalfDoneIsFinished) {
    const Scene scene;
    TempApp whole;
    copyLive(scene, whole);
    ASSERT_EQ(inChild([&] { return restoreIn(whole, scene.backupFolder); }), 0);
    const auto restored = caseState(whole);
    const std::string backupDb = scene.backupFolder + "Hexlore.db", backupComments = scene.backupFolder + "Hexlore_f";
    const int64_t target = 987654321;
    struct State {
        const char* what;
        bool rowsIn;           // the install gave the file the backup's rows
        bool stagedDbLeft;     // the staged rows were not yet removed
        const char* folders;   // "beside", "aside" (live put aside, staged not yet in), "swapped", "moving-in"
    };
    const State states[] = {
        {"marker written", false, true, "beside"},
        {"rows installed", true, true, "beside"},
        {"staged rows removed", true, false, "beside"},
        {"live folder put aside", true, false, "aside"},
        {"folders swapped", true, false, "swapped"},
        {"files moving in", true, false, "moving-in"},
    };
    for (const State& st : states) {
        SCOPED_TRACE(st.what);
        TempApp app;
        copyLive(scene, app);
        if (st.stagedDbLeft) fs::copy_file(backupDb, app.db() + ".restore~");
        if (st.rowsIn) {
            fs::copy_file(backupDb, app.db(), fs::copy_options::overwrite_existing);
            sql(app.db(), "pragma application_id=" + std::to_string(target));
        }
        hex::writeFileAtomic(app.db() + ".restore-ready", "restore " + std::to_string(target) + "\r\n");
        const std::string live = app.path("Hexlore_f"), beside = app.path("Hexlore_f.restore~");
        const std::string folders = st.folders;
        auto stageBackupFiles = [&](const std::string& to) {
            fs::create_directories(to);
            for (const auto& e : fs::directory_iterator(backupComments))
                if (e.path().extension() == ".rtf") fs::copy_file(e.path(), to + "/" + e.path().filename().string());
        };
        if (folders == "beside") {
            stageBackupFiles(beside);
        } else if (folders == "aside") {
            stageBackupFiles(beside);
            fs::rename(live, app.path("Hexlore_f.old~"));
        } else if (folders == "swapped") {
            stageBackupFiles(beside);
            fs::rename(live, app.path("Hexlore_f.old~"));
            fs::rename(beside, live);
        } else {
            stageBackupFiles(live + "/.restore-in~");
        }
        // What the user keeps in the folder beside the comments goes back
        // into it; a comment or temporary file the older version had put
        // aside with the folder counts as its own, as it did there.
        std::map<std::string, std::string> userFiles = kUserFiles;
        if (folders == "aside" || folders == "swapped") {
            userFiles.erase("我的.rtf");
            userFiles.erase("草稿.tmp~");
        }
        {
            MRecordBase s;
            ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
            TRecordData r = sampleCase("还原后", 50);
            r.remarkText = "还原后存的";
            EXPECT_GT(s.InsertWithComment(r, writerOf(r.remarkText)), 0) << s.lastError;
        }
        EXPECT_FALSE(fs::exists(app.db() + ".restore-ready"));
        EXPECT_FALSE(fs::exists(app.db() + ".restore~"));
        EXPECT_FALSE(fs::exists(beside));
        EXPECT_FALSE(fs::exists(app.path("Hexlore_f.old~")));
        auto expected = restored;
        expected.push_back("还原后|还原后存的");
        EXPECT_EQ(caseState(app), expected);
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
        for (const auto& row : sql(app.db(), "select remarkFile,remarkText from case_data"))
            EXPECT_EQ(readBytes(s.CommentPath(row[0])), expectedBytes(row[1])) << row[0];
        for (const auto& [name, bytes] : userFiles)
            EXPECT_EQ(readBytes(app.path("Hexlore_f/" + name)), bytes) << "the user's file: " << name;
        if (!st.rowsIn) expectWholeCases(app, {expected});
    }
}

// An edit the previous version was killed in kept the old comment beside the
// file as "<name>.rtf.old.tmp~": the next Open keeps whichever of the two the
// row holds the text of, and leaves such a file of no case alone.
TEST(Units, AnEditAnOlderVersionLeftHalfDoneKeepsTheRowsComment) {
    struct Row {
        const char* what;
        bool rowChanged;  // the edit's row was committed
        bool fileChanged; // the new comment had replaced the file
        bool ofACase;     // a case names the file
    };
    const Row rows[] = {
        {"killed after the new file, before the row", false, true, true},
        {"killed after the row", true, true, true},
        {"killed before the new file", false, false, true},
        {"no case's", false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempApp app;
        std::string base;
        {
            MRecordBase s;
            ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
            TRecordData r = sampleCase("改", 5);
            r.remarkText = "旧的评语";
            ASSERT_GT(s.InsertWithComment(r, writerOf(r.remarkText)), 0) << s.lastError;
            base = sqlOne(app.db(), "select remarkFile from case_data");
            if (row.rowChanged) sql(app.db(), "update case_data set remarkText='新的评语'");
            if (!row.ofACase) sql(app.db(), "update case_data set remarkFile='别的'");
        }
        const std::string file = app.path("Hexlore_f/" + base + ".rtf"), aside = file + ".old.tmp~";
        ASSERT_TRUE(fs::exists(file));
        fs::copy_file(file, aside);
        if (row.fileChanged) hex::writeFileAtomic(file, pictureComment("新的评语"));
        const std::string fileBefore = readBytes(file);
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
        if (!row.ofACase) {
            EXPECT_EQ(readBytes(file), fileBefore);
            EXPECT_TRUE(fs::exists(aside));
            continue;
        }
        EXPECT_EQ(readBytes(file), pictureComment(row.rowChanged ? "新的评语" : "旧的评语"));
        EXPECT_FALSE(fs::exists(aside));
    }
}

// A restore's committed unit that the disk refuses to finish at Open (here a
// folder stands where one of its comment files goes) keeps what it puts in
// place: the restore staging folder stays with the journal, and once the
// obstacle is gone the next Open puts every file in place.
TEST(Units, ARestoreUnitTheDiskRefusesKeepsItsStagedFilesForTheNextOpen) {
    TempApp app;
    std::string one, two;
    {
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
        for (const char* name : {"甲", "乙"}) {
            TRecordData r = sampleCase(name, 3);
            r.remarkText = std::string("旧的") + name;
            ASSERT_GT(s.InsertWithComment(r, writerOf(r.remarkText)), 0) << s.lastError;
        }
        TRecordData a, b;
        ASSERT_TRUE(s.SelectById(1, a) && s.SelectById(2, b));
        one = a.remarkFile;
        two = b.remarkFile;
    }
    // What a restore killed past its page copy leaves: rows already the
    // restored ones, journal rows, staged files.
    const std::string staging = app.path("Hexlore_f/.restore~/");
    fs::create_directories(staging);
    hex::writeFileAtomic(staging + one + ".rtf", pictureComment("新的甲"));
    hex::writeFileAtomic(staging + two + ".rtf", pictureComment("新的乙"));
    {
        hex::SqliteDb c;
        ASSERT_TRUE(c.Open(app.db(), hex::SqliteDb::Mode::ReadWrite) && c.Exec("begin immediate"));
        ASSERT_TRUE(c.Exec("update case_data set remarkText='新的'||name"));
        for (const std::string& base : {one, two})
            ASSERT_TRUE(hex::CommentFolder::Record(c, hex::CommentFolder::Op::Put, base,
                                                   std::string(hex::CommentFolder::kRestoreStaging) + base + ".rtf"));
        ASSERT_TRUE(c.Exec("commit"));
    }
    const std::string obstacle = app.path("Hexlore_f/" + one + ".rtf");
    fs::remove(obstacle);
    fs::create_directories(obstacle + "/inside");
    {
        MRecordBase s;
        s.Open(app.db(), false, app.dir());
    }
    EXPECT_TRUE(fs::exists(staging + one + ".rtf")) << "a staged file the journal still needs is gone";
    fs::remove_all(obstacle);
    expectWholeCases(app, {{"甲|新的甲", "乙|新的乙"}}, false);
}
