#pragma once
// What the case tree shows, without the tree: the line of a case, the sort
// keys (the cast date's Julian day and the surname key), the order of the five
// sort modes, and collecting the cases of a list of ids into display order.
// The main window's tree (records/ui/CaseTree.h) fills its nodes from this;
// the loader thread runs the collecting on its own connection.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "calendar/YiDateEx.h"
#include "common/CaseRecord.h"
#include "records/ImCode.h"

class MRecordBase;

// One case prepared for the tree.
struct TCusTreeItem {
    int32_t id = 0;
    std::string text;       // the case line
    std::string className;  // the case's category
    uint8_t image = 0;      // 1 male querent, 0 otherwise
    double TimeKey = 0;     // Julian day of the cast date (solar); 0 without sorting
    int32_t SurnameKey = 0; // 1000 x initial + rank in the surname list; 0 without sorting
};

// Sort modes of the tree.
enum CaseSortMode : int {
    kSortNone = 0,        // "无": the order of the id list
    kSortTimeDesc = 1,    // "时间降序（近-远）"
    kSortTimeAsc = 2,     // "时间升序（远-近）"
    kSortSurnameAsc = 3,  // "姓氏升序（a-z）"
    kSortSurnameDesc = 4, // "姓氏降序（z-a）"
};

// The single-character surnames of 百家姓 in their order (434 characters,
// 尹 and 辛 twice), UTF-8.
std::string SurnameString();
// Position (1-based, first occurrence) of a character in the surname list, 0 when absent.
int SurnameRank(char32_t ch);

// The case line: name padded to 8 columns, " 农"/" 公", "闰" for a lunar leap
// month, the entered date "%04d-%02d-%02d %02d:%02d " (years below 1 shown one
// lower), then the question.
std::string CaseLineText(const TRecordData& rec);

// The keys of one case, with a date service and a converter of the caller's
// own (each thread owns its own).
class CaseKeyMaker {
public:
    // The Julian day of the cast date as a solar date; false when a lunar date
    // does not convert.
    bool TimeKey(const CastInput& cast, double& key);
    // 1000 x c + r: c the code of the first pinyin byte of the name's first
    // character (upper-cased for a double-byte one), r its surname rank. An
    // empty name counts as a character without a syllable (c = 32, r = 0).
    int32_t SurnameKey(const std::string& name);
    // The whole item; false when sorting and the lunar date does not convert.
    bool MakeItem(const TRecordData& rec, int sortMode, TCusTreeItem& item);

private:
    MYiDateEx dates_;
    ImCode im_;
    std::unordered_map<char32_t, int32_t> keyCache_;
};

// Insertion position of item among items (sorted for sortMode 1..4): a
// bisection on the primary key, equal keys settled by EqualKeyInsertPos.
size_t SortedInsert(const TCusTreeItem& item, const std::vector<TCusTreeItem>& items, int sortMode);
// Within the run of equal primary keys around mid: equal times ordered by
// surname key (small first), equal surname keys by time (newest first); an
// item equal in both goes after the equal ones.
size_t EqualKeyInsertPos(size_t mid, const TCusTreeItem& item, const std::vector<TCusTreeItem>& items,
                         int sortMode);
// The order that inserting the items one by one at SortedInsert gives, by a
// stable sort (one insertion per case would move the whole vector each time).
void SortCaseItems(std::vector<TCusTreeItem>& items, int sortMode);

// Reads the cases of ids (in that order; ids that do not exist are left out)
// into display order and lists the categories of classList that have cases
// (in list order). Reads on a read-only connection of its own; stop, when
// set, ends it between cases (returns false, items then incomplete). A store
// failure also returns false, with error set. When damaged pages of the file
// kept some cases from being read, the others are collected and the result
// is true with error saying why (error is empty when every case was read).
bool CollectCaseItems(MRecordBase& store, const std::vector<int>& ids, int sortMode,
                      const std::vector<std::string>& classList, std::vector<TCusTreeItem>& items,
                      std::vector<std::string>& categories, const std::atomic<bool>* stop, std::string& error);
