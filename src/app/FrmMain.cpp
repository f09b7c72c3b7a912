#include "app/FrmMain.h"

const char* const kApplicationTitle = "Brennic六爻 3.9 ";

TFrmMain::TFrmMain(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QString::fromUtf8(kApplicationTitle));
    resize(1024, 720);
}

TFrmMain::~TFrmMain() = default;
