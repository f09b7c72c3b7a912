// A file layer over SQLite's own for connections that rewrite a whole
// store in one transaction. The rollback journal takes three small writes
// for every page it saves; here they gather in memory and reach the file in
// large pieces. Everything SQLite relies on stays as it was: every byte is in
// the file before the journal is synced, read, measured, cut or closed, so
// no page of the database is written over before its old content is durable
// in the journal. That holds only while SQLite syncs the journal before it
// writes the database (synchronous NORMAL or FULL): a database file written
// while its journal still holds gathered bytes shows that it does not, and
// from then on that journal is written straight through, after the gathered
// bytes, before the database page. Database files are otherwise untouched.
#include "records/BulkJournal.h"

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace {

// SQLite's own layer hands a write of more than 128 KB to the kernel in
// pieces; 64 KB (the largest page) is one write.
constexpr size_t kGather = 1 << 16;

sqlite3_vfs* base = nullptr;
sqlite3_vfs bulk{};

struct GatheredFile {
    sqlite3_file file;       // what SQLite sees; its methods are below
    sqlite3_file* real;      // the journal as the underlying layer opened it
    std::vector<char>* buf;  // bytes not yet written, from offset `at` on
    sqlite3_int64 at;
    const char* database;    // the name of its database file, as SQLite handed it over
    bool straight;           // written through: its database is written before it is synced
};

GatheredFile* gathered(sqlite3_file* f) { return reinterpret_cast<GatheredFile*>(f); }

// A database file: passed through, but its journal's gathered bytes go
// first whenever it is written to or cut.
struct DatabaseFile {
    sqlite3_file file;
    sqlite3_file* real;
    const char* name;
};

DatabaseFile* database(sqlite3_file* f) { return reinterpret_cast<DatabaseFile*>(f); }

// Each open journal of this layer, by the name of its database file (one
// pointer per connection: SQLite keeps the names of a database's files together).
std::mutex journalsLock;
std::map<const char*, GatheredFile*> journals;

int flush(GatheredFile* g) {
    if (g->buf->empty()) return SQLITE_OK;
    const int rc = g->real->pMethods->xWrite(g->real, g->buf->data(), static_cast<int>(g->buf->size()), g->at);
    if (rc == SQLITE_OK) {
        g->at += static_cast<sqlite3_int64>(g->buf->size());
        g->buf->clear();
    }
    return rc;
}

int gClose(sqlite3_file* f) {
    GatheredFile* g = gathered(f);
    {
        const std::lock_guard<std::mutex> hold(journalsLock);
        auto it = journals.find(g->database);
        if (it != journals.end() && it->second == g) journals.erase(it);
    }
    const int flushed = flush(g);
    const int rc = g->real->pMethods ? g->real->pMethods->xClose(g->real) : SQLITE_OK;
    delete g->buf;
    g->buf = nullptr;
    return flushed != SQLITE_OK ? flushed : rc;
}

int gRead(sqlite3_file* f, void* out, int n, sqlite3_int64 off) {
    GatheredFile* g = gathered(f);
    const int rc = flush(g);
    return rc != SQLITE_OK ? rc : g->real->pMethods->xRead(g->real, out, n, off);
}

int gWrite(sqlite3_file* f, const void* in, int n, sqlite3_int64 off) {
    GatheredFile* g = gathered(f);
    const sqlite3_int64 end = g->at + static_cast<sqlite3_int64>(g->buf->size());
    if (g->straight || off != end || g->buf->size() + static_cast<size_t>(n) > kGather) {
        const int rc = flush(g);
        if (rc != SQLITE_OK) return rc;
        if (g->straight || off != g->at || static_cast<size_t>(n) > kGather) {
            // Not the next bytes of the journal (its header being filled in):
            // written at once, and gathering starts after them.
            const int wrc = g->real->pMethods->xWrite(g->real, in, n, off);
            if (wrc == SQLITE_OK) g->at = off + n;
            return wrc;
        }
    }
    try {
        const char* p = static_cast<const char*>(in);
        g->buf->insert(g->buf->end(), p, p + n);
    } catch (const std::bad_alloc&) {
        const int rc = flush(g);
        if (rc != SQLITE_OK) return rc;
        const int wrc = g->real->pMethods->xWrite(g->real, in, n, off);
        if (wrc == SQLITE_OK) g->at = off + n;
        return wrc;
    }
    return SQLITE_OK;
}

int gTruncate(sqlite3_file* f, sqlite3_int64 size) {
    GatheredFile* g = gathered(f);
    const int rc = flush(g);
    return rc != SQLITE_OK ? rc : g->real->pMethods->xTruncate(g->real, size);
}

int gSync(sqlite3_file* f, int flags) {
    GatheredFile* g = gathered(f);
    const int rc = flush(g);
    return rc != SQLITE_OK ? rc : g->real->pMethods->xSync(g->real, flags);
}

int gFileSize(sqlite3_file* f, sqlite3_int64* size) {
    GatheredFile* g = gathered(f);
    const int rc = flush(g);
    return rc != SQLITE_OK ? rc : g->real->pMethods->xFileSize(g->real, size);
}

int gLock(sqlite3_file* f, int level) { return gathered(f)->real->pMethods->xLock(gathered(f)->real, level); }
int gUnlock(sqlite3_file* f, int level) { return gathered(f)->real->pMethods->xUnlock(gathered(f)->real, level); }
int gCheckReservedLock(sqlite3_file* f, int* out) {
    return gathered(f)->real->pMethods->xCheckReservedLock(gathered(f)->real, out);
}

int gFileControl(sqlite3_file* f, int op, void* arg) {
    GatheredFile* g = gathered(f);
    const int rc = flush(g);
    return rc != SQLITE_OK ? rc : g->real->pMethods->xFileControl(g->real, op, arg);
}

int gSectorSize(sqlite3_file* f) { return gathered(f)->real->pMethods->xSectorSize(gathered(f)->real); }
int gDeviceCharacteristics(sqlite3_file* f) {
    return gathered(f)->real->pMethods->xDeviceCharacteristics(gathered(f)->real);
}

const sqlite3_io_methods gatheredMethods = {
    1, gClose, gRead, gWrite, gTruncate, gSync, gFileSize, gLock, gUnlock, gCheckReservedLock,
    gFileControl, gSectorSize, gDeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// The database's journal has not been synced since it gathered bytes: they
// are written now, and the journal no longer gathers.
int journalFirst(DatabaseFile* d) {
    const std::lock_guard<std::mutex> hold(journalsLock);
    auto it = journals.find(d->name);
    if (it == journals.end()) return SQLITE_OK;
    GatheredFile* g = it->second;
    if (g->buf->empty()) return SQLITE_OK;
    g->straight = true;
    return flush(g);
}

sqlite3_file* realOf(sqlite3_file* f) { return database(f)->real; }
int dClose(sqlite3_file* f) { return realOf(f)->pMethods->xClose(realOf(f)); }
int dRead(sqlite3_file* f, void* out, int n, sqlite3_int64 off) {
    return realOf(f)->pMethods->xRead(realOf(f), out, n, off);
}
int dWrite(sqlite3_file* f, const void* in, int n, sqlite3_int64 off) {
    const int rc = journalFirst(database(f));
    return rc != SQLITE_OK ? rc : realOf(f)->pMethods->xWrite(realOf(f), in, n, off);
}
int dTruncate(sqlite3_file* f, sqlite3_int64 size) {
    const int rc = journalFirst(database(f));
    return rc != SQLITE_OK ? rc : realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int dSync(sqlite3_file* f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); }
int dFileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int dLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int dUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int dCheckReservedLock(sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int dFileControl(sqlite3_file* f, int op, void* arg) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int dSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int dDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int dShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int dShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void dShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int dShmUnmap(sqlite3_file* f, int deleteFlag) { return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag); }
int dFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
    return realOf(f)->pMethods->xFetch(realOf(f), off, n, out);
}
int dUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return realOf(f)->pMethods->xUnfetch(realOf(f), off, p); }

// Shared memory and mappings only where the underlying file offers them.
sqlite3_io_methods databaseMethods[4];

const sqlite3_io_methods* databaseMethodsFor(const sqlite3_io_methods* real) {
    const int version = real->iVersion < 1 ? 1 : real->iVersion > 3 ? 3 : real->iVersion;
    sqlite3_io_methods& m = databaseMethods[version];
    m = {version, dClose, dRead, dWrite, dTruncate, dSync, dFileSize, dLock, dUnlock, dCheckReservedLock,
         dFileControl, dSectorSize, dDeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    if (version >= 2) {
        m.xShmMap = dShmMap;
        m.xShmLock = dShmLock;
        m.xShmBarrier = dShmBarrier;
        m.xShmUnmap = dShmUnmap;
    }
    if (version >= 3) {
        m.xFetch = dFetch;
        m.xUnfetch = dUnfetch;
    }
    return &m;
}

int openDatabase(sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    DatabaseFile* d = database(f);
    std::memset(d, 0, sizeof *d);
    d->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(GatheredFile));
    d->name = name;
    const int rc = base->xOpen(base, name, d->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (d->real->pMethods) d->real->pMethods->xClose(d->real);
        return rc;
    }
    if (!d->real->pMethods) return SQLITE_CANTOPEN;
    static std::mutex methodsLock;
    const std::lock_guard<std::mutex> hold(methodsLock);
    d->file.pMethods = databaseMethodsFor(d->real->pMethods);
    return SQLITE_OK;
}

int bOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    if ((flags & SQLITE_OPEN_MAIN_DB) && name) return openDatabase(name, f, flags, outFlags);
    if (!(flags & SQLITE_OPEN_MAIN_JOURNAL)) return base->xOpen(base, name, f, flags, outFlags);
    GatheredFile* g = gathered(f);
    std::memset(g, 0, sizeof *g);
    g->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(GatheredFile));
    g->buf = new (std::nothrow) std::vector<char>;
    if (!g->buf) return SQLITE_NOMEM;
    const int rc = base->xOpen(base, name, g->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // SQLite does not close a file whose opening failed.
        if (g->real->pMethods) g->real->pMethods->xClose(g->real);
        delete g->buf;
        g->buf = nullptr;
        return rc;
    }
    g->database = name ? sqlite3_filename_database(name) : nullptr;
    if (g->database) {
        const std::lock_guard<std::mutex> hold(journalsLock);
        journals[g->database] = g;
    }
    g->file.pMethods = &gatheredMethods;
    return SQLITE_OK;
}

int bDelete(sqlite3_vfs*, const char* name, int syncDir) { return base->xDelete(base, name, syncDir); }
int bAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return base->xAccess(base, name, flags, out); }
int bFullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return base->xFullPathname(base, name, n, out); }
void* bDlOpen(sqlite3_vfs*, const char* name) { return base->xDlOpen(base, name); }
void bDlError(sqlite3_vfs*, int n, char* out) { base->xDlError(base, n, out); }
void (*bDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return base->xDlSym(base, h, sym); }
void bDlClose(sqlite3_vfs*, void* h) { base->xDlClose(base, h); }
int bRandomness(sqlite3_vfs*, int n, char* out) { return base->xRandomness(base, n, out); }
int bSleep(sqlite3_vfs*, int us) { return base->xSleep(base, us); }
int bCurrentTime(sqlite3_vfs*, double* out) { return base->xCurrentTime(base, out); }
int bGetLastError(sqlite3_vfs*, int n, char* out) { return base->xGetLastError ? base->xGetLastError(base, n, out) : 0; }
int bCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return base->xCurrentTimeInt64(base, out); }

}  // namespace

namespace hex {

const char* BulkJournalVfs() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        base = sqlite3_vfs_find(nullptr);
        if (!base || base->iVersion < 2 || !base->xCurrentTimeInt64) return;
        bulk.iVersion = 2;
        static_assert(sizeof(DatabaseFile) <= sizeof(GatheredFile), "both live in front of the real file");
        const size_t own = sizeof(GatheredFile) + static_cast<size_t>(base->szOsFile);
        bulk.szOsFile = static_cast<int>(own > static_cast<size_t>(base->szOsFile) ? own : base->szOsFile);
        bulk.mxPathname = base->mxPathname;
        bulk.zName = "hexlore-bulk";
        bulk.xOpen = bOpen;
        bulk.xDelete = bDelete;
        bulk.xAccess = bAccess;
        bulk.xFullPathname = bFullPathname;
        bulk.xDlOpen = bDlOpen;
        bulk.xDlError = bDlError;
        bulk.xDlSym = bDlSym;
        bulk.xDlClose = bDlClose;
        bulk.xRandomness = bRandomness;
        bulk.xSleep = bSleep;
        bulk.xCurrentTime = bCurrentTime;
        bulk.xGetLastError = bGetLastError;
        bulk.xCurrentTimeInt64 = bCurrentTimeInt64;
        ready = sqlite3_vfs_register(&bulk, 0) == SQLITE_OK;
    });
    return ready ? bulk.zName : nullptr;
}

}  // namespace hex
