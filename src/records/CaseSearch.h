#pragma once
// The two searches over every stored case, without their windows: the
// criteria search ("条件查找": name, category, question, comment, sex, cast
// years, province) and the keyword search ("模糊查找": every keyword must be
// found, each in a text of its own), and the lines of the result list. The
// store runs them over read-only scans of the case table (CaseSearchScan.h,
// MRecordBase::Search, FuzzySearch); the rules here are also what the tests
// and the dialogs use.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/CaseRecord.h"

class MRecordBase;

// "全部省份": the province criterion is off.
inline constexpr uint16_t kAllProvinces = 65535;

// Display-width limits of the criteria's texts (the entry fields take no more).
inline constexpr int kCriteriaNameWidth = 20;
inline constexpr int kCriteriaClassWidth = 20;
inline constexpr int kCriteriaEventWidth = 200;
inline constexpr int kCriteriaCommentWidth = 40;

// The years the criteria search accepts, as typed (no year 0).
inline constexpr int kSearchYearMin = -850;
inline constexpr int kSearchYearMax = 2100;
// What an empty or unreadable year field counts as (outside the range on purpose).
inline constexpr int kSearchYearUnreadable = -1000;

// The conditions of the criteria search, kept by the main window between
// searches and shown again the next time the dialog opens.
struct CaseCriteria {
    std::string name;       // querent name to look for
    std::string className;  // category to look for
    std::string event;      // text the question must hold
    std::string comment;    // text the comment must hold
    uint8_t sex = 0;        // 1 male, 0 female
    int16_t yearFrom = 0;   // first cast year (astronomical)
    int16_t yearTo = 0;     // last cast year (astronomical)
    uint16_t province = kAllProvinces;
    uint8_t nameMode = 0;   // 0 off, 1 the name contains `name`, 2 equals it
    uint8_t classMode = 0;  // 0 off, 1 contains, 2 equals
    uint8_t eventOn = 0;
    uint8_t commentOn = 0;
    uint8_t sexOn = 0;
    uint8_t yearOn = 0;

    bool operator==(const CaseCriteria&) const = default;
};

// Whether a case passes every active criterion. Equality of names and
// categories ignores the case of Latin letters; the sex criterion compares
// the querent's sex (stored nonzero for male).
bool CaseMatchesCriteria(const CaseCriteria& criteria, const TRecordData& rec);

// The year fields of the criteria dialog. Off: both fields empty. Set: both
// years lie in kSearchYearMin..kSearchYearMax without a year 0 and the end is
// not before the start; from and to then hold them as stored (astronomical)
// years. OutOfRange and Reversed leave from and to untouched; badField says
// which field to put the focus on (0 the first, 1 the second).
enum class SearchYears { Off, Set, OutOfRange, Reversed };
SearchYears ReadSearchYears(const std::string& fromText, const std::string& toText, int16_t& from, int16_t& to,
                            int& badField);

// The branch of an hour of the day: 23:00-00:59 is 子, 01:00-02:59 丑, ...
std::string HourBranchName(int hour);

// The keywords of the keyword search: the runs of characters other than the
// ASCII blank, in order (blanks in a row separate like one).
void SplitKeywords(const std::string& text, std::vector<std::string>& keywords);

// Whether every keyword is found, each in a text of its own. The texts are
// taken in order and each takes the first remaining keyword it contains, so
// with 张 before 张三 a name 张三 takes 张 and 张三 must be found elsewhere.
bool KeywordsMatch(const std::vector<std::string>& keywords, const std::vector<std::string>& texts);

// The line of a case in the result list: the name padded to 8 columns, the
// entered date (years below 1 shown one lower), the question and the category.
std::string SearchResultLine(const TRecordData& rec);

// The result list's lines of the hits that can be read, each with its own
// case id (a hit that cannot be read has no line). False when the store
// cannot be read, with error set, or when stop was set (error empty).
bool SearchResultLines(MRecordBase& store, const std::vector<int>& hits, std::vector<std::string>& lines,
                       std::vector<int>& ids, std::string& error, const std::atomic<bool>* stop = nullptr);
