// Comment files, backup, restore, deleting everything, import, export and
// compaction of the case store.
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/NameCleaner.h"
#include "common/Rtf.h"
#include "common/TextUtil.h"
#include "records/RecordBase.h"
#include "records/SqliteDb.h"

namespace fs = std::filesystem;
using hex::SqliteDb;
using hex::SqlStmt;

namespace {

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

bool copyFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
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

// Rolls back a transaction that a killed writer may have left in the live
// file, so that no journal of the old file can later be played into a new one.
void settleLiveDatabase(const std::string& path) {
    if (!exists(path)) return;
    SqliteDb c;
    if (c.Open(path, SqliteDb::Mode::ReadWrite)) {
        int64_t n = 0;
        c.QueryInt("select count(*) from sqlite_master", n);
    }
}

// Shows a progress text when the percentage is a multiple of ten, once per value.
struct Progress {
    IRecordProgress* sink;
    const char* head;
    std::string shown;
    void step(int count, int last) {
        if (!sink || last <= 0) return;
        const int64_t percent = static_cast<int64_t>(count) * 100 / last;
        if (percent % 10 != 0) return;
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

// --- comment file names ---------------------------------------------------------

std::string MRecordBase::CommentFolder() const { return appDir + kBaseName + "_f/"; }

std::string MRecordBase::CommentPath(const std::string& base) const {
    if (!hex::IsPlainBaseName(base)) return {};
    return CommentFolder() + base + ".rtf";
}

std::string MRecordBase::commentBase(const TRecordData& rec, const std::set<std::string>& taken) const {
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
    const std::string base0 = name + stamp;
    for (int n = -1;; ++n) {
        const std::string base = n < 0 ? base0 : base0 + "_" + std::to_string(n);
        if (taken.count(base)) continue;
        if (!exists(CommentPath(base))) return base;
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
        lastError = c.ErrorMessage();
        return false;
    }
    std::error_code ec;
    fs::create_directories(CommentFolder(), ec);
    (void)last;  // every stored case counts, even one above a stale last id
    bool ok = true;
    const int rc = scanOn(c, 1, INT32_MAX, {}, [&](TRecordData& rec) {
        const std::string path = CommentPath(rec.remarkFile);
        if (!path.empty() && !exists(path) && !hex::WriteCommentFile(path, rec.remarkText)) ok = false;
        return true;
    });
    if (rc < 0) return false;
    if (!ok) lastError = "无法写入评语文件！";
    return ok;
}

bool MRecordBase::DeleteAllData() {
    CloseConnection();
    bool ok = removeFile(dbPath);
    removeJournals(dbPath);
    for (const std::string& name : rtfFiles(CommentFolder()))
        ok = removeFile(CommentFolder() + name) && ok;
    if (!ok) lastError = "无法删除全部案例数据！";
    return ok;
}

// --- backup and restore ---------------------------------------------------------

bool MRecordBase::Backup(const std::string& folderIn) {
    const std::string folder = withSlash(folderIn);
    SqliteDb src;
    if (!openOwn(src) || !backupDatabase(src, folder + kBaseName + ".db")) {
        lastError = "无法复制db文件！";
        return false;
    }
    src.Close();
    const std::string destComments = folder + kBaseName + "_f/";
    std::error_code ec;
    fs::create_directories(destComments, ec);
    if (!isDirectory(destComments)) {
        lastError = "无法创建目的评语文件夹！";
        return false;
    }
    const std::vector<std::string> names = rtfFiles(CommentFolder());
    if (names.empty()) {
        lastError = "找不到评语文件！";
        return false;
    }
    for (const std::string& name : names) {
        if (!copyFile(CommentFolder() + name, destComments + name)) {
            lastError = "无法复制评语文件！";
            return false;
        }
    }
    if (!hex::writeFileAtomic(destComments + "save.txt", "save\r\n")) {
        lastError = "无法复制评语文件！";
        return false;
    }
    return true;
}

bool MRecordBase::Restore(const std::string& folderIn) {
    const std::string folder = withSlash(folderIn);
    const std::string source = folder + kBaseName + ".db";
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
    const std::string fault = hex::CheckCaseDatabase(src, true);
    if (!fault.empty()) {
        lastError = fault;
        return false;
    }
    std::string integrity;
    if (!src.QueryText("pragma integrity_check", integrity) || integrity != "ok" ||
        !isBaseTypeOn(src, kBaseType) || readPrimaryIdOn(src) < 0) {
        lastError = "源db文件不是完好的案例数据库，不能还原！";
        return false;
    }
    const std::string sourceComments = folder + kBaseName + "_f/";
    if (!isDirectory(sourceComments)) {
        lastError = "没有源评语文件夹！";
        return false;
    }
    const std::vector<std::string> names = rtfFiles(sourceComments);
    if (names.empty()) {
        lastError = "找不到源评语文件！";
        return false;
    }
    // Stage a complete copy beside the live file, then swap it in with one
    // rename: a failure before the rename leaves the old data whole.
    CloseConnection();
    const std::string staged = dbPath + ".restore~";
    if (!backupDatabase(src, staged)) {
        lastError = "无法复制db文件！";
        return false;
    }
    src.Close();
    settleLiveDatabase(dbPath);
    if (std::rename(staged.c_str(), dbPath.c_str()) != 0) {
        removeFile(staged);
        lastError = "无法复制db文件！";
        return false;
    }
    removeJournals(dbPath);
    syncFolderOf(dbPath);
    // Comment files of the old data would shadow the restored cases' texts.
    std::error_code ec;
    fs::create_directories(CommentFolder(), ec);
    for (const std::string& name : rtfFiles(CommentFolder())) removeFile(CommentFolder() + name);
    for (const std::string& name : names) copyFile(sourceComments + name, CommentFolder() + name);
    RegenerateComments();
    const int id = ReadPrimaryId();
    if (id >= 0) primaryId = id;
    return true;
}

// --- import, export, compaction ------------------------------------------------------

int MRecordBase::ImportDatabase(const std::string& path, IRecordProgress* progress) {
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

    SqliteDb dest;
    if (!openOwn(dest) || !dest.Exec("begin immediate")) {
        lastError = "无法保存案例！";
        return 0;
    }
    std::set<std::string> taken;
    remarkFilesOn(dest, taken);
    struct Pending { std::string path, text; };
    std::vector<Pending> comments;
    Progress prog{progress, "导入进度：", {}};
    int count = 0;
    bool failed = false;
    const int scanned = scanOn(src, 1, last, {}, [&](TRecordData& rec) {
        std::string cls = rec.className;
        hex::SanitizeName(cls, 10);
        rec.className = cls.empty() ? "临时保存" : cls;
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
        ++count;
        addOnce(classes, rec.className);
        comments.push_back({CommentPath(rec.remarkFile), rec.remarkText});
        prog.step(count, last);
        return true;
    });
    if (failed || scanned < 0) {
        dest.Exec("rollback");
        primaryId = std::max(0, readPrimaryIdOn(dest));
        return 0;
    }
    if (count > 0 && !writeClassListOn(dest, classes)) {
        dest.Exec("rollback");
        primaryId = std::max(0, readPrimaryIdOn(dest));
        return 0;
    }
    if (!dest.Exec("commit")) {
        lastError = "无法保存案例！";
        dest.Exec("rollback");
        primaryId = std::max(0, readPrimaryIdOn(dest));
        return 0;
    }
    // Files only for rows that exist; a missing one is rebuilt from the row.
    std::error_code ec;
    fs::create_directories(CommentFolder(), ec);
    for (const Pending& p : comments) hex::WriteCommentFile(p.path, p.text);
    return count;
}

int MRecordBase::ExportDatabase(const std::string& path, const std::vector<std::string>& categories,
                                bool all, IRecordProgress* progress) {
    if (hex::SameFile(path, dbPath)) {
        lastError = "不能导出到正在使用的数据库！";
        return 0;
    }
    MRecordBase out;
    if (out.Open(path, false, appDir) != 0) {
        lastError = out.lastError;
        return 0;
    }
    SqliteDb src;
    if (!openOwn(src)) {
        lastError = src.ErrorMessage();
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
        return true;
    });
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
    const std::string folder = withSlash(fs::path(dbPath).parent_path().string());
    const std::string temp = folder + kBaseName + "_back.db";
    if (hex::SameFile(temp, dbPath)) {
        lastError = "无法更改文件名！";
        return 0;
    }
    // A file left by an interrupted run may hold cases; start from nothing.
    removeFile(temp);
    removeJournals(temp);
    MRecordBase t;
    if (t.Open(temp, false, appDir) != 0) {
        lastError = t.lastError;
        return 0;
    }
    SqliteDb src;
    if (!openOwn(src) || !src.Exec("begin")) {
        lastError = src.ErrorMessage();
        return 0;
    }
    auto abandon = [&](const std::string& why) {
        lastError = why;
        t.CloseConnection();
        removeFile(temp);
        removeJournals(temp);
        return 0;
    };
    if (!t.OpenConnection() || !t.BeginTransaction()) return abandon(t.lastError);
    std::vector<std::string> used;
    int last = primaryId;
    int64_t top = 0;
    if (src.QueryInt("select coalesce(max(id),0) from case_data", top) && top > last && top <= INT32_MAX)
        last = static_cast<int>(top);
    Progress prog{progress, "整理进度：", {}};
    int count = 0;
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
    if (scanned < 0) return abandon(lastError);
    if (scanned == 0) return abandon(why);
    if (!t.writeClassListOn(*t.db, used)) return abandon(t.lastError);
    if (!t.CommitTransaction()) return abandon(t.lastError);
    // Every case must have arrived before the old file is given up.
    int64_t before = -1, after = -2;
    src.QueryInt("select count(*) from case_data", before);
    t.db->QueryInt("select count(*) from case_data", after);
    std::string check;
    if (before != count || after != count || !t.db->QueryText("pragma quick_check", check) || check != "ok")
        return abandon("整理后的案例数目不对，已放弃整理！");
    t.CloseConnection();
    src.Exec("commit");
    src.Close();
    settleLiveDatabase(dbPath);
    if (std::rename(temp.c_str(), dbPath.c_str()) != 0) {
        removeFile(temp);
        lastError = "无法更改文件名！";
        return 0;
    }
    removeJournals(dbPath);
    syncFolderOf(dbPath);
    primaryId = count;
    if (progress) progress->ShowProgress("整理进度：100％");
    return count;
}
