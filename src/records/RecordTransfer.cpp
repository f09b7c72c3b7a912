// Backup, restore, deleting everything, import, export and compaction of the
// case store. Every comment file they touch goes through CommentFolder.
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "common/NameCleaner.h"
#include "common/Rtf.h"
#include "common/TextUtil.h"
#include "records/BulkJournal.h"
#include "records/CarriedException.h"
#include "records/CaseColumns.h"
#include "records/CommentFolder.h"
#include "records/RecordBase.h"
#include "records/SqliteDb.h"

namespace fs = std::filesystem;
using hex::FolderFd;
using hex::FolderSync;
using hex::SqliteDb;
using hex::SqlStmt;

namespace {

void step(const char* name) { hex::StoreStep(name); }

const char* const kBusy = "案例数据库正被另一个程序使用，请稍后再试！";
const char* const kRestoring = "另一个正在运行的本软件正在还原案例数据，请等它完成后再试！";
const char* const kChanging = "另一个正在运行的本软件正在修改或删除案例数据，请稍后再试！";
// How long a backup waits for other running copies' saves to make way.
constexpr int kBackupLockWaitMs = 10000;

// For transactions that rewrite a whole store: with SQLite's small default
// cache, every few megabytes of changed pages cost a journal sync before
// they may be written out.
const char* const kBulkCache = "pragma cache_size=-65536";

// The comment folder's file helpers under the names this file has always used.
bool exists(const std::string& path) { return hex::FileExists(path); }
bool isDirectory(const std::string& path) { return hex::IsDirectory(path); }
std::string withSlash(std::string folder) { return hex::WithSlash(std::move(folder)); }
std::vector<std::string> rtfFiles(const std::string& folder) { return hex::RtfFiles(folder); }
bool removeFile(const std::string& path) { return hex::RemoveFile(path); }
void syncFolderOf(const std::string& path) { hex::SyncFolderOf(path); }
void syncFolder(const std::string& folder) { hex::SyncFolder(folder); }
bool copyChecked(int fromFolder, int toFolder, const std::string& name, bool viaTemp = true,
                 struct stat* copied = nullptr) {
    return hex::CopyChecked(fromFolder, toFolder, name, viaTemp, copied);
}
std::string bare(std::string folder) { return hex::Bare(std::move(folder)); }
bool named(const std::string& path) { return hex::Named(path); }
void removeTree(const std::string& path) { hex::RemoveTree(path); }
void removeOwnFolder(const std::string& path) { hex::RemoveOwnFolder(path); }
void moveBackUserEntries(const std::string& from, const std::string& to) { hex::MoveBackUserEntries(from, to); }
bool forEachFile(size_t n, const std::function<bool(size_t)>& work, const std::function<void(size_t)>& progress) {
    return hex::ForEachFile(n, work, progress);
}

// The journal files SQLite may leave beside a database.
void removeJournals(const std::string& dbFile) {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) removeFile(dbFile + suffix);
}

// A connection whose rollback journal is written in large pieces: sound
// only while the journal is synced before the database is written, which
// the setting here asks for whatever SQLite's default is.
bool openBulk(SqliteDb& c, const std::string& path, SqliteDb::Mode mode) {
    return c.Open(path, mode, hex::BulkJournalVfs()) && c.Exec("pragma synchronous=full");
}

// Copies a whole database through SQLite's backup interface, so the copy is
// a consistent database even while others use the source.
bool backupDatabase(SqliteDb& source, const std::string& target) {
    removeFile(target);
    removeJournals(target);
    SqliteDb dest;
    if (!dest.Open(target, SqliteDb::Mode::ReadWriteCreate)) return false;
    sqlite3_backup* b = sqlite3_backup_init(dest.Handle(), "main", source.Handle(), "main");
    const int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
    const int finish = b ? sqlite3_backup_finish(b) : SQLITE_ERROR;
    if (rc != SQLITE_DONE || finish != SQLITE_OK) {
        dest.Close();
        removeFile(target);
        removeJournals(target);
        return false;
    }
    return true;
}

// A new empty file whose name no other running copy can take: prefix, six
// random characters, suffix. "" when none can be made.
std::string uniqueFile(const std::string& prefix, const std::string& suffix) {
    std::string name = prefix + "XXXXXX" + suffix;
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return {};
    ::close(fd);
    return name;
}

// Whether a backup's comment folder carries the mark its backup writes last.
bool backupComplete(const std::string& comments) {
    std::string mark;
    return hex::readFileBytes(comments + "save.txt", mark) && hex::trim(mark) == "save";
}

const char* const kDataColumns = hex::kCaseColumnList;
const char* const kExtraColumnList = "PlatformId,verCode,primaryId,className,baseType";

// Copies the rows of both tables from one connection to another, values
// unchanged: every case row in id order and the first row of case_extra.
// `copied` receives the number of case rows inserted.
bool copyCaseRows(SqliteDb& from, SqliteDb& to, int64_t& copied) {
    copied = 0;
    auto copy = [&](const std::string& select, const std::string& insert, int cols, int64_t* count) {
        SqlStmt* in = from.Prepare(select);
        SqlStmt* out = to.Prepare(insert);
        if (!in || !out) return false;
        int rc;
        while ((rc = in->Step()) == SQLITE_ROW) {
            out->Reset();
            for (int k = 0; k < cols; ++k) out->BindColumnOf(k + 1, *in, k);
            if (out->Step() != SQLITE_DONE) {
                in->Reset();
                return false;
            }
            if (count) *count += to.Changes();
        }
        in->Reset();
        out->Reset();
        return rc == SQLITE_DONE;
    };
    return copy(std::string("select ") + kDataColumns + " from case_data order by id", hex::kCaseInsertSql,
                hex::kCaseColumnCount, &copied) &&
           copy(std::string("select ") + kExtraColumnList + " from case_extra limit 1",
                std::string("insert into case_extra(") + kExtraColumnList + ") values(?1,?2,?3,?4,?5)", 5, nullptr) &&
           // A last id below a stored id would make later saves collide.
           to.Exec("update case_extra set primaryId=(select max(id) from case_data) "
                   "where primaryId<(select coalesce(max(id),0) from case_data)");
}

// Shows a progress text when the percentage is a multiple of `every`, once per value.
struct Progress {
    IRecordProgress* sink;
    const char* head;
    std::string shown;
    int every = 10;
    void step(int count, int last) {
        if (!sink || last <= 0) return;
        const int64_t percent = static_cast<int64_t>(count) * 100 / last;
        if (percent % every != 0) return;
        std::string t = std::string(head) + std::to_string(percent) + "％";
        if (t != shown) {
            sink->ShowProgress(t);
            shown = std::move(t);
        }
    }
    void done() {
        if (sink) sink->ShowProgress(std::string(head) + "100％");
    }
};

// Held by a restore from before it stages anything until it returns, so that
// another running copy neither stages over its files nor takes them for the
// remains of a crash; the kernel lets go of it when the process ends. A
// backup holds it shared: it copies the rows and the comment files of one
// state, never a restore's half-way one.
// Its file goes with the last hold, removed while held alone: a copy that
// took the lock of a file removed meanwhile finds its path gone or another
// file there, and takes the lock of the file the path names now.
constexpr char kRestoreMark[] = "restore";

class StagingLock {
public:
    explicit StagingLock(const std::string& path, bool shared = false) : path_(path), shared_(shared) {
        for (int tries = 0; tries < 100; ++tries) {
            fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd_ < 0) return;  // a folder without room for it: nothing to tell
            if (::flock(fd_, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
                busy_ = errno == EWOULDBLOCK;
                ::close(fd_);
                fd_ = -1;
                return;
            }
            struct stat held {}, named {};
            if (::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino) {
                // A restore says so in the file while it holds it: the last
                // shared hold takes the lock alone for a moment too (to
                // remove the file), and that is no restore. What a killed
                // restore left there is cleared by the next hold.
                // (Where the disk refuses the mark, the lock still holds:
                // only a waiting copy's message is vaguer.)
                if (!shared) {
                    [[maybe_unused]] const ssize_t marked = ::pwrite(fd_, kRestoreMark, sizeof kRestoreMark - 1, 0);
                } else if (held.st_size > 0) {
                    [[maybe_unused]] const int cleared = ::ftruncate(fd_, 0);
                }
                return;
            }
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~StagingLock() {
        if (fd_ < 0) return;
        // A shared hold becomes the only one, or lets go (another holds it still).
        if (!shared_ || ::flock(fd_, LOCK_EX | LOCK_NB) == 0) ::unlink(path_.c_str());
        ::close(fd_);
    }
    StagingLock(const StagingLock&) = delete;
    StagingLock& operator=(const StagingLock&) = delete;
    // Another running copy is restoring.
    bool Busy() const { return busy_; }

private:
    std::string path_;
    bool shared_;
    int fd_ = -1;
    bool busy_ = false;
};

// A compaction's temporary file, held (flock) by the copy making it for as
// long as it is there: the compaction lets go of the store's write lock
// before the file's pages go in, and another copy's Open must not take the
// file for the remains of a compaction that died meanwhile.
class HeldFile {
public:
    HeldFile() = default;
    ~HeldFile() { Release(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    void Hold(const std::string& path) {
        Release();
        fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX | LOCK_NB);
    }
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    static bool HeldElsewhere(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return false;
        const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }

private:
    int fd_ = -1;
};

void addOnce(std::vector<std::string>& list, const std::string& item) {
    for (const std::string& s : list)
        if (s == item) return;
    list.push_back(item);
}

// Whether another running copy holds the staging lock for a restore (a
// backup's shared hold does not count).
bool restoringElsewhere(const std::string& lockPath, const std::string& olderMarker) {
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Held alone, and marked by the restore holding it (a shared hold that
    // ends takes it alone for a moment to remove the file, unmarked). The
    // previous version's restore did not mark its hold: past its own marker
    // file it is known by that.
    char mark[sizeof kRestoreMark - 1] = {};
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK &&
                      ((::pread(fd, mark, sizeof mark, 0) == static_cast<ssize_t>(sizeof mark) &&
                        std::memcmp(mark, kRestoreMark, sizeof mark) == 0) ||
                       hex::FileExists(olderMarker));
    ::close(fd);
    return held;
}

// The comment-file names a set of case rows holds, as the store reads them.
bool caseFileNames(SqliteDb& c, std::unordered_set<std::string>& names) {
    SqlStmt* st = c.Prepare("select remarkFile from case_data");
    if (!st) return false;
    int rc;
    while ((rc = st->Step()) == SQLITE_ROW) {
        std::string base = st->ColumnText(0);
        if (base.empty()) base = " ";  // how the store reads an empty name
        if (hex::IsPlainBaseName(base)) names.insert(std::move(base));
    }
    st->Reset();
    return rc == SQLITE_DONE;
}

}  // namespace

namespace hex {

bool IsPlainBaseName(const std::string& base) {
    if (base.empty() || base.size() > 200 || base == "." || base == "..") return false;
    for (char c : base)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

}  // namespace hex

// --- leftovers of interrupted work ------------------------------------------------

std::string MRecordBase::importList() const { return dbPath + ".import~"; }

void MRecordBase::settleLeftovers(SqliteDb& c) {
    // Only while no copy of the program writes: work under way holds the
    // write lock, so whatever is found while holding it was left by a copy
    // that died (or, for committed units, by one that has not got to
    // finishing them yet: finishing twice does no harm). When the lock is
    // taken, the next Open or the next change settles instead.
    c.SetBusyTimeout(0);
    const bool olderRestoreDone = finishOlderRestore(c);
    if (c.Exec("begin immediate")) {
        hex::CommentFolder folder(CommentFolder());
        // Committed units are finished first: a staged file they name is
        // theirs; what is left in the staging folder then is no one's.
        bool ok = folder.Finish(c);
        folder.SweepStaging(c);
        // A restore's staged copies, unless another copy is staging them now
        // (held while they go, so that none starts meanwhile). Held shared:
        // the store's write lock already keeps other copies' settling out,
        // and a copy starting meanwhile must not take it for a restore.
        {
            std::optional<StagingLock> held;
            // (An older version's restore that could not be finished yet,
            // or a unit the disk refused to finish, keeps its staged copies
            // for the next try.)
            if (ok && olderRestoreDone && (staging || !held.emplace(stagingLock(), true).Busy())) {
                folder.RemoveRestoreStaging();
                if (exists(stagedDatabase())) {
                    removeFile(stagedDatabase());
                    removeJournals(stagedDatabase());
                }
            }
        }
        sweepLeftovers(c);
        folder.SettleKeptAside(c);
        ok = splitSharedFiles(c) && ok;
        if (!c.Exec("commit")) {
            c.Exec("rollback");
            ok = false;
        }
        // What the split recorded is done now that its rows are committed.
        if (ok) folder.Finish(c);
    }
    c.SetBusyTimeout(3000);
}

bool MRecordBase::finishOlderRestore(SqliteDb& c) {
    const std::string marker = restoreMarker();
    // What older versions staged beside the comment folder, put aside from
    // it, or moved into it file by file.
    const std::string besideStaged = appDir + kBaseName + "_f.restore~", aside = appDir + kBaseName + "_f.old~",
                      movingIn = CommentFolder() + ".restore-in~";
    // The folder it put aside: the user's entries go back, its own files go.
    auto dropAside = [&] {
        if (!isDirectory(aside)) return;
        moveBackUserEntries(aside, CommentFolder());
        removeOwnFolder(aside);
    };
    if (!exists(marker)) {
        // Cut short before that point, or ended before its replaced files
        // were removed: only the program's own files of those folders go.
        if (!isDirectory(besideStaged) && !isDirectory(aside)) return true;
        std::optional<StagingLock> held;
        if (!staging && held.emplace(stagingLock(), true).Busy()) return true;  // shared: see settleLeftovers
        if (exists(marker)) return false;  // reached its point meanwhile: the next use finishes it
        if (isDirectory(besideStaged)) removeOwnFolder(besideStaged);
        dropAside();
        return true;
    }
    std::optional<StagingLock> held;
    if (!staging && held.emplace(stagingLock()).Busy()) return false;
    if (!exists(marker)) return true;  // finished by that copy meanwhile
    std::string text;
    int64_t target = 0;
    if (hex::readFileBytes(marker, text) && text.find(' ') != std::string::npos)
        target = std::strtoll(text.c_str() + text.find(' ') + 1, nullptr, 10);
    // Its staged comment files become the restore staging folder's, where
    // the unit below takes them from.
    hex::CommentFolder comments(CommentFolder());
    if (!comments.AdoptRestoreStaging({besideStaged, movingIn})) return false;
    if (!c.Exec("begin immediate")) return false;
    // The install gives the file the generation the marker names: a file
    // that has it holds the restored rows already (changed since, maybe).
    int64_t have = 0;
    c.QueryInt("pragma application_id", have);
    // The comment files of cases the restore replaces go with them: known
    // only while the rows are still those it replaces.
    std::unordered_set<std::string> replacedNames, restoredNames;
    if (exists(stagedDatabase()) && (target == 0 || have != target)) {
        if (!caseFileNames(c, replacedNames) ||
            !installRows(c, stagedDatabase(), -1, target == 0 ? hex::NewGeneration(have) : target) ||
            !c.Exec("begin immediate") || !caseFileNames(c, restoredNames)) {
            if (c.InTransaction()) c.Exec("rollback");
            return false;
        }
    }
    bool ok = hex::CommentFolder::CreateJournal(c);
    for (const std::string& base : replacedNames)
        if (ok && !restoredNames.count(base))
            ok = hex::CommentFolder::Record(c, hex::CommentFolder::Op::Remove, base, "");
    ok = ok && comments.RecordRestoreStaging(c);
    if (!ok || !c.Exec("commit")) {
        c.Exec("rollback");
        return false;
    }
    // Recorded: from here the comment folder's unit carries it.
    removeFile(stagedDatabase());
    removeJournals(stagedDatabase());
    removeFile(marker);
    syncFolderOf(marker);
    comments.Finish(c);
    dropAside();
    // Cases the backup held no comment file for get one from their text.
    RegenerateComments();
    return true;
}

bool MRecordBase::sweepLeftovers(SqliteDb& c) {
    // Comment files an import of an older version listed and never got to
    // commit: only those no case names go, so a file whose row is stored
    // always stays.
    std::string list;
    if (hex::readFileBytes(importList(), list)) {
        SqlStmt* st = c.Prepare("select count(*) from case_data where remarkFile=?1");
        bool named = st == nullptr;
        for (const std::string& base : hex::splitLines(list)) {
            if (!hex::IsPlainBaseName(base)) continue;
            const std::string path = CommentPath(base);
            removeFile(path + ".tmp~");
            named = true;
            if (st) {
                st->BindText(1, base);
                named = st->Step() != SQLITE_ROW || st->ColumnInt(0) != 0;
                st->Reset();
            }
            if (!named) removeFile(path);
        }
        if (!st) return false;  // unreadable rows: the list waits for the next Open
        syncFolder(CommentFolder());
        removeFile(importList());
    }
    // Temporary files of compactions that died.
    const fs::path own(dbPath);
    const std::string prefix = own.stem().string() + "_back-";
    std::error_code ec;
    for (fs::directory_iterator it(own.parent_path().empty() ? fs::path(".") : own.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size() + 6) continue;
        const std::string path = it->path().string();
        const bool journal = hex::HasSuffix(name, ".db-journal");
        if (!journal && !hex::HasSuffix(name, ".db")) continue;
        // A running copy's compaction between its steps holds its file.
        if (HeldFile::HeldElsewhere(journal ? path.substr(0, path.size() - 8) : path)) continue;
        removeFile(path);
    }
    return true;
}

bool MRecordBase::splitSharedFiles(SqliteDb& c) {
    std::vector<std::string> shared;
    if (SqlStmt* st = c.Prepare("select remarkFile from case_data group by remarkFile having count(*)>1")) {
        while (st->Step() == SQLITE_ROW) shared.push_back(st->ColumnText(0));
        st->Reset();
    } else {
        return false;
    }
    if (shared.empty()) return true;
    std::set<std::string> taken;
    if (!remarkFilesOn(c, taken)) return false;
    hex::CommentFolder folder(CommentFolder());
    for (const std::string& base : shared) {
        // Which case the file is: the first whose stored text is the file's.
        std::string bytes;
        const std::string path = CommentPath(base);
        const bool hasFile = !path.empty() && hex::readFileBytes(path, bytes);
        const std::string fileText = hasFile ? hex::RtfPlainText(bytes) : std::string();
        std::vector<std::pair<int, std::string>> cases;  // id, remarkText
        SqlStmt* st = c.Prepare("select id,remarkText from case_data where remarkFile=?1 order by id");
        if (!st) return false;
        st->BindText(1, base);
        while (st->Step() == SQLITE_ROW) cases.emplace_back(static_cast<int>(st->ColumnInt(0)), st->ColumnText(1));
        st->Reset();
        size_t keeper = 0;
        for (size_t k = 0; k < cases.size(); ++k)
            if (hasFile && cases[k].second == fileText) {
                keeper = k;
                break;
            }
        for (size_t k = 0; k < cases.size(); ++k) {
            if (k == keeper) continue;
            TRecordData rec;
            if (selectOn(c, cases[k].first, rec) != 1) return false;
            std::string own = commentBase(rec, taken);
            taken.insert(own);
            // The file's own bytes (pictures and all) when it holds this
            // case's text, else the text the row keeps.
            const bool same = hasFile && cases[k].second == fileText;
            const bool staged =
                same ? folder.Stage(c, own, [&](const std::string& p) { return hex::writeFileAtomic(p, bytes); })
                     : folder.StageText(c, own, cases[k].second);
            SqlStmt* up = staged ? c.Prepare("update case_data set remarkFile=?1 where id=?2") : nullptr;
            if (!up) {
                folder.DropUncommitted();
                return false;
            }
            up->BindText(1, own);
            up->BindInt(2, cases[k].first);
            const int rc = up->Step();
            up->Reset();
            if (rc != SQLITE_DONE) {
                folder.DropUncommitted();
                return false;
            }
        }
    }
    return true;
}

// --- comment file names ---------------------------------------------------------

std::string MRecordBase::CommentFolder() const { return appDir + kBaseName + "_f/"; }

std::string MRecordBase::CommentPath(const std::string& base) const {
    return hex::CommentFolder(CommentFolder()).FileOf(base);
}

std::string MRecordBase::commentStem(const TRecordData& rec) const {
    // The name goes into a file name: whatever could leave the folder or is
    // not allowed in a Windows file name is dropped (names typed through the
    // casting dialogs never hold these).
    std::string name;
    for (char c : rec.cast.name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || (u < 0x80 && std::string_view("\"*<>?\\/|:").find(c) != std::string_view::npos))
            continue;
        name.push_back(c);
    }
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "_%04d%02d%02d%02d%02d", rec.cast.date.year, rec.cast.date.month,
                  rec.cast.date.day, rec.cast.date.hour, rec.cast.date.minute);
    return name + stamp;
}

std::string MRecordBase::commentBase(const TRecordData& rec, const std::set<std::string>& taken) const {
    const std::string base0 = commentStem(rec);
    for (int n = -1;; ++n) {
        const std::string base = n < 0 ? base0 : base0 + "_" + std::to_string(n);
        if (taken.count(base)) continue;
        if (!exists(CommentPath(base))) return base;
    }
}

bool MRecordBase::reserveCommentFile(SqliteDb& c, TRecordData& rec) {
    const std::string base0 = commentStem(rec);
    for (int n = -1;; ++n) {
        const std::string base = n < 0 ? base0 : base0 + "_" + std::to_string(n);
        // A name a case or an unfinished unit holds stays theirs, even while
        // its file is missing; a file of that name, whoever's, is never
        // written over. The write lock is held: no other copy picks a name
        // meanwhile.
        bool error = false;
        if (hex::CommentFolder::Named(c, base, error)) {
            if (error) {
                lastError = "无法保存案例！";
                return false;
            }
            continue;
        }
        struct stat st {};
        const std::string p = CommentPath(base);
        if (p.empty()) {
            lastError = hex::CommentNotWritten(CommentFolder() + base, "案例没有保存！");
            return false;
        }
        if (::lstat(p.c_str(), &st) == 0) continue;
        rec.remarkFile = base;
        return true;
    }
}

std::string MRecordBase::NewCommentFileName(const TRecordData& rec, std::string& base) {
    base = commentBase(rec, {});
    return CommentPath(base);
}

bool MRecordBase::remarkFilesOn(SqliteDb& c, std::set<std::string>& names) {
    SqlStmt* st = c.Prepare("select remarkFile from case_data");
    if (!st) return false;
    int rc;
    while ((rc = st->Step()) == SQLITE_ROW) names.insert(st->ColumnText(0));
    st->Reset();
    return rc == SQLITE_DONE;
}

bool MRecordBase::finishUnits(SqliteDb& c) {
    if (hex::CommentFolder(CommentFolder()).Finish(c)) return true;
    // Committed all the same: the next change or the next start finishes it.
    return false;
}

bool MRecordBase::RegenerateComments() {
    const int last = ReadPrimaryId();
    if (last < 0) return false;
    SqliteDb c;
    if (!openOwn(c)) {
        lastError = c.ErrorReason();
        return false;
    }
    std::error_code ec;
    fs::create_directories(CommentFolder(), ec);
    (void)last;  // every stored case counts, even one above a stale last id
    // The folder is read once: a look-up per case costs a path walk each,
    // seconds for a large store. A name not listed is looked at again
    // before its file is written.
    const std::unordered_set<std::string> listed = hex::FolderEntries(CommentFolder());
    auto present = [&](const std::string& base, const std::string& path) {
        return listed.count(base + ".rtf") || exists(path);
    };
    // Only rows whose file is missing are read whole: the names alone are
    // read for the others (a large store's texts cost most of a full scan).
    auto missing = [&](const std::string& file) {
        if (!hex::isValidUtf8(file)) return true;
        const std::string base = file.empty() ? std::string(" ") : file;
        const std::string path = CommentPath(base);
        return !path.empty() && !present(base, path);
    };
    // The files written are one unit: staged, recorded with the write lock
    // held, and put in place once recorded.
    if (!c.Exec("begin immediate")) {
        lastError = c.ErrorReason();
        return false;
    }
    hex::CommentFolder folder(CommentFolder());
    bool ok = folder.Finish(c);
    std::vector<int> ids;
    SqlStmt* st = c.Prepare("select id,remarkFile from case_data where id between 1 and 2147483647 order by id");
    int rc = st ? SQLITE_ROW : SQLITE_ERROR;
    while (st && (rc = st->Step()) == SQLITE_ROW)
        if (missing(st->ColumnText(1))) ids.push_back(static_cast<int>(st->ColumnInt(0)));
    if (st) st->Reset();
    std::set<std::string> staged;
    for (size_t i = 0; rc == SQLITE_DONE && i < ids.size(); ++i) {
        TRecordData rec;
        const int found = selectOn(c, ids[i], rec);
        if (found < 0) rc = SQLITE_ERROR;
        if (found != 1) continue;
        const std::string path = CommentPath(rec.remarkFile);
        if (path.empty() || present(rec.remarkFile, path) || !staged.insert(rec.remarkFile).second) continue;
        if (!folder.StageText(c, rec.remarkFile, rec.remarkText, false)) ok = false;
    }
    if (rc != SQLITE_DONE) lastError = c.ErrorReason();
    const bool flushed = staged.empty() || FolderSync(CommentFolder() + hex::CommentFolder::kStaging).Flush();
    if (rc != SQLITE_DONE || !flushed || !c.Exec("commit")) {
        c.Exec("rollback");
        folder.DropUncommitted();
        if (rc == SQLITE_DONE) lastError = "无法写入评语文件！";
        return false;
    }
    ok = folder.Finish(c) && ok;
    if (!ok) lastError = "无法写入评语文件！";
    return ok;
}

bool MRecordBase::DeleteAllData(IRecordProgress* progress) {
    if (refusedOpen()) return false;
    Progress prog{progress, "删除进度：", {}, 1};
    prog.step(0, 1);
    CloseConnection();
    fileRead = false;  // emptied by this copy, not by another
    bool ok = true;
    if (exists(dbPath)) {
        // One unit: the rows go and every comment file they name is
        // recorded for removal in the same transaction, under the write
        // lock; a save that another running copy of the program was waiting
        // to make then fails with its message instead of landing in a file
        // about to vanish. A kill after it leaves the removals to the next Open.
        SqliteDb c;
        hex::CommentFolder folder(CommentFolder());
        bool recorded = c.Open(dbPathUtf8, SqliteDb::Mode::ReadWrite) && c.Exec("begin immediate") &&
                        folder.Finish(c);
        if (recorded) {
            int64_t tables = 0;
            c.QueryInt("select count(*) from sqlite_master where type='table' and name='case_data'", tables);
            recorded = tables == 0 ||
                       (hex::CommentFolder::CreateJournal(c) &&
                        c.Exec("insert into comment_journal(op,target,staged) "
                               "select distinct 2,case when remarkFile is null or remarkFile='' then ' ' "
                               "else remarkFile end,'' from case_data"));
        }
        if (!recorded ||
            !c.Exec("drop table if exists case_data;drop table if exists case_extra;pragma user_version=0;") ||
            !raiseGeneration(c) || !c.Exec("commit")) {
            c.Exec("rollback");
            lastError = "无法删除全部案例数据！";
            return false;
        }
        step("delete-all:tables-dropped");
        // Many thousand files: removed on several cores, a block at a time.
        ok = folder.Finish(c, [&](size_t done, size_t total) {
            prog.step(static_cast<int>(done), static_cast<int>(total));
        });
        step("delete-all:comments-removed");
        c.Close();
    }
    ok = removeFile(dbPath) && ok;
    removeJournals(dbPath);
    step("delete-all:file-removed");
    prog.done();
    if (!ok) lastError = "无法删除全部案例数据！";
    return ok;
}

// --- backup and restore ---------------------------------------------------------

// A new backup is made whole beside the folder's own names, in a staging
// folder of the same layout, and marked complete there before it takes the
// place of an older backup; the switch is a few renames whose every
// intermediate state a reader of the folder resolves (BackupFiles):
//   1. the older comment folder goes aside (Hexlore_f.old~),
//   2. the staged database takes the name Hexlore.db,
//   3. the staged comment folder takes the name Hexlore_f.
// So at any moment the folder holds one complete backup: the older one under
// its own names until step 1, the new one from then on (its database staged
// or, once that is gone from the staging folder, in place). The next backup
// into the folder finishes a switch that was cut short before it begins.
namespace {

std::string backupStaging(const std::string& folder) {
    return folder + MRecordBase::kBaseName + ".backup~/";
}
std::string olderComments(const std::string& folder) {
    return folder + MRecordBase::kBaseName + "_f.old~/";
}

// Removes a comment folder of an older backup put aside by a switch: what
// the user kept in it besides the backup's own files goes back into the
// backup's comment folder.
void dropOlderComments(const std::string& folder) {
    const std::string aside = olderComments(folder), comments = folder + MRecordBase::kBaseName + "_f/";
    if (!named(bare(aside))) return;
    removeFile(aside + "save.txt");
    moveBackUserEntries(aside, comments);
    removeOwnFolder(aside);
}

// Finishes the switch to a complete staged backup (see above); false when a
// rename is refused, with every state still one a reader resolves.
bool switchToStaged(const std::string& folder) {
    const std::string staged = backupStaging(folder), stagedDb = staged + MRecordBase::kBaseName + ".db";
    const std::string db = folder + MRecordBase::kBaseName + ".db", comments = folder + MRecordBase::kBaseName + "_f";
    const std::string aside = bare(olderComments(folder));
    auto putAside = [&] {
        if (!named(comments)) return true;
        dropOlderComments(folder);
        if (named(aside) || std::rename(comments.c_str(), aside.c_str()) != 0) return false;
        syncFolder(folder);
        step("backup:older-aside");
        return true;
    };
    if (exists(stagedDb)) {
        if (!putAside() || std::rename(stagedDb.c_str(), db.c_str()) != 0) return false;
        syncFolder(folder);
        step("backup:database");
    }
    if (!putAside() || std::rename((staged + MRecordBase::kBaseName + "_f").c_str(), comments.c_str()) != 0)
        return false;
    syncFolder(folder);
    step("backup:comments");
    dropOlderComments(folder);
    step("backup:older-removed");
    removeTree(staged);
    syncFolder(folder);
    return true;
}

// Settles what an earlier backup into the folder left: a complete staged
// backup takes its place, an incomplete one goes.
bool settleBackupFolder(const std::string& folder) {
    const std::string staged = backupStaging(folder);
    if (named(bare(staged)) && backupComplete(staged + MRecordBase::kBaseName + "_f/") &&
        !switchToStaged(folder))
        return false;
    removeTree(staged);
    dropOlderComments(folder);
    return !named(bare(staged));
}

}  // namespace

namespace hex {

bool FolderWritable(const std::string& folder) {
    const std::string probe = uniqueFile(withSlash(folder) + ".hexlore-", ".tmp~");
    if (probe.empty()) return false;
    ::unlink(probe.c_str());
    return true;
}

bool RefusesWriting(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENOTDIR;
}

std::string FolderNotWritable(const std::string& folder, const char* what) {
    return "无法写入文件夹：" + folder + "\r\n" + what + "请选择一个可以写入的文件夹。";
}

}  // namespace hex

bool MRecordBase::BackupFiles(const std::string& folderIn, std::string& db, std::string& comments) {
    const std::string folder = withSlash(folderIn);
    db = folder + kBaseName + ".db";
    comments = folder + kBaseName + "_f/";
    if (backupComplete(comments) && exists(db)) return true;
    // A switch cut short: the staged backup is the complete one. Its database
    // leaves the staging folder before its comment folder does, for its
    // place in the folder.
    const std::string staged = backupStaging(folder);
    if (!backupComplete(staged + kBaseName + "_f/")) return false;
    comments = staged + kBaseName + "_f/";
    if (exists(staged + kBaseName + ".db")) db = staged + kBaseName + ".db";
    return exists(db);
}

bool MRecordBase::Backup(const std::string& folderIn, IRecordProgress* progress) {
    if (refusedOpen()) return false;
    const std::string folder = withSlash(folderIn);
    // The rows and the comment files must be of one state: no restore of
    // another running copy may replace them half-way through the copying.
    const StagingLock lock(stagingLock(), true);
    if (lock.Busy()) {
        lastError = kRestoring;
        return false;
    }
    if (exists(restoreMarker())) {
        lastError = "上次的还原没有完成，现在不能备份！请重新打开本软件后再试。";
        return false;
    }
    // The backup's names in the program's own folders are the live data.
    if (hex::SameFile(folder + kBaseName + ".db", dbPath) ||
        hex::SameFile(folder + kBaseName + "_f", bare(CommentFolder()))) {
        lastError = "不能备份到存放案例数据的文件夹，请选择另一个文件夹！";
        return false;
    }
    if (!hex::FolderWritable(folder)) {
        lastError = hex::RefusesWriting(errno) ? hex::FolderNotWritable(folder, "没有备份！") : "无法复制db文件！";
        return false;
    }
    // One backup into a folder at a time (another running copy's would
    // settle this one's staging as the remains of a crash); held on the
    // folder itself, so that nothing is left in it.
    const FolderFd folderFd(folder);
    if (folderFd.fd < 0 || ::flock(folderFd.fd, LOCK_EX | LOCK_NB) != 0) {
        lastError = folderFd.fd >= 0 && errno == EWOULDBLOCK
                        ? "另一个正在运行的本软件正在备份到这个文件夹，请等它完成后再试！"
                        : "无法复制db文件！";
        return false;
    }
    if (!settleBackupFolder(folder)) {
        lastError = "无法整理这个文件夹里上次没有完成的备份，没有备份！";
        return false;
    }
    std::string olderDb, olderFiles;
    const bool older = BackupFiles(folder, olderDb, olderFiles);
    const std::string staged = backupStaging(folder);
    const std::string tmpDb = staged + kBaseName + ".db";
    const std::string destComments = staged + kBaseName + "_f/";
    const std::string mark = destComments + "save.txt";
    std::error_code ec;
    if (!fs::create_directory(bare(staged), ec)) {
        lastError = hex::RefusesWriting(ec.value()) ? hex::FolderNotWritable(folder, "没有备份！") : "无法复制db文件！";
        return false;
    }
    SqliteDb src;
    if (!openOwn(src)) {
        removeTree(staged);
        lastError = "无法复制db文件！";
        return false;
    }
    // The copy of the database must pass the check a restore makes: a store
    // damaged where nothing looked suspicious must not take the place of a
    // good older backup.
    bool dbCopied = false;
    std::string dbFault;
    int64_t copiedVersion = -1;  // SQLite's data version of the state copied
    auto copyDb = [&] {
        step("backup:rows-begin");
        // Read in the transaction the copy is made in: it names the state copied.
        dbCopied = src.Exec("begin") && src.QueryInt("pragma data_version", copiedVersion) &&
                   backupDatabase(src, tmpDb);
        src.Exec("rollback");
        if (dbCopied) {
            SqliteDb copy;
            dbFault = copy.Open(tmpDb, SqliteDb::Mode::ReadOnly) ? hex::CheckCaseDatabase(copy, true)
                                                                 : std::string("无法复制db文件！");
            dbCopied = dbFault.empty();
        }
        if (!dbCopied) {
            removeFile(tmpDb);
            removeJournals(tmpDb);
        }
        step("backup:rows-copied");
    };
    auto dbFailure = [&] {
        return dbFault.empty() ? std::string("无法复制db文件！")
                               : "备份出的数据库通不过检查，没有备份：" + dbFault +
                                     (older ? "这个文件夹里原有的备份保持不变。" : "");
    };
    // Copied on a thread of its own while the comment files are (its failure
    // is the one reported when both fail).
    std::thread dbCopier;
    try {
        dbCopier = std::thread(copyDb);
    } catch (const std::system_error&) {
        copyDb();
    }
    SqliteDb writeLock;
    auto fail = [&](const std::string& why) {
        if (dbCopier.joinable()) dbCopier.join();
        writeLock.Close();
        src.Close();
        lastError = dbCopied ? why : dbFailure();
        // An older complete backup in the folder stays as it was. Without
        // one, a sound copy of the database stays (a backup may hold the
        // database without the comments), never marked complete.
        if (!older && dbCopied && removeFile(folder + kBaseName + "_f/save.txt"))
            std::rename(tmpDb.c_str(), (folder + kBaseName + ".db").c_str());
        removeTree(staged);
        return false;
    };
    fs::create_directory(destComments, ec);
    if (!isDirectory(destComments)) return fail("无法创建目的评语文件夹！");
    const std::vector<std::string> names = rtfFiles(CommentFolder());
    if (names.empty()) return fail("找不到评语文件！");
    FolderSync sync(destComments);
    Progress prog{progress, "备份进度：", {}, 1};
    const FolderFd liveFd(CommentFolder()), destFd(destComments);
    // Which live file each copy was made from.
    std::vector<struct stat> copiedFrom(names.size());
    // Nothing reads the staging folder before its mark: the files go
    // straight to their names.
    const bool copied = forEachFile(
        names.size(),
        [&](size_t i) {
            if (copyChecked(liveFd.fd, destFd.fd, names[i], false, &copiedFrom[i])) return true;
            // Gone meanwhile with its case (deleted by another copy): the
            // files are brought in line with the rows below.
            copiedFrom[i] = {};
            struct stat st {};
            return ::fstatat(liveFd.fd, names[i].c_str(), &st, 0) != 0 && errno == ENOENT;
        },
        [&](size_t done) { prog.step(static_cast<int>(done), static_cast<int>(names.size())); });
    if (!copied) return fail("无法复制评语文件！");
    if (dbCopier.joinable()) dbCopier.join();
    if (!dbCopied) return fail("无法复制db文件！");

    // The comment-file names of the rows copied.
    std::set<std::string> named;
    auto readNames = [&] {
        named.clear();
        SqliteDb copy;
        SqlStmt* st = copy.Open(tmpDb, SqliteDb::Mode::ReadOnly) ? copy.Prepare("select remarkFile from case_data")
                                                                 : nullptr;
        int rc = st ? SQLITE_ROW : SQLITE_ERROR;
        while (st && (rc = st->Step()) == SQLITE_ROW) {
            std::string base = st->ColumnText(0);
            if (base.empty()) base = " ";  // how the store reads an empty name
            if (hex::IsPlainBaseName(base)) named.insert(base + ".rtf");
        }
        return rc == SQLITE_DONE;
    };
    std::unordered_map<std::string, size_t> copiedAt;
    for (size_t i = 0; i < names.size(); ++i) copiedAt.emplace(names[i], i);
    // The rows were copied at one moment and the comment files over a while
    // beside or after it, while other running copies may have saved. A save
    // writes its comment file while it holds the store's write lock, before
    // its row is committed; so with that lock held here, no save is half
    // done, and the copies are brought to one state: the rows again when any
    // save was committed since they were copied, then exactly the comment
    // files those rows name, each the file the store holds now. The lock is
    // held only for this: other copies' saves wait meanwhile, as they wait
    // for each other.
    if (!readNames()) return fail("无法复制db文件！");
    if (!writeLock.Open(dbPathUtf8, SqliteDb::Mode::ReadWrite)) return fail("无法复制db文件！");
    writeLock.SetBusyTimeout(kBackupLockWaitMs);
    if (!writeLock.Exec("begin immediate"))
        return fail("另一个正在运行的本软件一直在修改案例数据，无法备份！请稍后再试。");
    step("backup:locked");
    // A change of another copy committed but not yet finished: its comment
    // files are put in place first, so that what is copied is of one state.
    if (!hex::CommentFolder(CommentFolder()).Finish(writeLock)) return fail("无法复制评语文件！");
    int64_t version = -2;
    if (!src.QueryInt("pragma data_version", version)) return fail("无法复制db文件！");
    if (version != copiedVersion) {
        copyDb();
        if (!dbCopied || !readNames()) return fail("无法复制db文件！");
    }
    src.Close();
    for (const std::string& name : named) {
        struct stat live {};
        if (::fstatat(liveFd.fd, name.c_str(), &live, 0) != 0 || !S_ISREG(live.st_mode)) {
            // A case whose comment file is missing has none in the backup
            // either (a restore writes it from the case's text).
            ::unlinkat(destFd.fd, name.c_str(), 0);
            continue;
        }
        const auto at = copiedAt.find(name);
        if (at != copiedAt.end()) {
            const struct stat& was = copiedFrom[at->second];
            if (was.st_dev == live.st_dev && was.st_ino == live.st_ino && was.st_size == live.st_size &&
                was.st_mtim.tv_sec == live.st_mtim.tv_sec && was.st_mtim.tv_nsec == live.st_mtim.tv_nsec &&
                was.st_ctim.tv_sec == live.st_ctim.tv_sec && was.st_ctim.tv_nsec == live.st_ctim.tv_nsec)
                continue;
        }
        if (!copyChecked(liveFd.fd, destFd.fd, name, false)) return fail("无法复制评语文件！");
    }
    writeLock.Close();
    // Only the files the rows name: one an unfinished save or import of
    // another copy made would come back as a stray file with this backup.
    for (const std::string& name : rtfFiles(destComments))
        if (!named.count(name)) ::unlinkat(destFd.fd, name.c_str(), 0);
    // Everything of the staged backup is on the disk before its mark is.
    if (!sync.Flush()) return fail("无法复制评语文件！");
    syncFolder(staged);
    if (!hex::writeFileAtomic(mark, "save\r\n")) return fail("无法复制评语文件！");
    syncFolder(destComments);
    step("backup:staged");
    // Complete from here on: a switch cut short the next backup into the
    // folder finishes, and a restore from it reads the staged backup.
    if (!switchToStaged(folder)) {
        lastError = "无法替换这个文件夹里原有的备份！请换一个文件夹再备份。";
        return false;
    }
    return true;
}

// A restore stages the backup's rows in a fresh database file and the
// comment files its cases need in the comment folder's restore staging
// folder (each file that differs from the live one; the others stay as they
// are). The staged database also receives the journal of the unit: which
// staged file goes to which comment file, and which comment files of the
// cases being replaced go. Its pages then become the live file's in one
// transaction, the point of no return; finishing the journal puts the files
// in place, in the call the user waits for, and the live store's Open
// finishes it after a kill. Before that point nothing of the live data has
// changed, and the staged copies are dropped.
std::string MRecordBase::restoreMarker() const { return dbPath + ".restore-ready"; }
std::string MRecordBase::stagedDatabase() const { return dbPath + ".restore~"; }
std::string MRecordBase::stagedComments() const { return CommentFolder() + hex::CommentFolder::kRestoreStaging; }
std::string MRecordBase::stagingLock() const { return dbPath + ".restore-lock"; }

bool MRecordBase::restoringElsewhereNow() const {
    return !staging && restoringElsewhere(stagingLock(), restoreMarker());
}

int MRecordBase::refuseBusy() {
    lastError = !staging && restoringElsewhere(stagingLock(), restoreMarker()) ? kRestoring : kChanging;
    otherCopyBusy = true;
    return refuse();
}

std::string MRecordBase::otherCopyReason() const {
    if (!staging && restoringElsewhere(stagingLock(), restoreMarker())) return kRestoring;
    if (!exists(dbPath)) return "案例数据库文件已不存在（可能已被另一个正在运行的本软件全部删除）！";
    SqliteDb c;
    if (!c.Open(dbPathUtf8, SqliteDb::Mode::ReadOnly)) return {};
    c.SetBusyTimeout(0);  // the search that failed waited already
    int64_t tables = 0;
    if (!c.QueryInt("select count(*) from sqlite_master where type='table' and name in ('case_data','case_extra')",
                    tables)) {
        const int code = c.ErrorCode() & 0xFF;
        return code == SQLITE_BUSY || code == SQLITE_LOCKED ? kChanging : "";
    }
    // Tables gone from a file still there: another copy is deleting everything.
    return tables == 2 ? "" : kChanging;
}

bool MRecordBase::replaceRowsFrom(SqliteDb& c, const std::string& file, const std::function<bool()>& whileLocked,
                                  int64_t generationTo) {
    // Held until the rows are in place: another running copy of the program
    // cannot save in between, only wait or fail with its message.
    if (!c.Exec("begin immediate")) {
        lastError = kBusy;
        return false;
    }
    if (whileLocked && !whileLocked()) {
        c.Exec("rollback");
        return false;
    }
    return installRows(c, file, -1, generationTo);
}

bool MRecordBase::installRows(SqliteDb& c, const std::string& file, int64_t expected, int64_t generationTo) {
    SqliteDb from;
    int64_t want = -1, have = -2;
    c.Exec(kBulkCache);
    // The rows copied are counted against what the source was meant to hold,
    // not only against the file read back: a file emptied or swapped by
    // someone else must not pass as a whole copy.
    // One read transaction on the source: the count is of the rows copied.
    // The rows that arrived are counted as they are inserted into the
    // emptied table (walking the whole new table again costs seconds).
    const bool ok = from.Open(file, SqliteDb::Mode::ReadOnly) && from.Exec("begin") &&
                    c.Exec("delete from case_data;delete from case_extra;") && copyCaseRows(from, c, have) &&
                    from.QueryInt("select count(*) from case_data", want) && want == have &&
                    (expected < 0 || have == expected) && raiseGeneration(c, generationTo) && c.Exec("commit");
    if (!ok) {
        // Read before the rollback, which clears it.
        const int code = c.ErrorCode() & 0xFF;
        c.Exec("rollback");
        lastError = code == SQLITE_BUSY || code == SQLITE_LOCKED
                        ? std::string("无法写入案例数据库！") + hex::kStoreReadElsewhere
                        : "无法复制db文件！";
        return false;
    }
    return true;
}

bool MRecordBase::stageRowsFrom(const std::string& source, const std::string& file, int64_t pageSize,
                                int64_t& rows) {
    rows = -1;
    removeFile(file);
    removeJournals(file);
    SqliteDb to;
    // Nothing reads the staged file before it is whole, and a staging that
    // fails drops it: no journal. It is never synced: it is only where the
    // page copy reads from (what reaches the disk for good is the live
    // file's, under its own journal), and a restore cut off before that
    // copy drops it. The backup is
    // attached read-only, so that its rows are copied as they are stored
    // (SQLite moves whole records between tables of one layout).
    bool ok = to.Open(file, SqliteDb::Mode::ReadWriteCreate, nullptr, true) &&
              (pageSize <= 0 || to.Exec(("pragma page_size=" + std::to_string(pageSize)).c_str())) &&
              to.Exec("pragma journal_mode=off") && to.Exec("pragma synchronous=off") && to.Exec(kBulkCache);
    if (ok) {
        SqlStmt* attach = to.Prepare("attach ?1 as backup");
        ok = attach && attach->BindText(1, SqliteDb::ReadOnlyUri(source)) && attach->Step() == SQLITE_DONE;
        if (attach) attach->Reset();
    }
    // One transaction, and so one read of the backup: the count is of the
    // rows copied, and the columns are those looked at before.
    std::vector<std::string> columns;
    if (ok && to.Exec("begin")) {
        if (SqlStmt* st = to.Prepare("pragma backup.table_info(case_data)")) {
            while (st->Step() == SQLITE_ROW) columns.push_back(st->ColumnText(1));
            st->Reset();
        }
    } else {
        ok = false;
    }
    std::string list;
    for (const std::string& c : columns) list += (list.empty() ? "" : ",") + c;
    int64_t copied = -1, counted = -2;
    ok = ok && list == kDataColumns && createCaseDataOn(to) && createCaseExtraOn(to) &&
         to.Exec("delete from case_extra") && to.Exec("insert into main.case_data select * from backup.case_data");
    if (ok) copied = to.Changes();
    ok = ok &&
         to.Exec((std::string("insert into main.case_extra(") + kExtraColumnList + ") select " + kExtraColumnList +
                  " from backup.case_extra limit 1")
                     .c_str()) &&
         // A last id below a stored id would make later saves collide.
         to.Exec("update case_extra set primaryId=(select max(id) from case_data) "
                 "where primaryId<(select coalesce(max(id),0) from case_data)") &&
         to.QueryInt("select count(*) from backup.case_data", counted) && counted == copied && to.Exec("commit");
    if (to.InTransaction()) to.Exec("rollback");
    to.Exec("detach backup");
    to.Close();
    if (!ok) {
        removeFile(file);
        removeJournals(file);
        return false;
    }
    rows = copied;
    return true;
}

bool MRecordBase::installPagesFrom(SqliteDb& c, const std::string& file, int64_t expected,
                                   const std::function<bool(SqliteDb& staged)>& whileLocked, int64_t generationTo) {
    // The staged pages become the live file's whole, header and all: what
    // the header holds for the live file goes into the staged copy first.
    int64_t userVersion = 0;
    SqliteDb from;
    if (!c.QueryInt("pragma user_version", userVersion) || !from.Open(file, SqliteDb::Mode::ReadWrite) ||
        !from.Exec(("pragma application_id=" + std::to_string(generationTo)).c_str()) ||
        !from.Exec(("pragma user_version=" + std::to_string(userVersion)).c_str())) {
        lastError = "无法复制db文件！";
        return false;
    }
    // The staged file must still hold every row staged: one read
    // transaction, counted, is what is copied. It is read through a mapping
    // (a read call per page costs more than the copying); no other program
    // shortens a file of this store's own while it is there.
    from.Exec("pragma mmap_size=2147483647");
    int64_t have = -1;
    if (!from.Exec("begin") || !from.QueryInt("select count(*) from case_data", have) || have != expected) {
        lastError = "无法复制db文件！";
        return false;
    }
    c.Exec(kBulkCache);
    sqlite3_backup* b = sqlite3_backup_init(c.Handle(), "main", from.Handle(), "main");
    if (!b) {
        lastError = "无法复制db文件！";
        return false;
    }
    // A step of no pages takes the live file's write lock and holds it to
    // the end: another running copy cannot save in between, only wait or
    // fail with its message, and reads nothing until every page is in.
    int rc = sqlite3_backup_step(b, 0);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        sqlite3_backup_finish(b);
        lastError = (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED ? kBusy : "无法复制db文件！";
        // The copy needs the file to itself: when no other writer is in the
        // way, another program's read is.
        if (lastError == kBusy) {
            c.SetBusyTimeout(0);
            if (c.Exec("begin immediate")) {
                c.Exec("rollback");
                lastError = std::string("无法写入案例数据库！") + hex::kStoreReadElsewhere;
            }
            c.SetBusyTimeout(3000);
        }
        return false;
    }
    if (whileLocked && !whileLocked(from)) {
        sqlite3_backup_finish(b);
        return false;
    }
    rc = sqlite3_backup_step(b, -1);
    const int finish = sqlite3_backup_finish(b);
    from.Exec("commit");
    if (rc != SQLITE_DONE || finish != SQLITE_OK) {
        // Another program's read that outlasted the wait keeps the old pages
        // (the write lock was held from the first step: nothing else was in
        // the way).
        lastError = (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED
                        ? std::string("无法写入案例数据库！") + hex::kStoreReadElsewhere
                        : "无法复制db文件！";
        return false;
    }
    generation = generationTo;
    return true;
}

namespace {

// The change counter of a database file's header, which every committed
// write of any connection raises (the store keeps a rollback journal); -1
// when it cannot be read. Read from the file itself: a connection could not
// read it while a page copy into the file holds its lock.
int64_t changeCounter(const std::string& path) {
    unsigned char b[28] = {};
    if (SqliteDb::ReadFileStart(path, b, sizeof b) != sizeof b) return -1;
    return (int64_t{b[24]} << 24) | (int64_t{b[25]} << 16) | (int64_t{b[26]} << 8) | int64_t{b[27]};
}

// What a page copy asks once it holds the store: that no running copy has
// committed anything since the change counter `seen` was read (changed
// says when one has); then the step `reached` is passed.
std::function<bool(SqliteDb&)> unchangedSince(const std::string& db, int64_t seen, bool& changed,
                                              const char* reached) {
    return [&db, seen, &changed, reached](SqliteDb&) {
        if (changeCounter(db) != seen) {
            changed = true;
            return false;
        }
        step(reached);
        return true;
    };
}


}  // namespace

bool MRecordBase::Restore(const std::string& folderIn, IRecordProgress* progress) {
    if (refusedOpen()) return false;
    const std::string folder = withSlash(folderIn);
    // The folder's own names, or a complete new backup whose switch into
    // them was cut short.
    std::string source, sourceComments;
    BackupFiles(folder, source, sourceComments);
    if (!exists(source)) {
        lastError = "没有源db文件！";
        return false;
    }
    if (hex::SameFile(source, dbPath)) {
        lastError = "不能用正在使用的数据库文件还原！";
        return false;
    }
    // Everything about the backup is checked before anything here changes.
    SqliteDb src;
    if (!src.Open(source, SqliteDb::Mode::ReadOnly)) {
        lastError = "源db文件无法打开，不能还原！";
        return false;
    }
    // Every page is read once: only the two tables' rows are taken from the
    // file, so what an integrity check adds (its indexes) is never used.
    const std::string fault = hex::CheckCaseDatabase(src, true);
    if (!fault.empty()) {
        lastError = fault;
        return false;
    }
    int64_t tables = 0;
    if (!src.QueryInt("select count(*) from sqlite_master where type='table' and name in ('case_data','case_extra')",
                      tables) ||
        tables != 2 || !isBaseTypeOn(src, kBaseType) || readPrimaryIdOn(src) < 0) {
        lastError = "源db文件不是完好的案例数据库，不能还原！";
        return false;
    }
    // Every later save takes the next id after the highest one: a backup
    // that has none left would leave a store nothing can be saved into.
    int64_t topId = 0;
    if (!src.QueryInt("select max(coalesce((select max(id) from case_data),0),"
                      "coalesce((select primaryId from case_extra limit 1),0))",
                      topId) ||
        topId >= INT32_MAX) {
        lastError = "源db文件中的案例编号已经用到上限（2147483647），还原后将无法保存新案例，不能还原！";
        return false;
    }
    if (!isDirectory(sourceComments)) {
        lastError = "没有源评语文件夹！";
        return false;
    }
    const std::vector<std::string> names = rtfFiles(sourceComments);
    if (names.empty()) {
        lastError = "找不到源评语文件！";
        return false;
    }
    if (!backupComplete(sourceComments)) {
        lastError = "备份不完整（没有备份完成的标记save.txt），不能还原！";
        return false;
    }
    // The comment files the restored cases name: only those come in (a
    // file of the backup no case names would be no one's here).
    std::unordered_set<std::string> restoredNames;
    if (!caseFileNames(src, restoredNames)) {
        lastError = "源db文件不是完好的案例数据库，不能还原！";
        return false;
    }
    // One restore at a time: a second would stage over the first one's files.
    const StagingLock lock(stagingLock());
    if (lock.Busy()) {
        lastError = "另一个正在运行的本软件正在还原或备份案例数据，请等它完成后再试！";
        return false;
    }
    staging = true;
    struct Staging {
        bool& flag;
        ~Staging() { flag = false; }
    } marking{staging};
    CloseConnection();
    hex::CommentFolder comments(CommentFolder());
    std::error_code ec;
    fs::create_directories(CommentFolder(), ec);
    SqliteDb live;
    const bool liveExists = exists(dbPath);
    // Its journal is written in large pieces: the install saves every old page.
    if (liveExists && !openBulk(live, dbPathUtf8, SqliteDb::Mode::ReadWrite)) {
        lastError = "无法创建或者打开数据库！";
        return false;
    }
    // The live cases as they are when staging begins: their comment-file
    // names (those no restored case names go with them), read in one
    // snapshot after every unit committed before was finished. Whether any
    // running copy changes the store after this is seen at the install.
    SqliteDb reader;
    std::unordered_set<std::string> liveNames;
    int64_t seenVersion = -1;
    if (liveExists) {
        if (!live.Exec("begin immediate")) {
            lastError = kBusy;
            return false;
        }
        if (!comments.Finish(live) || !live.Exec("commit")) {
            live.Exec("rollback");
            lastError = "上次的修改没有完成：无法写入评语文件！不能还原。";
            return false;
        }
    }
    auto dropStaged = [&] {
        comments.RemoveRestoreStaging();
        removeFile(stagedDatabase());
        removeJournals(stagedDatabase());
    };
    dropStaged();
    // Only the two tables' rows travel from the backup into the staged file,
    // and from it into the store (whatever else a backup file holds,
    // triggers, views, other tables, removed rows in its free pages, stays
    // behind). Its pages are the size of the live file's. The rows are
    // staged on a thread of their own while the comment files are.
    int64_t pageSize = 0, staged = -1;
    if (liveExists) live.QueryInt("pragma page_size", pageSize);
    bool rowsStaged = false;
    hex::CarriedException stagerThrew;
    auto stageRows = [&] {
        stagerThrew.Run([&] { rowsStaged = stageRowsFrom(source, stagedDatabase(), pageSize, staged); });
    };
    std::thread rowStager;
    try {
        rowStager = std::thread(stageRows);
    } catch (const std::system_error&) {
        stageRows();
    }
    // Waited for however this call ends (what the copying below throws
    // passes on only after it).
    struct Joined {
        std::thread& t;
        ~Joined() {
            if (t.joinable()) t.join();
        }
    } joined{rowStager};
    // The backup's files the restored cases name, each staged unless the
    // live folder holds it unchanged; the cases whose file the backup lacks
    // get one written from their stored text.
    std::vector<std::string> wanted;
    for (const std::string& name : names)
        if (restoredNames.count(name.substr(0, name.size() - 4))) wanted.push_back(name);
    std::unordered_set<std::string> inBackup(wanted.begin(), wanted.end());
    std::atomic<bool> noRoom{false};
    fs::create_directories(stagedComments(), ec);
    FolderSync sync(stagedComments());
    Progress prog{progress, "还原进度：", {}, 1};
    const FolderFd sourceFd(sourceComments), liveFd(CommentFolder()), stagedFd(stagedComments());
    // The files that differ go one after another into the staging folder's
    // contents file, and are written from there over the live files: no
    // file is made or freed per comment (a file staged on its own, and
    // renamed over the live one, is one of each).
    struct Contents {
        int fd;
        ~Contents() {
            if (fd >= 0) ::close(fd);
        }
    } contents{stagedFd.fd < 0 ? -1
                               : ::openat(stagedFd.fd, hex::CommentFolder::kRestoreContents,
                                          O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)};
    std::atomic<int64_t> contentsEnd{0};
    std::vector<char> put(wanted.size(), 0);
    // Where each staged file is in the contents file (-1: staged as a file).
    std::vector<int64_t> at(wanted.size(), -1), length(wanted.size(), 0);
    const bool copied = !ec && contents.fd >= 0 && hex::ForEachFile(
        wanted.size(),
        [&](size_t i) {
            const std::string& name = wanted[i];
            if (hex::AppendToContents(sourceFd.fd, name, contents.fd, contentsEnd, at[i], length[i], liveFd.fd)) {
                if (at[i] < 0) return true;  // the live folder holds it unchanged
                put[i] = 1;
                // Each stretch filled is sent on its way to the disk while
                // the copying goes on: the sync before the page copy then
                // has little left to wait for.
                constexpr int64_t kStretch = int64_t{16} << 20;
                if (at[i] / kStretch != (at[i] + length[i]) / kStretch)
                    ::sync_file_range(contents.fd, at[i] / kStretch * kStretch, kStretch, SYNC_FILE_RANGE_WRITE);
                return true;
            }
            if (errno == ENOSPC || errno == EDQUOT) noRoom = true;
            return false;
        },
        [&](size_t done) { prog.step(static_cast<int>(done * 50 / std::max<size_t>(wanted.size(), 1)), 100); },
        // Reading and comparing costs cores, not the disk's waits.
        std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8));
    if (rowStager.joinable()) rowStager.join();
    stagerThrew.Rethrow();
    src.Close();
    // The comment files are what the disk had no room for, even when the
    // rows staged beside them failed for the same reason.
    if (!copied && noRoom) {
        dropStaged();
        lastError = "磁盘空间不足，无法复制评语文件！没有还原，原有的案例和评语文件保持不变。";
        return false;
    }
    if (!rowsStaged) {
        dropStaged();
        lastError = "无法复制db文件！";
        return false;
    }
    if (!copied) {
        dropStaged();
        lastError = "无法复制评语文件！";
        return false;
    }
    if (!liveExists) {
        // Deleted beforehand: a new empty store receives the rows.
        if (!openBulk(live, dbPathUtf8, SqliteDb::Mode::ReadWriteCreate) ||
            !live.Exec("begin immediate") ||
            !createCaseDataOn(live) || !createCaseExtraOn(live) || !raiseGeneration(live) || !live.Exec("commit")) {
            live.Exec("rollback");
            dropStaged();
            lastError = "无法创建或者打开数据库！";
            return false;
        }
    }
    if (!reader.Open(dbPathUtf8, SqliteDb::Mode::ReadOnly)) {
        dropStaged();
        lastError = "无法创建或者打开数据库！";
        return false;
    }
    // The journal of the unit goes into the staged file, so that it becomes
    // the live file's with the rows: made against the live cases as they are
    // in one snapshot (the comment-file names no restored case names go).
    std::vector<std::string> regenerated;  // written from the cases' texts
    // Files the live folder held unchanged may have been changed since they
    // were compared: looked at again, and staged when they differ now.
    auto restageChanged = [&] {
        for (size_t i = 0; i < wanted.size(); ++i) {
            if (put[i] || hex::SameContentAt(sourceFd.fd, liveFd.fd, wanted[i])) continue;
            put[i] = 1;
            if (!copyChecked(sourceFd.fd, stagedFd.fd, wanted[i], false)) {
                if (errno == ENOSPC || errno == EDQUOT) noRoom = true;
                return false;
            }
        }
        return true;
    };
    // The unit's journal, into the connection j (in its transaction).
    auto writeJournal = [&](SqliteDb& j) {
        bool ok = hex::CommentFolder::CreateJournal(j) && j.Exec("delete from comment_journal");
        for (size_t i = 0; ok && i < wanted.size(); ++i) {
            if (!put[i]) continue;
            const std::string base = wanted[i].substr(0, wanted[i].size() - 4);
            ok = at[i] >= 0 ? hex::CommentFolder::RecordWrite(j, base, at[i], length[i], true)
                            : hex::CommentFolder::Record(j, hex::CommentFolder::Op::Put, base,
                                                         hex::CommentFolder::kRestoreStaging + wanted[i], true);
        }
        for (size_t i = 0; ok && i < regenerated.size(); ++i)
            ok = hex::CommentFolder::Record(j, hex::CommentFolder::Op::Put, regenerated[i],
                                            hex::CommentFolder::kRestoreStaging + regenerated[i] + ".rtf", true);
        for (const std::string& base : liveNames)
            if (ok && !restoredNames.count(base))
                ok = hex::CommentFolder::Record(j, hex::CommentFolder::Op::Remove, base, "", true);
        return ok;
    };
    auto stagingFailed = [&] {
        dropStaged();
        lastError = noRoom ? "磁盘空间不足，无法复制评语文件！没有还原，原有的案例和评语文件保持不变。"
                           : "无法复制评语文件！";
        return false;
    };
    // Cases whose file the backup lacks: written from their text (their
    // rows are read only when there are any).
    if (std::any_of(restoredNames.begin(), restoredNames.end(),
                    [&](const std::string& base) { return !inBackup.count(base + ".rtf"); })) {
        SqliteDb j;
        SqlStmt* st = j.Open(stagedDatabase(), SqliteDb::Mode::ReadOnly)
                          ? j.Prepare("select remarkFile,remarkText from case_data")
                          : nullptr;
        int rc = st ? SQLITE_ROW : SQLITE_ERROR;
        std::set<std::string> seen;
        while (st && (rc = st->Step()) == SQLITE_ROW) {
            std::string base = st->ColumnText(0);
            if (base.empty()) base = " ";
            if (!hex::IsPlainBaseName(base) || inBackup.count(base + ".rtf") || !seen.insert(base).second) continue;
            if (!hex::WriteCommentFile(stagedComments() + base + ".rtf", st->ColumnText(1))) {
                if (errno == ENOSPC || errno == EDQUOT) noRoom = true;
                rc = SQLITE_ERROR;
                break;
            }
            regenerated.push_back(base);
        }
        if (st) st->Reset();
        if (rc != SQLITE_DONE) return stagingFailed();
    }
    // The live cases' names and the file's change counter of one state (the
    // read lock is held while both are read): when another running copy
    // commits anything before the install holds the store, the page copy
    // is not made, and the rows go in row by row under the store's write
    // lock with the journal made there.
    if (!reader.Exec("begin") || !caseFileNames(reader, liveNames)) return stagingFailed();
    seenVersion = changeCounter(dbPath);
    reader.Exec("rollback");
    reader.Close();
    {
        SqliteDb j;
        bool ok = j.Open(stagedDatabase(), SqliteDb::Mode::ReadWrite) && j.Exec("pragma journal_mode=off") &&
                  j.Exec("begin") && writeJournal(j) && j.Exec("commit");
        if (j.InTransaction()) j.Exec("rollback");
        j.Close();
        // What the journal takes the files from is on the disk before the
        // page copy makes it the live file's: the contents file, and files
        // written from the cases' texts (many of those: the whole file
        // system in one pass).
        if (ok && regenerated.size() > 64) {
            ok = sync.Flush();
        } else if (ok) {
            ok = ::fsync(contents.fd) == 0;
            for (const std::string& base : regenerated) {
                const int fd = ::openat(stagedFd.fd, (base + ".rtf").c_str(), O_RDONLY | O_CLOEXEC);
                ok = ok && fd >= 0 && ::fsync(fd) == 0;
                if (fd >= 0) ::close(fd);
            }
            ok = ok && ::fsync(stagedFd.fd) == 0;
        }
        if (!ok) return stagingFailed();
    }
    int64_t before = 0;
    live.QueryInt("pragma application_id", before);
    const int64_t target = hex::NewGeneration(before);
    step("restore:staged");
    bool changedMeanwhile = false;
    bool installed = installPagesFrom(live, stagedDatabase(), staged,
                                      unchangedSince(dbPath, seenVersion, changedMeanwhile, "restore:marker"), target);
    if (!installed && changedMeanwhile) {
        installed = replaceRowsFrom(
            live, stagedDatabase(),
            [&] {
                // Under the write lock: units of other copies are finished,
                // then the journal is made against the cases as they are.
                liveNames.clear();
                if (!comments.Finish(live) || !caseFileNames(live, liveNames) || !restageChanged() ||
                    !sync.Flush() || !writeJournal(live)) {
                    lastError = noRoom ? "磁盘空间不足，无法复制评语文件！没有还原，原有的案例和评语文件保持不变。"
                                       : "无法复制评语文件！";
                    return false;
                }
                step("restore:marker");
                return true;
            },
            target);
    }
    if (!installed) {
        dropStaged();
        return false;
    }
    step("restore:installed");
    removeFile(stagedDatabase());
    removeJournals(stagedDatabase());
    step("restore:staged-removed");
    // Past the point of no return: the files are put in place now, while
    // the user waits (what a kill leaves, the next Open finishes).
    const bool finished = comments.Finish(
        live,
        [&](size_t done, size_t total) {
            prog.step(static_cast<int>(50 + done * 50 / std::max<size_t>(total, 1)), 100);
        },
        [] { step("restore:comment-moved-in"); });
    if (!finished) {
        lastError = "还原后无法写入评语文件！请重新打开本软件，它会完成这次还原。";
        return false;
    }
    step("restore:folders-swapped");
    // The store at rest holds its two tables only, as the backup did.
    live.Exec("drop table if exists comment_journal");
    comments.RemoveRestoreStaging();
    step("restore:comments-regenerated");
    prog.done();
    live.Close();
    const int id = ReadPrimaryId();
    if (id >= 0) primaryId = id;
    lastError.clear();
    return true;
}

// --- import, export, compaction ------------------------------------------------------

int MRecordBase::ImportDatabase(const std::string& path, IRecordProgress* progress) {
    if (refusedOpen()) return 0;
    if (hex::SameFile(path, dbPath)) {
        lastError = "不能导入正在使用的数据库！";
        return 0;
    }
    // Read only: importing must never change the file it reads.
    SqliteDb src;
    if (!exists(path) || !src.Open(path, SqliteDb::Mode::ReadOnly)) {
        lastError = "无法打开导入的数据库文件！";
        return 0;
    }
    std::string check;
    if (!src.QueryText("pragma quick_check", check) || check != "ok") {
        lastError = "无法打开导入的数据库文件！";
        return 0;
    }
    if (!hex::CheckCaseDatabase(src, true).empty() || !isBaseTypeOn(src, kBaseType)) {
        lastError = "不是相同的数据库类型，无法导入！";
        return 0;
    }
    std::vector<std::string> classes;
    ReadClassList(classes);
    int last = readPrimaryIdOn(src);
    int64_t top = 0;
    if (src.QueryInt("select coalesce(max(id),0) from case_data", top) && top > last && top <= INT32_MAX)
        last = static_cast<int>(top);
    if (last < 0) return 0;
    int64_t rows = 0;
    src.QueryInt("select count(*) from case_data", rows);

    SqliteDb dest;
    if (!openOwn(dest) || !dest.Exec("begin immediate")) {
        lastError = "无法保存案例！";
        return 0;
    }
    int64_t destTop = 0;
    dest.QueryInt("select max(coalesce((select max(id) from case_data),0),"
                  "coalesce((select primaryId from case_extra limit 1),0))",
                  destTop);
    if (destTop < primaryId) destTop = primaryId;
    if (destTop + rows >= INT32_MAX) {
        dest.Exec("rollback");
        lastError = "导入后案例编号将超过上限（2147483647），以后将无法保存新案例，不能导入！";
        return 0;
    }
    // Units left unfinished are finished first; the comment files of this
    // one are staged as its cases are inserted, and put in place once the
    // rows are committed (a kill before that leaves only staged files, which
    // the next Open sweeps; one after it, the journal, which it finishes).
    hex::CommentFolder comments(CommentFolder());
    if (!comments.Finish(dest)) {
        dest.Exec("rollback");
        lastError = "无法写入评语文件！评语文件夹里上次没有完成的修改无法完成。";
        return 0;
    }
    std::set<std::string> taken;
    remarkFilesOn(dest, taken);
    std::error_code ec;
    fs::create_directories(CommentFolder(), ec);
    auto dropWritten = [&] { comments.DropUncommitted(); };
    Progress prog{progress, "导入进度：", {}};
    int count = 0;
    bool failed = false;
    const int scanned = scanOn(src, 1, last, {}, [&](TRecordData& rec) {
        hex::CleanCategoryName(rec.className);
        // The source's file names are outside input: only a plain base name
        // that is free here is kept.
        struct stat st {};
        if (!hex::IsPlainBaseName(rec.remarkFile) || taken.count(rec.remarkFile) ||
            ::lstat(CommentPath(rec.remarkFile).c_str(), &st) == 0)
            rec.remarkFile = commentBase(rec, taken);
        taken.insert(rec.remarkFile);
        if (insertOn(dest, rec) < 0) {
            failed = true;
            return false;
        }
        if (!comments.StageText(dest, rec.remarkFile, rec.remarkText, false)) {
            lastError = "无法写入评语文件！";
            failed = true;
            return false;
        }
        step("import:comment-written");
        ++count;
        addOnce(classes, rec.className);
        prog.step(count, last);
        return true;
    });
    if (failed || scanned < 0) {
        dest.Exec("rollback");
        dropWritten();
        primaryId = std::max(0, readPrimaryIdOn(dest));
        return 0;
    }
    if (count > 0 && !writeClassListOn(dest, classes)) {
        dest.Exec("rollback");
        dropWritten();
        primaryId = std::max(0, readPrimaryIdOn(dest));
        return 0;
    }
    // The staged files are on disk before the rows that need them are.
    if (count > 0 && !FolderSync(CommentFolder() + hex::CommentFolder::kStaging).Flush()) {
        dest.Exec("rollback");
        dropWritten();
        lastError = "无法写入评语文件！";
        primaryId = std::max(0, readPrimaryIdOn(dest));
        return 0;
    }
    if (!dest.Exec("commit")) {
        lastError = "无法保存案例！";
        dest.Exec("rollback");
        dropWritten();
        primaryId = std::max(0, readPrimaryIdOn(dest));
        return 0;
    }
    step("import:committed");
    comments.Finish(dest);
    step("import:finished");
    // Rows outside the ids a store hands out cannot be read as cases.
    const int64_t skipped = rows - count;
    lastError = skipped > 0 ? "有 " + std::to_string(skipped) + " 个案例无法读取，已跳过！" : "";
    return count;
}

int MRecordBase::ExportDatabase(const std::string& path, const std::vector<std::string>& categories,
                                bool all, IRecordProgress* progress) {
    if (refusedOpen()) return 0;
    if (hex::SameFile(path, dbPath)) {
        lastError = "不能导出到正在使用的数据库！";
        return 0;
    }
    const std::string target = fs::path(path).parent_path().string();
    if (!hex::FolderWritable(target.empty() ? "." : target) && hex::RefusesWriting(errno)) {
        lastError = hex::FolderNotWritable(target, "没有导出！");
        return 0;
    }
    MRecordBase out;
    if (out.OpenFile(path, appDir) != 0) {
        lastError = out.lastError;
        return 0;
    }
    SqliteDb src;
    if (!openOwn(src)) {
        lastError = src.ErrorReason();
        return 0;
    }
    if (!out.OpenConnection() || !out.BeginTransaction()) {
        lastError = out.lastError;
        return 0;
    }
    std::vector<std::string> used;
    const int last = primaryId;
    Progress prog{progress, "导出进度：", {}};
    int count = 0;
    // The category is looked at before a row is decoded: an export of one
    // category of a large store reads the others cheaply.
    auto wanted = [&](const std::vector<std::string>& values) {
        if (all) return true;
        const std::string& cls = values[3].empty() ? std::string("临时保存") : values[3];
        for (const std::string& c : categories)
            if (c == cls) return true;
        return false;
    };
    bool failed = false;
    bool stopped = false;
    const int scanned = scanOn(src, 0, last, wanted, [&](TRecordData& rec) {
        if (!all) {
            bool chosen = false;
            for (const std::string& c : categories) chosen = chosen || c == rec.className;
            if (!chosen) return true;
        }
        if (out.InsertOpen(rec) < 0) {
            lastError = out.lastError;
            failed = true;
            return false;
        }
        ++count;
        addOnce(used, rec.className);
        prog.step(count, last);
        if (progress && progress->StopRequested()) {
            stopped = true;
            return false;
        }
        return true;
    });
    if (stopped) {
        out.RollbackTransaction();
        lastError = "导出已停止";
        return 0;
    }
    if (failed || scanned < 0) {
        out.RollbackTransaction();
        return 0;
    }
    if (count > 0 && !out.writeClassListOn(*out.db, used)) {
        lastError = out.lastError;
        out.RollbackTransaction();
        return 0;
    }
    if (!out.CommitTransaction()) {
        lastError = out.lastError;
        return 0;
    }
    out.CloseConnection();
    if (count > 0) prog.done();
    return count;
}

int MRecordBase::Compact(IRecordProgress* progress) {
    if (refusedOpen()) return 0;
    SqliteDb src;
    if (!openOwn(src)) {
        failOpen(src.ErrorReason());
        return 0;
    }
    // The live file's write lock comes first and is held to the end: no save
    // of another running copy can fall in between and be lost, and no other
    // compaction can be at work on a temporary file meanwhile.
    if (!src.Exec("begin immediate")) {
        lastError = kBusy;
        return 0;
    }
    const std::string folder = withSlash(fs::path(dbPath).parent_path().string());
    const std::string temp = uniqueFile(folder + fs::path(dbPath).stem().string() + "_back-", ".db");
    auto dropTemp = [&] {
        removeFile(temp);
        removeJournals(temp);
    };
    // The fixed-name temporary file of older versions, left by a run that
    // died, is no use to anyone now that the lock is held.
    const std::string oldTemp = folder + fs::path(dbPath).stem().string() + "_back.db";
    if (!hex::SameFile(oldTemp, dbPath)) {
        removeFile(oldTemp);
        removeJournals(oldTemp);
    }
    if (temp.empty()) {
        src.Exec("rollback");
        lastError = "无法创建整理用的临时文件！";
        return 0;
    }
    // Units of comment files committed before and not finished yet are
    // finished first: the compacted file holds no journal of them.
    if (hex::CommentFolder::Pending(src) &&
        (!hex::CommentFolder(CommentFolder()).Finish(src) || !src.Exec("commit") || !src.Exec("begin immediate"))) {
        src.Exec("rollback");
        lastError = kBusy;
        return 0;
    }
    MRecordBase t;
    HeldFile held;
    std::vector<std::string> used;
    Progress prog{progress, "整理进度：", {}};
    int count = 0;
    bool done = false, rowByRow = false;
    auto build = [&]() -> bool {
        count = 0;
        used.clear();
        if (rowByRow) dropTemp();
        // Made and held while the write lock is held: no Open sweeps it meanwhile.
        if (t.OpenFile(temp, appDir) != 0) {
            lastError = t.lastError;
            return false;
        }
        held.Hold(temp);
        if (!t.OpenConnection() || !t.db->Exec(kBulkCache) || !t.BeginTransaction()) {
            lastError = t.lastError;
            return false;
        }
        int last = primaryId;
        int64_t top = 0;
        if (src.QueryInt("select coalesce(max(id),0) from case_data", top) && top > last && top <= INT32_MAX)
            last = static_cast<int>(top);
        std::string why;
        const int scanned = scanOn(src, 1, last, {}, [&](TRecordData& rec) {
            if (t.InsertOpen(rec) < 0) {
                why = t.lastError;
                return false;
            }
            ++count;
            addOnce(used, rec.className);
            prog.step(count, last);
            return true;
        });
        if (scanned <= 0) {
            if (scanned == 0) lastError = why;
            return false;
        }
        if (!t.writeClassListOn(*t.db, used) || !t.CommitTransaction()) {
            lastError = t.lastError;
            return false;
        }
        // Every case must have arrived before the old rows are given up.
        int64_t before = -1, after = -2;
        src.QueryInt("select count(*) from case_data", before);
        t.db->QueryInt("select count(*) from case_data", after);
        std::string check;
        const bool whole =
            before == count && after == count && t.db->QueryText("pragma quick_check", check) && check == "ok";
        t.CloseConnection();
        if (!whole) lastError = "整理后的案例数目不对，已放弃整理！";
        return whole;
    };
    // The compacted file's pages become the live file's whole (no row is
    // copied back, and nothing is left over to give back). The write lock
    // is let go of between the building and the page copy: when another
    // running copy changed the store meanwhile, the compaction is made again
    // with the lock held from the building to the end, and the rows go back
    // row by row.
    for (;;) {
        done = build();
        if (!done) {
            src.Exec("rollback");
            break;
        }
        step("compact:temp-committed");
        if (rowByRow) {
            done = installRows(src, temp, count, 0);
            // Refused because another program reads the store: said so,
            // since the cases were all there.
            if (!done && lastError.find(hex::kStoreReadElsewhere) == std::string::npos)
                lastError = "整理后的案例数目不对，已放弃整理！";
            break;
        }
        // Read while the lock is held: no other copy has written since.
        const int64_t seen = changeCounter(dbPath);
        int64_t generationNow = 0;
        src.QueryInt("pragma application_id", generationNow);
        src.Exec("rollback");
        step("compact:unlocked");
        SqliteDb live;
        bool changedMeanwhile = false;
        if (!openBulk(live, dbPathUtf8, SqliteDb::Mode::ReadWrite)) {
            lastError = "无法创建或者打开数据库！";
            break;
        }
        done = installPagesFrom(live, temp, count, unchangedSince(dbPath, seen, changedMeanwhile, "compact:locked"),
                                hex::NewGeneration(generationNow));
        if (done || !changedMeanwhile) break;
        rowByRow = true;
        if (!src.Exec("begin immediate")) {
            lastError = kBusy;
            break;
        }
    }
    t.CloseConnection();
    dropTemp();
    held.Release();
    if (!done) return 0;
    // Gives the freed pages back; the cases are already in place if this fails.
    if (rowByRow) src.Exec("vacuum");
    src.Close();
    syncFolderOf(dbPath);
    primaryId = count;
    if (progress) progress->ShowProgress("整理进度：100％");
    return count;
}
