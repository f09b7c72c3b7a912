#include "records/SqliteDb.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <chrono>
#include <random>
#include <string>
#include <thread>

namespace hex {

SqlStmt::~SqlStmt() { sqlite3_finalize(stmt_); }

bool SqlStmt::BindInt(int index, int64_t value) {
    return sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

bool SqlStmt::BindText(int index, std::string_view utf8) {
    return sqlite3_bind_text64(stmt_, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8) == SQLITE_OK;
}

bool SqlStmt::BindColumnOf(int index, const SqlStmt& from, int col) {
    return sqlite3_bind_value(stmt_, index, sqlite3_column_value(from.stmt_, col)) == SQLITE_OK;
}

int SqlStmt::Step() {
    const int rc = sqlite3_step(stmt_);
    if (owner_) owner_->EndWait();
    return rc;
}

void SqlStmt::Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int SqlStmt::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string SqlStmt::ColumnName(int col) const {
    const char* n = sqlite3_column_name(stmt_, col);
    return n ? n : "";
}

std::string SqlStmt::ColumnText(int col) const {
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    if (!t) return {};
    return std::string(reinterpret_cast<const char*>(t),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

int64_t SqlStmt::ColumnInt(int col) const { return sqlite3_column_int64(stmt_, col); }

bool SqlStmt::ColumnIsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

bool SqliteDb::Open(const std::string& path, Mode mode, const char* vfs, bool uriNames) {
    Close();
    int flags = SQLITE_OPEN_NOMUTEX | (uriNames ? SQLITE_OPEN_URI : 0);
    switch (mode) {
        case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
        case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
        case Mode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, vfs);
    db_ = db;  // kept even on failure so that ErrorMessage can tell why
    path_ = path;
    if (rc != SQLITE_OK) return false;
    // The case loader reads on its own connection, and another running copy
    // writes: a writer waits for them briefly instead of failing at once.
    SetBusyTimeout(3000);
    return true;
}

void SqliteDb::Close() {
    EndWait();
    cache_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool SqliteDb::Exec(const char* sql) {
    if (!db_) return false;
    const bool ok = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    EndWait();
    return ok;
}

SqlStmt* SqliteDb::Prepare(const std::string& sql) {
    if (!db_) return nullptr;
    auto it = cache_.find(sql);
    if (it != cache_.end()) {
        it->second->Reset();
        return it->second.get();
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return nullptr;
    }
    auto owned = std::make_unique<SqlStmt>(s, this);
    SqlStmt* raw = owned.get();
    cache_.emplace(sql, std::move(owned));
    return raw;
}

bool SqliteDb::QueryText(const char* sql, std::string& out) {
    SqlStmt* st = Prepare(sql);
    if (!st) return false;
    const int rc = st->Step();
    if (rc != SQLITE_ROW) {
        st->Reset();
        return false;
    }
    out = st->ColumnText(0);
    st->Reset();
    return true;
}

bool SqliteDb::QueryInt(const char* sql, int64_t& out) {
    SqlStmt* st = Prepare(sql);
    if (!st) return false;
    if (st->Step() != SQLITE_ROW) {
        st->Reset();
        return false;
    }
    out = st->ColumnInt(0);
    st->Reset();
    return true;
}

bool SqliteDb::InTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

int64_t SqliteDb::Changes() const { return db_ ? sqlite3_changes64(db_) : 0; }

std::string SqliteDb::ErrorMessage() const {
    if (!db_) return "out of memory";
    const char* m = sqlite3_errmsg(db_);
    return m ? m : "";
}

int SqliteDb::ErrorCode() const { return db_ ? sqlite3_errcode(db_) : SQLITE_NOMEM; }

std::string SqliteDb::ReasonOf(int code) {
    switch (code & 0xFF) {
        case SQLITE_OK: return "没有错误";
        case SQLITE_NOTADB: return "这个文件不是数据库文件";
        case SQLITE_CORRUPT: return "数据库文件已损坏";
        case SQLITE_BUSY: return "数据库正被另一个程序使用，请稍后再试";
        case SQLITE_LOCKED: return "数据库已被锁定，请稍后再试";
        case SQLITE_FULL: return "磁盘已满";
        case SQLITE_READONLY: return "数据库文件是只读的，不能写入";
        case SQLITE_IOERR: return "读写磁盘时出错";
        case SQLITE_CANTOPEN: return "无法打开数据库文件";
        case SQLITE_CONSTRAINT: return "数据不符合数据库的约束";
        case SQLITE_PERM: return "没有访问数据库文件的权限";
        case SQLITE_AUTH: return "没有访问数据库的权限";
        case SQLITE_NOMEM: return "内存不足";
        case SQLITE_TOOBIG: return "数据过大";
        case SQLITE_NOLFS: return "文件系统不支持这么大的文件";
        case SQLITE_SCHEMA: return "数据库的结构已被改变";
        case SQLITE_MISMATCH: return "数据类型不符";
        case SQLITE_RANGE: return "参数超出范围";
        case SQLITE_INTERRUPT: return "操作被中断";
        case SQLITE_PROTOCOL: return "数据库的文件锁出错";
        case SQLITE_FORMAT: return "数据库格式不对";
        case SQLITE_MISUSE: return "数据库调用出错";
        case SQLITE_ERROR: return "数据库中缺少需要的表或列，或者语句出错";
        default: return "数据库出错（错误码 " + std::to_string(code) + "）";
    }
}

std::string SqliteDb::ReadOnlyUri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("-._~/").find(ch) != std::string_view::npos) {
            uri.push_back(ch);
        } else {
            uri.push_back('%');
            uri.push_back(hex[c >> 4]);
            uri.push_back(hex[c & 15]);
        }
    }
    return uri + "?mode=ro";
}

int SqliteDb::ReadFileStart(const std::string& path, unsigned char* out, int n) {
    sqlite3* db = nullptr;
    // Opening reads nothing and takes no lock; closing leaves the descriptor
    // with SQLite until no connection of this process holds a lock on the file.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return -1;
    }
    sqlite3_file* f = nullptr;
    sqlite3_int64 size = -1;
    int got = -1;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) == SQLITE_OK && f && f->pMethods &&
        f->pMethods->xFileSize(f, &size) == SQLITE_OK && size >= 0) {
        const int want = size < n ? static_cast<int>(size) : n;
        if (want == 0 || f->pMethods->xRead(f, out, want, 0) == SQLITE_OK) got = want;
    }
    sqlite3_close_v2(db);
    return got;
}

std::string SqliteDb::ErrorReason() const { return ReasonOf(ErrorCode()); }

namespace {

// Wall-clock milliseconds: the turn's claim is read by other processes,
// perhaps on another machine sharing the folder.
constexpr size_t kClaimWidth = 19;

int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Whether the claim on an open turn file has run out: its holder has waited
// as long as it ever waits, so a holder still there is not waiting but
// stopped (Ctrl+Z, a debugger). A claim is written after its lock is taken:
// a holder stopped in between leaves the claim before it (run out) or, on a
// file that never held one, nothing, which runs out a longest wait after the
// file was made.
bool claimExpired(int fd, int maxWaitMs) {
    char text[32];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    if (n <= 0) {
        struct stat st {};
        return n == 0 && ::fstat(fd, &st) == 0 &&
               wallMs() > int64_t{st.st_mtim.tv_sec} * 1000 + st.st_mtim.tv_nsec / 1000000 + maxWaitMs;
    }
    int64_t until = 0;
    const auto [end, ec] = std::from_chars(text, text + n, until);
    return ec == std::errc() && end != text && wallMs() > until;
}

}  // namespace

// SQLite's own wait looks again after ever longer sleeps (100 ms at last), so
// a copy that saves again and again takes the lock back in between and the
// other copy's save runs out of time. For the first tens of milliseconds
// (longer than a save holds the lock) this looks every millisecond. A wait
// that lasts claims the turn (an exclusive lock on a small file beside the
// database, which writers ask for before they take the write lock) and looks
// 5 to 15 ms apart: the other copy's next save waits for it. The claim says
// until when its wait can last at most; past that moment nobody gives way to
// it, so a copy stopped while it holds the turn costs the others one
// ordinary lock wait at most, not one at every save.
int SqliteDb::onBusy(void* self, int count) {
    constexpr auto kEager = std::chrono::milliseconds(40);
    auto* d = static_cast<SqliteDb*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) d->busySince_ = now;
    const auto waited = now - d->busySince_;
    if (waited >= std::chrono::milliseconds(d->busyMs_)) {
        d->EndWait();
        return 0;
    }
    if (waited < kEager) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    }
    if (d->turnFd_ < 0 && !d->path_.empty()) {
        const int fd = ::open(d->turnPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            d->turnFd_ = fd;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::milliseconds(d->busyMs_) - waited);
            // Of one width, written in one piece over the one before: a
            // reader sees the old claim or the new, never a part or nothing.
            char digits[24], until[kClaimWidth];
            const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, wallMs() + left.count());
            const size_t len = static_cast<size_t>(end - digits);
            if (ec == std::errc() && len <= kClaimWidth) {
                std::memset(until, '0', kClaimWidth - len);
                std::memcpy(until + (kClaimWidth - len), digits, len);
                (void)!::pwrite(fd, until, kClaimWidth, 0);
            }
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    thread_local std::minstd_rand jitter(std::random_device{}());
    std::this_thread::sleep_for(std::chrono::microseconds(5000 + jitter() % 10000));
    return 1;
}

std::string SqliteDb::turnPath() const { return path_ + ".turn"; }

void SqliteDb::EndWait() {
    if (turnFd_ < 0) return;
    ::close(turnFd_);  // lets go of the lock
    turnFd_ = -1;
}

void SqliteDb::GiveWayToWaitingWriter() {
    if (path_.empty() || busyMs_ <= 0) return;
    const int fd = ::open(turnPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;  // nobody ever waited long for this store
    // Not longer than a write of this connection would wait for the lock.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyMs_);
    while (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK &&
           std::chrono::steady_clock::now() < until && !claimExpired(fd, busyMs_))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::close(fd);
}

void SqliteDb::SetBusyTimeout(int ms) {
    busyMs_ = ms;
    if (!db_) return;
    if (ms <= 0) sqlite3_busy_handler(db_, nullptr, nullptr);
    else sqlite3_busy_handler(db_, &SqliteDb::onBusy, this);
}

}  // namespace hex
