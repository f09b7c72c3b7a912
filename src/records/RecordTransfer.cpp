// Comment files, backup, restore, deleting everything, import, export and
// compaction of the case store.
#include <sqlite3.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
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
#include "records/RecordBase.h"
#include "records/SqliteDb.h"

namespace fs = std::filesystem;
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

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::string withSlash(std::string folder) {
    if (folder.empty()) return "./";
    if (folder.back() != '/') folder.push_back('/');
    return folder;
}

std::string bare(std::string folder) {
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Names of whatever a folder holds that exists when looked up (a link that
// leads nowhere does not).
std::unordered_set<std::string> folderEntries(const std::string& folder) {
    std::unordered_set<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return names;
    const int fd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
        struct stat st {};
        if ((e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) || ::fstatat(fd, e->d_name, &st, 0) == 0)
            names.insert(e->d_name);
    }
    ::closedir(d);
    return names;
}

// Names of the regular files of a folder that end in ".rtf".
std::vector<std::string> rtfFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_regular_file(e2)) continue;
        const std::string name = it->path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rtf") == 0) names.push_back(name);
    }
    return names;
}

bool removeFile(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    return !exists(path);
}

// The journal files SQLite may leave beside a database.
void removeJournals(const std::string& dbFile) {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) removeFile(dbFile + suffix);
}

// Makes a rename durable: the folder entry is written out too.
void syncFolderOf(const std::string& path) {
    const std::string folder = fs::path(path).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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

// Makes the entries of a folder durable (the files themselves are synced
// when written).
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Removes a folder the program made and filled (a staged copy), without
// following a link in its place.
void removeTree(const std::string& path) {
    std::error_code ec;
    fs::remove_all(bare(path), ec);
}

bool hasSuffix(const std::string& name, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
}

// The files of a comment folder that are the program's own: comment files
// and the temporary files they are written through. Everything else in the
// folder (the user's notes, pictures, sub-folders, links) is the user's.
bool isOwnFile(int folder, const dirent& e, bool commentsOnly = false) {
    const std::string name(e.d_name);
    if (!hasSuffix(name, ".rtf") && (commentsOnly || !hasSuffix(name, ".tmp~"))) return false;
    if (e.d_type == DT_REG) return true;
    if (e.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::fstatat(folder, e.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// The names of the program's own files in an open folder (only the comment
// files when commentsOnly).
std::vector<std::string> ownFilesOf(int folder, bool commentsOnly) {
    std::vector<std::string> names;
    if (DIR* d = folder >= 0 ? ::fdopendir(::dup(folder)) : nullptr) {
        while (const dirent* e = ::readdir(d))
            if (isOwnFile(folder, *e, commentsOnly)) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// Whether anything, a link that leads nowhere included, has that name.
bool named(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Removes the program's own files from a folder the program put aside (a
// replaced comment folder, a staged one), with many threads at once: on a
// file system that gives freed blocks back to the disk as it frees them,
// each file whose last name goes waits for its own discard, and most of the
// time goes in that waiting, not on a core; the disk serves several at once.
// The folder itself goes only when nothing else is left in it, and a link
// in its place (an older version left one to the user's own folder) loses
// only the link: nothing is ever followed out of it.
void removeOwnFolder(const std::string& path) {
    const std::string folder = bare(path);
    struct stat at {};
    if (::lstat(folder.c_str(), &at) != 0) return;
    if (!S_ISDIR(at.st_mode)) {
        if (S_ISLNK(at.st_mode)) ::unlink(folder.c_str());
        return;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    const std::vector<std::string> names = ownFilesOf(fd, false);
    if (!names.empty()) {
        std::atomic<size_t> next{0};
        auto run = [&] {
            for (size_t i; (i = next.fetch_add(1)) < names.size();) ::unlinkat(fd, names[i].c_str(), 0);
        };
        std::vector<std::thread> helpers;
        try {
            for (size_t k = 1; k < 96 && k * 256 < names.size(); ++k) helpers.emplace_back(run);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started and this one do it.
        }
        run();
        for (std::thread& t : helpers) t.join();
    }
    // Only the folder this removal emptied: the name may by now be another
    // one's (a later restore puts its replaced folder there), whose work
    // is its own.
    struct stat mine {}, now {};
    if (::fstat(fd, &mine) == 0 && ::lstat(folder.c_str(), &now) == 0 && mine.st_dev == now.st_dev &&
        mine.st_ino == now.st_ino)
        ::rmdir(folder.c_str());
    ::close(fd);
}

// Moves what a replaced comment folder holds besides the program's own
// files back into the live folder, under the same names; a name the live
// folder already has stays where it is (nothing is ever overwritten).
void moveBackUserEntries(const std::string& from, const std::string& to) {
    const int src = ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (src < 0) return;
    const int dst = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::string> names;
    if (DIR* d = dst >= 0 ? ::fdopendir(::dup(src)) : nullptr) {
        while (const dirent* e = ::readdir(d)) {
            const std::string_view name(e->d_name);
            if (name == "." || name == ".." || isOwnFile(src, *e)) continue;
            names.emplace_back(name);
        }
        ::closedir(d);
    }
    for (const std::string& name : names) {
        if (::renameat2(src, name.c_str(), dst, name.c_str(), RENAME_NOREPLACE) == 0 || errno == EEXIST) continue;
        // A disk that refuses the flag (exFAT, NFS): a plain rename to a name
        // nothing holds; the folders are this operation's alone while it runs.
        struct stat st {};
        if (::fstatat(dst, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            ::renameat(src, name.c_str(), dst, name.c_str());
    }
    if (!names.empty()) ::fsync(dst);
    if (dst >= 0) ::close(dst);
    ::close(src);
}

// Removals of replaced comment folders that run on after the restore that
// replaced them has returned. The process waits for them when it ends; one
// killed meanwhile is finished by the next Open.
struct PendingRemovals {
    std::mutex lock;
    std::condition_variable done;
    int running = 0;
    void wait() {
        std::unique_lock<std::mutex> hold(lock);
        done.wait(hold, [this] { return running == 0; });
    }
    ~PendingRemovals() { wait(); }
};

PendingRemovals& pendingRemovals() {
    static PendingRemovals removals;
    return removals;
}

void removeOwnFolderInBackground(const std::string& folder) {
    PendingRemovals& p = pendingRemovals();
    {
        const std::lock_guard<std::mutex> hold(p.lock);
        ++p.running;
    }
    auto finished = [&p] {
        const std::lock_guard<std::mutex> hold(p.lock);
        --p.running;
        p.done.notify_all();
    };
    try {
        std::thread([folder, finished] {
            try {
                removeOwnFolder(folder);
            } catch (...) {
                // Whatever is left, the next Open removes.
            }
            finished();
        }).detach();
    } catch (const std::system_error&) {
        removeOwnFolder(folder);  // no thread to be had: removed here
        finished();
    }
}


// Copies the file `name` of one open folder into another under the same
// name; a short read or write is a failure. Through a temporary
// name, so that a file of an older backup is only ever replaced by a whole
// copy, unless the target folder is new and nothing reads it before its
// completion mark is written. (FolderSync makes a
// set of copies durable at once: one sync each right after writing would
// cost a journal commit per file.)
bool copyChecked(int fromFolder, int toFolder, const std::string& name, bool viaTemp = true,
                 struct stat* copied = nullptr) {
    if (fromFolder < 0 || toFolder < 0) return false;
    const std::string tmp = viaTemp ? name + ".tmp~" : name;
    const int in = ::openat(fromFolder, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    const int out = ::fstat(in, &st) == 0
                        ? ::openat(toFolder, tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                        : -1;
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    off_t total = 0;
    // In the kernel when it can; by hand where the file systems do not allow it.
    while (ok && total < st.st_size) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(st.st_size - total), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += n;
    }
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ok = false;
            else done += w;
        }
        total += n;
    }
    ok = ok && total == st.st_size;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (copied) *copied = st;
    if (!ok || (viaTemp && ::renameat(toFolder, tmp.c_str(), toFolder, name.c_str()) != 0)) {
        ::unlinkat(toFolder, tmp.c_str(), 0);
        return false;
    }
    return true;
}

// Whether two files, each named inside an open folder, hold the same bytes.
// Names are looked up from the folders: a long path walked for every one of
// a large store's files costs more than the reading.
bool sameContentAt(int folderA, int folderB, const std::string& name) {
    if (folderA < 0 || folderB < 0) return false;
    const int fa = ::openat(folderA, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fa < 0) return false;
    struct stat sa {}, sb {};
    if (::fstat(fa, &sa) != 0 || !S_ISREG(sa.st_mode)) {
        ::close(fa);
        return false;
    }
    const int fb = ::openat(folderB, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fb < 0) {
        ::close(fa);
        return false;
    }
    bool same = ::fstat(fb, &sb) == 0 && S_ISREG(sb.st_mode) && sa.st_size == sb.st_size;
    char ba[65536], bb[65536];
    auto fill = [](int fd, char* buf, size_t want) {
        size_t got = 0;
        while (got < want) {
            const ssize_t n = ::read(fd, buf + got, want - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        return got;
    };
    for (off_t left = sa.st_size; same && left > 0;) {
        const size_t want = static_cast<size_t>(std::min<off_t>(left, sizeof ba));
        same = fill(fa, ba, want) == want && fill(fb, bb, want) == want && std::memcmp(ba, bb, want) == 0;
        left -= static_cast<off_t>(want);
    }
    // Grown since it was measured: not known to be the same.
    same = same && fill(fa, ba, 1) == 0;
    ::close(fa);
    ::close(fb);
    return same;
}

// A folder held open for name lookups inside it (-1 when it cannot be opened).
struct FolderFd {
    int fd;
    explicit FolderFd(const std::string& folder) : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderFd() {
        if (fd >= 0) ::close(fd);
    }
    FolderFd(const FolderFd&) = delete;
    FolderFd& operator=(const FolderFd&) = delete;
};

// Makes the files written into a folder and its entries durable in one pass
// over the file system that holds it: a sync per file costs a journal commit
// each, minutes for a large store. Made before the files are written, so
// that a write-back error of any of them is reported.
class FolderSync {
public:
    explicit FolderSync(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderSync() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderSync(const FolderSync&) = delete;
    FolderSync& operator=(const FolderSync&) = delete;
    bool Flush() {
        if (fd_ < 0) return false;
        const bool ok = ::syncfs(fd_) == 0;
        return ::fsync(fd_) == 0 && ok;
    }

private:
    int fd_;
};

// Writes a small file durably through a temporary name.
bool writeDurably(const std::string& path, const std::string& text, const char* stepName) {
    const std::string tmp = path + ".tmp~";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && stepName) step(stepName);
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    syncFolderOf(path);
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

const char* const kDataColumns =
    "id,name,sex,className,dateY,dateNum,dateStyle,addrInd,addrName,addrNum,remarkFile,tag1,tag2,"
    "guaSymbol,event,guaExtend,guaTag,remarkText";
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
    return copy(std::string("select ") + kDataColumns + " from case_data order by id",
                std::string("insert into case_data(") + kDataColumns +
                    ") values(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18)",
                18, &copied) &&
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

// Runs work(i) for every i below n on several cores, a block at a time,
// reporting progress (done, n) on the calling thread after each block (so
// that a window shows it from its own thread). Stops after the block in
// which a call failed: false. File work on many small files waits mostly on
// the kernel, which serves several threads at once.
bool forEachFile(size_t n, const std::function<bool(size_t)>& work, const std::function<void(size_t)>& progress) {
    constexpr size_t kBlock = 2048;
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::atomic<bool> failed{false};
    // What a call throws ends the work and is thrown again on this thread.
    hex::CarriedException thrown;
    for (size_t from = 0; from < n && !failed; from += kBlock) {
        const size_t to = std::min(n, from + kBlock);
        std::atomic<size_t> next{from};
        auto run = [&] {
            if (!thrown.Run([&] {
                    for (size_t i; !failed && (i = next.fetch_add(1)) < to;)
                        if (!work(i)) failed = true;
                }))
                failed = true;
        };
        std::vector<std::thread> helpers;
        try {
            for (size_t k = 1; k < workers && to - from > 64; ++k) helpers.emplace_back(run);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started and this one do the block.
        }
        run();
        for (std::thread& t : helpers) t.join();
        thrown.Rethrow();
        if (failed) break;
        for (size_t i = from; i < to; ++i) progress(i + 1);
    }
    return !failed;
}

// Held by a restore from before it stages anything until it returns, so that
// another running copy neither stages over its files nor takes them for the
// remains of a crash, nor finishes the restore at the same time; the kernel
// lets go of it when the process ends. A backup holds it shared: it copies
// the rows and the comment files of one state, never a restore's half-way one.
// Its file goes with the last hold, removed while held alone: a copy that
// took the lock of a file removed meanwhile finds its path gone or another
// file there, and takes the lock of the file the path names now.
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
                held.st_ino == named.st_ino)
                return;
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

void addOnce(std::vector<std::string>& list, const std::string& item) {
    for (const std::string& s : list)
        if (s == item) return;
    list.push_back(item);
}

}  // namespace

namespace hex {

bool IsPlainBaseName(const std::string& base) {
    if (base.empty() || base.size() > 200 || base == "." || base == "..") return false;
    for (char c : base)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

bool WriteCommentFile(const std::string& path, const std::string& text) {
    // No fsync per file: imports write thousands of them, and the text is in
    // the database as well. The rename keeps a reader from seeing half a file.
    const std::string tmp = path + ".tmp~";
    const std::string rtf = RtfFromPlainText(text);
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(rtf.data(), 1, rtf.size(), f) == rtf.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace hex

// --- leftovers of interrupted work ------------------------------------------------

std::string MRecordBase::importList() const { return dbPath + ".import~"; }

void MRecordBase::settleLeftovers(SqliteDb& c) {
    // Only while no copy of the program writes: work under way holds the
    // write lock, so whatever is found while holding it was left by a copy
    // that died. When the lock is taken, the next Open settles instead.
    c.SetBusyTimeout(0);
    if (c.Exec("begin immediate")) {
        sweepLeftovers(c);
        if (!c.Exec("commit")) c.Exec("rollback");
    }
    c.SetBusyTimeout(3000);
}

bool MRecordBase::sweepLeftovers(SqliteDb& c) {
    // Comment files an import listed and never got to commit: only those no
    // case names go, so a file whose row is stored always stays.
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
    // The half-written marker of a restore killed before its point of no return.
    removeFile(restoreMarker() + ".tmp~");
    // Temporary files of compactions that died.
    const fs::path own(dbPath);
    const std::string prefix = own.stem().string() + "_back-";
    std::error_code ec;
    for (fs::directory_iterator it(own.parent_path().empty() ? fs::path(".") : own.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size() + 6) continue;
        if (hasSuffix(name, ".db") || hasSuffix(name, ".db-journal")) removeFile(it->path().string());
    }
    return true;
}

// --- comment file names ---------------------------------------------------------

std::string MRecordBase::CommentFolder() const { return appDir + kBaseName + "_f/"; }

std::string MRecordBase::CommentPath(const std::string& base) const {
    if (!hex::IsPlainBaseName(base)) return {};
    return CommentFolder() + base + ".rtf";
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

bool MRecordBase::reserveCommentFile(SqliteDb& c, TRecordData& rec, std::string& path) {
    std::error_code ec;
    fs::create_directories(CommentFolder(), ec);
    SqlStmt* named = c.Prepare("select 1 from case_data where remarkFile=?1 limit 1");
    if (!named) {
        lastError = "无法保存案例！";
        return false;
    }
    const std::string base0 = commentStem(rec);
    for (int n = -1;; ++n) {
        const std::string base = n < 0 ? base0 : base0 + "_" + std::to_string(n);
        // A name a case holds stays its own, even while its file is missing.
        named->BindText(1, base);
        const int rc = named->Step();
        named->Reset();
        if (rc == SQLITE_ROW) continue;
        if (rc != SQLITE_DONE) {
            lastError = "无法保存案例！";
            return false;
        }
        // Made, not only looked for: whoever else writes comment files here
        // finds the name taken.
        const std::string p = CommentPath(base);
        const int fd = p.empty() ? -1 : ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            rec.remarkFile = base;
            path = p;
            return true;
        }
        if (errno != EEXIST) {
            lastError = hex::CommentNotWritten(p.empty() ? CommentFolder() + base : p, "案例没有保存！");
            return false;
        }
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
    bool ok = true;
    // The folder is read once: a look-up per case costs a path walk each,
    // seconds for a large store. A name not listed is looked at again
    // before its file is written.
    const std::unordered_set<std::string> listed = folderEntries(CommentFolder());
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
    if (!c.Exec("begin")) {
        lastError = c.ErrorReason();
        return false;
    }
    std::vector<int> ids;
    SqlStmt* st = c.Prepare("select id,remarkFile from case_data where id between 1 and 2147483647 order by id");
    int rc = st ? SQLITE_ROW : SQLITE_ERROR;
    while (st && (rc = st->Step()) == SQLITE_ROW)
        if (missing(st->ColumnText(1))) ids.push_back(static_cast<int>(st->ColumnInt(0)));
    if (st) st->Reset();
    for (size_t i = 0; rc == SQLITE_DONE && i < ids.size(); ++i) {
        TRecordData rec;
        const int found = selectOn(c, ids[i], rec);
        if (found < 0) rc = SQLITE_ERROR;
        if (found != 1) continue;
        const std::string path = CommentPath(rec.remarkFile);
        if (!path.empty() && !present(rec.remarkFile, path) && !hex::WriteCommentFile(path, rec.remarkText))
            ok = false;
    }
    if (rc != SQLITE_DONE) lastError = c.ErrorReason();
    c.Exec("commit");
    if (rc != SQLITE_DONE) return false;
    if (!ok) lastError = "无法写入评语文件！";
    return ok;
}

bool MRecordBase::DeleteAllData(IRecordProgress* progress) {
    if (refusedOpen()) return false;
    Progress prog{progress, "删除进度：", {}, 1};
    prog.step(0, 1);
    CloseConnection();
    fileRead = false;  // emptied by this copy, not by another
    if (exists(dbPath)) {
        // The tables go under the write lock before the file does: a save that
        // another running copy of the program was waiting to make then fails
        // with its message instead of landing in a file about to vanish.
        SqliteDb c;
        if (!c.Open(dbPathUtf8, SqliteDb::Mode::ReadWrite) || !c.Exec("begin immediate") ||
            !c.Exec("drop table if exists case_data;drop table if exists case_extra;pragma user_version=0;") ||
            !raiseGeneration(c) || !c.Exec("commit")) {
            c.Exec("rollback");
            lastError = "无法删除全部案例数据！";
            return false;
        }
        step("delete-all:tables-dropped");
    }
    bool ok = removeFile(dbPath);
    removeJournals(dbPath);
    step("delete-all:file-removed");
    // Many thousand files: removed on several cores, a block at a time.
    const std::vector<std::string> names = rtfFiles(CommentFolder());
    std::atomic<bool> allRemoved{true};
    forEachFile(
        names.size(),
        [&](size_t i) {
            if (!removeFile(CommentFolder() + names[i])) allRemoved = false;
            return true;
        },
        [&](size_t done) { prog.step(static_cast<int>(done), static_cast<int>(names.size())); });
    ok = ok && allRemoved;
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

// A restore stages the backup's rows in a fresh database file and its comment
// files in a folder beside the live one. The marker, written under the live
// file's write lock, is the point of no return: from then on the staged
// file's pages become the live file's in one transaction and the folders are
// swapped, and Open finishes these steps after a crash (putting the staged
// rows in); without the marker the staged copies are dropped and the live
// data stay.
std::string MRecordBase::restoreMarker() const { return dbPath + ".restore-ready"; }
std::string MRecordBase::stagedDatabase() const { return dbPath + ".restore~"; }
std::string MRecordBase::stagedComments() const {
    return commentsInPlace() ? CommentFolder() + ".restore~/" : appDir + kBaseName + "_f.restore~/";
}
std::string MRecordBase::replacedComments() const { return appDir + kBaseName + "_f.old~/"; }
std::string MRecordBase::stagingLock() const { return dbPath + ".restore-lock"; }

// A comment folder that is a link (users move their data to another disk
// that way), or that has a file system of its own mounted on it, stays where
// the user put it: a restore works inside it. Moved aside, a link would
// take the user's folder along, and nothing can be renamed from one file
// system to another.
bool MRecordBase::commentsInPlace() const {
    std::string live = CommentFolder();
    live.pop_back();
    struct stat st {}, parent {};
    if (::lstat(live.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return true;
    return S_ISDIR(st.st_mode) && ::stat(appDir.c_str(), &parent) == 0 && parent.st_dev != st.st_dev;
}

namespace {

// Whether another running copy holds the staging lock for a restore (a
// backup's shared hold does not count).
bool restoringElsewhere(const std::string& lockPath) {
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace

int MRecordBase::refuseBusy() {
    lastError = !staging && restoringElsewhere(stagingLock()) ? kRestoring : kChanging;
    otherCopyBusy = true;
    return refuse();
}

std::string MRecordBase::otherCopyReason() const {
    if (!staging && restoringElsewhere(stagingLock())) return kRestoring;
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
    // fails drops it: no journal, and one sync at the end. The backup is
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
    if (ok) {
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ok = ::close(fd) == 0 && ok;
    }
    if (!ok) {
        removeFile(file);
        removeJournals(file);
        return false;
    }
    rows = copied;
    return true;
}

bool MRecordBase::installPagesFrom(SqliteDb& c, const std::string& file, int64_t expected,
                                   const std::function<bool()>& whileLocked, int64_t generationTo) {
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
        return false;
    }
    if (whileLocked && !whileLocked()) {
        sqlite3_backup_finish(b);
        return false;
    }
    rc = sqlite3_backup_step(b, -1);
    const int finish = sqlite3_backup_finish(b);
    from.Exec("commit");
    if (rc != SQLITE_DONE || finish != SQLITE_OK) {
        lastError = "无法复制db文件！";
        return false;
    }
    generation = generationTo;
    return true;
}

int64_t MRecordBase::markerGeneration() const {
    std::string text;
    if (!hex::readFileBytes(restoreMarker(), text)) return 0;
    const size_t blank = text.find(' ');
    if (blank == std::string::npos) return 0;
    return std::strtoll(text.c_str() + blank + 1, nullptr, 10);
}

bool MRecordBase::swapCommentFolders() {
    if (commentsInPlace()) return swapCommentsInPlace();
    const std::string live = bare(CommentFolder()), staged = bare(stagedComments()), old = bare(replacedComments());
    if (isDirectory(staged)) {
        if (exists(live)) {
            // What an earlier restore's removal left goes first.
            moveBackUserEntries(old, live);
            removeOwnFolder(old);
            if (std::rename(live.c_str(), old.c_str()) != 0) return false;
            step("restore:live-folder-aside");
        }
        if (std::rename(staged.c_str(), live.c_str()) != 0) return false;
        syncFolderOf(live);
        step("restore:folders-swapped");
    }
    // What the old folder held besides comment files is the user's: it goes back.
    moveBackUserEntries(old, live);
    return true;
}

// Inside a comment folder that stays where it is, the staged folder is a
// folder of it. The live comment files the backup does not hold go first;
// then the staged folder takes a second name to say so, and its files take
// their places one by one. Either stage may be cut short and run again: a
// staged folder under its first name has replaced nothing yet, one under its
// second name has only files left to move in. Only comment files are ever
// removed or replaced; whatever else the folder holds stays as it is.
bool MRecordBase::swapCommentsInPlace() {
    const std::string staged = bare(stagedComments()), moving = CommentFolder() + ".restore-in~";
    const FolderFd live(CommentFolder());
    if (live.fd < 0) return false;
    if (isDirectory(staged)) {
        const FolderFd from(staged);
        if (from.fd < 0) return false;
        for (const std::string& name : ownFilesOf(live.fd, true)) {
            struct stat st {};
            if (::fstatat(from.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) ::unlinkat(live.fd, name.c_str(), 0);
        }
        ::fsync(live.fd);
        step("restore:live-comments-removed");
        if (std::rename(staged.c_str(), moving.c_str()) != 0) return false;
        ::fsync(live.fd);
    }
    if (isDirectory(moving)) {
        const FolderFd from(moving);
        if (from.fd < 0) return false;
        for (const std::string& name : ownFilesOf(from.fd, false)) {
            if (::renameat(from.fd, name.c_str(), live.fd, name.c_str()) != 0) return false;
            // A file linked from the live folder is the one it replaces:
            // renamed onto itself, it keeps this name too.
            ::unlinkat(from.fd, name.c_str(), 0);
            step("restore:comment-moved-in");
        }
        ::fsync(live.fd);
        step("restore:folders-swapped");
        if (::rmdir(moving.c_str()) != 0) return false;
        ::fsync(live.fd);
    }
    return true;
}

bool MRecordBase::completeRestore(SqliteDb& live) {
    if (!exists(restoreMarker())) {
        // Cut short before its point of no return: the staged copies go
        // (the rows and the comment files are staged side by side, so either
        // may be there without the other); but not while another running
        // copy is still staging them (held while they go, so that none
        // starts meanwhile).
        // A restore's replaced comment folder outlives it when the process
        // ended before its removal did.
        const bool replaced = named(bare(replacedComments()));
        if (!exists(stagedComments()) && !exists(stagedDatabase()) && !replaced) return true;
        std::optional<StagingLock> held;
        if (!staging && held.emplace(stagingLock()).Busy()) return true;
        removeTree(stagedComments());
        if (replaced) {
            moveBackUserEntries(replacedComments(), CommentFolder());
            removeOwnFolder(replacedComments());
        }
        if (exists(stagedDatabase())) {
            removeFile(stagedDatabase());
            removeJournals(stagedDatabase());
        }
        return true;
    }
    // Only one copy finishes a restore: while another is at it (the one that
    // restores, or one that settles what a crash left), this one waits for
    // the next use of the store.
    std::optional<StagingLock> held;
    if (!staging) {
        if (held.emplace(stagingLock()).Busy()) {
            lastError = kRestoring;
            otherCopyBusy = true;
            return false;
        }
        if (!exists(restoreMarker())) return true;  // finished by that copy meanwhile
    }
    if (exists(stagedDatabase())) {
        // The install sets the generation the marker names: when the file
        // already has it, the rows are in, and the cases may since have been
        // changed; the staged copy must not go over them again.
        const int64_t target = markerGeneration();
        int64_t have = 0;
        live.QueryInt("pragma application_id", have);
        if ((target == 0 || have != target) && !replaceRowsFrom(live, stagedDatabase(), {}, target)) return false;
        removeFile(stagedDatabase());
        removeJournals(stagedDatabase());
        step("restore:staged-removed");
    }
    if (!swapCommentFolders()) {
        lastError = "无法替换评语文件夹！";
        return false;
    }
    RegenerateComments();
    step("restore:comments-regenerated");
    removeFile(restoreMarker());
    syncFolderOf(restoreMarker());
    step("restore:marker-removed");
    // The replaced comment files are of no use once the restore is whole:
    // they go while the caller goes on (the program ends after a restore,
    // and waits for the removal as it ends; a kill leaves them to the next
    // Open). Only the program's own files go, and a second name of a live
    // comment file in them costs nothing but that name.
    if (named(bare(replacedComments()))) removeOwnFolderInBackground(replacedComments());
    return true;
}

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
    SqliteDb live;
    const bool liveExists = exists(dbPath);
    // Its journal is written in large pieces: the install saves every old page.
    if (liveExists && !openBulk(live, dbPathUtf8, SqliteDb::Mode::ReadWrite)) {
        lastError = "无法创建或者打开数据库！";
        return false;
    }
    // A restore that stopped earlier is settled before this one starts.
    if (liveExists && !completeRestore(live)) {
        lastError = "上次的还原没有完成：" + lastError + "不能还原。";
        return false;
    }
    auto dropStaged = [&] {
        removeTree(stagedComments());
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
    src.Close();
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
    std::atomic<bool> noRoom{false};
    std::error_code ec;
    fs::create_directories(stagedComments(), ec);
    FolderSync sync(stagedComments());
    Progress prog{progress, "还原进度：", {}, 1};
    const FolderFd sourceFd(sourceComments), liveFd(CommentFolder()), stagedFd(stagedComments());
    const bool copied = !ec && stagedFd.fd >= 0 && forEachFile(
        names.size(),
        [&](size_t i) {
            // A comment the backup holds unchanged is linked, not copied: the
            // live folder stays as it is, and when it goes after the swap its
            // files cost no more than their names.
            const std::string& name = names[i];
            if (sameContentAt(sourceFd.fd, liveFd.fd, name) &&
                ::linkat(liveFd.fd, name.c_str(), stagedFd.fd, name.c_str(), 0) == 0)
                return true;
            if (copyChecked(sourceFd.fd, stagedFd.fd, name, false)) return true;
            if (errno == ENOSPC || errno == EDQUOT) noRoom = true;
            return false;
        },
        [&](size_t done) { prog.step(static_cast<int>(done), static_cast<int>(names.size())); });
    const bool flushed = copied && sync.Flush();
    if (rowStager.joinable()) rowStager.join();
    stagerThrew.Rethrow();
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
    if (!flushed) {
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
    bool marked = false;
    int64_t before = 0;
    live.QueryInt("pragma application_id", before);
    const int64_t target = hex::NewGeneration(before);
    step("restore:staged");
    const bool installed = installPagesFrom(
        live, stagedDatabase(), staged,
        [&] {
            // The marker names the generation the install gives the file, so
            // that finishing the restore later can tell whether it is in.
            marked = writeDurably(restoreMarker(), "restore " + std::to_string(target) + "\r\n",
                                  "restore:marker-written-aside");
            if (marked) step("restore:marker");
            else lastError = "无法复制db文件！";
            return marked;
        },
        target);
    if (!installed) {
        removeFile(restoreMarker());
        dropStaged();
        return false;
    }
    step("restore:installed");
    // The staged file's name goes now; its blocks are given back on a thread
    // of its own, when the last descriptor on it is closed.
    const int stagedFile = ::open(stagedDatabase().c_str(), O_RDONLY | O_CLOEXEC);
    removeFile(stagedDatabase());
    removeJournals(stagedDatabase());
    std::thread release;
    if (stagedFile >= 0) {
        try {
            release = std::thread([stagedFile] { ::close(stagedFile); });
        } catch (const std::system_error&) {
            ::close(stagedFile);
        }
    }
    step("restore:staged-removed");
    // Past the marker; what fails from here on the next Open finishes.
    const bool completed = completeRestore(live);
    if (release.joinable()) release.join();
    if (!completed) return false;
    live.Close();
    const int id = ReadPrimaryId();
    if (id >= 0) primaryId = id;
    lastError.clear();
    return true;
}

void MRecordBase::WaitForRemovals() { pendingRemovals().wait(); }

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
    // What an import killed earlier left is cleared before this one writes
    // its own list of the files it creates.
    sweepLeftovers(dest);
    const int listFd = ::open(importList().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (listFd < 0) {
        dest.Exec("rollback");
        lastError = "无法写入评语文件！";
        return 0;
    }
    struct ListGuard {
        int fd;
        std::string path;
        ~ListGuard() {
            ::close(fd);
            ::unlink(path.c_str());
        }
    } listGuard{listFd, importList()};
    std::set<std::string> taken;
    remarkFilesOn(dest, taken);
    // Comment files are written before the commit and removed again when it
    // does not happen: a crash leaves at most files no case names, never a
    // case without its file.
    std::error_code ec;
    fs::create_directories(CommentFolder(), ec);
    std::vector<std::string> written;
    auto dropWritten = [&] {
        for (const std::string& p : written) removeFile(p);
    };
    Progress prog{progress, "导入进度：", {}};
    int count = 0;
    bool failed = false;
    const int scanned = scanOn(src, 1, last, {}, [&](TRecordData& rec) {
        hex::CleanCategoryName(rec.className);
        // The source's file names are outside input: only a plain base name
        // that is free here is kept.
        if (!hex::IsPlainBaseName(rec.remarkFile) || taken.count(rec.remarkFile) ||
            exists(CommentPath(rec.remarkFile)))
            rec.remarkFile = commentBase(rec, taken);
        taken.insert(rec.remarkFile);
        if (insertOn(dest, rec) < 0) {
            failed = true;
            return false;
        }
        const std::string file = CommentPath(rec.remarkFile);
        // Listed before it exists: an import that dies leaves no file the
        // next Open cannot find.
        const std::string entry = rec.remarkFile + "\n";
        if (::write(listFd, entry.data(), entry.size()) != static_cast<ssize_t>(entry.size()) ||
            !hex::WriteCommentFile(file, rec.remarkText)) {
            lastError = "无法写入评语文件！";
            failed = true;
            return false;
        }
        written.push_back(file);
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
    if (!dest.Exec("commit")) {
        lastError = "无法保存案例！";
        dest.Exec("rollback");
        dropWritten();
        primaryId = std::max(0, readPrimaryIdOn(dest));
        return 0;
    }
    step("import:committed");
    syncFolder(CommentFolder());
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
    if (out.Open(path, false, appDir) != 0) {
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
    MRecordBase t;
    if (t.Open(temp, false, appDir) != 0) {
        lastError = t.lastError;
        src.Exec("rollback");
        dropTemp();
        return 0;
    }
    std::vector<std::string> used;
    Progress prog{progress, "整理进度：", {}};
    int count = 0;
    auto build = [&]() -> bool {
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
    bool done = build();
    if (done) {
        step("compact:temp-committed");
        done = installRows(src, temp, count, 0);
        // Refused because another program reads the store: said so, since
        // the cases were all there.
        if (!done && lastError.find(hex::kStoreReadElsewhere) == std::string::npos)
            lastError = "整理后的案例数目不对，已放弃整理！";
    } else {
        src.Exec("rollback");
    }
    t.CloseConnection();
    dropTemp();
    if (!done) return 0;
    // Gives the freed pages back; the cases are already in place if this fails.
    src.Exec("vacuum");
    src.Close();
    syncFolderOf(dbPath);
    primaryId = count;
    if (progress) progress->ShowProgress("整理进度：100％");
    return count;
}
