// Case store of 100,000 cases, each with a 2 KB comment in its row and in its
// comment file: opening the store, backing it up into a new folder and
// restoring it from there, backing up again, compacting and deleting
// everything, each timed from the call to its return on the real files (a
// restore leaves nothing running after it returns: the program could end
// there). Restore is timed twice: from a backup of the unchanged store
// (every comment file the same, so none is touched: the best case) and
// after every comment was edited since the backup (each one copied back).
// Each result is checked; a run whose work did not complete prints no
// result and fails. Prints each time against its target (a ratio below 1 meets it).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "BenchStore.h"
#include "common/CaseRecord.h"
#include "common/TextUtil.h"
#include "records/RecordBase.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void report(const char* what, double ms, double targetMs) {
    std::printf("%-96s %9.1f ms   target %6.0f ms   %.2f of the target\n", what, ms, targetMs, ms / targetMs);
}

std::string fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// About 2 KB of UTF-8: Chinese text with line breaks, different per case.
std::string comment(int i) {
    std::string t = "第" + std::to_string(i) + "例评语：";
    const char* lines[] = {"官鬼持世，动而化进，应期在午月。", "妻财发动生世，求财可得，但须防兄弟夺财。",
                           "子孙临日辰，病可渐愈。", "父母爻旬空，文书暂时难成，出旬可望。"};
    for (int k = 0; t.size() < 2000; ++k) {
        t += lines[(i + k) % 4];
        if (k % 3 == 2) t += "\r\n";
    }
    return t;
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
    r.className = i % 10 == 0 ? "疾病" : "出行";
    r.remarkText = comment(i);
    r.remarkFile = "测试_" + std::to_string(i);
    return r;
}

Clock::time_point stepT0;
void stepTime(const char* step) {
    // Steps passed once per file or per case would drown the others (and
    // slow what is timed): left out.
    static const std::set<std::string> perItem = {"restore:comment-moved-in", "save:written"};
    if (!perItem.count(step)) std::printf("   %-36s %9.1f ms\n", step, msSince(stepT0));
}

struct Quiet : IRecordProgress {
    int shown = 0;
    void ShowProgress(const std::string&) override { ++shown; }
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A folder of this run's own: two runs at once must not share one.
    std::string made = fs::temp_directory_path().string() + "/hexlore-bench-transfer-XXXXXX";
    if (!::mkdtemp(made.data())) {
        std::printf("cannot make a folder to work in\n");
        return 1;
    }
    const std::string dir = made + "/";
    std::error_code ec;
    fs::create_directories(dir + "dat");
    fs::create_directories(dir + "Hexlore_f");
    // A smaller count may be given to look into one step; the figures are for 100,000.
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    {
        MRecordBase store;
        if (store.Open(dir + "dat/Hexlore.db", false, dir) != 0) {
            std::printf("open failed: %s\n", store.lastError.c_str());
            return 1;
        }
        bench::FillStore(store, n, makeCase);
        for (int i = 0; i < n; ++i) {
            const TRecordData r = makeCase(i);
            if (!hex::WriteCommentFile(store.CommentPath(r.remarkFile), r.remarkText)) {
                std::printf("cannot write comment files\n");
                return 1;
            }
        }
    }
    MRecordBase store;
    auto t0 = Clock::now();
    const int opened = store.Open(dir + "dat/Hexlore.db", true, dir);
    report("Open: MRecordBase::Open of a closed store, call to return (100,000 cases, 2 KB)", msSince(t0), 100);
    if (opened != 0) {
        std::printf("open failed: %s\n", store.lastError.c_str());
        return 1;
    }

    const std::string folder = dir + "backup/";
    fs::create_directories(folder);
    Quiet progress;
    t0 = Clock::now();
    stepT0 = t0;
    // HEX_BENCH_STEPS=1 also prints when backup and restore pass their file steps.
    if (std::getenv("HEX_BENCH_STEPS")) hex::StoreStepHook = stepTime;
    if (!store.Backup(folder, &progress)) {
        std::printf("backup failed: %s\n", store.lastError.c_str());
        return 1;
    }
    report("Backup: Backup into an empty folder, call to return (100,000 cases + files)", msSince(t0), 10000);

    // What every tenth comment file holds as backed up; a restore must bring it back.
    std::vector<std::pair<std::string, std::string>> samples;
    for (int i = 0; i < n; i += 10) {
        const std::string path = store.CommentPath(makeCase(i).remarkFile);
        samples.emplace_back(path, fileBytes(path));
    }
    // Every case's comment file must be there, holding what the backup held
    // (checked on every tenth) or the case's text; the restore's staging gone.
    auto checkWhole = [&](MRecordBase& st, const char* what) {
        for (const auto& [path, bytes] : samples)
            if (fileBytes(path) != bytes) {
                std::printf("%s did not bring back %s, no result\n", what, path.c_str());
                std::exit(1);
            }
        for (int i = 0; i < n; ++i)
            if (!fs::exists(st.CommentPath(makeCase(i).remarkFile))) {
                std::printf("%s left case %d without its comment file, no result\n", what, i);
                std::exit(1);
            }
        if (fs::exists(dir + "Hexlore_f/.restore~") || fs::exists(dir + "dat/Hexlore.db.restore~")) {
            std::printf("%s left its staged copies behind, no result\n", what);
            std::exit(1);
        }
    };
    // Timed from the call to its return: nothing of a restore runs on after
    // it (the program may end at once, as it does after a restore).
    auto restore = [&](MRecordBase& into, const char* what) {
        // What the set-up wrote (the edits made since the backup) is on the
        // disk before the clock starts, as a user's edits of days ago are.
        ::sync();
        const auto r0 = Clock::now();
        stepT0 = r0;
        if (!into.Restore(folder, &progress)) {
            std::printf("restore failed: %s\n", into.lastError.c_str());
            std::exit(1);
        }
        const double ms = msSince(r0);
        checkWhole(into, "restore");
        report(what, ms, 10000);
    };
    restore(store, "Restore, comments unchanged since the backup: call to return = the process could end (100,000 + files)");

    // Every comment edited since the backup: the restore copies each one back.
    // The program ends after a restore; this one is made by the next start.
    MRecordBase next;
    if (next.Open(dir + "dat/Hexlore.db", true, dir) != 0) {
        std::printf("open failed: %s\n", next.lastError.c_str());
        return 1;
    }
    for (int i = 0; i < n; ++i) {
        const TRecordData r = makeCase(i);
        if (!hex::WriteCommentFile(next.CommentPath(r.remarkFile), r.remarkText + "后记：已应验。")) {
            std::printf("cannot write comment files\n");
            return 1;
        }
    }
    restore(next, "Restore, every comment edited since the backup: call to return = the process could end (100,000 + files)");

    MRecordBase later;
    if (later.Open(dir + "dat/Hexlore.db", true, dir) != 0) {
        std::printf("open failed: %s\n", later.lastError.c_str());
        return 1;
    }
    const std::string again = dir + "backup-again/";
    fs::create_directories(again);
    t0 = Clock::now();
    if (!later.Backup(again, &progress) || !fs::exists(again + "Hexlore_f/save.txt")) {
        std::printf("backup after the restore failed: %s\n", later.lastError.c_str());
        return 1;
    }
    report("Backup after the restore, into an empty folder: call to return (100,000 cases + files)", msSince(t0),
           10000);
    fs::remove_all(again, ec);

    t0 = Clock::now();
    const int kept = later.Compact(&progress);
    const double compactMs = msSince(t0);
    if (kept != n) {
        std::printf("compaction kept %d of %d cases: %s\n", kept, n, later.lastError.c_str());
        return 1;
    }
    checkWhole(later, "compaction");
    report("Compaction: Compact, call to return (100,000 cases)", compactMs, 10000);

    MRecordBase last;
    if (last.Open(dir + "dat/Hexlore.db", true, dir) != 0) {
        std::printf("open failed: %s\n", last.lastError.c_str());
        return 1;
    }
    hex::writeFileAtomic(dir + "Hexlore_f/我的.rtf", "the user's own");
    t0 = Clock::now();
    if (!last.DeleteAllData(&progress)) {
        std::printf("delete-all failed: %s\n", last.lastError.c_str());
        return 1;
    }
    const double deleteMs = msSince(t0);
    const auto leftRtf = hex::RtfFiles(dir + "Hexlore_f");
    if (fs::exists(dir + "dat/Hexlore.db") || leftRtf.size() != 1 || leftRtf[0] != "我的.rtf") {
        std::printf("delete-all left %zu comment files or the database behind, no result\n", leftRtf.size());
        return 1;
    }
    report("Delete all: DeleteAllData, call to return (100,000 cases + files)", deleteMs, 10000);
    std::printf("%d progress texts shown\n", progress.shown);
    fs::remove_all(dir, ec);
    return 0;
}
