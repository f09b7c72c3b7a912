#pragma once
// Reading every case at once, for the case tree, the two searches and the
// category editor. A scan reads the case table straight from the mapped
// database file on read-only connections of its own, several side by side
// over consecutive slices of the id range, and leaves the comment (the one
// long column) as the stored bytes: a caller turns it into text only for the
// cases that need it, so a search over thousands of long comments mostly
// costs one byte search per case.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "common/CaseRecord.h"

class MRecordBase;

// One case as a scan hands it over; valid only during the callback.
struct CaseScanRow {
    TRecordData rec;              // every field but the comment (its remarkText is that of an empty one)
    std::string_view rawComment;  // the comment column as stored
    MRecordBase* store = nullptr;

    // The comment as reading the case gives it.
    std::string Comment() const;
    // Whether that comment holds part (a byte search, as the searches do).
    bool CommentContains(const std::string& part) const;
};

// Calls row(slice, case) for every case with an id in from..to; wantedId
// (may be empty) skips ids before their row is read. The range is cut into
// consecutive slices read side by side: the rows of a slice come in id order
// and slice k holds lower ids than slice k + 1, so results kept per slice and
// joined in slice order are in id order. *slices says how many there are
// (at least 1; row may be called from that many threads at once, never twice
// at once for one slice). Every slice reads one and the same committed state
// of the file, whatever another running copy commits meanwhile. row returns
// false to stop the scan; stop, when set, stops it between cases. 1 done, 0
// stopped, -1 failure (error set), 2 done, but damaged pages of the file kept
// some cases from being read (error says so; every case that could be read
// was handed over).
int ScanCases(MRecordBase& store, int from, int to, const std::function<bool(int)>& wantedId,
              const std::function<bool(int slice, const CaseScanRow& row)>& row, const std::atomic<bool>* stop,
              int& slices, std::string& error);

// The same scan as one slice on the calling thread: row(0, case) for every
// case in id order (for work that must stay on one thread, such as a search
// that lets a window's messages through between cases). The same results.
int ScanCasesInOrder(MRecordBase& store, int from, int to, const std::function<bool(int)>& wantedId,
                     const std::function<bool(int slice, const CaseScanRow& row)>& row,
                     const std::atomic<bool>* stop, std::string& error);

// How many slices ScanCases cuts from..to into.
int CaseScanSlices(int from, int to);
