#include <QDir>
#include <QTimer>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>
#ifdef HEX_WARM_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include "app/AppGlobals.h"
#include "app/FirstPaintProbe.h"
#include "app/FrmMain.h"
#include "app/HexApplication.h"
#include "app/SingleInstance.h"
#include "common/AppDir.h"
#include "ui/MessageBox.h"

namespace {

// Reading the system's font configuration is the longest single step before
// the window can measure its first text, and it needs nothing of ours: it
// runs beside the start of the application and is waited for before the
// window is built, so no two threads ever load it at the same time.
class FontConfigWarmUp {
public:
    FontConfigWarmUp() {
#ifdef HEX_WARM_FONTCONFIG
        // Qt takes a launcher's start-up notice out of the environment while it
        // connects to the display; the configuration reads the environment, which
        // must not change under it, so then it is read in turn as before.
        if (qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID") || qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"))
            return;
        // The start-up benchmark times the start without the thread too.
        if (hexprobe::StartTimed() && qEnvironmentVariableIsSet("HEXLORE_BENCH_NO_FONT_THREAD")) return;
        try {
            thread_ = std::thread([] { FcInit(); });
        } catch (const std::system_error&) {
            // No thread to spare: Qt reads the configuration when it needs it.
        }
#endif
    }
    ~FontConfigWarmUp() { Wait(); }
    void Wait() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    // Publish the text boxes on the accessibility bus, so the voice reader can read them.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    FontConfigWarmUp fontConfig;
    THexApplication app(argc, argv);
    // Everything the program reads and writes lies under its own folder.
    hex::SetAppDir(QDir(QCoreApplication::applicationDirPath()).absolutePath().toStdString());
    // One copy per data folder: a second start brings the running window
    // forward and ends before it has touched anything.
    TSingleInstance instance(hex::AppDir());
    switch (instance.Claim()) {
        case TSingleInstance::Start::First:
            break;
        case TSingleInstance::Start::Raised:
            return 0;
        case TSingleInstance::Start::AlreadyRunning:
            hex::ShowPlainMessage(nullptr, QString::fromUtf8(TSingleInstance::AlreadyRunningText()));
            return 0;
    }

    // An exception that reaches this far (the window could not even be built)
    // is shown; the program still ends normally.
    int rc = 0;
    try {
        GlobalObjectsScope services;
        fontConfig.Wait();
        TFrmMain w;
        FrmMain = &w;
        w.SetEndsApplication(true);
        int raisedFd = hexprobe::TakeReportFd(hexprobe::kRaisedFdVariable);
        instance.OnRaise = [&w, &raisedFd] {
            const bool raised = TSingleInstance::BringForward(&w);
            if (raisedFd >= 0) {
                const QByteArray line = QByteArrayLiteral("raised visible=") + (w.isVisible() ? "1" : "0") +
                                        " minimized=" + (w.isMinimized() ? "1" : "0") +
                                        " active=" + (w.isActiveWindow() ? "1" : "0");
                hexprobe::ReportLine(std::exchange(raisedFd, -1), line);
            }
            return raised;
        };
        hexprobe::WatchFirstPaint(&w);
        // The start-up steps do their work after the first frame, in their
        // order; the frame that shows a step's work is out on the turn after it.
        auto reportAfterStep = [&w](const char* variable, int order) {
            if (const int fd = hexprobe::TakeReportFd(variable); fd >= 0)
                w.AddStartupStep(order, [&w, fd] {
                    w.AfterFirstPaint([&w, fd] { QTimer::singleShot(0, &w, [fd] { hexprobe::ReportNow(fd); }); });
                });
        };
        // The newest cases in the tree; and the settled window, after every step.
        reportAfterStep(hexprobe::kTreeFilledFdVariable, TFrmMain::kStartCaseTree + 1);
        reportAfterStep(hexprobe::kSettledFdVariable, std::numeric_limits<int>::max());
        w.show();
        rc = app.exec();
        instance.OnRaise = nullptr;
        FrmMain = nullptr;
    } catch (const std::exception& e) {
        FrmMain = nullptr;
        hex::ShowExceptionBox(QString::fromUtf8(e.what()));
    } catch (...) {
        FrmMain = nullptr;
        hex::ShowExceptionBox(QString());
    }
    return rc;
}
