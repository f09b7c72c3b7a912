// The chart-condition search end to end through its window: a two-year time
// sweep (about 8,770 charts) with a condition, against 1 s, and a condition
// search over 100,000 saved cases, against 5 s, counting the progress updates
// the window showed on the way.
//
//   build/bench/bench_search [cases]
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../BenchStore.h"
#include "casting/CastRules.h"
#include "common/AppDir.h"
#include "common/Random.h"
#include "records/RecordBase.h"
#include "records/ui/FrmSearchExt.h"
#include "ui/MessageBox.h"

namespace {

using Clock = std::chrono::steady_clock;

// Difference of two time points in milliseconds, as a double.
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

struct Run {
    double ms = 0;
    size_t hits = 0;
    // Counts valueChanged signals from the progress bar during one search.
    int progressUpdates = 0;
};

// The time is read as soon as the click returns, so the search is taken to be finished by then.
// The hit count is read from the same vector the window was built with.
Run Search(TFrmSearchExt& f, std::vector<SearchHit>& hits) {
    Run r;
    // The lambda holds r by reference, so the connection is dropped before r goes out of scope;
    // later searches on the same window would otherwise write to a dead object.
    auto c = QObject::connect(f.ProgBar, &QProgressBar::valueChanged, [&r] { ++r.progressUpdates; });
    const auto t0 = Clock::now();
    f.BtnNormal->click();
    r.ms = Ms(t0, Clock::now());
    QObject::disconnect(c);
    r.hits = hits.size();
    return r;
}

void StoreCases(int n) {
    MRecordBase store;
    if (store.Open(hex::AppPath("dat/Hexlore.db"), false) != 0) {
        std::fprintf(stderr, "cannot create the case store\n");
        std::exit(1);
    }
    // A fixed seed, so the same n gives the same stored cases on each run.
    hex::Random random(99);
    bench::FillStore(store, n, [&](int i) {
        TRecordData r;
        CastInput& c = r.cast;
        c.name = "案" + std::to_string(i);
        c.question = "问事";
        c.methodName = "铜钱起卦";
        c.date = MDateRec{static_cast<int16_t>(1950 + random.Below(75)), static_cast<int16_t>(1 + random.Below(12)),
                          static_cast<int16_t>(1 + random.Below(28)), static_cast<int16_t>(random.Below(24)),
                          static_cast<int16_t>(random.Below(60))};
        std::string lines;
        // Six random line digits starting from '1'; the changed lines are derived from them by
        // casting::ChangedLines, so the two always agree.
        for (int k = 0; k < 6; ++k) lines += static_cast<char>('1' + random.Below(4));
        c.mainLines = lines;
        c.changedLines = casting::ChangedLines(lines);
        c.useGod = static_cast<uint8_t>(random.Below(13));
        c.provinceIndex = 34;
        c.longitude = 120.0f;
        c.latitude = 30.0f;
        c.birthYear = 1980;
        c.place = "未知地";
        c.method = 0;
        r.className = "出行";
        return r;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Case count from the command line, at least 1; 100,000 by default.
    const int cases = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("dat"));
    hex::SetAppDir(dir.path().toStdString());
    // Answers Ok to any message box, so no dialog blocks the search.
    hex::SetMessageBoxHook([](const hex::MessageBoxRequest&) { return QMessageBox::Ok; });

    // A two-year sweep: 子 month, use line the world line in 旺 or 相.
    GuaCondition q;
    q.source = 2;
    q.startYear = 2000;
    q.yearSpan = 2;
    q.monthBranch = 1;
    q.useLine = 6;
    q.useStrength = 1;
    std::vector<SearchHit> hits;
    TFrmSearchExt sweepWindow(&q, &hits);
    sweepWindow.show();
    std::vector<double> sweepMs;
    Run sweep;
    // Five sweeps, sorted, so sweepMs[2] is the median and sweepMs[0] the best. The hits and
    // progress updates printed are from the last sweep only.
    for (int i = 0; i < 5; ++i) {
        sweep = Search(sweepWindow, hits);
        sweepMs.push_back(sweep.ms);
    }
    std::sort(sweepMs.begin(), sweepMs.end());
    std::printf("time sweep 2000-2001 (8772 charts): median %.0f ms, best %.0f ms, %zu hits, %d progress updates"
                "  (median / 1 s target %.2f)\n",
                sweepMs[2], sweepMs[0], sweep.hits, sweep.progressUpdates, sweepMs[2] / 1000.0);

    // Saved cases: the world line 旺 or 相 with 贵人 on a line.
    const auto s0 = Clock::now();
    // The store is built after the sweep, so its set-up time stays out of the sweep figure.
    StoreCases(cases);
    std::printf("stored %d cases in %.0f ms (setting up; no target)\n", cases, Ms(s0, Clock::now()));
    MRecordBase store;
    if (store.Open(hex::AppPath("dat/Hexlore.db"), false) != 0) return 1;
    // Starts from the sweep condition, switches to source 0, clears the month branch and sets
    // stars[3], then searches the opened store.
    GuaCondition c = q;
    c.source = 0;
    c.monthBranch = 0;
    c.stars[3] = 1;
    std::vector<SearchHit> caseHits;
    TFrmSearchExt caseWindow(&c, &caseHits);
    caseWindow.Store = &store;
    caseWindow.show();
    const Run run = Search(caseWindow, caseHits);
    // The time is scaled to 100,000 cases. For example, 20,000 cases in 1,200 ms scale to 6,000
    // ms, giving a ratio of 1.20 against 5 s.
    std::printf("condition search over %d saved cases: %.0f ms, %zu hits, %d progress updates"
                "  (time / 5 s target %.2f)\n",
                cases, run.ms, run.hits, run.progressUpdates, run.ms * 100000.0 / cases / 5000.0);
    // Every case a hit: the list of 100,000 rows is part of the cost.
    GuaCondition all;
    all.source = 0;
    all.startYear = 2000;
    Run every;
    {
        std::vector<SearchHit> allHits;
        TFrmSearchExt allWindow(&all, &allHits);
        allWindow.Store = &store;
        allWindow.show();
        every = Search(allWindow, allHits);
    }
    std::printf("search without conditions over %d saved cases: %.0f ms, %zu hits (no target)\n", cases, every.ms, every.hits);
    // Passes only if the median sweep is under 1 s, the scaled case search is under 5 s, and more
    // than 10 progress updates were shown. Otherwise the exit code is 2; a store that fails to
    // open gives 1.
    const bool ok = sweepMs[2] < 1000.0 && run.ms * 100000.0 / cases < 5000.0 && run.progressUpdates > 10;
    return ok ? 0 : 2;
}
