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

// Messages shown while the tree commands run: none is expected (a command
// refused with "请等待案例加载完毕！" did not run).
QStringList shownMessages;

[[noreturn]] void fail(const QString& why) {
    std::printf("case tree: %s, no result\n", why.toUtf8().constData());
    std::fflush(stdout);
    std::_Exit(1);
}

// The tree must hold exactly `count` case nodes, ids count..1 each once,
// in the view the command asked for; anything else means it did not run to
// its end.
void expectTree(TFrmMain& w, const char* what, int count, int viewStyle) {
    if (!shownMessages.isEmpty()) fail(QString::fromUtf8(what) + QStringLiteral(": the window said ") + shownMessages.join(QLatin1Char('|')));
    if (CaseTreeLoading(w)) fail(QString::fromUtf8(what) + QStringLiteral(": still loading"));
    if (w.ViewStyle != viewStyle) fail(QString::fromUtf8(what) + QStringLiteral(": the view did not change"));
    const std::vector<int> ids = CaseIdsInTree(w);
    std::vector<char> seen(static_cast<size_t>(bench::kCaseCount) + 1, 0);
    int distinct = 0;
    for (int id : ids)
        if (id > bench::kCaseCount - count && id <= bench::kCaseCount && !seen[static_cast<size_t>(id)]++) ++distinct;
    if (static_cast<int>(ids.size()) != count || distinct != count || w.ShownCaseCount != count)
        fail(QStringLiteral("%1: the tree holds %2 case nodes (%3 of the %4 expected), shows %5")
                 .arg(QString::fromUtf8(what)).arg(ids.size()).arg(distinct).arg(count).arg(w.ShownCaseCount));
    // By category, the top level holds the categories and nothing else.
    if (viewStyle == 0 && w.Tree->topLevelItemCount() >= count)
        fail(QString::fromUtf8(what) + QStringLiteral(": no category nodes"));
}

// A tree command in the open window: from triggering it to the filled tree.
void treeCommand(TFrmMain& w, bench::EventLoopWatch& watch, const char* action, int viewStyle, const char* what,
                 const char* stallWhat) {
    shownMessages.clear();
    watch.Restart();
    const auto t0 = Clock::now();
    w.Action(QString::fromLatin1(action))->trigger();
    while (CaseTreeLoading(w)) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double s = secondsSince(t0);
    settle();
    expectTree(w, what, bench::kCaseCount, viewStyle);
    bench::Line(what, s, 3.0);
    bench::Line(stallWhat, watch.Worst(), 0.1);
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
    hex::SetMessageBoxHook([](const hex::MessageBoxRequest& q) {
        shownMessages << q.text;
        return (q.buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    {
        auto t0 = Clock::now();
        auto w = std::make_unique<TFrmMain>();
        w->show();
        // The store opens and the tree fills on the turns after the first
        // frame; the commands below are refused until that fill is done.
        while (!w->FirstFrameOut() || CaseTreeLoading(*w) || w->ShownCaseCount == 0) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (secondsSince(t0) > 60) fail(QStringLiteral("the start-up fill did not end"));
        }
        const double startup = secondsSince(t0);
        expectTree(*w, "start-up fill", 1000, 1);
        bench::Line("start-up: show() to the tree filled with the 1000 newest (store opened after the first frame)",
                    startup, 1.0);
        bench::EventLoopWatch watch;
        treeCommand(*w, watch, "pop_s_full", 1, "显示全部卦例: command to the tree filled with all 100,000 (list view)",
                    "显示全部卦例: longest the window stood still");
        treeCommand(*w, watch, "N28", 1, "刷新显示: command to the tree filled again with the 100,000 shown",
                    "刷新显示: longest the window stood still");
        treeCommand(*w, watch, "pop_style_class", 0, "分类显示: command to the 100,000 filled under their categories",
                    "分类显示: longest the window stood still");
        treeCommand(*w, watch, "pop_sort_timedesc", 0, "时间降序: command to the 100,000 filled newest first",
                    "时间降序: longest the window stood still");
        treeCommand(*w, watch, "pop_style_list", 1, "列表显示: command to the 100,000 filled as a list, newest first",
                    "列表显示: longest the window stood still");
        treeCommand(*w, watch, "pop_sort_nameasc", 1, "姓氏升序: command to the 100,000 filled by surname",
                    "姓氏升序: longest the window stood still");
        shownMessages.clear();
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
        std::printf("%s %7.0f cases/s  (no target)\n", hex::padRight("insert, one transaction (100,000)", 84).c_str(), n / secondsSince(t0));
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
    std::printf("%s %7.0f cases/s  (no target)\n", hex::padRight("insert, one save each (200)", 84).c_str(), single / secondsSince(t0));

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
    std::printf("%s %7.3f s  (no target)\n", hex::padRight("整理数据: compaction of 50,100 cases spread over 100,200 ids", 84).c_str(), secondsSince(t0));
    if (kept != last / 2) std::printf("  (kept %d)\n", kept);
    return 0;
}
