// The case store and the case tree with 100,000 realistic cases (comments of
// about 2 KB): insert rates; the tree's commands in the main window, each from
// the command to the filled tree, with the longest time the window stood still
// meanwhile; export, import and compaction. Each line names what it times and
// its target. Runs offscreen when there is no display.
//
//   build/bench/bench_records
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchCases.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "common/AppDir.h"
#include "common/TextUtil.h"
#include "records/RecordBase.h"
#include "records/ui/CaseTree.h"
#include "ui/MessageBox.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Lets the view lay out and paint what the command left (part of what the
// user waits for; the watch sees any stall in it).
void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// A tree command in the open window: from triggering it to the filled tree.
void treeCommand(TFrmMain& w, bench::EventLoopWatch& watch, const char* action, const char* what,
                 const char* stallWhat) {
    watch.Restart();
    const auto t0 = Clock::now();
    w.Action(QString::fromLatin1(action))->trigger();
    while (CaseTreeLoading(w)) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double s = secondsSince(t0);
    settle();
    bench::Line(what, s, 3.0);
    bench::Line(stallWhat, watch.Worst(), 0.1);
    if (w.ShownCaseCount != bench::kCaseCount) std::printf("  (the tree shows %d cases)\n", w.ShownCaseCount);
}

void treeCommands(const std::string& dir) {
    QFile ini(QString::fromStdString(dir + "dat/hxinit.ini"));
    if (ini.open(QIODevice::WriteOnly)) ini.write("[tree]\nshowStyle=1\nsort=0\n");
    ini.close();
    QFile tips(QString::fromStdString(dir + "dat/tips.ini"));
    if (tips.open(QIODevice::WriteOnly)) tips.write("[set]\nhide=1\n");
    tips.close();
    hex::SetAppDir(dir);
    InitGlobalObjects();
    bench::AnswerEveryQuestionYes();
    {
        auto t0 = Clock::now();
        auto w = std::make_unique<TFrmMain>();
        w->show();
        QApplication::processEvents();
        bench::Line("start-up: window shown to the tree filled with the 1000 newest", secondsSince(t0), 1.0);
        bench::EventLoopWatch watch;
        treeCommand(*w, watch, "pop_s_full", "显示全部卦例: command to the tree filled with all 100,000 (list view)",
                    "显示全部卦例: longest the window stood still");
        treeCommand(*w, watch, "N28", "刷新显示: command to the tree filled again with the 100,000 shown",
                    "刷新显示: longest the window stood still");
        treeCommand(*w, watch, "pop_style_class", "分类显示: command to the 100,000 filled under their categories",
                    "分类显示: longest the window stood still");
        treeCommand(*w, watch, "pop_sort_timedesc", "时间降序: command to the 100,000 filled newest first",
                    "时间降序: longest the window stood still");
        treeCommand(*w, watch, "pop_style_list", "列表显示: command to the 100,000 filled as a list, newest first",
                    "列表显示: longest the window stood still");
        treeCommand(*w, watch, "pop_sort_nameasc", "姓氏升序: command to the 100,000 filled by surname",
                    "姓氏升序: longest the window stood still");
        w->close();
    }
    hex::SetMessageBoxHook({});
    FreeGlobalObjects();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    const std::string dir = scratch.path().toStdString() + "/";
    fs::create_directories(dir + "dat");
    fs::create_directories(dir + "Hexlore_f");
    const int n = bench::kCaseCount;
    std::printf("store and case tree: %d cases with comments of about %zu bytes\n", n, bench::kCommentBytes);
    {
        MRecordBase store;
        if (store.Open(dir + "dat/Hexlore.db", false, dir) != 0) {
            std::printf("open failed: %s\n", store.lastError.c_str());
            return 1;
        }
        auto t0 = Clock::now();
        bench::FillRealisticStore(store, n);
        std::printf("%s %7.0f cases/s\n", hex::padRight("insert, one transaction (100,000)", 84).c_str(), n / secondsSince(t0));
    }

    treeCommands(dir);

    MRecordBase store;
    store.Open(dir + "dat/Hexlore.db", false, dir);
    hex::Random rnd(7);
    auto t0 = Clock::now();
    const int single = 200;
    for (int i = 0; i < single; ++i) {
        TRecordData r = bench::RealisticCase(n + i, rnd);
        store.Insert(r);
    }
    std::printf("%s %7.0f cases/s\n", hex::padRight("insert, one save each (200)", 84).c_str(), single / secondsSince(t0));

    const std::string exported = dir + "export.db";
    t0 = Clock::now();
    const int exportedCount = store.ExportDatabase(exported, {"疾病"}, false, nullptr);
    bench::Line("导出db文件: export of one category (疾病) to a new file", secondsSince(t0), 2.0);
    std::printf("  (%d cases exported)\n", exportedCount);

    fs::create_directories(dir + "second/dat");
    fs::create_directories(dir + "second/Hexlore_f");
    MRecordBase second;
    second.Open(dir + "second/dat/Hexlore.db", false, dir + "second/");
    t0 = Clock::now();
    const int imported = second.ImportDatabase(exported, nullptr);
    bench::Line("添加db文件: import of that file into an empty store", secondsSince(t0), 2.0);
    if (imported != exportedCount) std::printf("  (imported %d: %s)\n", imported, second.lastError.c_str());

    const int last = store.GetPrimaryId();
    store.OpenConnection();  // gaps, as after many deletions
    store.BeginTransaction();
    for (int id = 1; id <= last; id += 2) store.DeleteOpen(id);
    store.CommitTransaction();
    store.CloseConnection();
    t0 = Clock::now();
    const int kept = store.Compact(nullptr);
    std::printf("%s %7.3f s\n", hex::padRight("整理数据: compaction of 50,100 cases spread over 100,200 ids", 84).c_str(), secondsSince(t0));
    if (kept != last / 2) std::printf("  (kept %d)\n", kept);
    return 0;
}
