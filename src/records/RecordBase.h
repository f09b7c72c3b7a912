#pragma once
// The case store: every saved case is one row of an SQLite database file
// (dat/Hexlore.db), beside the last id handed out and the category list. Its
// comment is kept twice: as plain text in the row and as an RTF file of its
// own in the comment folder (Hexlore_f/ beside the program).
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/CaseRecord.h"
#include "records/CommentFolder.h"

namespace hex {
class SqliteDb;
}
struct CaseCriteria;

// One result row (column name -> value text; NULL reads as "") and a whole result.
using TMapValue = std::map<std::string, std::string>;
using TContentValues = std::vector<TMapValue>;

// Splits at single blanks: a trailing blank adds nothing, and a blank at the
// start of the rest (a leading blank or two in a row) stops the splitting, the
// whole rest becoming the last item.
void SplitBlank(const std::string& text, std::vector<std::string>& list);

// Where long store operations report their progress texts (the main window
// shows them in the comment editor). The core never waits on it.
class IRecordProgress {
public:
    virtual ~IRecordProgress() = default;
    virtual void ShowProgress(const std::string& text) = 0;
    // Asked between cases by the operations that can stop half-way (the
    // export): true ends the operation at once, with nothing written.
    virtual bool StopRequested() const { return false; }
};

class MRecordBase {
public:
    static constexpr const char* kBaseName = "Hexlore";
    static constexpr const char* kSeparator = " ";
    static constexpr const char* kBaseType = "hexloreData";
    static const std::vector<std::string>& DefaultClasses();

    MRecordBase();
    ~MRecordBase();
    MRecordBase(const MRecordBase&) = delete;
    MRecordBase& operator=(const MRecordBase&) = delete;

    // Sets the store up on a database file, creating it (and its two tables)
    // when missing. A file that is not a sound database of this kind is
    // refused and left as it is. 0 success, -1 failure; with convertOld the
    // result of ConvertOldData. appDirectory defaults to hex::AppDir().
    int Open(const std::string& path, bool convertOld, const std::string& appDirectory = {});
    // Opens a store file that is not the live store (a compaction's
    // temporary file, an export's target): nothing of the live comment
    // folder is looked at, finished or swept, and no lock of it is taken.
    int OpenFile(const std::string& path, const std::string& appDirectory = {});

    bool TableExists(const std::string& name);
    bool CreateCaseData();
    bool CreateCaseExtra();
    int ReadPrimaryId();
    int GetPrimaryId() const { return primaryId; }
    // Takes over the last id as the store now has it: another copy on the
    // same store may have saved or imported cases since this one read it.
    // Every command that reads all cases starts with it. Answers the last id.
    int RefreshPrimaryId();

    // The 18 column values of a record (writes "n" into an empty castText).
    // Texts longer than what reading keeps are cut, by characters, in the
    // record too, so that what is saved is what reads back. A successful
    // Insert or Update then leaves a notice naming the cut fields in
    // lastError, or an empty lastError when nothing was cut.
    void RecordToValues(TRecordData& rec, std::vector<std::string>& values);
    void RowToValues(const TMapValue& row, std::vector<std::string>& values);
    void ValuesToRecord(const std::vector<std::string>& values, TRecordData& rec);

    // Own-connection operations open the file, run and close it again; the
    // ...Open forms run on the batch connection of OpenConnection.
    int Insert(TRecordData& rec);
    int InsertOpen(TRecordData& rec);
    bool Update(int id, TRecordData& rec);
    bool UpdateOpen(int id, TRecordData& rec);
    bool Delete(int id);
    bool DeleteOpen(int id);
    bool SelectById(int id, TRecordData& rec);
    bool SelectByIdOpen(int id, TRecordData& rec);

    // A case and its comment file saved as one change of the store: the file
    // is written while this copy holds the store's write lock, before the row
    // is committed, and goes again when the row is not; another copy's
    // backup therefore never sees the one without the other, and no two
    // cases get one file. writeComment(path) writes the comment file whole.
    using CommentWriter = std::function<bool(const std::string& path)>;
    // A new case: its comment file gets a name that no stored case and no
    // file holds (reserved by creating it), given back in rec.remarkFile.
    int InsertWithComment(TRecordData& rec, const CommentWriter& writeComment);
    // A stored case and its comment file at commentPath. With readAs (the
    // case as this copy last read or wrote it) the row must still hold
    // exactly that: a case another copy saved, moved, re-filed or deleted
    // since is refused (LastCaseState says which) instead of overwritten.
    bool UpdateWithComment(int id, TRecordData& rec, const std::string& commentPath,
                           const CommentWriter& writeComment, const TRecordData* readAs = nullptr);
    // A stored case and its comment file at commentPath ("" for none).
    bool DeleteWithComment(int id, const std::string& commentPath);
    bool OpenConnection();
    void CloseConnection();
    // One transaction over a batch: thousands of inserts cost one commit, and
    // an interrupted batch leaves nothing behind.
    bool BeginTransaction();
    bool CommitTransaction();
    void RollbackTransaction();

    bool ReadClassList(std::vector<std::string>& list);
    bool WriteClassList(const std::vector<std::string>& list);
    // The list as this copy arranged it, written over the list it read
    // (readAs): categories another copy on the store added since are kept
    // (after this copy's), and those it removed (deleted or renamed) stay
    // removed, unless this copy listed them anew itself.
    bool WriteClassList(const std::vector<std::string>& list, const std::vector<std::string>& readAs);
    bool IsBaseType(const std::string& marker);
    // A query result as sqlite3_get_table gives it (header row of column
    // names, then the rows) turned into rows.
    static void TableToContent(const std::vector<std::string>& cells, int rows, int cols,
                               TContentValues& result);
    // Runs a select whose values are all bound parameters (?1, ?2, ...), on the
    // batch connection when one is open, else on an own connection.
    bool Query(const std::string& sql, const std::vector<std::string>& params, TContentValues& result);

    // Searches over every case (CaseSearch.h), on a read-only scan: the ids
    // that pass, ascending. False when the store cannot be read (lastError),
    // or, with lastError empty, when stop was set (the scan checks it
    // between cases).
    bool Search(const CaseCriteria& criteria, std::vector<int>& hits, const std::atomic<bool>* stop = nullptr);
    bool FuzzySearch(const std::vector<std::string>& keywords, std::vector<int>& hits,
                     const std::atomic<bool>* stop = nullptr);
    // The nine texts a keyword may be found in: name, question, place,
    // category, "%d年", "%d月", "%d日" of the entered date, "%s时" of its
    // hour's branch, and the comment.
    static void CaseSearchTexts(const TRecordData& rec, std::vector<std::string>& texts);

    // Name cleaner.
    static bool SanitizeName(std::string& text, int maxChars);
    bool SanitizeRecord(TRecordData& rec);

    // Comment files, backup and transfer.
    std::string CommentFolder() const;                     // ends in '/'
    std::string CommentPath(const std::string& base) const;  // "" for a base that is not a plain file name
    std::string NewCommentFileName(const TRecordData& rec, std::string& base);
    bool RegenerateComments();
    // Shows "删除进度：" with the share of comment files removed.
    bool DeleteAllData(IRecordProgress* progress = nullptr);
    // The folder's completion mark (Hexlore_f/save.txt) is written last, so
    // a backup cut short is never taken for a whole one. A new backup into a folder that holds an older one is made whole
    // beside it before it takes the older one's place: a backup cut short at
    // any moment leaves one complete backup there, the older or the new.
    bool Backup(const std::string& folder, IRecordProgress* progress = nullptr);
    // Where the complete backup a folder holds is (its database and comment
    // folder): the folder's own names, or those of a new backup whose
    // switch into them was cut short. False when it holds none; db and
    // comments are then the folder's own names.
    static bool BackupFiles(const std::string& folder, std::string& db, std::string& comments);
    // Replaces the cases and the comment folder together; a restore cut short
    // is completed (or undone, when it had not got that far) by the next Open.
    bool Restore(const std::string& folder, IRecordProgress* progress = nullptr);
    // On success lastError says how many source rows were skipped as
    // unreadable (empty when none).
    int ImportDatabase(const std::string& path, IRecordProgress* progress);
    int ExportDatabase(const std::string& path, const std::vector<std::string>& categories, bool all,
                       IRecordProgress* progress);
    // Compaction, restore and deleting everything hold the file's write lock
    // while they replace the cases: a save of another running copy of the
    // program waits or fails with its message, and is never lost.
    int Compact(IRecordProgress* progress);

    // Older case file (dat/Hexlore.dat).
    int ConvertOldData();

    // True when the last write was refused because another running copy of
    // the program compacted, restored or emptied the store since it was read:
    // the ids this copy holds (its case list, the open case) may now name
    // other cases. Resync takes the store as it now is; the case list must be
    // read again before any id from it is used.
    // SelectById refuses in the same way (IdsChanged, with a reading's text).
    bool IdsChanged() const { return idsChanged; }
    // When Open was refused only because another running copy was restoring
    // or changing the cases, opens the store again; false while it still is
    // refused for that reason (lastError says why), else true.
    bool Reopen();
    bool Resync();
    // After a renumbering: the id the case `rec` (as last read or written)
    // has now, found by every stored field of it, its comment file and
    // comment text included; -1 unless exactly one case matches.
    int FindRenumberedCase(const TRecordData& rec);

    // What the last SelectById or guarded update found of the case: as read
    // (Same), no row any more (Missing: another copy deleted it or its
    // category), or another content (Changed).
    enum class CaseState { Same, Missing, Changed };
    CaseState LastCaseState() const { return caseState; }
    // What is said of a case the store no longer holds.
    static const char* MissingCaseText();

    const std::string& DbPath() const { return dbPath; }
    const std::string& AppDirectory() const { return appDir; }
    const std::string& LastError() const { return lastError; }

    std::string lastError;

private:
    // Operation bodies shared by the own-connection and batch forms.
    int insertOn(hex::SqliteDb& c, TRecordData& rec, const CommentWriter* comment = nullptr);
    bool updateOn(hex::SqliteDb& c, int id, TRecordData& rec, const std::string* commentPath = nullptr,
                  const CommentWriter* comment = nullptr, const TRecordData* readAs = nullptr);
    // Inside the write transaction: whether the row of id still holds readAs
    // (caseState and lastError say otherwise). False also on a failed read.
    bool rowStillAsRead(hex::SqliteDb& c, int id, const TRecordData& readAs);
    // The column values a record reads back as (the id left out), so that a
    // case compares equal to itself whatever defaults reading fills in.
    std::vector<std::string> storedImage(const TRecordData& rec);
    bool deleteOn(hex::SqliteDb& c, int id, const std::string* commentPath = nullptr);
    // Inside the write transaction: a comment-file name for rec that no row
    // and no unfinished unit names and no file holds, put into rec.remarkFile.
    bool reserveCommentFile(hex::SqliteDb& c, TRecordData& rec);
    // The units of comment-file work committed with rows are finished (see
    // CommentFolder.h); after the unit's own commit, in a transaction of
    // their own. False, with lastError, when the disk refused a step.
    bool finishUnits(hex::SqliteDb& c);
    std::string commentStem(const TRecordData& rec) const;
    int selectOn(hex::SqliteDb& c, int id, TRecordData& rec);  // 1 found, 0 missing, -1 SQL failure
    // Every case with an id in from..to, in id order: wanted (may be empty)
    // sees the raw column values first, fn gets the case and returns false to
    // stop. 1 done, 0 stopped, -1 SQL failure.
    int scanRows(hex::SqliteDb& c, int from, int to, const std::function<bool(int)>& wantedId,
                 const std::function<bool(const std::vector<std::string>&)>& wanted,
                 const std::function<bool(TRecordData&)>& fn, std::string& error);
    int scanOn(hex::SqliteDb& c, int from, int to,
               const std::function<bool(const std::vector<std::string>&)>& wanted,
               const std::function<bool(TRecordData&)>& fn);
    bool createCaseDataOn(hex::SqliteDb& c);
    bool createCaseExtraOn(hex::SqliteDb& c);
    // One column of case_extra's row: 1 read, 0 no row, -1 SQL failure.
    int readExtraOn(hex::SqliteDb& c, const char* column, std::string& value);
    int readPrimaryIdOn(hex::SqliteDb& c);
    bool writeClassListOn(hex::SqliteDb& c, const std::vector<std::string>& list,
                          const std::vector<std::string>* readAs = nullptr);
    bool readClassListOn(hex::SqliteDb& c, std::vector<std::string>& list);
    bool isBaseTypeOn(hex::SqliteDb& c, const std::string& marker);
    bool openOwn(hex::SqliteDb& c);
    std::string commentBase(const TRecordData& rec, const std::set<std::string>& taken) const;
    bool remarkFilesOn(hex::SqliteDb& c, std::set<std::string>& names);
    // True (with lastError := the refusal) after Open refused the file:
    // every later call then fails without opening it.
    bool refusedOpen();
    void failOpen(const std::string& own);  // lastError := the refusal, else own
    int refuse();                    // Open's failure: remembers lastError
    // Open's failure because another running copy restores or holds the
    // file's write lock: said so, and the next use of the store opens it again.
    int refuseBusy();
    // Why the file cannot be read just now when another running copy is
    // restoring, changing or has deleted the cases; "" otherwise.
    std::string otherCopyReason() const;
    // Restore in stages beside the live data (see RecordTransfer.cpp).
    std::string restoreMarker() const;  // what older versions wrote at a restore's point of no return
    std::string stagedDatabase() const;
    std::string stagedComments() const;
    std::string stagingLock() const;
    bool restoringElsewhereNow() const;  // another running copy holds the staging lock for a restore
    // Takes the write lock, runs whileLocked, then installRows.
    bool replaceRowsFrom(hex::SqliteDb& c, const std::string& file, const std::function<bool()>& whileLocked,
                         int64_t generationTo = 0);
    // With the write lock held: the rows of file replace the cases, all of
    // them (expected, when not -1, is how many must arrive), the file gets a
    // new generation (generationTo, or a fresh one) and the work is committed.
    bool installRows(hex::SqliteDb& c, const std::string& file, int64_t expected, int64_t generationTo);
    // A new file holding only the two tables' rows of the database source
    // (rows: how many cases), pages of pageSize (0: SQLite's own), durable
    // when it returns. The source is only read.
    bool stageRowsFrom(const std::string& source, const std::string& file, int64_t pageSize, int64_t& rows);
    // Takes the write lock, runs whileLocked, then makes the live file a page
    // copy of file (which must hold `expected` cases) with generation
    // generationTo, in one transaction of the live file.
    // whileLocked may still write into the staged file (its connection).
    bool installPagesFrom(hex::SqliteDb& c, const std::string& file, int64_t expected,
                          const std::function<bool(hex::SqliteDb& staged)>& whileLocked, int64_t generationTo);

    // Whether a write may go ahead, asked on a connection that holds the
    // write lock: no restore of another copy is half done and the ids still
    // mean what they meant when this object read the store.
    bool writeAllowed(hex::SqliteDb& c);
    // Gives the file a new generation (inside the caller's transaction).
    bool raiseGeneration(hex::SqliteDb& c, int64_t to = 0);
    // Removes what interrupted work of any running copy left behind, when no
    // copy is writing (see RecordTransfer.cpp).
    void settleLeftovers(hex::SqliteDb& c);
    bool sweepLeftovers(hex::SqliteDb& c);
    // Comment files of an older version's interrupted edit or delete, kept
    // beside the file as X.rtf.old.tmp~: the one whose text the row holds
    // becomes the case's file again.
    // A restore an older version of the program left past its point of no
    // return (its marker file names the generation the rows get): finished
    // as one unit of the comment folder. False while it cannot be yet.
    bool finishOlderRestore(hex::SqliteDb& c);
    // Cases that share one comment file (older versions could make them)
    // each get a file of their own, so that a change of one never touches
    // another's comment.
    bool splitSharedFiles(hex::SqliteDb& c);
    std::string importList() const;

    std::string refusal;     // why Open refused the file ("" when it did not)
    bool otherCopyBusy = false;  // refused only because another copy was at work
    bool openConvert = false;    // Open's convertOld, for opening again
    int64_t generation = 0;  // the file's generation when this object read it
    bool idsChanged = false;
    // Open read the file: when it is missing now, another running copy
    // deleted every case since.
    bool fileRead = false;
    bool storeDeleted() const;
    bool staging = false;    // this object's Restore holds the staging lock
    bool live = true;        // opened as the live store (Open), not as a plain file (OpenFile)
    std::string cutNotice;   // fields the last RecordToValues cut
    CaseState caseState = CaseState::Same;

    std::string appDir;      // ends in '/'
    std::string dbPathUtf8;  // the form handed to SQLite
    std::string dbPath;
    int primaryId = 0;
    std::unique_ptr<hex::SqliteDb> db;  // the open batch connection
};

namespace hex {

// The checks a database file of this kind must pass before anything writes
// to it: SQLite can read it, its pages are sound (every page when full, else
// the paths to the tables' first and last rows), and the two tables (when
// there) have their columns. "" when fine, else the reason.
std::string CheckCaseDatabase(SqliteDb& c, bool requireTables, bool full = true);
// Whether a database file shows signs of damage or of an interrupted write:
// a journal beside it, a header that is not SQLite's or a size that does not
// match the page count its header gives.
bool LooksDamaged(const std::string& path);
// Whether two paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);
// Cleans a category name like a name (at most 10 characters); one that
// cleans to nothing becomes "临时保存", since an empty item would merge its
// neighbours in the blank-separated category list.
void CleanCategoryName(std::string& name);
// A comment-file base name that stays inside the comment folder.
bool IsPlainBaseName(const std::string& base);
// "无法写入评语文件：<path>" followed by what was not saved.
std::string CommentNotWritten(const std::string& path, const char* what);
// Why a write was refused at its commit: another program still reads the
// store, and the commit waits for every reader to let go.
inline constexpr const char* kStoreReadElsewhere =
    "另一个程序正在读取案例数据库，请在那个程序关闭案例数据库后再试。";
// "无法写入文件夹：<folder>" with the likely cause, followed by what was not done.
std::string FolderNotWritable(const std::string& folder, const char* what);
// Whether a file can be made in folder; false with errno set otherwise.
bool FolderWritable(const std::string& folder);
// Whether errno says that a folder refuses writing (read-only, no
// permission, not a folder), as opposed to a passing failure.
bool RefusesWriting(int error);
// Called with a step's name at the file steps of the long store operations,
// so that a test can stop the process exactly there. Null in the program.
extern void (*StoreStepHook)(const char* step);
void StoreStep(const char* step);  // calls StoreStepHook when set
// A new generation value: the file header's application id, which the
// store changes whenever existing ids stop meaning the same cases.
int64_t NewGeneration(int64_t old);

}  // namespace hex
