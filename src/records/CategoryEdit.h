#pragma once
// The category editor's rules, without its window: the categories with the
// ids of their cases, the order the editor lists them in, the line of a
// category, and the batches that delete or re-file all cases of a category.
#include <atomic>
#include <map>
#include <string>
#include <vector>

class MRecordBase;

// Orders category names by their GBK bytes compared as unsigned values (the
// order of the program's Chinese texts: Latin before Chinese, Chinese by its
// GBK code, mostly by pinyin).
struct GbkNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

// Category name -> ids of its cases, ascending.
using CategoryMap = std::map<std::string, std::vector<int>, GbkNameLess>;

// The name padded with blanks to 12 columns (a longer name gets none), then
// "  %d 案例" with the number of cases.
std::string CategoryLineText(const std::string& name, size_t count);

// Every stored category (with no ids yet) and every category found in the
// cases, with the ids of its cases. Reads the cases on one read-only scan.
// False when the store cannot be read, with error set, or when stop was set
// (error empty).
bool LoadCategoryMap(MRecordBase& store, CategoryMap& map, std::string& error,
                     const std::atomic<bool>* stop = nullptr);

// The editor's list: the stored names the map holds, in stored order (each
// once), then the other names of the map in map order. completed is set when
// the map held names the stored list lacks, so the completed order is stored.
std::vector<std::string> CategoryListOrder(const std::vector<std::string>& stored, const CategoryMap& map,
                                           bool& completed);

// Deletes the cases on one batch connection; returns the ids that could not
// be deleted (all of them when the batch could not be written). A set stop
// ends the batch between cases: in its transaction nothing is changed.
std::vector<int> DeleteCategoryCases(MRecordBase& store, const std::vector<int>& ids,
                                     const std::atomic<bool>* stop = nullptr);
// Files the cases under another category (each read and written back);
// returns the ids whose read or write failed. stop as above.
std::vector<int> SetCasesCategory(MRecordBase& store, const std::vector<int>& ids, const std::string& name,
                                  const std::atomic<bool>* stop = nullptr);
