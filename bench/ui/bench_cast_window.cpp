// A quick cast in the main window, as the user waits for it: from the click
// on the quick-cast button "速" (a random cast) to the chart painted, with the
// chart-text tab shown and again with the picture tab shown. The window runs
// on the offscreen platform (or the one QT_QPA_PLATFORM names, xvfb for one),
// on a scratch copy of the program folder with the options saved; every round
// is a run of casts, the figure the median of the rounds' medians. Target:
// under 5 ms. Each tab is timed with the text panes' scroll bars painting in
// bands and again painting plain (hex::BandedScrollBar::bandsOn), in rounds
// taken in turn: the bands must gain at least 0.5 ms a cast to be kept.
//
//   build/bench/bench_cast_window [rounds] [casts per round]
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../BenchAppDir.h"
#include "../BenchUtil.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "ui/BandedScrollBar.h"
#include "ui/MessageBox.h"

namespace {

using bench::Clock;

// Lets the window do what a cast left for it: posted layout work and the paint.
void Settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
    const int casts = argc > 2 ? std::max(5, std::atoi(argv[2])) : 40;
    bench::ScratchAppDir appDir({"script", "skins", "doc"});
    QApplication app(argc, argv);
    hex::SetMessageBoxHook([](const hex::MessageBoxRequest&) { return QMessageBox::Yes; });
    int result = 0;
    {
        GlobalObjectsScope services;
        TFrmMain w;
        w.resize(1280, 900);
        w.show();
        for (int i = 0; i < 20; ++i) Settle();
        w.EdtName->setText(QString::fromUtf8("张三"));
        w.EdtEvent->setText(QString::fromUtf8("求财"));
        if (!w.BtoFastGua || w.BtoFastGua->isHidden()) {
            std::printf("cast in the window: the quick-cast button is not shown, no result\n");
            std::error_code ec;
            std::filesystem::remove_all(appDir.Dir(), ec);
            std::_Exit(1);
        }
        const QString platform = QGuiApplication::platformName();
        const char* const kTabs[2] = {"chart-text tab", "picture tab   "};
        for (int tab = 0; tab < 2; ++tab) {
            w.PageMain->setCurrentWidget(tab == 0 ? w.TabChart : w.TabPicture);
            for (int i = 0; i < 5; ++i) {  // warm up
                w.BtoFastGua->click();
                Settle();
            }
            std::vector<double> roundMedians[2];  // bands on, off
            int failed = 0;
            for (int r = 0; r < 2 * rounds; ++r) {
                const int plain = (r + r / 2) % 2;  // on-off, off-on, ...
                hex::BandedScrollBar::bandsOn = plain == 0;
                std::vector<double> t;
                for (int c = 0; c < casts; ++c) {
                    const auto a = Clock::now();
                    w.BtoFastGua->click();
                    Settle();
                    t.push_back(bench::Seconds(a, Clock::now()) * 1e3);
                    failed += !w.ChartValid;
                }
                roundMedians[plain].push_back(bench::Median(t));
            }
            hex::BandedScrollBar::bandsOn = true;
            const double ms = bench::Median(roundMedians[0]);
            const double plainMs = bench::Median(roundMedians[1]);
            std::printf("quick cast to the painted window, %s: %6.2f ms median of %d rounds of %d casts "
                        "(%s platform; target under 5)%s\n",
                        kTabs[tab], ms, rounds, casts, platform.toUtf8().constData(),
                        failed ? " (some casts failed)" : "");
            std::printf("  the same with plain scroll bars: %6.2f ms; banded scroll bars gain %5.2f ms a cast "
                        "(%s; target: gain >= 0.5 to keep them)\n",
                        plainMs, plainMs - ms, platform.toUtf8().constData());
            if (failed) result = 1;
        }
        std::fflush(stdout);
        // Closing the main window asks questions and saves state; only the
        // casts are measured, so the program ends here (its folder goes first).
        std::error_code ec;
        std::filesystem::remove_all(appDir.Dir(), ec);
        std::_Exit(result);
    }
}
