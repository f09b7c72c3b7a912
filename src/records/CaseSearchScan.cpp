#include "records/CaseSearchScan.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/TextUtil.h"
#include "records/CarriedException.h"
#include "records/RecordBase.h"
#include "records/CaseColumns.h"
#include "records/SqliteDb.h"

namespace {

// The columns in the order of the store's record codec. A slice ends where
// its reader meets the first id past it (see readSlice), not where SQLite
// would: a damaged page can give a row an id past the end, which would end
// the scan there without a word.
const std::string kScanSql = std::string(hex::kCaseSelectSql) + "where id>=?1 order by id";
constexpr int kCommentColumn = 17;
// The same columns of one id, looked up through the table's tree from its root.
const std::string kLookupSql = std::string(hex::kCaseSelectSql) + "where id=?1";

// Below this many ids one connection is quicker than starting more.
constexpr int kIdsPerSlice = 20000;
constexpr int kMaxSlices = 4;

// A read-only connection per slice, kept between scans: the file stays
// mapped, so a scan after the first reads pages already in place instead of
// faulting every one in again. A connection follows its file: when the path
// names another file (another store, or one replaced by a restore), it is
// opened anew.
struct ScanConnection {
    std::mutex busy;  // one scan at a time on it
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    hex::SqliteDb db;
    sqlite3_stmt* st = nullptr;
    sqlite3_stmt* lookup = nullptr;

    ~ScanConnection() { close(); }
    void close() {
        sqlite3_finalize(st);
        st = nullptr;
        sqlite3_finalize(lookup);
        lookup = nullptr;
        db.Close();
        path.clear();
    }
    bool open(const std::string& file, std::string& error) {
        struct stat info {};
        const bool exists = ::stat(file.c_str(), &info) == 0;
        if (st && exists && path == file && info.st_dev == dev && info.st_ino == ino) return true;
        close();
        if (!db.Open(file, hex::SqliteDb::Mode::ReadOnly)) {
            error = db.ErrorReason();
            db.Close();
            return false;
        }
        // Reading the mapped file spares a copy of every page through a system call.
        db.Exec("pragma mmap_size=4294967296");
        if (sqlite3_prepare_v2(db.Handle(), kScanSql.c_str(), -1, &st, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db.Handle(), kLookupSql.c_str(), -1, &lookup, nullptr) != SQLITE_OK) {
            error = db.ErrorReason();
            close();
            return false;
        }
        path = file;
        dev = info.st_dev;
        ino = info.st_ino;
        return true;
    }
};

ScanConnection& scanConnection(int slice) {
    static std::array<ScanConnection, kMaxSlices> connections;
    return connections[static_cast<size_t>(slice)];
}

std::string_view columnView(sqlite3_stmt* st, int col) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    if (!t) return {};
    return {t, static_cast<size_t>(sqlite3_column_bytes(st, col))};
}

// How long a scan waits for a writer of another running copy that holds the
// file, as every other wait on the file does.
constexpr auto kWaitForWriter = std::chrono::milliseconds(3000);

bool isBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

// The failures a damaged page gives: its rows are passed over, the scan goes on.
bool isDamage(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_CORRUPT:
        case SQLITE_TOOBIG:
        case SQLITE_FORMAT:
        case SQLITE_NOTADB:
        case SQLITE_MISMATCH:
        case SQLITE_RANGE:
            return true;
        default:
            return false;
    }
}

// Ends a slice's read: the statement is reset and its read transaction ended.
void endRead(ScanConnection& c) {
    if (!c.st) return;
    sqlite3_reset(c.st);
    sqlite3_clear_bindings(c.st);
    if (!sqlite3_get_autocommit(c.db.Handle())) c.db.Exec("rollback");
}

// Begins a slice's read transaction and reads its first row (or learns it
// has none): from then on the slice holds the file's shared lock, so no
// other connection can commit until the read ends. The step's result.
int beginRead(ScanConnection& c, int from) {
    if (!c.db.Exec("begin")) return c.db.ErrorCode();
    sqlite3_bind_int(c.st, 1, from);
    return sqlite3_step(c.st);
}

// Reads a slice (ids from..to) to its end, from the row its first step gave
// (rc). Rows come in ascending ids from a sound file; a row out of that order
// shows a damaged page, whose rows are then passed over while the scan goes
// on. A damaged page SQLite itself refuses is stepped over too: the ids
// after it are looked up one by one until the scan can go on from one. So
// every case that can be read is read. With verify, a row is handed over
// only when looking its id up through the tree from the root gives the same
// row: a damaged list of a page's rows can point into the middle of another
// row and give a case that was never stored, in its place in the order.
// 1 done, 2 done with rows left out (error says why), 0 stopped, -1 failure.
int readSlice(MRecordBase& store, ScanConnection& c, int rc, int from, int to, int slice,
              const std::function<bool(int)>& wantedId, const std::function<bool(int, const CaseScanRow&)>& row,
              const std::atomic<bool>* stop, bool verify, std::string& error) {
    sqlite3_stmt* st = c.st;
    std::vector<std::string> values(18);
    CaseScanRow r;
    r.store = &store;
    bool damaged = false;
    auto markDamaged = [&] {
        if (!damaged) error = hex::SqliteDb::ReasonOf(SQLITE_CORRUPT);
        damaged = true;
    };
    int64_t next = from;    // the lowest id not yet passed
    int64_t resume = from;  // where looking up ids one by one goes on
    auto scanFrom = [&](int64_t id) {
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, id);
        return sqlite3_step(st);
    };
    // Hands over the row a statement stands on; false when the caller stops.
    auto handOver = [&](sqlite3_stmt* from) {
        for (int i = 0; i < kCommentColumn; ++i) values[static_cast<size_t>(i)].assign(columnView(from, i));
        values[kCommentColumn].clear();
        r.rec = TRecordData();
        store.ValuesToRecord(values, r.rec);
        r.rawComment = columnView(from, kCommentColumn);
        return row(slice, r);
    };
    // With verify, the ids the walk passed over are looked up: a stored case
    // among them was left out by a damaged page (a list of its rows cut
    // short), and is read by its id. False when the caller stops.
    auto lookUpGap = [&](int64_t end) {
        for (int64_t id = next; verify && id < end; ++id) {
            if (wantedId && !wantedId(static_cast<int>(id))) continue;
            sqlite3_reset(c.lookup);
            sqlite3_bind_int64(c.lookup, 1, id);
            if (sqlite3_step(c.lookup) != SQLITE_ROW || sqlite3_column_int64(c.lookup, 0) != id) continue;
            markDamaged();
            const bool more = handOver(c.lookup);
            sqlite3_reset(c.lookup);
            if (!more) return false;
        }
        sqlite3_reset(c.lookup);
        return true;
    };
    auto stored = [&](int64_t id) {
        sqlite3_reset(c.lookup);
        sqlite3_bind_int64(c.lookup, 1, id);
        bool same = sqlite3_step(c.lookup) == SQLITE_ROW;
        // The store writes only whole numbers and texts: a row read from the
        // wrong bytes mostly holds other kinds of value.
        for (int i = 0; same && i < kCommentColumn; ++i) {
            const int type = sqlite3_column_type(st, i);
            same = type != SQLITE_BLOB && type != SQLITE_FLOAT && columnView(c.lookup, i) == columnView(st, i);
        }
        sqlite3_reset(c.lookup);
        return same;
    };
    for (;;) {
        while (rc == SQLITE_ROW) {
            if (stop && stop->load(std::memory_order_relaxed)) return 0;
            const int64_t id = sqlite3_column_int64(st, 0);
            if (id > to) {
                // The slice ends here unless the row after comes lower, or
                // (verified) the row is not what its id names.
                if (verify && !stored(id)) {
                    markDamaged();
                    rc = SQLITE_CORRUPT;
                    break;
                }
                rc = sqlite3_step(st);
                if (rc != SQLITE_ROW || sqlite3_column_int64(st, 0) > id) return damaged ? 2 : 1;
                markDamaged();
                continue;
            }
            if (id < next) {
                markDamaged();
            } else {
                const bool wanted = !wantedId || wantedId(static_cast<int>(id));
                // A row that is not what its id names takes no place in the order.
                if (wanted && verify && !stored(id)) {
                    markDamaged();
                } else {
                    if (!lookUpGap(id)) return 0;
                    next = id + 1;
                    if (wanted && !handOver(st)) return 0;
                }
            }
            rc = sqlite3_step(st);
        }
        if (rc == SQLITE_DONE && !lookUpGap(static_cast<int64_t>(to) + 1)) return 0;
        if (rc == SQLITE_DONE && !damaged) return 1;
        if (rc != SQLITE_DONE && !isDamage(rc)) {
            error = c.db.ErrorReason();
            return -1;
        }
        markDamaged();
        // In a damaged file the end of the walk is no end either: the ids
        // after the last one read are looked up, each after the one looked
        // up before, until the walk can go on from one.
        rc = SQLITE_DONE;
        for (int64_t id = std::max(next, resume); id <= to; ++id) {
            if (stop && stop->load(std::memory_order_relaxed)) return 0;
            rc = scanFrom(id);
            resume = id + 1;
            if (rc == SQLITE_ROW) break;
        }
        if (rc != SQLITE_ROW) return 2;
    }
}

}  // namespace

std::string CaseScanRow::Comment() const {
    // Through the store's own codec, so that the text is the one a read gives.
    std::vector<std::string> values(18);
    values[kCommentColumn].assign(rawComment);
    TRecordData r;
    store->ValuesToRecord(values, r);
    return r.remarkText;
}

bool CaseScanRow::CommentContains(const std::string& part) const {
    // Reading turns each byte that is not part of well-formed UTF-8 into
    // U+FFFD and keeps every well-formed character as it is stored. So a
    // well-formed part without U+FFFD is in the text exactly when it is in
    // the stored bytes; an empty comment reads as the editor's prompt.
    static const std::string replacement = "\xEF\xBF\xBD";
    if (rawComment.empty() || part.empty() || !hex::isValidUtf8(part) || part.find(replacement) != std::string::npos)
        return Comment().find(part) != std::string::npos;
    // Chinese text repeats the first byte of a part every few bytes: skipping
    // by the part's length beats trying every position.
    const std::boyer_moore_horspool_searcher<std::string::const_iterator> searcher(part.begin(), part.end());
    return std::search(rawComment.begin(), rawComment.end(), searcher) != rawComment.end();
}

int CaseScanSlices(int from, int to) {
    const long ids = static_cast<long>(to) - from + 1;
    if (ids <= kIdsPerSlice) return 1;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return static_cast<int>(std::min<long>({ids / kIdsPerSlice, kMaxSlices, std::max(1, cores / 2)}));
}

namespace {

int scanCases(MRecordBase& store, int from, int to, const std::function<bool(int)>& wantedId,
              const std::function<bool(int, const CaseScanRow&)>& row, const std::atomic<bool>* stop, bool oneSlice,
              int& slices, std::string& error) {
    slices = 1;
    hex::StoreStep("scan:begins");
    if (store.DbPath().empty()) {
        error = "无法打开数据库！";
        return -1;
    }
    if (to < from) return 1;
    slices = oneSlice ? 1 : CaseScanSlices(from, to);
    const long span = static_cast<long>(to) - from + 1;
    auto sliceFrom = [&](int k) { return static_cast<int>(from + span * k / slices); };
    // The connections are taken in one order by every scan, so two scans at
    // once never wait for each other's.
    std::vector<std::unique_lock<std::mutex>> holds;
    std::vector<ScanConnection*> conns;
    for (int k = 0; k < slices; ++k) {
        ScanConnection& c = scanConnection(k);
        holds.emplace_back(c.busy);
        if (!c.open(store.DbPath(), error)) return -1;
        // A writer waiting to commit keeps new readers out; the scan waits
        // for it below, having let go of what it holds.
        c.db.SetBusyTimeout(0);
        conns.push_back(&c);
    }
    struct EndReads {
        std::vector<ScanConnection*>& conns;
        ~EndReads() {
            for (ScanConnection* c : conns) endRead(*c);
        }
    } endReads{conns};
    // Every slice must read one committed state. While one slice's read
    // holds the file, no other connection can commit: the slices begin their
    // reads one after the other, each while the ones before hold on, and
    // when one cannot begin (a writer holds the file or waits to commit),
    // all let go and begin again once the writer is through.
    std::vector<int> first(static_cast<size_t>(slices));
    const auto waitEnd = std::chrono::steady_clock::now() + kWaitForWriter;
    for (;;) {
        int busy = SQLITE_OK;
        for (int k = 0; k < slices && busy == SQLITE_OK; ++k) {
            if (k > 0) hex::StoreStep("scan:slice-begins");
            first[static_cast<size_t>(k)] = beginRead(*conns[static_cast<size_t>(k)], sliceFrom(k));
            if (isBusy(first[static_cast<size_t>(k)])) busy = first[static_cast<size_t>(k)];
        }
        if (busy == SQLITE_OK) break;
        for (ScanConnection* c : conns) endRead(*c);
        if (stop && stop->load()) return 0;
        if (std::chrono::steady_clock::now() >= waitEnd) {
            error = hex::SqliteDb::ReasonOf(busy);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<int> results(static_cast<size_t>(slices), 1);
    std::vector<std::string> errors(static_cast<size_t>(slices));
    // A slice that ends early (stopped or failed) stops the others too.
    std::atomic<bool> stopAll{false};
    auto readOne = [&](int k) {
        const auto kk = static_cast<size_t>(k);
        const int rc = readSlice(
            store, *conns[kk], first[kk], sliceFrom(k), sliceFrom(k + 1) - 1, k, wantedId,
            [&](int s, const CaseScanRow& r) {
                if (stopAll.load(std::memory_order_relaxed)) return false;
                if (stop && stop->load(std::memory_order_relaxed)) return false;
                return row(s, r);
            },
            &stopAll, oneSlice, errors[kk]);
        results[kk] = rc;
        if (rc == -1) conns[kk]->close();  // opened afresh by the next scan
        if (rc != 1 && rc != 2) stopAll = true;
    };
    // What a slice throws stops the scan and is thrown again here, once
    // every slice has ended.
    hex::CarriedException thrown;
    auto runSlice = [&](int k) {
        if (!thrown.Run([&] { readOne(k); })) {
            results[static_cast<size_t>(k)] = 0;
            stopAll = true;
        }
    };
    std::vector<std::thread> others;
    int started = 1;
    try {
        for (; started < slices; ++started) others.emplace_back(runSlice, started);
    } catch (const std::system_error&) {
        // No more threads to be had: this one scans the slices left over.
    }
    runSlice(0);
    for (int k = started; k < slices; ++k) runSlice(k);
    for (std::thread& t : others) t.join();
    thrown.Rethrow();
    int result = 1;
    for (int k = 0; k < slices; ++k) {
        const int rc = results[static_cast<size_t>(k)];
        if (rc == -1) {
            error = errors[static_cast<size_t>(k)];
            return -1;
        }
        if (rc == 0) result = 0;
        else if (rc == 2 && result == 1) {
            result = 2;
            error = errors[static_cast<size_t>(k)];
        }
    }
    return result;
}

}  // namespace

int ScanCases(MRecordBase& store, int from, int to, const std::function<bool(int)>& wantedId,
              const std::function<bool(int, const CaseScanRow&)>& row, const std::atomic<bool>* stop, int& slices,
              std::string& error) {
    return scanCases(store, from, to, wantedId, row, stop, false, slices, error);
}

int ScanCasesInOrder(MRecordBase& store, int from, int to, const std::function<bool(int)>& wantedId,
                     const std::function<bool(int, const CaseScanRow&)>& row, const std::atomic<bool>* stop,
                     std::string& error) {
    int slices = 1;
    return scanCases(store, from, to, wantedId, row, stop, true, slices, error);
}
