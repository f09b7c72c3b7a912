#pragma once
// The main window's cast time and place commands: the button "时间", the menu
// items "经纬度设置" and "反推八字", and the main window's own copy of the cast
// time (CastTimeClock / CastTimeCorrected) kept in step with CurRecord.
#include <array>

struct TimeCastParams;
class TFrmMain;

// Connects BtnTime, N2 and N7 and enables them; refreshes the cast time once
// the window has run its start-up.
void InstallCastTimeCommands(TFrmMain& w);

// TFrmMain::UpdateCastTime: recomputes the window's cast time from CurRecord
// (the solar date of the entered date, corrected as `idate` in dat/set.ini
// asks, with the seconds of the time-cast options). The arrays change only on
// success; a failure marks the cast time invalid until the next success.
bool UpdateCastTime(TFrmMain& w);
// Makes CurRecord's entered date (with `seconds`) the date of the time-cast
// options and recomputes the window's cast time from it (UpdateCastTime's result).
bool TakeCastTimeFromRecord(TFrmMain& w, int seconds);
// Whether the window's cast time belongs to CurRecord's present date. A cast
// that reads CastTimeClock / CastTimeCorrected runs only when this holds.
bool CastTimeValid(const TFrmMain& w);
// CastTimeValid, telling the user to set the time again when it does not hold.
bool CheckCastTime(TFrmMain& w);

// The time cast's options of the window (entered date, seconds, flags).
TimeCastParams& MainTimeCastParams(TFrmMain& w);
// The remembered pillar choices of the reverse search (year, month, day, hour).
std::array<int, 4>& RememberedPillars(TFrmMain& w);

// TFrmMain::BtnTimeClick ("时间"): the cast-time dialog.
void BtnTimeClick(TFrmMain& w);
// TFrmMain::N2Click ("经纬度设置"): the place table editor.
void N2Click(TFrmMain& w);
// TFrmMain::N7Click ("反推八字"): a date from four pillars becomes the cast date.
void N7Click(TFrmMain& w);
