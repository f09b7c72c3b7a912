// The comment folder's one owner: see CommentFolder.h for the rules.
#include "records/CommentFolder.h"

#include <sqlite3.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "common/Rtf.h"
#include "common/TextUtil.h"
#include "records/CarriedException.h"
#include "records/RecordBase.h"
#include "records/SqliteDb.h"

namespace fs = std::filesystem;

namespace hex {

// --- plain file helpers -----------------------------------------------------------

bool WriteCommentFile(const std::string& path, const std::string& text) {
    // No fsync per file: the text is in the database as well, and callers
    // that need the files durable sync the file system once. The rename
    // keeps a reader from seeing half a file.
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

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool RemoveFile(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    return !FileExists(path);
}

bool HasSuffix(const std::string& name, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
}

std::string WithSlash(std::string folder) {
    if (folder.empty()) return "./";
    if (folder.back() != '/') folder.push_back('/');
    return folder;
}

std::string Bare(std::string folder) {
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void SyncFolderOf(const std::string& path) { SyncFolder(fs::path(path).parent_path().string()); }

std::vector<std::string> RtfFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_regular_file(e2)) continue;
        const std::string name = it->path().filename().string();
        if (name.size() > 4 && HasSuffix(name, ".rtf")) names.push_back(name);
    }
    return names;
}

std::unordered_set<std::string> FolderEntries(const std::string& folder) {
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

bool WriteDurably(const std::string& path, const std::string& text, const char* stepName) {
    const std::string tmp = path + ".tmp~";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && stepName) StoreStep(stepName);
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    SyncFolderOf(path);
    return true;
}

bool CopyChecked(int fromFolder, int toFolder, const std::string& name, bool viaTemp, struct stat* copied) {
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
    const int saved = errno;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (copied) *copied = st;
    if (!ok || (viaTemp && ::renameat(toFolder, tmp.c_str(), toFolder, name.c_str()) != 0)) {
        const int why = ok ? errno : saved;
        ::unlinkat(toFolder, tmp.c_str(), 0);
        errno = why;
        return false;
    }
    return true;
}

namespace {

// Reads up to n bytes (from `at`, or on from where the file is when at < 0)
// until the file ends: how many were read.
size_t readFully(int fd, char* into, size_t n, off_t at = -1) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = at < 0 ? ::read(fd, into + got, n - got)
                                 : ::pread(fd, into + got, n - got, at + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

bool writeFully(int fd, const char* from, size_t n, off_t at) {
    for (size_t done = 0; done < n;) {
        const ssize_t w = ::pwrite(fd, from + done, n - done, at + static_cast<off_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

bool AppendToContents(int fromFolder, const std::string& name, int contents, std::atomic<int64_t>& end,
                      int64_t& offset, int64_t& length, int unlessSameIn) {
    const int in = ::openat(fromFolder, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    char more = 0;
    // Grown or shrunk since it was measured: not what was meant to be copied.
    const bool whole = readFully(in, bytes.data(), bytes.size()) == bytes.size() && readFully(in, &more, 1) == 0;
    ::close(in);
    if (!whole) {
        errno = EIO;
        return false;
    }
    if (unlessSameIn >= 0) {
        const int other = ::openat(unlessSameIn, name.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat ost {};
        bool same = other >= 0 && ::fstat(other, &ost) == 0 && S_ISREG(ost.st_mode) && ost.st_size == st.st_size;
        if (same) {
            std::string theirs(bytes.size() + 1, '\0');
            const size_t have = readFully(other, theirs.data(), theirs.size());
            same = have == bytes.size() && std::memcmp(theirs.data(), bytes.data(), have) == 0;
        }
        if (other >= 0) ::close(other);
        if (same) {
            offset = -1;
            return true;
        }
    }
    offset = end.fetch_add(static_cast<int64_t>(bytes.size()));
    length = static_cast<int64_t>(bytes.size());
    return writeFully(contents, bytes.data(), bytes.size(), static_cast<off_t>(offset));
}

bool SameContentAt(int folderA, int folderB, const std::string& name) {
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

bool ForEachFile(size_t n, const std::function<bool(size_t)>& work, const std::function<void(size_t)>& progress,
                 size_t workers) {
    constexpr size_t kBlock = 2048;
    if (workers == 0) workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::atomic<bool> failed{false};
    // What a call throws ends the work and is thrown again on this thread.
    CarriedException thrown;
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
            for (size_t k = 1; k < workers && k * 32 < to - from; ++k) helpers.emplace_back(run);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started and this one do the block.
        }
        run();
        for (std::thread& t : helpers) t.join();
        thrown.Rethrow();
        if (failed) break;
        if (progress)
            for (size_t i = from; i < to; ++i) progress(i + 1);
    }
    return !failed;
}

FolderFd::FolderFd(const std::string& folder) : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
FolderFd::~FolderFd() {
    if (fd >= 0) ::close(fd);
}

FolderSync::FolderSync(const std::string& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
FolderSync::~FolderSync() {
    if (fd_ >= 0) ::close(fd_);
}
bool FolderSync::Flush() {
    if (fd_ < 0) return false;
    const bool ok = ::syncfs(fd_) == 0;
    return ::fsync(fd_) == 0 && ok;
}

// --- the journal --------------------------------------------------------------------

namespace {

const char* const kCreateJournal =
    "create table if not exists comment_journal(seq integer primary key,op integer,target text,staged text)";

bool tableExists(SqliteDb& c, const char* name) {
    SqlStmt* st = c.Prepare("select 1 from sqlite_master where type='table' and name=?1");
    if (!st) return false;
    st->BindText(1, name);
    const bool there = st->Step() == SQLITE_ROW;
    st->Reset();
    return there;
}

bool journalExists(SqliteDb& c) { return tableExists(c, "comment_journal"); }

// A staged file's name as a journal row gives it: one of the staging
// folders and a plain name in it, nothing that could lead elsewhere.
bool plainStaged(const std::string& rel) {
    for (const char* prefix : {CommentFolder::kStaging, CommentFolder::kRestoreStaging}) {
        const size_t n = std::char_traits<char>::length(prefix);
        if (rel.compare(0, n, prefix) == 0) return IsPlainBaseName(rel.substr(n));
    }
    return false;
}

constexpr size_t kFileThreads = 64;

// A Write row's stretch of the contents file: its staged text is the
// contents file's name, '@', the offset and '+' the length, and nothing else.
std::string contentsRef(int64_t offset, int64_t length) {
    return std::string(CommentFolder::kRestoreStaging) + CommentFolder::kRestoreContents + "@" +
           std::to_string(offset) + "+" + std::to_string(length);
}

bool contentsAt(const std::string& staged, int64_t& offset, int64_t& length) {
    const std::string head = std::string(CommentFolder::kRestoreStaging) + CommentFolder::kRestoreContents + "@";
    if (staged.compare(0, head.size(), head) != 0) return false;
    const char* p = staged.c_str() + head.size();
    auto number = [&](int64_t& out, char endsWith) {
        if (*p < '0' || *p > '9') return false;
        out = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            if (out > (INT64_MAX - 9) / 10) return false;
            out = out * 10 + (*p - '0');
        }
        return *p++ == endsWith;
    };
    return number(offset, '+') && number(length, '\0') && length <= (int64_t{1} << 31);
}

// Writes a stretch of the contents file over a comment file where it is:
// the file keeps its place on the disk, so nothing is freed. A name that is
// not a file of its own (a link, one of two names of a file) gets a new file
// through a temporary name instead: what else shares it is left as it was.
bool writeFromContents(int folder, const std::string& name, int contents, int64_t offset, int64_t length) {
    std::string bytes(static_cast<size_t>(length), '\0');
    // The contents file was on disk whole before its rows were committed: a
    // stretch it does not hold was written already by an earlier run.
    if (readFully(contents, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != bytes.size()) return true;
    auto writeAll = [&](int fd, off_t had) {
        if (!writeFully(fd, bytes.data(), bytes.size(), 0)) return false;
        if (had > static_cast<off_t>(bytes.size()) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
            return false;
        // On its way to the disk now, beside the writing of the others: the
        // one sync at the end then has little left to wait for.
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        return true;
    };
    int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) {
        const bool ok = writeAll(fd, st.st_size);
        return ::close(fd) == 0 && ok;
    }
    // (Also where the file itself refuses to be written, as a read-only
    // file does: a rename needs only the folder.)
    if (fd >= 0) ::close(fd);
    const std::string tmp = name + ".tmp~";
    fd = ::openat(folder, tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, 0) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::renameat(folder, tmp.c_str(), folder, name.c_str()) != 0) {
        ::unlinkat(folder, tmp.c_str(), 0);
        return false;
    }
    return true;
}

struct JournalRow {
    int64_t seq;
    int op;
    std::string target, staged;
};

}  // namespace

CommentFolder::CommentFolder(std::string folder) : folder_(WithSlash(std::move(folder))) {}

std::string CommentFolder::FileOf(const std::string& base) const {
    if (!IsPlainBaseName(base)) return {};
    return folder_ + base + ".rtf";
}

bool CommentFolder::CreateJournal(SqliteDb& c) { return c.Exec(kCreateJournal); }

bool CommentFolder::Record(SqliteDb& c, Op op, const std::string& base, const std::string& staged, bool made) {
    if (!made && !CreateJournal(c)) return false;
    SqlStmt* st = c.Prepare("insert into comment_journal(op,target,staged) values(?1,?2,?3)");
    if (!st) return false;
    st->BindInt(1, static_cast<int>(op));
    st->BindText(2, base);
    st->BindText(3, staged);
    const int rc = st->Step();
    st->Reset();
    return rc == SQLITE_DONE;
}

bool CommentFolder::RecordWrite(SqliteDb& c, const std::string& base, int64_t offset, int64_t length, bool made) {
    return Record(c, Op::Write, base, contentsRef(offset, length), made);
}

bool CommentFolder::stageAt(SqliteDb& c, const std::string& base, const Writer& write, bool sync) {
    if (!IsPlainBaseName(base)) return false;
    // The staged file must be able to take the comment file's place once
    // the rows are committed: a folder that cannot be written or something
    // other than a file under that name refuses the change now.
    struct stat st {};
    if (::access(folder_.c_str(), W_OK | X_OK) != 0) return false;
    if (::lstat(FileOf(base).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
    const std::string staging = folder_ + kStaging;
    std::error_code ec;
    fs::create_directories(staging, ec);
    std::string path = staging + "XXXXXX.rtf";
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) return false;
    ::close(fd);
    madeHere_.push_back(path);
    bool ok = write(path);
    if (ok && sync) {
        const int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ok = f >= 0 && ::fsync(f) == 0;
        if (f >= 0) ::close(f);
        SyncFolder(staging);
    }
    ok = ok && Record(c, Op::Put, base, kStaging + path.substr(staging.size()));
    if (!ok) {
        ::unlink(path.c_str());
        madeHere_.pop_back();
    }
    return ok;
}

bool CommentFolder::Stage(SqliteDb& c, const std::string& base, const Writer& write, bool sync) {
    return stageAt(c, base, write, sync);
}

bool CommentFolder::StageText(SqliteDb& c, const std::string& base, const std::string& text, bool sync) {
    return stageAt(c, base, [&](const std::string& path) { return WriteCommentFile(path, text); }, sync);
}

bool CommentFolder::RecordRemove(SqliteDb& c, const std::string& base) {
    if (!IsPlainBaseName(base)) return true;  // nothing of the folder's
    return Record(c, Op::Remove, base, "");
}

void CommentFolder::DropUncommitted() {
    for (const std::string& p : madeHere_) {
        ::unlink(p.c_str());
        ::unlink((p + ".tmp~").c_str());
    }
    madeHere_.clear();
}

bool CommentFolder::Pending(SqliteDb& c) {
    if (!journalExists(c)) return false;
    int64_t n = 0;
    return c.QueryInt("select count(*) from (select 1 from comment_journal limit 1)", n) && n > 0;
}

bool CommentFolder::Named(SqliteDb& c, const std::string& base, bool& error) {
    error = false;
    if (!tableExists(c, "case_data")) return false;
    SqlStmt* st = c.Prepare("select 1 from case_data where remarkFile=?1 limit 1");
    if (!st) {
        error = true;
        return true;
    }
    st->BindText(1, base);
    int rc = st->Step();
    st->Reset();
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
        error = true;
        return true;
    }
    if (!journalExists(c)) return false;
    SqlStmt* j = c.Prepare("select 1 from comment_journal where target=?1 limit 1");
    if (!j) {
        error = true;
        return true;
    }
    j->BindText(1, base);
    rc = j->Step();
    j->Reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) error = true;
    return rc != SQLITE_DONE;
}

bool CommentFolder::Finish(SqliteDb& c, const std::function<void(size_t, size_t)>& progress,
                           const std::function<void()>& onFile) {
    madeHere_.clear();  // committed: the staged files are the journal's now
    if (!journalExists(c)) return true;
    const bool own = !c.InTransaction();
    if (own && !c.Exec("begin immediate")) return false;
    auto end = [&](bool ok) {
        if (own) {
            if (!ok || !c.Exec("commit")) {
                c.Exec("rollback");
                return false;
            }
        }
        return ok;
    };
    std::vector<JournalRow> rows;
    SqlStmt* st = c.Prepare("select seq,op,target,staged from comment_journal order by seq");
    if (!st) return end(false);
    int rc;
    while ((rc = st->Step()) == SQLITE_ROW)
        rows.push_back({st->ColumnInt(0), static_cast<int>(st->ColumnInt(1)), st->ColumnText(2), st->ColumnText(3)});
    st->Reset();
    if (rc != SQLITE_DONE) return end(false);
    if (rows.empty()) return end(true);
    // Only the last row of each file decides what it ends as; the staged
    // files of the rows before it are no longer needed.
    std::map<std::string, size_t> last;
    for (size_t i = 0; i < rows.size(); ++i) last[rows[i].target] = i;
    std::vector<size_t> work;
    std::vector<std::string> superseded;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (last[rows[i].target] == i) work.push_back(i);
        else if (rows[i].op == static_cast<int>(Op::Put) && plainStaged(rows[i].staged))
            superseded.push_back(rows[i].staged);
    }
    // Whether a case names a file is asked now, on this thread, while the
    // write lock is held: a removal never takes a file a case still names.
    std::vector<char> keep(rows.size(), 0);
    const bool anyCases = tableExists(c, "case_data");  // gone while everything is deleted
    for (size_t i : work) {
        if (rows[i].op != static_cast<int>(Op::Remove) || !anyCases) continue;
        SqlStmt* named = c.Prepare("select 1 from case_data where remarkFile=?1 limit 1");
        if (!named) return end(false);
        named->BindText(1, rows[i].target);
        const int r = named->Step();
        named->Reset();
        if (r != SQLITE_ROW && r != SQLITE_DONE) return end(false);
        keep[i] = r == SQLITE_ROW;
    }
    const FolderFd folder(folder_);
    if (folder.fd < 0) return end(false);
    // Files are freed in the order of their inodes, which is close to the
    // order of their blocks on the disk: neighbouring blocks given back
    // together cost the disk less than blocks from all over it.
    std::vector<ino_t> inode(rows.size(), 0);
    ForEachFile(
        work.size(),
        [&](size_t k) {
            struct stat st {};
            const std::string& target = rows[work[k]].target;
            if (IsPlainBaseName(target) &&
                ::fstatat(folder.fd, (target + ".rtf").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                inode[work[k]] = st.st_ino;
            return true;
        },
        {});
    std::stable_sort(work.begin(), work.end(), [&](size_t a, size_t b) { return inode[a] < inode[b]; });
    // A restore's staged comments, read where the rows say (gone: every row
    // that needed it was done by an earlier run, which removed it last).
    bool writes = false;
    for (size_t i : work) writes = writes || rows[i].op == static_cast<int>(Op::Write);
    const int contents =
        writes ? ::openat(folder.fd, (std::string(kRestoreStaging) + kRestoreContents).c_str(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
               : -1;
    std::atomic<bool> refused{false};
    auto stepOf = [&](size_t i) {
        const JournalRow& r = rows[i];
        if (!IsPlainBaseName(r.target)) return true;
        const std::string name = r.target + ".rtf";
        if (r.op == static_cast<int>(Op::Put)) {
            if (!plainStaged(r.staged)) return true;
            // The file a rename replaces is freed by whoever lets go of
            // it last, and on a disk that discards as it frees that wait
            // is long; inside the rename it is made under the folders'
            // lock, so every rename of the folder (and of every folder,
            // across two) waits behind it. Held here, the old file is
            // let go of after the rename, beside the other threads'.
            const int old = ::openat(folder.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            // Moved only while it is there: a second run finds it gone.
            const bool moved =
                ::renameat(folder.fd, r.staged.c_str(), folder.fd, name.c_str()) == 0 || errno == ENOENT;
            if (old >= 0) ::close(old);
            if (!moved) {
                refused = true;
                return false;
            }
        } else if (r.op == static_cast<int>(Op::Write)) {
            int64_t offset = 0, length = 0;
            if (contents >= 0 && contentsAt(r.staged, offset, length) &&
                !writeFromContents(folder.fd, name, contents, offset, length)) {
                refused = true;
                return false;
            }
        } else if (!keep[i]) {
            struct stat st {};
            if (::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                ::unlinkat(folder.fd, name.c_str(), 0) != 0 && errno != ENOENT) {
                refused = true;
                return false;
            }
        }
        if (onFile) onFile();
        return true;
    };
    // Files written where they are first, on a thread per core: each is sent
    // on its way to the disk as it is written, and more threads only queue
    // up there. Then the renames and removals: a file whose blocks are freed
    // waits for the disk to take them back on a file system that discards as
    // it frees, and the disk serves many such waits at once (they cost no core).
    std::vector<size_t> inPlace, others;
    for (size_t i : work) (rows[i].op == static_cast<int>(Op::Write) ? inPlace : others).push_back(i);
    const bool done =
        ForEachFile(
            inPlace.size(), [&](size_t k) { return stepOf(inPlace[k]); },
            [&](size_t n) {
                if (progress) progress(n, work.size());
            },
            std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8)) &&
        ForEachFile(
            others.size(), [&](size_t k) { return stepOf(others[k]); },
            [&](size_t n) {
                if (progress) progress(inPlace.size() + n, work.size());
            },
            kFileThreads);
    for (const std::string& rel : superseded) ::unlinkat(folder.fd, rel.c_str(), 0);
    // Files written where they are reach the disk in one pass over it.
    if (contents >= 0) {
        if (::syncfs(folder.fd) != 0) refused = true;
        ::close(contents);
    }
    ::fsync(folder.fd);
    if (!done || refused) return end(false);
    StoreStep("unit:files-done");
    // The journal goes only once every step it asked for is on disk.
    return end(c.Exec("delete from comment_journal"));
}

void CommentFolder::SweepStaging(SqliteDb& c) {
    const std::string staging = folder_ + kStaging;
    const FolderFd dir(staging);
    if (dir.fd < 0) return;
    std::unordered_set<std::string> named;
    if (journalExists(c)) {
        SqlStmt* st = c.Prepare("select staged from comment_journal");
        if (!st) return;
        int rc;
        while ((rc = st->Step()) == SQLITE_ROW) named.insert(st->ColumnText(0));
        st->Reset();
        if (rc != SQLITE_DONE) return;  // unreadable: swept at the next chance
    }
    std::vector<std::string> gone;
    if (DIR* d = ::fdopendir(::dup(dir.fd))) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name(e->d_name);
            if (name == "." || name == "..") continue;
            if (!named.count(kStaging + name)) gone.push_back(name);
        }
        ::closedir(d);
    }
    for (const std::string& name : gone) {
        struct stat st {};
        if (::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            ::unlinkat(dir.fd, name.c_str(), 0);
    }
    madeHere_.clear();
}

void CommentFolder::SettleKeptAside(SqliteDb& c) {
    static const char* const kAside = ".rtf.old.tmp~";
    // Looked for at every start in a folder of a file per case: the names
    // are only read, none kept but those.
    std::vector<std::string> bases;
    if (DIR* d = ::opendir(folder_.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string_view name(e->d_name);
            if (name.size() > std::strlen(kAside) && name.substr(name.size() - std::strlen(kAside)) == kAside)
                bases.emplace_back(name.substr(0, name.size() - std::strlen(kAside)));
        }
        ::closedir(d);
    }
    if (bases.empty()) return;
    SqlStmt* st = c.Prepare("select remarkText from case_data where remarkFile=?1 order by id limit 1");
    if (!st) return;
    for (const std::string& base : bases) {
        if (!IsPlainBaseName(base)) continue;
        st->BindText(1, base);
        const bool named = st->Step() == SQLITE_ROW;
        const std::string text = named ? st->ColumnText(0) : std::string();
        st->Reset();
        if (!named) continue;  // no case's: not known to be the program's
        const std::string path = FileOf(base), aside = path + ".old.tmp~";
        std::string now, old;
        const bool hasNow = readFileBytes(path, now), hasOld = readFileBytes(aside, old);
        const bool nowIsCase = hasNow && RtfPlainText(now) == text;
        if (!nowIsCase && hasOld && RtfPlainText(old) == text) {
            // The row was never changed: its comment is the one kept aside.
            if (std::rename(aside.c_str(), path.c_str()) == 0) SyncFolderOf(path);
        } else if (nowIsCase) {
            RemoveFile(aside);
        }
    }
}

bool CommentFolder::AdoptRestoreStaging(const std::vector<std::string>& stagedElsewhere) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    const std::string into = Bare(folder_ + kRestoreStaging);
    for (const std::string& from : stagedElsewhere)
        if (IsDirectory(from) && !hex::Named(into) && std::rename(from.c_str(), into.c_str()) != 0) return false;
    SyncFolder(folder_);
    return true;
}

bool CommentFolder::RecordRestoreStaging(SqliteDb& c) {
    for (const std::string& name : RtfFiles(folder_ + kRestoreStaging)) {
        const std::string base = name.substr(0, name.size() - 4);
        if (IsPlainBaseName(base) && !Record(c, Op::Put, base, kRestoreStaging + name)) return false;
    }
    return true;
}

void CommentFolder::RemoveRestoreStaging() {
    const std::string staging = folder_ + kRestoreStaging;
    struct stat at {};
    if (::lstat(Bare(staging).c_str(), &at) != 0) return;
    if (!S_ISDIR(at.st_mode)) return;  // not the program's: left as it is
    const int fd = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<std::string> names;
    if (DIR* d = ::fdopendir(::dup(fd))) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name(e->d_name);
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    ForEachFile(
        names.size(),
        [&](size_t i) {
            struct stat st {};
            if (::fstatat(fd, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
                ::unlinkat(fd, names[i].c_str(), 0);
            return true;
        },
        {}, kFileThreads);
    // Only the folder this emptied, by the name it still has.
    struct stat mine {}, now {};
    if (::fstat(fd, &mine) == 0 && ::lstat(Bare(staging).c_str(), &now) == 0 && mine.st_dev == now.st_dev &&
        mine.st_ino == now.st_ino)
        ::rmdir(Bare(staging).c_str());
    ::close(fd);
}

}  // namespace hex

// --- put-aside folders of backups ----------------------------------------------

namespace {

// The program's own files in a folder: comment files and the temporary files
// they are written through; everything else there is the user's.
bool isOwnEntry(int folder, const dirent& e) {
    const std::string name(e.d_name);
    if (!hex::HasSuffix(name, ".rtf") && !hex::HasSuffix(name, ".tmp~")) return false;
    if (e.d_type == DT_REG) return true;
    if (e.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::fstatat(folder, e.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

namespace hex {

bool Named(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void RemoveTree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(Bare(path), ec);
}

void RemoveOwnFolder(const std::string& path) {
    const std::string folder = Bare(path);
    struct stat at {};
    if (::lstat(folder.c_str(), &at) != 0) return;
    if (!S_ISDIR(at.st_mode)) {
        if (S_ISLNK(at.st_mode)) ::unlink(folder.c_str());
        return;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<std::string> names;
    if (DIR* d = ::fdopendir(::dup(fd))) {
        while (const dirent* e = ::readdir(d))
            if (isOwnEntry(fd, *e)) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    // On a file system that gives freed blocks back to the disk as it frees
    // them, each unlink waits for its own discard: several at once.
    if (!names.empty()) {
        std::atomic<size_t> next{0};
        auto run = [&] {
            for (size_t i; (i = next.fetch_add(1)) < names.size();) ::unlinkat(fd, names[i].c_str(), 0);
        };
        std::vector<std::thread> helpers;
        try {
            for (size_t k = 1; k < 32 && k * 256 < names.size(); ++k) helpers.emplace_back(run);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started and this one do it.
        }
        run();
        for (std::thread& t : helpers) t.join();
    }
    // Only the folder this removal emptied, not another that took its name.
    struct stat mine {}, now {};
    if (::fstat(fd, &mine) == 0 && ::lstat(folder.c_str(), &now) == 0 && mine.st_dev == now.st_dev &&
        mine.st_ino == now.st_ino)
        ::rmdir(folder.c_str());
    ::close(fd);
}

void MoveBackUserEntries(const std::string& from, const std::string& to) {
    const int src = ::open(Bare(from).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (src < 0) return;
    const int dst = ::open(Bare(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::string> names;
    if (DIR* d = dst >= 0 ? ::fdopendir(::dup(src)) : nullptr) {
        while (const dirent* e = ::readdir(d)) {
            const std::string_view name(e->d_name);
            if (name == "." || name == ".." || isOwnEntry(src, *e)) continue;
            names.emplace_back(name);
        }
        ::closedir(d);
    }
    // A link() and unlink() pair never replaces a name; where the disk has
    // no links, a name the target does not have is taken by a plain rename.
    for (const std::string& name : names) {
        if (::linkat(src, name.c_str(), dst, name.c_str(), 0) == 0) {
            ::unlinkat(src, name.c_str(), 0);
            continue;
        }
        struct stat st {};
        if (errno != EEXIST && ::fstatat(dst, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            ::renameat(src, name.c_str(), dst, name.c_str());
    }
    if (!names.empty() && dst >= 0) ::fsync(dst);
    if (dst >= 0) ::close(dst);
    ::close(src);
}

}  // namespace hex
