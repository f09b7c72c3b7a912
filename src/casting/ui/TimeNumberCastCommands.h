#pragma once
// The main window's casting commands for the time and lifetime hexagram
// (method 1), numbers (3), characters (4) and three numbers (8), and the quick
// cast behind the button "速". Each method command shows its dialog modally;
// on acceptance it fills CurRecord's line strings and texts and the window's
// CastMethodName, and applies the cast.
#include <QDateTime>
#include <functional>

#include "casting/FastGua.h"
#include "casting/TimeCast.h"
#include "chart/NumberRules.h"

class TFrmMain;

// The options these casts keep in the main window between casts: they are the
// dialogs' initial contents.
struct TimeNumberCastState {
    ::TimeCastParams TimeCastParams;
    NumberCastParams NumCastParams{0, "2017", "6688", 0};
    ::HanZiCastParams HanZiCastParams;
    ::ThreeNumParams ThreeNumParams;
    MFastGua FastGua;                       // the quick-cast object
    CHexloreEx* FastGuaEngine = nullptr;    // what FastGua was attached to
    bool FastGuaAttached = false;
    std::function<QDateTime()> Now;         // the clock of the quick cast
};

// The state of a main window (made by InstallTimeNumberCommands).
TimeNumberCastState& TimeNumberState(TFrmMain& w);

void CastByTime(TFrmMain& w);        // TFrmMain::CastByTime
void CastByNumbers(TFrmMain& w);     // TFrmMain::CastByNumbers
void CastByCharacters(TFrmMain& w);  // TFrmMain::CastByCharacters
void CastThreeNumbers(TFrmMain& w);  // TFrmMain::CastThreeNumbers
// TFrmMain::BtoFastGuaClick: nothing while the button is hidden; otherwise a
// quick cast at the present moment, applied when it produced a chart.
void BtoFastGuaClick(TFrmMain& w);

// Registers the four method commands and connects the button "速".
void InstallTimeNumberCommands(TFrmMain& w);
