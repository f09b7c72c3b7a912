// The criteria and keyword searches over 100,000 stored cases, and loading
// the category editor's map. Prints each time against its aim (a ratio below
// 1 meets it).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchStore.h"
#include "records/CaseSearch.h"
#include "records/CategoryEdit.h"
#include "records/RecordBase.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void report(const char* what, double ms, double aimMs, size_t hits) {
    std::printf("%-44s %9.1f ms   %.2f of the aim   %zu hits\n", what, ms, ms / aimMs, hits);
}

const char* const kNames[] = {"张三", "李四", "王五", "赵六", "陈七", "刘八", "杨九", "黄十"};
const char* const kClasses[] = {"出行", "疾病", "经营求财", "婚姻", "考学", "临时保存"};

TRecordData makeCase(int i) {
    TRecordData r;
    r.cast.name = std::string(kNames[i % 8]) + std::to_string(i % 1000);
    r.cast.question = "问事业发展如何，第" + std::to_string(i) + "例";
    r.cast.methodName = "铜钱起卦";
    r.cast.date = {static_cast<int16_t>(1990 + i % 35), static_cast<int16_t>(1 + i % 12),
                   static_cast<int16_t>(1 + i % 28), static_cast<int16_t>(i % 24), static_cast<int16_t>(i % 60)};
    r.cast.sex = static_cast<uint8_t>(i % 2);
    r.cast.provinceIndex = static_cast<uint16_t>(i % 35);
    r.cast.mainLines = "123412";
    r.cast.changedLines = "121212";
    r.cast.place = "北京";
    r.cast.longitude = 116.4f;
    r.cast.latitude = 39.9f;
    r.className = kClasses[i % 6];
    r.remarkText = "评语：" + std::string(200, 'x');
    r.remarkFile = "测试" + std::to_string(i);
    return r;
}

}  // namespace

int main() {
    const std::string dir = fs::temp_directory_path().string() + "/hexlore-bench-search/";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir + "dat");
    MRecordBase store;
    if (store.Open(dir + "dat/Hexlore.db", false, dir) != 0) {
        std::printf("open failed: %s\n", store.lastError.c_str());
        return 1;
    }
    const int n = 100000;
    bench::FillStore(store, n, makeCase);

    std::vector<int> hits;
    CaseCriteria c;
    c.nameMode = 1;
    c.name = "张三";
    c.sexOn = 1;
    c.sex = 0;
    c.yearOn = 1;
    c.yearFrom = 2000;
    c.yearTo = 2010;
    c.eventOn = 1;
    c.event = "事业";
    auto t0 = Clock::now();
    store.Search(c, hits);
    report("criteria search, 100,000 cases", msSince(t0), 500, hits.size());

    std::vector<std::string> keywords;
    SplitKeywords("张三 2017年 子时", keywords);
    t0 = Clock::now();
    store.FuzzySearch(keywords, hits);
    report("keyword search (3 keywords), 100,000 cases", msSince(t0), 500, hits.size());

    SplitKeywords("没有的词", keywords);
    t0 = Clock::now();
    store.FuzzySearch(keywords, hits);
    report("keyword search (no hit), 100,000 cases", msSince(t0), 500, hits.size());

    CategoryMap map;
    std::string error;
    t0 = Clock::now();
    LoadCategoryMap(store, map, error);
    report("category editor's map, 100,000 cases", msSince(t0), 500, map.size());

    fs::remove_all(dir, ec);
    return 0;
}
