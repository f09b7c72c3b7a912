#pragma once
// A thin RAII layer over the SQLite C API. One object is one connection; it
// belongs to one thread. Statements are prepared once per connection and kept,
// so a batch over many cases does not re-parse its SQL.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace hex {

class SqliteDb;

class SqlStmt {
public:
    explicit SqlStmt(sqlite3_stmt* s, SqliteDb* owner = nullptr) : stmt_(s), owner_(owner) {}
    ~SqlStmt();
    SqlStmt(const SqlStmt&) = delete;
    SqlStmt& operator=(const SqlStmt&) = delete;

    // Parameters count from 1, as in SQLite.
    bool BindInt(int index, int64_t value);
    bool BindText(int index, std::string_view utf8);
    // The value of a column of another statement's current row, type and all
    // (copies rows between two connections unchanged).
    bool BindColumnOf(int index, const SqlStmt& from, int col);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    void Reset();

    int ColumnCount() const;
    std::string ColumnName(int col) const;
    std::string ColumnText(int col) const;  // NULL reads as ""
    int64_t ColumnInt(int col) const;
    bool ColumnIsNull(int col) const;

private:
    sqlite3_stmt* stmt_;
    SqliteDb* owner_;
};

class SqliteDb {
public:
    enum class Mode { ReadOnly, ReadWrite, ReadWriteCreate };

    SqliteDb() = default;
    ~SqliteDb() { Close(); }
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // vfs: the name of a registered SQLite file layer (nullptr: the default);
    // uriNames: files this connection attaches may be given as "file:" URIs.
    bool Open(const std::string& path, Mode mode, const char* vfs = nullptr, bool uriNames = false);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

    // Runs fixed SQL text (never text that holds outside values).
    bool Exec(const char* sql);
    // A reset statement with cleared parameters, or nullptr (see ErrorMessage).
    SqlStmt* Prepare(const std::string& sql);
    // The first column of the first row of a parameterless query as text;
    // false on an SQL failure or when there is no row.
    bool QueryText(const char* sql, std::string& out);
    bool QueryInt(const char* sql, int64_t& out);

    bool InTransaction() const;
    int64_t Changes() const;
    std::string ErrorMessage() const;
    int ErrorCode() const;
    // The last failure said in words for the user (SQLite's own texts are English).
    std::string ErrorReason() const;
    static std::string ReasonOf(int code);
    // A "file:" URI that opens path for reading only.
    static std::string ReadOnlyUri(const std::string& path);
    // The first n bytes of a database file (fewer where it is shorter), or
    // -1. Read through SQLite's own file layer, never a descriptor of our
    // own: closing one would drop every lock this process holds on the file
    // (record locks belong to the process), and another program could then
    // read or write under a transaction in progress.
    static int ReadFileStart(const std::string& path, unsigned char* out, int n);
    // How long a statement waits for another connection's lock (0: not at all).
    void SetBusyTimeout(int ms);
    sqlite3* Handle() const { return db_; }
    // Called before taking the write lock: a writer of another connection
    // that has waited for it for a while goes first (see onBusy), so that a
    // copy saving again and again cannot keep it from the lock.
    void GiveWayToWaitingWriter();
    // Lets go of the claim onBusy makes once the wait it was made for is over.
    void EndWait();

private:
    static int onBusy(void* self, int count);
    std::string turnPath() const;

    sqlite3* db_ = nullptr;
    std::string path_;
    int turnFd_ = -1;  // the claim of a writer that waits long, or -1
    int busyMs_ = 0;
    std::chrono::steady_clock::time_point busySince_;
    std::map<std::string, std::unique_ptr<SqlStmt>> cache_;
};

}  // namespace hex
