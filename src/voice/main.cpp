#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QString::fromUtf8("语音助手"));
    w.resize(480, 320);
    w.show();
    return app.exec();
}
