#pragma once
#include <QMainWindow>

// The main window of the workbench. Subsystems extend it with their commands.
class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmMain(QWidget* parent = nullptr);
    ~TFrmMain() override;
};

// The application title shown in the main window's caption and message boxes.
extern const char* const kApplicationTitle;
