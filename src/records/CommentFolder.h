#pragma once
// The comment folder (Hexlore_f/ beside the program) and everything that
// writes, replaces, removes, copies, stages or sweeps a file in it. The case
// store and its transfers (backup, restore, import, deleting everything)
// reach the files only through here, so that the rules below hold in one place.
//
// A change of cases and their comment files is one unit: the new texts are
// first written into staged files of the program's own staging folder
// (Hexlore_f/.staging~/ for saves and imports, Hexlore_f/.restore~/ for a
// restore), then what the unit will do to which comment file is recorded in
// the journal table of the store file, in the same transaction as the rows.
// Until that transaction is committed no comment file has been touched: the
// old text of a replaced or removed file stays in the file itself. Once it
// is committed, Finish moves the staged files into place (a restore's staged
// comments, kept in one contents file, are written over the comment files
// where they are) and removes the files the unit gave up, and clears the
// journal once all of it is on disk; the live store's Open
// finishes whatever a killed process left. A staged file no journal row
// names is the remains of a unit that was never committed, and goes.
//
// The program's own files are those a case row or a journal row names (and
// the staging folders): nothing else in the folder is ever moved or deleted.
// Nothing here rests on hard links, rename flags or a rename from one file
// system to another; each staged file lives inside the comment folder it is
// renamed into.
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace hex {

class SqliteDb;

// Writes a comment file (RTF of the plain text) through a temporary file and
// a rename, without a sync of its own (callers that need the file durable
// sync the folder's file system once for many files).
bool WriteCommentFile(const std::string& path, const std::string& text);

// --- plain file helpers the store's transfers share ---------------------------

bool FileExists(const std::string& path);
bool IsDirectory(const std::string& path);
bool RemoveFile(const std::string& path);  // true when nothing has the name afterwards
bool HasSuffix(const std::string& name, const char* suffix);
std::string WithSlash(std::string folder);
std::string Bare(std::string folder);  // without a trailing '/'
// Whether anything, a link that leads nowhere included, has that name.
bool Named(const std::string& path);
// Removes a folder the program made and filled (a staged copy), without
// following a link in its place.
void RemoveTree(const std::string& path);
// Removes the program's own files (comment files and the temporary files
// they are written through) from a folder the program put aside, several
// at once; the folder goes only when nothing else is left in it, and a link
// in its place loses only the link. Used on a backup's older comment folder.
void RemoveOwnFolder(const std::string& path);
// Moves what a put-aside folder holds besides the program's own files into
// another folder under the same names; a name taken there stays where it is.
void MoveBackUserEntries(const std::string& from, const std::string& to);
// Makes the entries of a folder (or the folder holding path) durable.
void SyncFolder(const std::string& folder);
void SyncFolderOf(const std::string& path);
// Names of the regular files of a folder that end in ".rtf".
std::vector<std::string> RtfFiles(const std::string& folder);
// Names of whatever a folder holds that exists when looked up.
std::unordered_set<std::string> FolderEntries(const std::string& folder);
// Writes a small file durably through a temporary name (stepName: a store
// step called once the text is on disk, before the rename).
bool WriteDurably(const std::string& path, const std::string& text, const char* stepName = nullptr);
// Copies the file `name` of one open folder into another under the same
// name; a short read or write is a failure. Through a temporary name unless
// viaTemp is false. copied receives the source's status.
bool CopyChecked(int fromFolder, int toFolder, const std::string& name, bool viaTemp = true,
                 struct stat* copied = nullptr);
// Whether two files of the same name in two open folders hold the same bytes.
bool SameContentAt(int folderA, int folderB, const std::string& name);
// Appends the file `name` of an open folder to an open contents file (a
// restore's staged comments, one after another), at the place `end` hands
// out; where it went in offset and length. A short read or write is a
// failure. With a folder to compare with: a file that holds the same bytes
// there is not appended, and offset stays -1.
bool AppendToContents(int fromFolder, const std::string& name, int contents, std::atomic<int64_t>& end,
                      int64_t& offset, int64_t& length, int unlessSameIn = -1);
// Runs work(i) for i below n on several cores, a block at a time, with
// progress(done) on the calling thread after each block; false once a call failed.
// workers: how many threads at most (0: one per core, at most 4).
bool ForEachFile(size_t n, const std::function<bool(size_t)>& work, const std::function<void(size_t)>& progress,
                 size_t workers = 0);

// A folder held open for name lookups inside it (-1 when it cannot be opened).
struct FolderFd {
    int fd;
    explicit FolderFd(const std::string& folder);
    ~FolderFd();
    FolderFd(const FolderFd&) = delete;
    FolderFd& operator=(const FolderFd&) = delete;
};

// Makes the files written into a folder and its entries durable in one pass
// over the file system that holds it (a sync per file costs a journal commit
// each, minutes for a large store).
class FolderSync {
public:
    explicit FolderSync(const std::string& folder);
    ~FolderSync();
    FolderSync(const FolderSync&) = delete;
    FolderSync& operator=(const FolderSync&) = delete;
    bool Flush();

private:
    int fd_;
};

// --- the comment folder and its units -------------------------------------------

class CommentFolder {
public:
    using Writer = std::function<bool(const std::string& path)>;
    // What a journal row asks for.
    // Put moves a staged file over the comment file; Write writes a stretch
    // of the restore's contents file into the comment file where it is.
    enum class Op { Put = 1, Remove = 2, Write = 3 };

    explicit CommentFolder(std::string folder);  // ends in '/'
    const std::string& Path() const { return folder_; }
    // The file of a base name, "" for one that is not a plain file name.
    std::string FileOf(const std::string& base) const;
    // The staging folders, relative to the comment folder and in full.
    static constexpr const char* kStaging = ".staging~/";
    static constexpr const char* kRestoreStaging = ".restore~/";
    // A restore's staged comments, all in one file of its staging folder: a
    // restore that brings back every comment of a large store then neither
    // makes nor frees a file per comment (on a disk that discards as it
    // frees, each freed file is a wait of its own).
    static constexpr const char* kRestoreContents = "contents~";

    // Inside the caller's write transaction on the store: a new staged file
    // written by `write` (whole, on disk) and the journal row that puts it at
    // `base`'s comment file once the transaction is committed. sync: make the
    // staged file durable now (off for imports, which sync the file system
    // once before their commit). False (nothing left) when the disk refused it.
    bool Stage(SqliteDb& c, const std::string& base, const Writer& write, bool sync = true);
    bool StageText(SqliteDb& c, const std::string& base, const std::string& text, bool sync = true);
    // Inside the caller's write transaction: the journal row that removes
    // base's comment file once the transaction is committed (and no case
    // names it then).
    bool RecordRemove(SqliteDb& c, const std::string& base);
    // Records a journal row into a store file that is not live yet (a
    // restore's staged database): staged is relative to the comment folder.
    // made: the journal table is there already (CreateJournal), as for the
    // many rows of a restore.
    static bool Record(SqliteDb& c, Op op, const std::string& base, const std::string& staged, bool made = false);
    // Records, the same way, a journal row that writes `length` bytes from
    // `offset` of the restore's contents file into base's comment file.
    static bool RecordWrite(SqliteDb& c, const std::string& base, int64_t offset, int64_t length, bool made = false);
    static bool CreateJournal(SqliteDb& c);
    // The staged files a unit wrote but did not get committed (its
    // transaction was rolled back): removed now.
    void DropUncommitted();

    // Does what every committed journal row asks, in order, and clears them.
    // Run in a write transaction of the live store (the caller's, or its own
    // when the connection has none). The steps are safe to run again: a
    // staged file is moved only while it is there, a stretch of the contents
    // file is written whole over whatever a cut-off run left, and a file is
    // removed only while no case names it. progress(done, total) after each block;
    // onFile after each file step. False (journal kept) when a step was
    // refused by the disk.
    bool Finish(SqliteDb& c, const std::function<void(size_t, size_t)>& progress = {},
                const std::function<void()>& onFile = {});
    // Whether journal rows wait to be finished (false when there is no journal).
    static bool Pending(SqliteDb& c);
    // Whether a base name is taken by a case or a journal row.
    static bool Named(SqliteDb& c, const std::string& base, bool& error);
    // Under the store's write lock: the staged files of .staging~ that no
    // journal row names (a killed unit's) go.
    void SweepStaging(SqliteDb& c);
    // Removes the restore's staging folder (only the program's files in it).
    void RemoveRestoreStaging();
    // Folders an older version staged a restore's comment files in become
    // the restore staging folder (the comment folder is made where that
    // version had put it aside). Safe to run again; false when the disk
    // refuses the move.
    bool AdoptRestoreStaging(const std::vector<std::string>& stagedElsewhere);
    // Inside the caller's write transaction: journal rows that put every file
    // of the restore staging folder at the comment file of its name.
    bool RecordRestoreStaging(SqliteDb& c);
    // Under the store's write lock: the comments an older version's killed
    // edit kept aside as "<name>.rtf.old.tmp~". Of a file a case names, the
    // one that holds the case's stored text stays; one no case names is not
    // known to be the program's and is left alone.
    void SettleKeptAside(SqliteDb& c);

private:
    bool stageAt(SqliteDb& c, const std::string& base, const Writer& write, bool sync);

    std::string folder_;
    std::vector<std::string> madeHere_;  // staged files written since the last commit
};

}  // namespace hex
