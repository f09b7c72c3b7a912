#include "records/CaseSearchScan.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/TextUtil.h"
#include "records/RecordBase.h"
#include "records/SqliteDb.h"

namespace {

// The columns in the order of the store's record codec.
const char* const kScanSql =
    "select id,name,sex,className,dateY,dateNum,dateStyle,addrInd,addrName,addrNum,remarkFile,tag1,tag2,"
    "guaSymbol,event,guaExtend,guaTag,remarkText from case_data where id between ?1 and ?2 order by id";
constexpr int kCommentColumn = 17;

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

    ~ScanConnection() { close(); }
    void close() {
        sqlite3_finalize(st);
        st = nullptr;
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
        if (sqlite3_prepare_v2(db.Handle(), kScanSql, -1, &st, nullptr) != SQLITE_OK) {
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

int scanSlice(MRecordBase& store, int from, int to, int slice, const std::function<bool(int)>& wantedId,
              const std::function<bool(int, const CaseScanRow&)>& row, const std::atomic<bool>* stop,
              std::string& error) {
    ScanConnection& c = scanConnection(slice);
    const std::lock_guard<std::mutex> hold(c.busy);
    if (!c.open(store.DbPath(), error)) return -1;
    sqlite3_stmt* st = c.st;
    // Reset whatever way this ends, so no read stays open between scans (a
    // failed scan has closed the connection and its statement already).
    struct ResetOnExit {
        ScanConnection& c;
        ~ResetOnExit() {
            if (!c.st) return;
            sqlite3_reset(c.st);
            sqlite3_clear_bindings(c.st);
        }
    } reset{c};
    sqlite3_bind_int(st, 1, from);
    sqlite3_bind_int(st, 2, to);
    std::vector<std::string> values(18);
    CaseScanRow r;
    r.store = &store;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (stop && stop->load(std::memory_order_relaxed)) return 0;
        if (wantedId && !wantedId(sqlite3_column_int(st, 0))) continue;
        for (int i = 0; i < kCommentColumn; ++i) values[static_cast<size_t>(i)].assign(columnView(st, i));
        values[kCommentColumn].clear();
        r.rec = TRecordData();
        store.ValuesToRecord(values, r.rec);
        r.rawComment = columnView(st, kCommentColumn);
        if (!row(slice, r)) return 0;
    }
    if (rc != SQLITE_DONE) {
        error = c.db.ErrorReason();
        c.close();
        return -1;
    }
    return 1;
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

int ScanCases(MRecordBase& store, int from, int to, const std::function<bool(int)>& wantedId,
              const std::function<bool(int, const CaseScanRow&)>& row, const std::atomic<bool>* stop, int& slices,
              std::string& error) {
    slices = 1;
    if (store.DbPath().empty()) {
        error = "无法打开数据库！";
        return -1;
    }
    if (to < from) return 1;
    slices = CaseScanSlices(from, to);
    const long span = static_cast<long>(to) - from + 1;
    std::vector<int> results(static_cast<size_t>(slices), 1);
    std::vector<std::string> errors(static_cast<size_t>(slices));
    // A slice that ends early (stopped or failed) stops the others too.
    std::atomic<bool> ended{false};
    std::atomic<bool> stopAll{false};
    auto stopFlag = [&] { return &stopAll; };
    auto runSlice = [&](int k) {
        const int a = static_cast<int>(from + span * k / slices);
        const int b = static_cast<int>(from + span * (k + 1) / slices - 1);
        const int rc = scanSlice(
            store, a, b, k, wantedId,
            [&](int s, const CaseScanRow& r) {
                if (stop && stop->load(std::memory_order_relaxed)) return false;
                return row(s, r);
            },
            stopFlag(), errors[static_cast<size_t>(k)]);
        results[static_cast<size_t>(k)] = rc;
        if (rc != 1) {
            ended = true;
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
    for (int k = 0; k < slices; ++k)
        if (results[static_cast<size_t>(k)] == -1) {
            error = errors[static_cast<size_t>(k)];
            return -1;
        }
    return ended ? 0 : 1;
}
