#include "records/RecordBase.h"

#include <algorithm>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include "common/AppDir.h"
#include "common/NameCleaner.h"
#include "common/NumberText.h"
#include "common/TextUtil.h"
#include "records/CaseColumns.h"
#include "records/SqliteDb.h"

using hex::SqliteDb;
using hex::SqlStmt;

namespace {

const char* const kCreateCaseData =
    "create table case_data(id integer primary key,name char(20),sex integer,className char(20),"
    "dateY integer,dateNum char(30),dateStyle char(5),addrInd char(30),addrName varchar(150),"
    "addrNum char(40),remarkFile char(50),tag1 varchar(100),tag2 varchar(100),guaSymbol varchar(15),"
    "event varchar(150),guaExtend varchar(35),guaTag varchar(150),remarkText text);";
const char* const kCreateCaseExtra =
    "create table case_extra(PlatformId,verCode,primaryId,className,baseType);";

const char* const (&kColumns)[18] = hex::kCaseColumns;
const char* const kIdsChanged =
    "案例数据已被另一个正在运行的本软件整理、还原或删除，案例编号已经改变，这次修改没有执行！"
    "请在重新加载的案例列表中重新打开案例后再试。";
const char* const kIdsChangedRead =
    "案例数据已被另一个正在运行的本软件整理、还原或删除，案例编号已经改变！"
    "案例列表将重新加载，请在其中重新打开案例。";
const char* const kStoreDeleted =
    "案例数据已被另一个正在运行的本软件全部删除，这次操作没有执行！案例列表将重新加载。";
const char* const kCaseMissing =
    "这个案例已经不在案例数据中，可能已被另一个正在运行的本软件删除（或者连同它的类别一起删除）。";
const char* const kCaseNotSaved =
    "这次没有保存，以免覆盖那边保存的内容。";
const char* const kRestorePending =
    "另一个正在运行的本软件的还原还没有完成，现在不能修改案例数据！请重新打开本软件后再试。";

const char* const kOtherJournal =
    "案例数据库正被另一个程序以另一种日志方式（WAL预写日志）打开，本软件现在无法使用它！"
    "请先关闭那个程序，再重新打开本软件。";

// Whether the file's header says it is kept in WAL mode (another program
// switched it; SQLite writes 2 into both version bytes then).
bool headerSaysWal(const std::string& path) {
    unsigned char h[20] = {};
    return SqliteDb::ReadFileStart(path, h, sizeof h) == sizeof h && std::memcmp(h, "SQLite format 3", 16) == 0 && (h[18] == 2 || h[19] == 2);
}

const char* const kExtraColumns[5] = {"PlatformId", "verCode", "primaryId", "className", "baseType"};

const char* const kInsertSql = hex::kCaseInsertSql;
const char* const kUpdateSql = hex::kCaseUpdateSql;

// Columns bound as integers (id, sex, dateY); all others as text.
bool isIntColumn(int col) { return col == 0 || col == 2 || col == 4; }

// A whole decimal number (optional sign), or d.
int64_t number(const std::string& token, int64_t d) {
    if (token.empty()) return d;
    size_t i = 0;
    bool neg = false;
    if (token[0] == '+' || token[0] == '-') {
        neg = token[0] == '-';
        i = 1;
    }
    if (i >= token.size()) return d;
    int64_t v = 0;
    for (; i < token.size(); ++i) {
        const char c = token[i];
        if (c < '0' || c > '9') return d;
        v = v * 10 + (c - '0');
        if (v > INT32_MAX + int64_t{1}) return d;
    }
    v = neg ? -v : v;
    if (v > INT32_MAX || v < INT32_MIN) return d;
    return v;
}

double decimal(const std::string& token, double d) {
    double v = 0;
    return hex::ParseDecimal(token, v) ? v : d;
}

const std::string& tokenAt(const std::vector<std::string>& t, size_t i) {
    static const std::string none;
    return i < t.size() ? t[i] : none;
}

// The text from blank-split item n on, blanks kept ("" when there are fewer
// items): the items before it are cut off exactly as SplitBlank cuts them.
std::string itemsFrom(const std::string& text, size_t n) {
    std::string rest = text;
    for (size_t i = 0; i < n; ++i) {
        const size_t pos = rest.find(' ');
        if (pos == std::string::npos || pos == 0) return {};
        rest.erase(0, pos + 1);
    }
    return rest;
}

// Text read from a file written elsewhere may be anything; what reaches the
// record is valid UTF-8 and no wider than its field.
std::string cleanText(const std::string& v, int width) {
    if (!hex::isValidUtf8(v)) {
        const std::string s = hex::fromU32(hex::toU32(v));
        return width > 0 ? hex::cutToWidth(s, width) : s;
    }
    return width > 0 ? hex::cutToWidth(v, width) : v;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string joinClasses(const std::vector<std::string>& list) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += MRecordBase::kSeparator;
        out += list[i];
    }
    return out;
}

// One write of a case or of the category list. Inside the caller's
// transaction it is a savepoint. Alone it is a transaction of its own that
// takes the write lock before it reads anything: a transaction that has
// already read cannot wait for another running copy's write (SQLite answers
// busy at once rather than risk a deadlock), so a save that reads first fails
// now and then while another copy saves.
class WriteStep {
public:
    WriteStep(SqliteDb& c, const char* name) : c_(c), name_(name), own_(!c.InTransaction()) {
        if (own_) c_.GiveWayToWaitingWriter();
        open_ = c_.Exec(own_ ? "begin immediate" : ("savepoint " + name_).c_str());
    }
    ~WriteStep() { Undo(); }
    WriteStep(const WriteStep&) = delete;
    WriteStep& operator=(const WriteStep&) = delete;

    bool Began() const { return open_; }
    void Undo() {
        if (!open_) return;
        open_ = false;
        if (own_) {
            c_.Exec("rollback");
        } else {
            c_.Exec(("rollback to " + name_).c_str());
            c_.Exec(("release " + name_).c_str());
        }
    }
    // False when the write could not be made lasting. It stays open until
    // the caller undoes it (or the step ends): the connection still holds
    // why, for the message.
    bool Keep() {
        if (!open_) return false;
        if (!c_.Exec(own_ ? "commit" : ("release " + name_).c_str())) return false;
        open_ = false;
        return true;
    }

private:
    SqliteDb& c_;
    std::string name_;
    bool own_;
    bool open_ = false;
};

// A write that did not get the store because another running copy of the
// program held it for longer than a save waits says so. Refused inside its
// transaction, it was the commit: that waits for every reader to let go,
// and another program (a database browser, a copy being made of the file)
// can read for as long as it is open.
std::string refusedWrite(const SqliteDb& c, const char* own) {
    const int code = c.ErrorCode() & 0xFF;
    if (code != SQLITE_BUSY && code != SQLITE_LOCKED) return own;
    if (c.InTransaction()) return std::string(own) + hex::kStoreReadElsewhere;
    return std::string(own) + "另一个正在运行的本软件正占用案例数据库，请稍后再试。";
}

}  // namespace

// ---------------------------------------------------------------------------

void SplitBlank(const std::string& text, std::vector<std::string>& list) {
    list.clear();
    size_t start = 0;  // the rest of the text begins here
    while (true) {
        const size_t pos = text.find(' ', start);
        if (pos == std::string::npos || pos == start) break;
        list.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    if (start < text.size()) list.push_back(text.substr(start));
}

const std::vector<std::string>& MRecordBase::DefaultClasses() {
    static const std::vector<std::string> classes = {
        "经营求财", "事业工作", "股票证券", "出行", "疾病", "开业", "住宅", "婚姻",
        "考学",     "考公",     "终身卦",   "天气", "博彩", "风水", "临时保存"};
    return classes;
}

MRecordBase::MRecordBase() = default;
MRecordBase::~MRecordBase() = default;

bool MRecordBase::openOwn(SqliteDb& c) {
    if (refusedOpen()) return false;
    // The ids this copy holds name nothing any more, as after a compaction.
    if (storeDeleted()) {
        idsChanged = true;
        return false;
    }
    return !dbPathUtf8.empty() && c.Open(dbPathUtf8, SqliteDb::Mode::ReadWrite);
}

bool MRecordBase::storeDeleted() const { return fileRead && !fileExists(dbPath); }

// A file Open refused stays as it is: nothing opens it again until the next
// successful Open, so no call can write a row or touch its header.
bool MRecordBase::refusedOpen() {
    if (refusal.empty()) return false;
    // Refused only while another running copy was at work: opened afresh.
    if (otherCopyBusy) {
        const std::string path = dbPath, dir = appDir;
        Open(path, openConvert, dir);
        if (refusal.empty()) return false;
    }
    lastError = refusal;
    return true;
}

bool MRecordBase::Reopen() { return !otherCopyBusy || !refusedOpen(); }

void MRecordBase::failOpen(const std::string& own) {
    lastError = !refusal.empty() ? refusal : storeDeleted() ? kStoreDeleted : own;
}

int MRecordBase::refuse() {
    refusal = lastError.empty() ? "无法创建或者打开数据库！" : lastError;
    return -1;
}

namespace hex {

bool LooksDamaged(const std::string& path) {
    struct stat st {};
    for (const char* suffix : {"-journal", "-wal"})
        if (::stat((path + suffix).c_str(), &st) == 0 && st.st_size > 0) return true;
    if (::stat(path.c_str(), &st) != 0) return true;
    if (st.st_size == 0) return false;
    unsigned char h[100];
    if (SqliteDb::ReadFileStart(path, h, sizeof h) != sizeof h || std::memcmp(h, "SQLite format 3", 16) != 0) return true;
    auto be32 = [&](int at) {
        return static_cast<uint32_t>(h[at]) << 24 | static_cast<uint32_t>(h[at + 1]) << 16 |
               static_cast<uint32_t>(h[at + 2]) << 8 | h[at + 3];
    };
    int64_t pageSize = h[16] << 8 | h[17];
    if (pageSize == 1) pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return true;
    // The page count in the header holds when the last writer stamped it
    // (its change counter matches); then it must account for the whole file.
    if (be32(24) != be32(92)) return true;
    return static_cast<int64_t>(be32(28)) * pageSize != static_cast<int64_t>(st.st_size);
}

namespace {

// Whether the file holds whole pages, all the pages SQLite reads from it.
// SQLite reads the missing end of a page cut short as zeros and takes the
// page as it is, rows and all. Asked while a read holds the file still, after
// SQLite has rolled back what a crash left: such a rollback restores the
// length a cut-short write changed.
// A file SQLite cannot read at all is left to the checks after this one.
std::string checkWholePages(SqliteDb& c) {
    const char* file = sqlite3_db_filename(c.Handle(), "main");
    if (!file || !*file) return {};
    const bool own = !c.InTransaction();
    if (own && !c.Exec("begin")) return {};
    int64_t probe = 0, pageSize = 0, pages = 0;
    struct stat st {};
    const bool cut = c.QueryInt("select count(*) from sqlite_master", probe) &&
                     c.QueryInt("pragma page_size", pageSize) && c.QueryInt("pragma page_count", pages) &&
                     ::stat(file, &st) == 0 && pageSize > 0 &&
                     (st.st_size % pageSize != 0 || st.st_size < pages * pageSize);
    if (own) c.Exec("commit");
    return cut ? "数据库文件已损坏，无法使用！（文件的末尾被截掉了一部分）" : "";
}

}  // namespace

std::string CheckCaseDatabase(SqliteDb& c, bool requireTables, bool full) {
    std::string check;
    if (std::string cut = checkWholePages(c); !cut.empty()) return cut;
    if (full) {
        if (!c.QueryText("pragma quick_check", check)) return "数据库文件已损坏，无法使用！（" + c.ErrorReason() + "）";
        if (check != "ok") return "数据库文件已损坏，无法使用！（" + check + "）";
    }
    auto columnsOf = [&](const char* table, std::vector<std::string>& cols) -> bool {
        cols.clear();
        SqlStmt* st = c.Prepare(std::string("pragma table_info(") + table + ")");
        if (!st) return false;
        while (st->Step() == SQLITE_ROW) cols.push_back(st->ColumnText(1));
        st->Reset();
        return true;
    };
    std::vector<std::string> data, extra;
    if (!columnsOf("case_data", data) || !columnsOf("case_extra", extra))
        return "数据库文件已损坏，无法使用！（" + c.ErrorReason() + "）";
    const std::string wrong = "数据库文件不是本软件的案例数据库，无法使用！";
    if (!data.empty() && data != std::vector<std::string>(std::begin(kColumns), std::end(kColumns)))
        return wrong;
    if (!extra.empty() && extra != std::vector<std::string>(std::begin(kExtraColumns), std::end(kExtraColumns)))
        return wrong;
    if (requireTables && (data.empty() || extra.empty())) return wrong;
    // Without the page-by-page check, both tables are at least walked from
    // their roots to their first and last rows.
    int64_t probe = 0;
    // (One aggregate per query: SQLite walks a table whole for min and max together.)
    if (!data.empty() && (!c.QueryInt("select min(id) from case_data", probe) ||
                          !c.QueryInt("select max(id) from case_data", probe)))
        return "数据库文件已损坏，无法使用！（" + c.ErrorReason() + "）";
    if (!extra.empty() && !c.QueryInt("select count(*) from case_extra", probe))
        return "数据库文件已损坏，无法使用！（" + c.ErrorReason() + "）";
    if (data.empty() && extra.empty()) {
        // Only an empty database may receive the tables; one that holds other
        // tables belongs to something else. (The comment-file journal is the
        // store's own: deleting everything leaves it until its files are gone.)
        int64_t n = 0;
        if (!c.QueryInt("select count(*) from sqlite_master where name<>'comment_journal'", n)) return wrong;
        if (n != 0) return wrong;
    }
    return {};
}

void (*StoreStepHook)(const char* step) = nullptr;

void StoreStep(const char* step) {
    if (StoreStepHook) StoreStepHook(step);
}

int64_t NewGeneration(int64_t old) {
    static std::mt19937 rng(std::random_device{}());
    int64_t g;
    do g = static_cast<int64_t>(rng() & 0x7FFFFFFF);
    while (g == 0 || g == old);
    return g;
}

std::string CommentNotWritten(const std::string& path, const char* what) {
    return "无法写入评语文件：" + path + "\r\n" + what + "请检查评语文件夹是否可以写入。";
}

void CleanCategoryName(std::string& name) {
    hex::SanitizeName(name, 10);
    if (name.empty()) name = "临时保存";
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace hex

int MRecordBase::OpenFile(const std::string& path, const std::string& appDirectory) {
    live = false;
    return Open(path, false, appDirectory);
}

int MRecordBase::Open(const std::string& path, bool convertOld, const std::string& appDirectory) {
    dbPath = path;
    dbPathUtf8 = path;
    appDir = appDirectory.empty() ? hex::AppDir() : appDirectory;
    if (appDir.empty() || appDir.back() != '/') appDir.push_back('/');
    primaryId = 0;
    fileRead = false;
    lastError.clear();
    refusal.clear();
    otherCopyBusy = false;
    openConvert = convertOld;
    auto busy = [](SqliteDb& c) {
        const int code = c.ErrorCode() & 0xFF;
        return code == SQLITE_BUSY || code == SQLITE_LOCKED;
    };

    SqliteDb c;
    if (fileExists(path)) {
        // Asked before SQLite opens the file and rolls back what a crash left.
        const bool suspect = hex::LooksDamaged(path);
        if (!c.Open(dbPathUtf8, SqliteDb::Mode::ReadWrite)) {
            lastError = "无法创建或者打开数据库！";
            return refuse();
        }
        // The store relies on the rollback journal: a search reads one
        // committed state across its connections through the file's locks.
        // A store another program switched to WAL is switched back, which
        // SQLite allows only while no other program holds it open; until
        // then its pages may lie in the WAL file, and the file alone would
        // look cut short.
        std::string journal;
        if (!c.QueryText("pragma journal_mode=delete", journal) || journal != "delete") {
            if (headerSaysWal(path)) {
                lastError = kOtherJournal;
                otherCopyBusy = true;  // opened afresh at the next use
                return refuse();
            }
            if (busy(c)) return refuseBusy();
            // Anything else is the file's own fault, which the checks below name.
        }
        // Nothing is written to a file before it has shown itself to be ours.
        // Reading every page of a large store costs most of a start, so that
        // is done only when the file or what lies beside it suggests damage.
        const std::string fault = hex::CheckCaseDatabase(c, false, suspect);
        if (!fault.empty()) {
            if (busy(c)) return refuseBusy();
            lastError = fault;
            return refuse();
        }
        const bool needData = !TableExists("case_data");
        const bool needExtra = !TableExists("case_extra");
        if (needData || needExtra) {
            // Tables and the extra row in one transaction: a crash between them
            // would leave an extra table without its row, which no open gets past.
            c.Exec("begin immediate");
            if (needData) createCaseDataOn(c);
            if (needExtra) createCaseExtraOn(c);
            if (needData && needExtra) raiseGeneration(c);
            if (!c.Exec("commit")) c.Exec("rollback");
        }
    } else {
        if (!c.Open(dbPathUtf8, SqliteDb::Mode::ReadWriteCreate)) {
            lastError = "无法创建或者打开数据库！";
            return refuse();
        }
        c.Exec("begin immediate");
        // A new file never shares a generation with one deleted before it.
        if (!createCaseDataOn(c) || !createCaseExtraOn(c) || !raiseGeneration(c) || !c.Exec("commit")) {
            c.Exec("rollback");
            if (lastError.empty()) lastError = "无法创建数据主表！";
            return refuse();
        }
    }
    // What a killed process left of a change of cases and their comment
    // files is finished (or undone, when it was never committed) before
    // anything reads the cases: only for the live store, never for a file
    // opened on the side (a compaction's, an export's).
    if (live) {
        // Not while another running copy restores: its cases are about to
        // be replaced, and it finishes its own work (the next use opens again).
        if (restoringElsewhereNow()) return refuseBusy();
        settleLeftovers(c);
    }
    // Every save looks its comment file's name up in the rows.
    c.SetBusyTimeout(0);
    c.Exec("create index if not exists case_data_remarkFile on case_data(remarkFile)");
    c.SetBusyTimeout(3000);
    generation = 0;
    c.QueryInt("pragma application_id", generation);
    idsChanged = false;
    const int id = readPrimaryIdOn(c);
    if (id < 0) return busy(c) ? refuseBusy() : refuse();
    primaryId = id;
    // A last id below the highest stored id (an interrupted save of an older
    // version, or case_extra made anew over existing cases) would make every
    // later save collide with a stored id.
    int64_t maxId = 0;
    if (c.QueryInt("select coalesce(max(id),0) from case_data", maxId) && maxId > primaryId &&
        maxId <= INT32_MAX) {
        primaryId = static_cast<int>(maxId);
        if (SqlStmt* st = c.Prepare("update case_extra set primaryId=?1")) {
            st->BindInt(1, primaryId);
            st->Step();
            st->Reset();
        }
    }
    fileRead = true;
    c.Close();
    if (convertOld) return ConvertOldData();
    return 0;
}

bool MRecordBase::Resync() {
    // Emptied by another copy: the store starts anew, as at the next start.
    if (storeDeleted()) {
        const std::string path = dbPath, dir = appDir;
        return Open(path, false, dir) == 0;
    }
    SqliteDb c;
    if (!openOwn(c)) {
        failOpen(c.ErrorReason());
        return false;
    }
    int64_t g = 0;
    if (!c.QueryInt("pragma application_id", g)) {
        lastError = c.ErrorReason();
        return false;
    }
    const int id = readPrimaryIdOn(c);
    if (id < 0) return false;
    generation = g;
    primaryId = id;
    idsChanged = false;
    return true;
}

bool MRecordBase::writeAllowed(SqliteDb& c) {
    if (fileExists(restoreMarker())) {
        lastError = kRestorePending;
        return false;
    }
    int64_t g = 0;
    if (!c.QueryInt("pragma application_id", g)) {
        lastError = c.ErrorReason();
        return false;
    }
    if (g != generation) {
        idsChanged = true;
        lastError = kIdsChanged;
        return false;
    }
    return true;
}

bool MRecordBase::raiseGeneration(SqliteDb& c, int64_t to) {
    int64_t old = 0;
    c.QueryInt("pragma application_id", old);
    const int64_t g = to != 0 ? to : hex::NewGeneration(old);
    if (!c.Exec(("pragma application_id=" + std::to_string(g)).c_str())) return false;
    generation = g;
    return true;
}

bool MRecordBase::TableExists(const std::string& name) {
    SqliteDb c;
    if (!openOwn(c)) {
        failOpen(c.ErrorReason());
        return false;
    }
    SqlStmt* st = c.Prepare("select count(*) from sqlite_master where type='table' and name=?1");
    if (!st) {
        lastError = c.ErrorReason();
        return false;
    }
    st->BindText(1, name);
    if (st->Step() != SQLITE_ROW) {
        lastError = c.ErrorReason();
        st->Reset();
        return false;
    }
    const bool found = st->ColumnInt(0) > 0;
    st->Reset();
    return found;
}

bool MRecordBase::createCaseDataOn(SqliteDb& c) {
    if (!c.Exec(kCreateCaseData)) {
        lastError = "无法创建数据主表！";
        return false;
    }
    return true;
}

bool MRecordBase::createCaseExtraOn(SqliteDb& c) {
    if (!c.Exec(kCreateCaseExtra)) {
        lastError = "无法创建额外表！";
        return false;
    }
    SqlStmt* st = c.Prepare(
        "insert into case_extra(PlatformId,verCode,primaryId,className,baseType) values(?1,?2,?3,?4,?5)");
    bool ok = st != nullptr;
    if (ok) {
        st->BindInt(1, 0);
        st->BindInt(2, 1000);
        st->BindInt(3, primaryId);
        st->BindText(4, joinClasses(DefaultClasses()));
        st->BindText(5, kBaseType);
        ok = st->Step() == SQLITE_DONE;
        st->Reset();
    }
    if (!ok) lastError = "无法往额外表写入数据！";
    return ok;
}

bool MRecordBase::CreateCaseData() {
    SqliteDb c;
    if (!openOwn(c)) {
        failOpen("无法创建数据主表！");
        return false;
    }
    return createCaseDataOn(c);
}

bool MRecordBase::CreateCaseExtra() {
    SqliteDb c;
    if (!openOwn(c)) {
        failOpen("无法创建额外表！");
        return false;
    }
    return createCaseExtraOn(c);
}

int MRecordBase::readExtraOn(SqliteDb& c, const char* column, std::string& value) {
    // `column` is one of the table's own names, never outside text.
    SqlStmt* st = c.Prepare(std::string("select ") + column + " from case_extra");
    if (!st) {
        lastError = c.ErrorReason();
        return -1;
    }
    const int rc = st->Step();
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) lastError = c.ErrorReason();
        st->Reset();
        return rc == SQLITE_DONE ? 0 : -1;
    }
    value = st->ColumnText(0);
    st->Reset();
    return 1;
}

int MRecordBase::readPrimaryIdOn(SqliteDb& c) {
    std::string text;
    const int found = readExtraOn(c, "primaryId", text);
    if (found < 0) return -1;
    const int64_t v = found == 1 ? number(text, -1) : -1;
    if (v < 0) {
        lastError = "无法读取额外表的主键id！";
        return -1;
    }
    return static_cast<int>(v);
}

const char* MRecordBase::MissingCaseText() { return kCaseMissing; }

int MRecordBase::RefreshPrimaryId() {
    if (!fileRead) return primaryId;
    SqliteDb c;
    if (!openOwn(c)) return primaryId;
    // As a save counts: never below the highest stored id.
    int64_t top = 0;
    if (c.QueryInt("select max(coalesce((select max(id) from case_data),0),"
                   "coalesce((select primaryId from case_extra limit 1),0))",
                   top) &&
        top > primaryId && top <= INT32_MAX)
        primaryId = static_cast<int>(top);
    return primaryId;
}

int MRecordBase::ReadPrimaryId() {
    SqliteDb c;
    if (!openOwn(c)) {
        failOpen(c.ErrorReason());
        return -1;
    }
    return readPrimaryIdOn(c);
}

// --- the 18-column codec ----------------------------------------------------

void MRecordBase::RecordToValues(TRecordData& rec, std::vector<std::string>& values) {
    const CastInput& ci = rec.cast;
    if (rec.cast.castText.empty()) rec.cast.castText = "n";
    // Reading keeps at most these widths; cutting here, in the record too,
    // makes the saved case the one that comes back.
    struct Field { std::string* text; int width; const char* label; };
    const Field fields[] = {
        {&rec.cast.name, kMaxNameWidth, "姓名"},
        {&rec.cast.question, kMaxQuestionWidth, "所问事情"},
        {&rec.cast.place, kMaxPlaceWidth, "地点"},
        {&rec.cast.methodName, kMaxMethodNameWidth, "起卦方式"},
        {&rec.cast.castText, kMaxCastTextWidth, "起卦内容"},
        {&rec.cast.mainLines, 6, "卦象"},
        {&rec.cast.changedLines, 6, "变卦"},
    };
    cutNotice.clear();
    for (const Field& f : fields) {
        std::string cut = cleanText(*f.text, f.width);
        if (cut == *f.text) continue;
        *f.text = std::move(cut);
        cutNotice += cutNotice.empty() ? "以下内容过长，已截短后保存：" : "、";
        cutNotice += f.label;
    }
    if (!cutNotice.empty()) cutNotice += "。";
    values.clear();
    char buf[128];
    values.push_back(std::to_string(rec.id));
    values.push_back(ci.name);
    values.push_back(ci.sex != 0 ? "1" : "0");
    values.push_back(rec.className);
    values.push_back(std::to_string(ci.date.year));
    std::snprintf(buf, sizeof buf, "%d %d %d %d", ci.date.month, ci.date.day, ci.date.hour, ci.date.minute);
    values.push_back(buf);
    values.push_back(std::string(ci.lunarInput ? "1" : "0") + " " + (ci.leapMonth ? "1" : "0"));
    std::string addr = std::to_string(static_cast<int16_t>(ci.provinceIndex)) + " " +
                       std::to_string(static_cast<int16_t>(ci.cityIndex));
    for (int32_t slot : rec.placeSlots) {
        if (slot == -1) break;
        addr += " " + std::to_string(slot);
    }
    values.push_back(addr);
    values.push_back(ci.place);
    values.push_back(hex::FormatFixed(ci.longitude, 6) + " " + hex::FormatFixed(ci.latitude, 6) + " 8");
    values.push_back(rec.remarkFile);
    values.push_back(" ");
    values.push_back(" ");
    values.push_back(ci.mainLines + " " + ci.changedLines);
    values.push_back(ci.question);
    values.push_back(std::to_string(ci.birthYear) + " " + std::to_string(ci.method) + " " +
                     std::to_string(ci.useGod) + " " + ci.methodName);
    values.push_back(std::to_string(ci.timeStyle) + " " + std::to_string(ci.totalNumber) + " " +
                     std::to_string(ci.lowerNumber) + " " + std::to_string(ci.upperNumber) + " " +
                     rec.cast.castText);
    values.push_back(rec.remarkText);
}

void MRecordBase::RowToValues(const TMapValue& row, std::vector<std::string>& values) {
    values.assign(18, std::string());
    for (int i = 0; i < 18; ++i) {
        auto it = row.find(kColumns[i]);
        if (it != row.end()) values[static_cast<size_t>(i)] = it->second;
    }
}

void MRecordBase::ValuesToRecord(const std::vector<std::string>& in, TRecordData& rec) {
    // A short row is padded with empty values; a whole one is read in place
    // (every search reads every row this way).
    std::vector<std::string> padded;
    if (in.size() < 18) {
        padded = in;
        padded.resize(18);
    }
    const std::vector<std::string>& v = in.size() < 18 ? padded : in;
    CastInput& ci = rec.cast;
    std::vector<std::string> t;

    rec.id = static_cast<int32_t>(number(v[0], 0));
    ci.name = cleanText(v[1], kMaxNameWidth);
    ci.sex = v[2].empty() ? 1 : (number(v[2], 1) == 1 ? 1 : 0);
    rec.className = v[3].empty() ? "临时保存" : cleanText(v[3], 0);
    ci.date.year = static_cast<int16_t>(v[4].empty() ? 1900 : number(v[4], 1900));
    SplitBlank(v[5], t);
    ci.date.month = static_cast<int16_t>(number(tokenAt(t, 0), 1));
    ci.date.day = static_cast<int16_t>(number(tokenAt(t, 1), 1));
    ci.date.hour = static_cast<int16_t>(number(tokenAt(t, 2), 1));
    ci.date.minute = static_cast<int16_t>(number(tokenAt(t, 3), 1));
    if (v[6].empty()) {
        ci.lunarInput = 0;
        ci.leapMonth = 0;
    } else {
        SplitBlank(v[6], t);
        ci.lunarInput = number(tokenAt(t, 0), 1) == 1 ? 1 : 0;
        ci.leapMonth = number(tokenAt(t, 1), 1) == 1 ? 1 : 0;
    }
    SplitBlank(v[7], t);
    ci.provinceIndex = static_cast<uint16_t>(number(tokenAt(t, 0), 0));
    ci.cityIndex = static_cast<uint16_t>(number(tokenAt(t, 1), 0));
    for (size_t k = 0; k < rec.placeSlots.size(); ++k)
        rec.placeSlots[k] = static_cast<int32_t>(number(tokenAt(t, k + 2), -1));
    ci.place = cleanText(v[8], kMaxPlaceWidth);
    SplitBlank(v[9], t);
    ci.longitude = static_cast<float>(decimal(tokenAt(t, 0), 120.0));
    ci.latitude = static_cast<float>(decimal(tokenAt(t, 1), 30.0));
    rec.remarkFile = v[10].empty() ? " " : cleanText(v[10], 0);
    if (v[13].empty()) {
        ci.mainLines = "111113";
        ci.changedLines = "111112";
    } else {
        SplitBlank(v[13], t);
        ci.mainLines = cleanText(tokenAt(t, 0), 6);
        ci.changedLines = cleanText(tokenAt(t, 1), 6);
    }
    ci.question = v[14].empty() ? "要问的事情。" : cleanText(v[14], kMaxQuestionWidth);
    if (v[15].empty()) {
        ci.birthYear = 1978;
        ci.method = 6;
        ci.useGod = 0;
        ci.methodName = "随机起卦";
    } else {
        SplitBlank(v[15], t);
        ci.birthYear = static_cast<int16_t>(number(tokenAt(t, 0), 1978));
        ci.method = static_cast<uint8_t>(number(tokenAt(t, 1), 6));
        ci.useGod = static_cast<uint8_t>(number(tokenAt(t, 2), 0));
        // The method name is the rest of the value: a name with a blank
        // comes back whole.
        ci.methodName = cleanText(itemsFrom(v[15], 3), kMaxMethodNameWidth);
    }
    if (v[16].empty()) {
        ci.timeStyle = 0;
        ci.totalNumber = ci.lowerNumber = ci.upperNumber = 0;
        ci.castText = "n";
    } else {
        SplitBlank(v[16], t);
        ci.timeStyle = static_cast<uint8_t>(number(tokenAt(t, 0), 0));
        ci.totalNumber = static_cast<int16_t>(number(tokenAt(t, 1), 0));
        ci.lowerNumber = static_cast<int16_t>(number(tokenAt(t, 2), 0));
        ci.upperNumber = static_cast<int16_t>(number(tokenAt(t, 3), 0));
        ci.castText = cleanText(tokenAt(t, 4), kMaxCastTextWidth);
    }
    rec.remarkText = v[17].empty() ? "输入自己的评语：" : cleanText(v[17], 0);
}

// --- rows -------------------------------------------------------------------

int MRecordBase::insertOn(SqliteDb& c, TRecordData& rec, const CommentWriter* comment) {
    // The row and the new last id go in together: a save that fails half-way
    // must not leave a row above the last id, which would block later saves.
    WriteStep write(c, "case_insert");
    if (!write.Began()) {
        lastError = refusedWrite(c, "无法保存案例！");
        return -1;
    }
    hex::CommentFolder folder(CommentFolder());
    auto fail = [&](const char* msg) {
        write.Undo();
        folder.DropUncommitted();
        if (msg) lastError = msg;
        return -1;
    };
    // Whatever an earlier unit left unfinished is done first, so that this
    // one never works on a file another is still about to change.
    if (comment && !folder.Finish(c)) return fail("无法保存案例！评语文件夹里上次没有完成的修改无法完成。");
    // Never below what the file holds, so a second store object on the same
    // file (or a last id left behind) cannot hand out a stored id again.
    int64_t top = 0;
    if (!c.QueryInt("select max(coalesce((select max(id) from case_data),0),"
                    "coalesce((select primaryId from case_extra limit 1),0))",
                    top))
        return fail("无法保存案例！");
    if (top < primaryId) top = primaryId;
    if (top >= INT32_MAX) return fail("无法保存案例！案例编号已经用完，请先整理数据。");
    rec.id = static_cast<int32_t>(top + 1);
    if (comment) {
        if (!reserveCommentFile(c, rec)) return fail(nullptr);
        // The comment is written into a staged file of its own, put in place
        // only once the row is committed.
        if (!folder.Stage(c, rec.remarkFile, *comment)) {
            lastError = hex::CommentNotWritten(CommentPath(rec.remarkFile), "案例没有保存！");
            return fail(nullptr);
        }
        hex::StoreStep("save:comment-staged");
    }
    std::vector<std::string> values;
    RecordToValues(rec, values);
    SqlStmt* st = c.Prepare(kInsertSql);
    if (!st) return fail("无法保存案例！");
    for (int i = 0; i < 18; ++i) {
        if (isIntColumn(i)) st->BindInt(i + 1, number(values[static_cast<size_t>(i)], 0));
        else st->BindText(i + 1, values[static_cast<size_t>(i)]);
    }
    const int rc = st->Step();
    st->Reset();
    if (rc != SQLITE_DONE) return fail("无法保存案例！");
    SqlStmt* up = c.Prepare("update case_extra set primaryId=?1");
    if (!up) return fail("无法更新主键id！");
    up->BindInt(1, rec.id);
    const int rc2 = up->Step();
    const int64_t changed = c.Changes();
    up->Reset();
    if (rc2 != SQLITE_DONE || changed < 1) return fail("无法更新主键id！");
    if (!writeAllowed(c)) return fail(nullptr);
    hex::StoreStep("save:written");
    if (!write.Keep()) return fail(refusedWrite(c, "无法保存案例！").c_str());
    primaryId = rec.id;
    lastError = cutNotice;
    if (comment) {
        hex::StoreStep("save:committed");
        finishUnits(c);
        hex::StoreStep("save:finished");
    }
    return rec.id;
}

int MRecordBase::InsertWithComment(TRecordData& rec, const CommentWriter& writeComment) {
    SqliteDb c;
    if (!openOwn(c)) {
        failOpen("无法保存案例！");
        return -1;
    }
    return insertOn(c, rec, &writeComment);
}

int MRecordBase::Insert(TRecordData& rec) {
    SqliteDb c;
    if (!openOwn(c)) {
        rec.id = primaryId + 1;
        failOpen("无法保存案例！");
        return -1;
    }
    return insertOn(c, rec);
}

int MRecordBase::InsertOpen(TRecordData& rec) {
    if (!db || !db->IsOpen()) {
        failOpen("无法保存案例！");
        return -1;
    }
    return insertOn(*db, rec);
}

std::vector<std::string> MRecordBase::storedImage(const TRecordData& rec) {
    const std::string notice = cutNotice;
    TRecordData written = rec;
    std::vector<std::string> values;
    RecordToValues(written, values);
    TRecordData read;
    ValuesToRecord(values, read);
    RecordToValues(read, values);
    cutNotice = notice;
    values[0].clear();
    return values;
}

bool MRecordBase::rowStillAsRead(SqliteDb& c, int id, const TRecordData& readAs) {
    TRecordData now;
    const int found = selectOn(c, id, now);
    if (found < 0) return false;
    if (found == 0) {
        caseState = CaseState::Missing;
        lastError = std::string(kCaseMissing) + "\r\n编辑的内容没有保存。";
        return false;
    }
    if (storedImage(now) == storedImage(readAs)) return true;
    caseState = CaseState::Changed;
    std::string what;
    if (now.className != readAs.className)
        what = "把它移到了类别“" + now.className + "”（或者改了它所在类别的名称）";
    else if (now.remarkText != readAs.remarkText)
        what = "修改并保存了它的评语";
    else
        what = "修改并保存了它的内容";
    lastError = "本窗口打开这个案例之后，另一个正在运行的本软件" + what + "。\r\n" + kCaseNotSaved;
    return false;
}

bool MRecordBase::updateOn(SqliteDb& c, int id, TRecordData& rec, const std::string* commentPath,
                           const CommentWriter* comment, const TRecordData* readAs) {
    caseState = CaseState::Same;
    std::vector<std::string> values;
    RecordToValues(rec, values);
    const std::string notice = cutNotice;
    WriteStep write(c, "case_update");
    if (!write.Began()) {
        lastError = refusedWrite(c, "无法修改案例！");
        return false;
    }
    auto fail = [&](const char* msg) {
        write.Undo();
        if (msg) lastError = msg;
        return false;
    };
    // Compared with the write lock held: nothing can change the row between
    // the look and the write.
    if (readAs) {
        if (!writeAllowed(c)) return fail(nullptr);
        if (!rowStillAsRead(c, id, *readAs)) return fail(nullptr);
    }
    SqlStmt* st = c.Prepare(kUpdateSql);
    if (!st) return fail("无法修改案例！");
    st->BindInt(1, id);
    for (int i = 1; i < 18; ++i) {
        if (isIntColumn(i)) st->BindInt(i + 1, number(values[static_cast<size_t>(i)], 0));
        else st->BindText(i + 1, values[static_cast<size_t>(i)]);
    }
    const int rc = st->Step();
    const int64_t changed = c.Changes();
    st->Reset();
    if (rc != SQLITE_DONE) return fail("无法修改案例！");
    // Asked with the write lock held, so nobody can renumber in between.
    if (!writeAllowed(c)) return fail(nullptr);
    // An id without a row is a failure too: the caller believes it saved.
    if (changed < 1) {
        caseState = CaseState::Missing;
        return fail("无法修改案例！");
    }
    // The edited comment goes into a staged file; the case's file keeps the
    // old text until the row is committed, and is replaced only then.
    hex::CommentFolder folder(CommentFolder());
    if (comment && commentPath) {
        if (!folder.Finish(c)) return fail("无法修改案例！评语文件夹里上次没有完成的修改无法完成。");
        if (!folder.Stage(c, rec.remarkFile, *comment)) {
            folder.DropUncommitted();
            return fail(hex::CommentNotWritten(*commentPath, "编辑后的评语没有保存！").c_str());
        }
        hex::StoreStep("save:comment-written");
    }
    if (!write.Keep()) {
        folder.DropUncommitted();
        return fail(refusedWrite(c, "无法修改案例！").c_str());
    }
    lastError = notice;
    if (comment && commentPath) {
        hex::StoreStep("save:committed");
        finishUnits(c);
        hex::StoreStep("save:finished");
        lastError = notice;
    }
    return true;
}

bool MRecordBase::UpdateWithComment(int id, TRecordData& rec, const std::string& commentPath,
                                    const CommentWriter& writeComment, const TRecordData* readAs) {
    SqliteDb c;
    if (!openOwn(c)) {
        failOpen("无法修改案例！");
        return false;
    }
    return updateOn(c, id, rec, &commentPath, &writeComment, readAs);
}

bool MRecordBase::Update(int id, TRecordData& rec) {
    SqliteDb c;
    if (!openOwn(c)) {
        failOpen("无法修改案例！");
        return false;
    }
    return updateOn(c, id, rec);
}

bool MRecordBase::UpdateOpen(int id, TRecordData& rec) {
    if (!db || !db->IsOpen()) {
        failOpen("无法修改案例！");
        return false;
    }
    return updateOn(*db, id, rec);
}

bool MRecordBase::deleteOn(SqliteDb& c, int id, const std::string* commentPath) {
    WriteStep write(c, "case_delete");
    if (!write.Began()) {
        lastError = refusedWrite(c, "无法删除案例！");
        return false;
    }
    auto fail = [&](const char* msg) {
        write.Undo();
        if (msg) lastError = msg;
        return false;
    };
    // The file the row names, read in this transaction.
    std::string removedFile;
    if (commentPath && !commentPath->empty()) {
        SqlStmt* named = c.Prepare("select remarkFile from case_data where id=?1");
        if (!named) return fail("无法删除案例！");
        named->BindInt(1, id);
        if (named->Step() == SQLITE_ROW) removedFile = named->ColumnText(0);
        named->Reset();
        if (removedFile.empty()) removedFile = " ";  // how the store reads an empty name
    }
    SqlStmt* st = c.Prepare("delete from case_data where id=?1");
    if (!st) return fail("无法删除案例！");
    st->BindInt(1, id);
    const int rc = st->Step();
    const int64_t changed = c.Changes();
    st->Reset();
    if (rc != SQLITE_DONE) return fail("无法删除案例！");
    if (!writeAllowed(c)) return fail(nullptr);
    if (changed < 1) return fail("无法删除案例！");
    // The comment file goes once the row's removal is committed, and only
    // when no other case names it.
    hex::CommentFolder folder(CommentFolder());
    const bool withFile = commentPath && !commentPath->empty() && !removedFile.empty();
    if (withFile) {
        bool error = false;
        if (!folder.Finish(c)) return fail("无法删除案例！评语文件夹里上次没有完成的修改无法完成。");
        const bool shared = hex::CommentFolder::Named(c, removedFile, error);
        if (error || (!shared && !folder.RecordRemove(c, removedFile))) return fail("无法删除案例！");
        hex::StoreStep("delete:recorded");
    }
    if (!write.Keep()) return fail(refusedWrite(c, "无法删除案例！").c_str());
    if (withFile) {
        hex::StoreStep("delete:committed");
        finishUnits(c);
        hex::StoreStep("delete:finished");
    }
    return true;
}

bool MRecordBase::DeleteWithComment(int id, const std::string& commentPath) {
    SqliteDb c;
    if (!openOwn(c)) {
        failOpen("无法删除案例！");
        return false;
    }
    return deleteOn(c, id, &commentPath);
}

bool MRecordBase::Delete(int id) {
    SqliteDb c;
    if (!openOwn(c)) {
        failOpen("无法删除案例！");
        return false;
    }
    return deleteOn(c, id);
}

bool MRecordBase::DeleteOpen(int id) {
    if (!db || !db->IsOpen()) {
        failOpen("无法删除案例！");
        return false;
    }
    return deleteOn(*db, id);
}

namespace {
const char* const kSelectColumns = hex::kCaseSelectSql;

void rowValues(const SqlStmt& st, std::vector<std::string>& values) {
    values.resize(18);
    for (int i = 0; i < 18; ++i) values[static_cast<size_t>(i)] = st.ColumnText(i);
}
}  // namespace

int MRecordBase::selectOn(SqliteDb& c, int id, TRecordData& rec) {
    SqlStmt* st = c.Prepare(std::string(kSelectColumns) + "where id=?1");
    if (!st) {
        lastError = c.ErrorReason();
        return -1;
    }
    st->BindInt(1, id);
    const int rc = st->Step();
    if (rc == SQLITE_DONE) {
        st->Reset();
        return 0;
    }
    if (rc != SQLITE_ROW) {
        lastError = c.ErrorReason();
        st->Reset();
        return -1;
    }
    std::vector<std::string> values;
    rowValues(*st, values);
    st->Reset();
    ValuesToRecord(values, rec);
    return 1;
}

// Rows with ids from..to in id order; `wantedId` (by id, before the row is
// read) and `wanted` (by the row's columns) skip rows when given. 1 when every
// row was seen, 0 when `fn` stopped the scan, -1 with `error` on failure.
int MRecordBase::scanRows(SqliteDb& c, int from, int to, const std::function<bool(int)>& wantedId,
                          const std::function<bool(const std::vector<std::string>&)>& wanted,
                          const std::function<bool(TRecordData&)>& fn, std::string& error) {
    SqlStmt* st = c.Prepare(std::string(kSelectColumns) + "where id between ?1 and ?2 order by id");
    if (!st) {
        error = c.ErrorReason();
        return -1;
    }
    st->BindInt(1, from);
    st->BindInt(2, to);
    std::vector<std::string> values;
    int rc;
    while ((rc = st->Step()) == SQLITE_ROW) {
        if (wantedId && !wantedId(static_cast<int>(st->ColumnInt(0)))) continue;
        rowValues(*st, values);
        if (wanted && !wanted(values)) continue;
        TRecordData rec;
        ValuesToRecord(values, rec);
        if (!fn(rec)) {
            st->Reset();
            return 0;
        }
    }
    st->Reset();
    if (rc != SQLITE_DONE) {
        error = c.ErrorReason();
        return -1;
    }
    return 1;
}

int MRecordBase::scanOn(SqliteDb& c, int from, int to,
                        const std::function<bool(const std::vector<std::string>&)>& wanted,
                        const std::function<bool(TRecordData&)>& fn) {
    return scanRows(c, from, to, {}, wanted, fn, lastError);
}

bool MRecordBase::SelectById(int id, TRecordData& rec) {
    SqliteDb c;
    if (!openOwn(c)) {
        failOpen(c.ErrorReason());
        return false;
    }
    // An id from before another copy renumbered the cases names another case
    // now. The generation and the row are read in one snapshot.
    if (!c.Exec("begin")) {
        lastError = c.ErrorReason();
        return false;
    }
    int64_t g = 0;
    if (!c.QueryInt("pragma application_id", g)) {
        lastError = c.ErrorReason();
        c.Exec("rollback");
        return false;
    }
    if (g != generation) {
        c.Exec("rollback");
        idsChanged = true;
        lastError = kIdsChangedRead;
        return false;
    }
    const int found = selectOn(c, id, rec);
    c.Exec("rollback");
    // A missing row is no failure of the store: lastError stays as it was.
    caseState = found == 0 ? CaseState::Missing : CaseState::Same;
    return found == 1;
}

int MRecordBase::FindRenumberedCase(const TRecordData& rec) {
    // Another case may share the name, the minute, the lines, the question
    // and even the comment file's name (freed by deleting this one): it must
    // agree in every stored field, each read back as the store reads it.
    TRecordData copy = rec;
    std::vector<std::string> want;
    RecordToValues(copy, want);
    SqliteDb c;
    if (!openOwn(c)) {
        failOpen(c.ErrorReason());
        return -1;
    }
    SqlStmt* st = c.Prepare(std::string(kSelectColumns) +
                            "where remarkFile=?1 and name=?2 and dateY=?3 and dateNum=?4 and guaSymbol=?5 and event=?6");
    if (!st) return -1;
    int param = 0;
    for (size_t k : {10, 1, 4, 5, 13, 14}) st->BindText(++param, want[k]);
    int found = -1, matches = 0;
    std::vector<std::string> row, have;
    while (st->Step() == SQLITE_ROW) {
        rowValues(*st, row);
        TRecordData candidate = copy;
        ValuesToRecord(row, candidate);
        RecordToValues(candidate, have);
        if (!std::equal(have.begin() + 1, have.end(), want.begin() + 1)) continue;
        found = static_cast<int>(st->ColumnInt(0));
        ++matches;
    }
    st->Reset();
    return matches == 1 ? found : -1;
}

bool MRecordBase::SelectByIdOpen(int id, TRecordData& rec) {
    if (!db || !db->IsOpen()) return false;
    return selectOn(*db, id, rec) == 1;
}

bool MRecordBase::OpenConnection() {
    CloseConnection();
    db = std::make_unique<SqliteDb>();
    if (!openOwn(*db)) {
        failOpen(db->ErrorReason());
        db.reset();
        return false;
    }
    return true;
}

void MRecordBase::CloseConnection() {
    if (db && db->InTransaction()) db->Exec("rollback");
    db.reset();
}

bool MRecordBase::BeginTransaction() {
    if (!db || !db->IsOpen() || !db->Exec("begin immediate")) {
        lastError = db ? db->ErrorReason() : "无法创建或者打开数据库！";
        return false;
    }
    return true;
}

bool MRecordBase::CommitTransaction() {
    if (!db || !db->Exec("commit")) {
        lastError = db ? db->ErrorReason() : "无法创建或者打开数据库！";
        if (db) db->Exec("rollback");
        return false;
    }
    return true;
}

void MRecordBase::RollbackTransaction() {
    if (db && db->InTransaction()) db->Exec("rollback");
}

// --- categories and marker --------------------------------------------------

bool MRecordBase::readClassListOn(SqliteDb& c, std::vector<std::string>& list) {
    list.clear();
    std::string v;
    if (readExtraOn(c, "className", v) != 1) return false;
    SplitBlank(cleanText(v, 0), list);
    return true;
}

bool MRecordBase::ReadClassList(std::vector<std::string>& list) {
    SqliteDb c;
    if (!openOwn(c)) {
        list.clear();
        failOpen(c.ErrorReason());
        return false;
    }
    return readClassListOn(c, list);
}

namespace {
bool listed(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}
}  // namespace

bool MRecordBase::writeClassListOn(SqliteDb& c, const std::vector<std::string>& list,
                                   const std::vector<std::string>* readAs) {
    WriteStep write(c, "class_list");
    if (!write.Began()) {
        lastError = refusedWrite(c, "无法更新案例类别！");
        return false;
    }
    std::vector<std::string> merged = list;
    // Read with the write lock held: no other copy changes it in between.
    std::vector<std::string> now;
    if (readAs && readClassListOn(c, now) && now != *readAs) {
        merged.clear();
        for (const std::string& name : list)
            if (!(listed(*readAs, name) && !listed(now, name))) merged.push_back(name);
        for (const std::string& name : now)
            if (!listed(*readAs, name) && !listed(merged, name)) merged.push_back(name);
    }
    SqlStmt* st = c.Prepare("update case_extra set className=?1");
    bool ok = st != nullptr;
    if (ok) {
        st->BindText(1, joinClasses(merged));
        ok = st->Step() == SQLITE_DONE && c.Changes() > 0;
        st->Reset();
    }
    if (!ok) lastError = "无法更新案例类别！";
    // A category list written over a restored one would bring back the old list.
    else if (!writeAllowed(c)) ok = false;
    if (ok && !write.Keep()) {
        lastError = refusedWrite(c, "无法更新案例类别！");
        ok = false;
    }
    return ok;
}

bool MRecordBase::WriteClassList(const std::vector<std::string>& list) {
    SqliteDb c;
    if (!openOwn(c)) {
        failOpen("无法更新案例类别！");
        return false;
    }
    return writeClassListOn(c, list);
}

bool MRecordBase::WriteClassList(const std::vector<std::string>& list, const std::vector<std::string>& readAs) {
    SqliteDb c;
    if (!openOwn(c)) {
        failOpen("无法更新案例类别！");
        return false;
    }
    return writeClassListOn(c, list, &readAs);
}

bool MRecordBase::isBaseTypeOn(SqliteDb& c, const std::string& marker) {
    std::string v;
    return readExtraOn(c, "baseType", v) == 1 && v == marker;
}

bool MRecordBase::IsBaseType(const std::string& marker) {
    SqliteDb c;
    if (!openOwn(c)) {
        failOpen(c.ErrorReason());
        return false;
    }
    return isBaseTypeOn(c, marker);
}

void MRecordBase::TableToContent(const std::vector<std::string>& cells, int rows, int cols,
                                 TContentValues& result) {
    result.clear();
    if (rows <= 0 || cols <= 0 || cells.size() < static_cast<size_t>((rows + 1) * cols)) return;
    for (int r = 1; r <= rows; ++r) {
        TMapValue row;
        for (int k = 0; k < cols; ++k)
            row[cells[static_cast<size_t>(k)]] = cells[static_cast<size_t>(r * cols + k)];
        result.push_back(std::move(row));
    }
}

bool MRecordBase::Query(const std::string& sql, const std::vector<std::string>& params,
                        TContentValues& result) {
    result.clear();
    SqliteDb own;
    SqliteDb* c = db && db->IsOpen() ? db.get() : &own;
    if (c == &own && !openOwn(own)) {
        failOpen(own.ErrorReason());
        return false;
    }
    SqlStmt* st = c->Prepare(sql);
    if (!st) {
        lastError = c->ErrorReason();
        return false;
    }
    for (size_t i = 0; i < params.size(); ++i) st->BindText(static_cast<int>(i + 1), params[i]);
    int rc;
    while ((rc = st->Step()) == SQLITE_ROW) {
        TMapValue row;
        for (int k = 0; k < st->ColumnCount(); ++k) row[st->ColumnName(k)] = st->ColumnText(k);
        result.push_back(std::move(row));
    }
    st->Reset();
    if (rc != SQLITE_DONE) {
        lastError = c->ErrorReason();
        return false;
    }
    return true;
}

// --- name cleaner -------------------------------------------------------------

bool MRecordBase::SanitizeName(std::string& text, int maxChars) { return hex::SanitizeName(text, maxChars); }

bool MRecordBase::SanitizeRecord(TRecordData& rec) {
    // An empty place stays empty: the cleaner's stand-in "甲" is for names.
    if (!rec.cast.place.empty()) hex::SanitizeName(rec.cast.place, 150);
    hex::CleanCategoryName(rec.className);
    std::string name = rec.cast.name;
    const bool changed = hex::SanitizeName(name, 10);
    if (changed) {
        rec.cast.name = name;
        std::string base;
        NewCommentFileName(rec, base);
        rec.remarkFile = base;
    }
    return changed;
}
