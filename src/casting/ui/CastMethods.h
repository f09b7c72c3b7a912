#pragma once
// The main window's casting methods: each method's command registers itself
// here (from its subsystem's install function), and the Cast button "起卦"
// and the method picker run the command of the chosen method. A command shows
// its dialog; when the user accepts it, it fills CurRecord's line strings,
// sets `method` and the window's CastMethodName, and calls TFrmMain::ApplyCast.
#include <QDialog>
#include <functional>

class TFrmMain;

using CastMethodCommand = std::function<void(TFrmMain&)>;

// Registers (or, with an empty function, removes) the command of method 0..8;
// other codes are ignored.
void RegisterCastMethod(int method, CastMethodCommand run);
bool CastMethodRegistered(int method);
// Runs the command of `method`; a method with no command says so in a message
// box and returns false.
bool RunCastMethod(TFrmMain& w, int method);

// The Cast button (TFrmMain::BtnGuaStyleClick): the stored default method, or
// the picker when there is none; closing the picker casts nothing.
void CastButtonClick(TFrmMain& w);

// The method picker "起卦方式": its Tag is -1 until one of the nine buttons is
// pressed, then that button's method code.
class TFrmGuaStyle : public QDialog {
    Q_OBJECT
public:
    explicit TFrmGuaStyle(QWidget* parent = nullptr);
    int Tag = -1;

public slots:
    void BitBtn1Click();
};
