// The yardstick of the start-up benchmark: the least a Qt main window needs
// (a menu bar and a text box), linked against Qt Widgets alone and reporting
// its first painted frame the way the program does.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTextEdit>

#include "app/FirstPaintProbe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow w;
    w.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Quit"), &app, &QApplication::quit);
    w.setCentralWidget(new QTextEdit);
    w.resize(1280, 800);  // the size of the program's window in its shipped settings
    hexprobe::WatchFirstPaint(&w);
    w.show();
    return app.exec();
}
