#pragma once
// The main window's casting commands whose dialogs give the lines themselves:
// coins (method 0), the hexagram name (2), trigrams (5), random codes (6) and
// the main/changed pair (7). Each shows its dialog modally; on acceptance it
// fills CurRecord's line strings, the method and the window's CastMethodName,
// and applies the cast.
class TFrmMain;

void CastByCoins(TFrmMain& w);   // TFrmMain::CastByCoins
void CastByName(TFrmMain& w);    // TFrmMain::CastByName
void CastOther(TFrmMain& w);     // TFrmMain::CastOther
void CastRandom(TFrmMain& w);    // TFrmMain::CastRandom
void CastDouble(TFrmMain& w);    // TFrmMain::CastDouble
// TFrmMain::FillRandomCodes: refills the window's RandomStock with 100
// distinct codes once it has run empty.
void FillRandomCodes(TFrmMain& w);

// Registers the five commands with the Cast button.
void InstallLineCastCommands(TFrmMain& w);
