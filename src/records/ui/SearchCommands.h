#pragma once
// The main window's side of the chart-condition search: the button
// "搜索爻卦" under the case tree, showing a found hit in the window, the
// kept conditions set up at start and the hits freed at close.
#include "records/SearchExt.h"

class TFrmMain;
class TFrmSearchExt;

// TFrmMain::BtnSearchBaZiClick: refuses while the case tree loads, else shows
// the search window modally over the kept conditions and hits.
void BtnSearchBaZiClick(TFrmMain& w);
// TFrmMain::OpenFoundCase: a hit of a saved case that still exists opens as
// that case; any other hit is charted as a new, unsaved cast.
void OpenFoundCase(TFrmMain& w, int source, const SearchHit& hit);
// The search window while it is open (null otherwise).
TFrmSearchExt* OpenSearchWindow();

void InstallSearchCommands(TFrmMain& w);
