#include "records/CategoryEdit.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unordered_map>

#include "common/TextUtil.h"
#include "records/CaseSearchScan.h"
#include "records/RecordBase.h"

namespace {

std::string gbkKey(const std::string& name) {
    std::string out;
    if (!hex::utf8ToGb18030(name, out)) return name;
    return out;
}

// Runs op on every id on one batch connection, in one transaction when the
// store grants one (thousands of rows would otherwise cost a commit each).
// A transaction that does not commit changed nothing: every id failed then.
std::vector<int> batch(MRecordBase& store, const std::vector<int>& ids, const std::function<bool(int)>& op,
                       const std::atomic<bool>* stop) {
    if (ids.empty()) return {};
    if (!store.OpenConnection()) return ids;
    const bool inTransaction = store.BeginTransaction();
    std::vector<int> failed;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (stop && *stop) {
            // What is left was not done; in the transaction nothing was.
            if (inTransaction) {
                store.RollbackTransaction();
                store.CloseConnection();
                return ids;
            }
            failed.insert(failed.end(), ids.begin() + static_cast<std::ptrdiff_t>(i), ids.end());
            break;
        }
        if (!op(ids[i])) failed.push_back(ids[i]);
    }
    if (inTransaction && !store.CommitTransaction()) failed = ids;
    store.CloseConnection();
    return failed;
}

}  // namespace

bool GbkNameLess::operator()(const std::string& a, const std::string& b) const {
    // std::string compares its bytes as unsigned char.
    return gbkKey(a) < gbkKey(b);
}

std::string CategoryLineText(const std::string& name, size_t count) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "  %zu 案例", count);
    return hex::padRight(name, 12) + buf;
}

bool LoadCategoryMap(MRecordBase& store, CategoryMap& map, std::string& error, const std::atomic<bool>* stop) {
    map.clear();
    std::vector<std::string> stored;
    store.ReadClassList(stored);
    // Names are gathered by hash first: ordering them costs a GBK conversion
    // per comparison, which is fine for the few categories, not per case.
    std::unordered_map<std::string, std::vector<int>> found;
    for (const std::string& name : stored) found.emplace(name, std::vector<int>{});
    const int last = store.GetPrimaryId();
    if (last >= 1) {
        // Each slice of the scan gathers its own; joined in slice order the
        // ids stay ascending.
        std::vector<std::unordered_map<std::string, std::vector<int>>> parts(
            static_cast<size_t>(CaseScanSlices(1, last)));
        int slices = 1;
        const int rc = ScanCases(
            store, 1, last, {},
            [&](int slice, const CaseScanRow& row) {
                parts[static_cast<size_t>(slice)][row.rec.className].push_back(row.rec.id);
                return true;
            },
            stop, slices, error);
        if (rc != 1) return false;
        for (auto& part : parts)
            for (auto& [name, ids] : part) {
                std::vector<int>& all = found[name];
                all.insert(all.end(), ids.begin(), ids.end());
            }
    }
    for (auto& [name, ids] : found) map.emplace(name, std::move(ids));
    return true;
}

std::vector<std::string> CategoryListOrder(const std::vector<std::string>& stored, const CategoryMap& map,
                                           bool& completed) {
    std::vector<std::string> order;
    CategoryMap rest = map;
    for (const std::string& name : stored) {
        auto it = rest.find(name);
        if (it == rest.end()) continue;
        order.push_back(name);
        rest.erase(it);
    }
    completed = !rest.empty();
    for (const auto& entry : rest) order.push_back(entry.first);
    return order;
}

std::vector<int> DeleteCategoryCases(MRecordBase& store, const std::vector<int>& ids, const std::atomic<bool>* stop) {
    return batch(store, ids, [&](int id) { return store.DeleteOpen(id); }, stop);
}

std::vector<int> SetCasesCategory(MRecordBase& store, const std::vector<int>& ids, const std::string& name,
                                  const std::atomic<bool>* stop) {
    return batch(
        store, ids,
        [&](int id) {
            TRecordData rec;
            if (!store.SelectByIdOpen(id, rec)) return false;
            rec.className = name;
            return store.UpdateOpen(id, rec);
        },
        stop);
}
