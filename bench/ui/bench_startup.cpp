// Start-up of the main window to its first paint, beside a minimal Qt main
// window (a text pane as its central widget) in the same run, and beside the
// same minimal window showing two Chinese characters (which loads the CJK
// font, as any Chinese window must). Each start is its own process, so none
// inherits another's warmed-up caches; the program's folder is a fresh copy
// of the runtime folder each time, made before the start is timed (copying
// files is no part of the program's start-up).
//
//   build/bench/bench_startup [runs]
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../BenchUtil.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "common/AppDir.h"
#include "ui/MessageBox.h"

namespace {

using bench::Clock;

// Ends the event loop at the first paint of the watched window.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(Clock::time_point start) : start_(start) {}
    double micros = -1;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && micros < 0) {
            micros = bench::Seconds(start_, Clock::now()) * 1e6;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(o, e);
    }

private:
    Clock::time_point start_;
};

void CopyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString rel = QDir(from).relativeFilePath(f);
        QDir(to).mkpath(QFileInfo(rel).path());
        QFile::copy(f, to + QLatin1Char('/') + rel);
    }
}

// One start in this process; prints the microseconds to the first paint.
int Child(int argc, char** argv, bool program, bool chinese, Clock::time_point start) {
    QApplication app(argc, argv);
    FirstPaint watch(start);
    if (program) {
        if (argc < 3) return 1;
        hex::SetAppDir(argv[2]);
        hex::SetMessageBoxHook([](const hex::MessageBoxRequest&) { return QMessageBox::Yes; });
        GlobalObjectsScope services;
        TFrmMain w;
        w.installEventFilter(&watch);
        w.show();
        app.exec();
        hex::SetMessageBoxHook({});
        std::printf("%.0f\n", watch.micros);
        std::fflush(stdout);
        std::_Exit(0);  // closing the window would ask questions; only the start is measured
    }
    QMainWindow w;
    auto* text = new QTextEdit;
    if (chinese) text->setPlainText(QString::fromUtf8("六爻"));
    w.setCentralWidget(text);
    w.resize(400, 400);
    w.installEventFilter(&watch);
    w.show();
    app.exec();
    std::printf("%.0f\n", watch.micros);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Clock::time_point start = Clock::now();
    static const char* const kModes[3] = {"--minimal", "--minimal-chinese", "--program"};
    for (int m = 0; m < 3; ++m)
        if (argc > 1 && std::strcmp(argv[1], kModes[m]) == 0) {
            if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
            return Child(argc, argv, m == 2, m == 1, start);
        }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::vector<double> times[3];
    for (int i = 0; i < runs; ++i) {
        for (int m = 0; m < 3; ++m) {
            QTemporaryDir dir;
            std::vector<std::string> args{argv[0], kModes[m]};
            if (m == 2) {
                for (const char* sub : {"dat", "script", "skins", "doc"})
                    CopyTree(QStringLiteral(HEX_RUNTIME_DIR "/") + QLatin1String(sub),
                             dir.path() + "/" + QLatin1String(sub));
                args.push_back(dir.path().toStdString());
            }
            bool ok = false;
            const std::string out = bench::Run(args, ok);
            const double us = std::atof(out.c_str());
            if (ok && us > 0) times[m].push_back(us);
        }
    }
    for (auto& t : times)
        if (t.empty()) {
            std::printf("start-up: a start failed, no result\n");
            return 1;
        }
    const double minimal = bench::Median(times[0]), chinese = bench::Median(times[1]), program = bench::Median(times[2]);
    std::printf("main window to first paint:                 %7.1f ms median of %zu starts\n", program / 1000, times[2].size());
    std::printf("minimal Qt main window to first paint:      %7.1f ms (ratio %.2f, target within 1.5)\n",
                minimal / 1000, program / minimal);
    std::printf("the same showing two Chinese characters:    %7.1f ms (ratio %.2f)\n", chinese / 1000,
                program / chinese);
    return 0;
}
