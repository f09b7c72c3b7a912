// The case tree with 100,000 stored cases: start-up to a usable window (the
// first fill of the 1000 newest), "显示全部卦例" to a filled tree, and the
// longest time the window's event loop did not turn meanwhile. Run without
// a display it uses the offscreen platform.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchStore.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "common/AppDir.h"
#include "common/Random.h"
#include "common/TextUtil.h"
#include "records/CaseTree.h"
#include "records/RecordBase.h"
#include "records/ui/CaseTree.h"
#include "ui/MessageBox.h"

namespace {

// Number of cases generated, once, for all three runs.
constexpr int kCases = 100000;

// Opens the store at dat/Hexlore.db under whatever folder hex::SetAppDir last named, so Run must
// set the folder first. A failed open ends the whole process with the store's error.
// bench::FillStore then asks the lambda for each case by its index i.
void StoreCases(int n) {
    MRecordBase store;
    if (store.Open(hex::AppPath("dat/Hexlore.db"), false) != 0) {
        std::fprintf(stderr, "cannot open the store: %s\n", store.lastError.c_str());
        std::exit(1);
    }
    // The fixed seed makes every run of the benchmark store the same cases.
    hex::Random rnd(20240305);
    const std::vector<std::string> surnames = hex::splitChars(SurnameString());
    const std::vector<std::string>& classes = MRecordBase::DefaultClasses();
    bench::FillStore(store, n, [&](int i) {
        TRecordData r;
        CastInput& c = r.cast;
        c.name = surnames[static_cast<size_t>(rnd.Below(static_cast<int>(surnames.size())))] + "某";
        c.question = "问事" + std::to_string(i);
        c.methodName = "铜钱起卦";
        // Days run only from 1 plus the draw from Below(28), so no generated date falls past the
        // end of a short month.
        c.date = {static_cast<int16_t>(1950 + rnd.Below(75)), static_cast<int16_t>(1 + rnd.Below(12)),
                  static_cast<int16_t>(1 + rnd.Below(28)), static_cast<int16_t>(rnd.Below(24)),
                  static_cast<int16_t>(rnd.Below(60))};
        c.lunarInput = rnd.Below(4) == 0;
        c.mainLines = "123412";
        c.changedLines = "121212";
        c.sex = static_cast<uint8_t>(rnd.Below(2));
        c.provinceIndex = 34;
        c.place = "未知地";
        // Each case gets one of the default classes, which gives the category view (showStyle=0)
        // groups to build.
        r.className = classes[static_cast<size_t>(rnd.Below(static_cast<int>(classes.size())))];
        r.remarkText = "评语";
        return r;
    });
}

// The longest pause between two turns of the event loop while `until` is false.
struct Responsiveness {
    // The timer has interval 0, so its timeout fires on each turn of the event loop. Each timeout
    // keeps the largest gap seen between two turns. last starts at 0, so the first gap is counted
    // from construction.
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
    QTimer timer;
    Responsiveness() {
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        timer.start(0);
    }
};

// Prints seconds against the limit. For example, 1.5 s against a limit of 1.0 gives ratio 1.50 and
// "OVER"; a time exactly at the limit counts as "ok".
void Row(const char* what, double seconds, double limit) {
    std::printf("%-46s %8.3f s   limit %5.2f s   ratio %5.2f  %s\n", what, seconds, limit, seconds / limit,
                seconds <= limit ? "ok" : "OVER");
}

// Each call runs in a new temporary app folder whose hxinit.ini sets the tree's view and sort. The
// statics persist across calls, so only the first call generates the store; later calls copy in
// the saved file.
void Run(const char* label, const char* hxinit) {
    QTemporaryDir dir;
    hex::SetAppDir(dir.path().toStdString());
    QDir(dir.path()).mkpath(QStringLiteral("dat"));
    {
        QFile f(dir.path() + QStringLiteral("/dat/hxinit.ini"));
        if (f.open(QIODevice::WriteOnly)) f.write(hxinit);
    }
    static bool stored = false;
    static QString storedDb;
    if (!stored) {
        QElapsedTimer t;
        t.start();
        StoreCases(kCases);
        std::printf("stored %d cases in %.1f s\n", kCases, t.elapsed() / 1000.0);
        stored = true;
        // The process id in the name keeps benchmarks running at the same time from sharing one
        // file.
        storedDb = QDir::tempPath() + QStringLiteral("/bench_casetree_%1.db").arg(QCoreApplication::applicationPid());
        // QFile::copy does not overwrite an existing file, so any stale copy is removed first.
        QFile::remove(storedDb);
        QFile::copy(dir.path() + QStringLiteral("/dat/Hexlore.db"), storedDb);
    } else {
        QFile::copy(storedDb, dir.path() + QStringLiteral("/dat/Hexlore.db"));
    }

    std::printf("\n%s\n", label);
    QElapsedTimer t;
    t.start();
    // Start-up is measured from construction through show and one pass of processEvents.
    auto w = std::make_unique<TFrmMain>();
    w->show();
    QApplication::processEvents();
    const double startup = t.elapsed() / 1000.0;
    Row("start-up to a usable window (1000 newest)", startup, 1.0);

    // Constructed after start-up, so worst covers only show-all and the settle period.
    Responsiveness r;
    t.restart();
    // Waits up to 5 ms per turn while CaseTreeLoading reports the tree still filling.
    w->Action(QStringLiteral("pop_s_full"))->trigger();
    while (CaseTreeLoading(*w)) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double all = t.elapsed() / 1000.0;
    // The view lays the new rows out and paints them on the next turns.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    Row("show all to a filled tree", all, 3.0);
    Row("longest time the event loop did not turn", r.worst / 1000.0, 0.1);
    std::printf("cases in the tree: %d\n", w->ShownCaseCount);
    // "刷新显示" rebuilds on the GUI thread (for information: it has no limit).
    t.restart();
    // The trigger returns only after the rebuild, so the time read right after it covers the whole
    // refresh.
    w->Action(QStringLiteral("N28"))->trigger();
    std::printf("%-46s %8.3f s\n", "refresh of all cases (GUI thread)", t.elapsed() / 1000.0);

    // Answers Yes wherever Yes is offered, otherwise Ok, so closing the window never waits on a
    // dialog. The hook is cleared again after the close.
    hex::SetMessageBoxHook([](const hex::MessageBoxRequest& q) {
        return (q.buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    w->close();
    hex::SetMessageBoxHook({});
}

}  // namespace

int main(int argc, char** argv) {
    // Falls back to offscreen only when neither a display nor a platform is named.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The global objects must exist before any TFrmMain is built and are freed only after the last
    // run.
    InitGlobalObjects();
    Run("list view, order of the ids", "[tree]\nshowStyle=1\nsort=0\n");
    Run("category view, newest first", "[tree]\nshowStyle=0\nsort=1\n");
    Run("list view, surname order", "[tree]\nshowStyle=1\nsort=3\n");
    FreeGlobalObjects();
    return 0;
}
