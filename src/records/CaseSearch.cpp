/*
 * Finds stored cases for the search dialog, either by exact criteria (CaseMatchesCriteria) or by
 * space-separated keywords matched greedily against nine texts of a case. Both searches run
 * through collectHits, which scans ids 1..GetPrimaryId with ScanCases, keeps the hits of each
 * slice apart and joins them. Both check the comment last, through the scan row's CommentContains,
 * and only for cases the cheaper tests leave open. ReadSearchYears turns the dialog's year fields
 * into stored years, and SearchResultLines scans again, over just the hit ids, to build one
 * display line per hit in hit order. On failure lastError prefers otherCopyReason over the scan's
 * own error.
 */
#include "records/CaseSearch.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "casting/CastTime.h"
#include "casting/Numbers.h"
#include "common/Constants.h"
#include "common/FloorMod.h"
#include "common/TextUtil.h"
#include "records/CaseSearchScan.h"
#include "records/RecordBase.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Mode 1: the text holds `part`; mode 2: it equals it (Latin letters without regard to case).
bool textPasses(int mode, const std::string& text, const std::string& part) {
    // Any mode other than 1 or 2 lets every text pass.
    if (mode == 1) return contains(text, part);
    if (mode == 2) return hex::equalsNoCase(text, part);
    return true;
}

// E.g. formatted("%d月", 7) gives "7月".
std::string formatted(const char* format, int value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

}  // namespace

bool CaseMatchesCriteria(const CaseCriteria& c, const TRecordData& rec) {
    const CastInput& ci = rec.cast;
    if (!textPasses(c.nameMode, ci.name, c.name)) return false;
    if (!textPasses(c.classMode, rec.className, c.className)) return false;
    if (c.eventOn && !contains(ci.question, c.event)) return false;
    if (c.commentOn && !contains(rec.remarkText, c.comment)) return false;
    // c.sex 1 passes every row with a non-zero sex; any other c.sex passes only rows whose sex is
    // 0.
    if (c.sexOn && (ci.sex != 0) != (c.sex == 1)) return false;
    // Both bounds inclusive, compared against the stored year.
    if (c.yearOn && (ci.date.year < c.yearFrom || ci.date.year > c.yearTo)) return false;
    if (c.province != kAllProvinces && ci.provinceIndex != c.province) return false;
    return true;
}

SearchYears ReadSearchYears(const std::string& fromText, const std::string& toText, int16_t& from, int16_t& to,
                            int& badField) {
    // Both fields trimmed first; only when both are blank is the year test off.
    const std::string a = hex::trim(fromText), b = hex::trim(toText);
    badField = 0;
    if (a.empty() && b.empty()) return SearchYears::Off;
    // An empty or unreadable field becomes kSearchYearUnreadable and then meets the same range
    // check.
    const int typed[2] = {casting::IntegerOr(a, kSearchYearUnreadable), casting::IntegerOr(b, kSearchYearUnreadable)};
    int stored[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        if (typed[k] < kSearchYearMin || typed[k] > kSearchYearMax ||
            !casting::StoredYearOfTyped(typed[k], stored[k])) {
            // badField 0 names the from field, 1 the to field.
            badField = k;
            return SearchYears::OutOfRange;
        }
    }
    // Order is judged on the typed years; from and to are written only when the result is Set.
    if (typed[1] < typed[0]) {
        badField = 1;
        return SearchYears::Reversed;
    }
    from = static_cast<int16_t>(stored[0]);
    to = static_cast<int16_t>(stored[1]);
    return SearchYears::Set;
}

// The hour is folded into 0..23 and an odd hour is rounded up to the next even one, so 23 becomes
// 0 and gives index (0/2+1)%12 = 1, the same as hour 0, while hours 1 and 2 both give index 2.
std::string HourBranchName(int hour) {
    int h = hex::floorMod(hour, 24);
    if (h % 2 == 1) h = (h + 1) % 24;
    return std::string(hex::kBranches[static_cast<size_t>((h / 2 + 1) % 12)]);
}

// Only ASCII spaces separate, and runs of them yield no empty keywords: "a  b " gives {"a","b"}.
void SplitKeywords(const std::string& text, std::vector<std::string>& keywords) {
    keywords.clear();
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) keywords.push_back(text.substr(start, i - start));
    }
}

namespace {

// The keywords left over when each text takes the first keyword it contains.
std::vector<const std::string*> unmatchedKeywords(const std::vector<std::string>& keywords,
                                                  const std::vector<std::string>& texts) {
    // Each text removes at most one keyword, the first still left that it contains: keywords
    // {"x","y"} over texts {"xy","z"} leave {"y"}, and a keyword given twice needs two texts.
    std::vector<const std::string*> remaining;
    remaining.reserve(keywords.size());
    for (const std::string& k : keywords) remaining.push_back(&k);
    for (const std::string& text : texts) {
        if (remaining.empty()) break;
        auto it = std::find_if(remaining.begin(), remaining.end(),
                               [&](const std::string* k) { return contains(text, *k); });
        if (it != remaining.end()) remaining.erase(it);
    }
    return remaining;
}

}  // namespace

// An empty keyword list always matches.
bool KeywordsMatch(const std::vector<std::string>& keywords, const std::vector<std::string>& texts) {
    return unmatchedKeywords(keywords, texts).empty();
}

std::string SearchResultLine(const TRecordData& rec) {
    const MDateRec& d = rec.cast.date;
    char buf[48];
    // The name is padded to 8, then the shown year is zero-padded to four digits.
    std::snprintf(buf, sizeof buf, " %04d-%02d-%02d ", casting::ShownYear(d.year), d.month, d.day);
    return hex::padRight(rec.cast.name, 8) + buf + rec.cast.question + " " + rec.className;
}

bool SearchResultLines(MRecordBase& store, const std::vector<int>& hits, std::vector<std::string>& lines,
                       std::vector<int>& ids, std::string& error, const std::atomic<bool>* stop) {
    lines.clear();
    ids.clear();
    if (hits.empty()) return true;
    // Only ids from the smallest hit (at least 1) to the largest are scanned, and the filter skips
    // ids not asked for.
    const auto [lo, hi] = std::minmax_element(hits.begin(), hits.end());
    const std::unordered_set<int> wanted(hits.begin(), hits.end());
    std::unordered_map<int, std::string> found;
    std::mutex foundLock;
    int slices = 1;
    const int rc = ScanCases(
        store, std::max(*lo, 1), *hi, [&](int id) { return wanted.count(id) != 0; },
        [&](int, const CaseScanRow& row) {
            std::string line = SearchResultLine(row.rec);
            // Slices may call back concurrently, so the shared map is written under the lock.
            const std::lock_guard<std::mutex> hold(foundLock);
            found.emplace(row.rec.id, std::move(line));
            return true;
        },
        stop, slices, error);
    if (rc != 1) return false;
    // Lines follow the order of `hits`; a hit id no longer stored is skipped, and a repeated id
    // gives a repeated line.
    for (int id : hits) {
        auto it = found.find(id);
        if (it == found.end()) continue;
        lines.push_back(it->second);
        ids.push_back(id);
    }
    return true;
}

void MRecordBase::CaseSearchTexts(const TRecordData& rec, std::vector<std::string>& texts) {
    const CastInput& ci = rec.cast;
    // Nine texts with the comment last; FuzzySearch depends on that order when it drops the last
    // one.
    texts = {ci.name,
             ci.question,
             ci.place,
             rec.className,
             formatted("%d年", ci.date.year),
             formatted("%d月", ci.date.month),
             formatted("%d日", ci.date.day),
             HourBranchName(ci.date.hour) + "时",
             rec.remarkText};
}

namespace {

// The ids of the cases `passes` takes, ascending: each slice of the scan
// keeps its own, joined in slice order.
bool collectHits(MRecordBase& store, const std::function<bool(const CaseScanRow&)>& passes, std::vector<int>& hits,
                 std::string& error, const std::atomic<bool>* stop) {
    hits.clear();
    const int last = store.GetPrimaryId();
    // An empty store is a successful search with no hits.
    if (last < 1) return true;
    // One vector per slice lets each callback append to its own vector without a lock.
    std::vector<std::vector<int>> found(static_cast<size_t>(CaseScanSlices(1, last)));
    int slices = 1;
    const int rc = ScanCases(
        store, 1, last, {},
        [&](int slice, const CaseScanRow& row) {
            if (passes(row)) found[static_cast<size_t>(slice)].push_back(row.rec.id);
            return true;
        },
        stop, slices, error);
    if (rc != 1) return false;
    for (const std::vector<int>& part : found) hits.insert(hits.end(), part.begin(), part.end());
    return true;
}

}  // namespace

bool MRecordBase::Search(const CaseCriteria& criteria, std::vector<int>& hits, const std::atomic<bool>* stop) {
    hits.clear();
    if (!Reopen()) return false;
    // The comment is looked at last, and only for cases that pass the rest.
    CaseCriteria rest = criteria;
    // Clearing commentOn skips CaseMatchesCriteria's plain remarkText test; the && below checks
    // the comment through CommentContains only after every other criterion passes.
    rest.commentOn = 0;
    std::string error;
    if (collectHits(
            *this,
            [&](const CaseScanRow& row) {
                return CaseMatchesCriteria(rest, row.rec) && (!criteria.commentOn || row.CommentContains(criteria.comment));
            },
            hits, error, stop))
        return true;
    hits.clear();
    lastError.clear();
    // A stopped search returns false with lastError left empty.
    if (stop && *stop) return false;
    // A file another running copy is replacing or deleting reads as damaged.
    lastError = otherCopyReason();
    if (lastError.empty()) lastError = error;
    return false;
}

bool MRecordBase::FuzzySearch(const std::vector<std::string>& keywords, std::vector<int>& hits,
                              const std::atomic<bool>* stop) {
    hits.clear();
    if (!Reopen()) return false;
    std::string error;
    const bool read = collectHits(
        *this,
        [&](const CaseScanRow& row) {
            // The comment is the last of the nine texts and takes at most one
            // keyword: the other eight decide unless exactly one is left.
            std::vector<std::string> texts;
            CaseSearchTexts(row.rec, texts);
            // Drops remarkText, the ninth text, so only the first eight are matched here.
            texts.pop_back();
            const std::vector<const std::string*> remaining = unmatchedKeywords(keywords, texts);
            if (remaining.empty()) return true;
            // With keywords {"a","b"} and only "a" found in the eight texts, the case hits when
            // its comment contains "b"; with both left over it never hits.
            return remaining.size() == 1 && row.CommentContains(*remaining.front());
        },
        hits, error, stop);
    if (read) return true;
    hits.clear();
    lastError.clear();
    if (stop && *stop) return false;
    lastError = otherCopyReason();
    if (lastError.empty()) lastError = error;
    return false;
}
