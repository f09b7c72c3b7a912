#pragma once
// The case tree's search and category commands: "条件查找" (Ctrl+F) with the
// criteria kept between searches, "模糊查找" with keywords, the result list
// that puts the found cases into the tree and opens the chosen one, and
// "编辑类别".
#include <vector>

#include "records/CaseSearch.h"

class TFrmMain;

// The window's criteria, kept from one criteria search to the next.
CaseCriteria& SearchCriteria(TFrmMain& w);

void pop_searchClick(TFrmMain& w);  // "条件查找"
void N21Click(TFrmMain& w);         // "模糊查找"
// The result list of hits; the chosen case (and with "全部显示到列表" every
// hit) goes into the tree, and the chosen case is opened.
void ShowSearchResults(TFrmMain& w, const std::vector<int>& hits);
void N29Click(TFrmMain& w);         // "编辑类别"

void InstallCaseSearchCommands(TFrmMain& w);
