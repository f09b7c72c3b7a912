// Case store with 100,000 cases: insert rate, reading the 1000 highest ids,
// export and import of 10,000 cases, compaction. Prints each time against
// its aim (a ratio below 1 meets it).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchStore.h"
#include "common/CaseRecord.h"
#include "records/RecordBase.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void report(const char* what, double ms, double aimMs) {
    if (aimMs > 0) std::printf("%-44s %9.1f ms   %.2f of the aim\n", what, ms, ms / aimMs);
    else std::printf("%-44s %9.1f ms\n", what, ms);
}

TRecordData makeCase(int i) {
    TRecordData r;
    r.cast.name = "测试" + std::to_string(i % 1000);
    r.cast.question = "问事业发展如何，第" + std::to_string(i) + "例";
    r.cast.methodName = "铜钱起卦";
    r.cast.date = {2020, static_cast<int16_t>(1 + i % 12), static_cast<int16_t>(1 + i % 28),
                   static_cast<int16_t>(i % 24), static_cast<int16_t>(i % 60)};
    r.cast.mainLines = "123412";
    r.cast.changedLines = "121212";
    r.cast.place = "北京";
    r.cast.longitude = 116.4f;
    r.cast.latitude = 39.9f;
    r.className = i % 10 == 0 ? "疾病" : "出行";  // one case in ten: 10,000 of 100,000
    r.remarkText = "评语：" + std::string(200, 'x');
    r.remarkFile = "测试" + std::to_string(i);
    return r;
}

}  // namespace

int main() {
    const std::string dir = fs::temp_directory_path().string() + "/hexlore-bench-records/";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir + "dat");
    fs::create_directories(dir + "Hexlore_f");
    MRecordBase store;
    if (store.Open(dir + "dat/Hexlore.db", false, dir) != 0) {
        std::printf("open failed: %s\n", store.lastError.c_str());
        return 1;
    }
    const int n = 100000;
    auto t0 = Clock::now();
    bench::FillStore(store, n, makeCase);
    const double batchMs = msSince(t0);
    std::printf("%-44s %9.0f cases/s\n", "insert, one transaction (100,000)", n / (batchMs / 1000));

    t0 = Clock::now();
    const int single = 200;
    for (int i = 0; i < single; ++i) {
        TRecordData r = makeCase(n + i);
        store.Insert(r);
    }
    const double singleMs = msSince(t0);
    std::printf("%-44s %9.0f cases/s\n", "insert, one save each (200)", single / (singleMs / 1000));

    t0 = Clock::now();
    store.OpenConnection();
    int found = 0;
    const int last = store.GetPrimaryId();
    for (int id = last; id > last - 1000; --id) {
        TRecordData r;
        found += store.SelectByIdOpen(id, r) ? 1 : 0;
    }
    store.CloseConnection();
    report("read the 1000 highest ids", msSince(t0), 100);
    if (found != 1000) std::printf("  (found only %d)\n", found);

    const std::string exported = dir + "export.db";
    t0 = Clock::now();
    const int exportedCount = store.ExportDatabase(exported, {"疾病"}, false, nullptr);
    report("export 10,020 of 100,200 cases", msSince(t0), 2000);
    if (exportedCount != 10020) std::printf("  (exported %d)\n", exportedCount);

    fs::create_directories(dir + "second/dat");
    fs::create_directories(dir + "second/Hexlore_f");
    MRecordBase second;
    second.Open(dir + "second/dat/Hexlore.db", false, dir + "second/");
    t0 = Clock::now();
    const int imported = second.ImportDatabase(exported, nullptr);
    report("import 10,020 cases (with comment files)", msSince(t0), 2000);
    if (imported != 10020) std::printf("  (imported %d: %s)\n", imported, second.lastError.c_str());

    store.OpenConnection();  // gaps, as after many deletions
    store.BeginTransaction();
    for (int id = 1; id <= last; id += 2) store.DeleteOpen(id);
    store.CommitTransaction();
    store.CloseConnection();
    t0 = Clock::now();
    const int kept = store.Compact(nullptr);
    report("compaction (50,100 of 100,200 ids)", msSince(t0), 0);
    if (kept != last / 2) std::printf("  (kept %d)\n", kept);

    fs::remove_all(dir, ec);
    return 0;
}
