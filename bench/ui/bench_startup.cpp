// Start-up of the main window to its first paint, beside a minimal Qt main
// window (a text pane as its central widget) in the same run. Each start is
// its own process, so neither inherits the other's warmed-up caches; the
// program's folder is a fresh copy of the runtime folder each time.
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
#include "app/MessageBox.h"
#include "common/AppDir.h"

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
int Child(int argc, char** argv, bool program, Clock::time_point start) {
    QApplication app(argc, argv);
    FirstPaint watch(start);
    if (program) {
        QTemporaryDir dir;
        for (const char* sub : {"dat", "script", "skins", "doc"})
            CopyTree(QStringLiteral(HEX_RUNTIME_DIR "/") + QLatin1String(sub), dir.path() + "/" + QLatin1String(sub));
        hex::SetAppDir(dir.path().toStdString());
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
    w.setCentralWidget(new QTextEdit);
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
    if (argc > 1 && (std::strcmp(argv[1], "--program") == 0 || std::strcmp(argv[1], "--minimal") == 0)) {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return Child(argc, argv, std::strcmp(argv[1], "--program") == 0, start);
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::vector<double> program, minimal;
    for (int i = 0; i < runs; ++i) {
        for (bool p : {false, true}) {
            bool ok = false;
            const std::string out = bench::Run({argv[0], p ? "--program" : "--minimal"}, ok);
            const double us = std::atof(out.c_str());
            if (ok && us > 0) (p ? program : minimal).push_back(us);
        }
    }
    if (program.empty() || minimal.empty()) {
        std::printf("start-up: a start failed, no result\n");
        return 1;
    }
    const double a = bench::Median(program), b = bench::Median(minimal);
    std::printf("main window to first paint:          %8.1f ms median of %zu starts\n", a / 1000, program.size());
    std::printf("minimal Qt main window to first paint: %6.1f ms median of %zu starts\n", b / 1000, minimal.size());
    std::printf("  ratio: %.2f (target within 1.5)\n", a / b);
    return 0;
}
