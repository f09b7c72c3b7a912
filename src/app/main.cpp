#include <QApplication>
#include <QDir>

#include "app/FrmMain.h"
#include "common/AppDir.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QString::fromUtf8(kApplicationTitle));
    hex::SetAppDir(QDir(QCoreApplication::applicationDirPath()).absolutePath().toStdString());
    TFrmMain w;
    w.show();
    return app.exec();
}
