#include <QDir>
#include <exception>

#include "app/AppGlobals.h"
#include "app/FirstPaintProbe.h"
#include "app/FrmMain.h"
#include "app/HexApplication.h"
#include "app/MessageBox.h"
#include "common/AppDir.h"

int main(int argc, char** argv) {
    // Publish the text boxes on the accessibility bus, so the voice reader can read them.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    THexApplication app(argc, argv);
    app.setApplicationName(QString::fromUtf8(kApplicationTitle));
    app.setApplicationDisplayName(QString::fromUtf8(kApplicationTitle));
    // Everything the program reads and writes lies under its own folder.
    hex::SetAppDir(QDir(QCoreApplication::applicationDirPath()).absolutePath().toStdString());

    int rc = 0;
    try {
        GlobalObjectsScope services;
        TFrmMain w;
        FrmMain = &w;
        hexprobe::WatchFirstPaint(&w);
        w.show();
        rc = app.exec();
        FrmMain = nullptr;
        if (app.ExceptionSeen()) rc = THexApplication::kExceptionExitCode;
    } catch (const std::exception& e) {
        FrmMain = nullptr;
        hex::ShowExceptionBox(QString::fromUtf8(e.what()));
        rc = THexApplication::kExceptionExitCode;
    } catch (...) {
        FrmMain = nullptr;
        hex::ShowExceptionBox(QString());
        rc = THexApplication::kExceptionExitCode;
    }
    return rc;
}
