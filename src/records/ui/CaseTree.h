#pragma once
// The main window's case tree: filling it from a list of case ids (by
// category or as a list, in one of five orders), finding and counting its
// nodes, the "显示样式" and refresh commands, and "显示全部卦例", which reads
// every case on a worker thread with its own read-only connection while the
// window stays usable. The loading mark (the tree's "Tag" property, 1 while a
// fill or the loader runs) makes the case commands refuse meanwhile.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "records/CaseTree.h"

class QAction;
class QObject;
class QTreeWidgetItem;
class TFrmMain;

// Picture numbers of the nodes.
enum CaseNodeImage : int { kImageFemale = 0, kImageMale = 1, kImageCategory = 2, kImageSelected = 4 };

void RebuildCaseTree(TFrmMain& w, const std::vector<int>& ids);
// The window's side of collecting: the caption "数据处理....." and the
// category list of the store around the core's CollectCaseItems (error as it
// says: set on a failure, and beside a true result when damaged pages kept
// some cases from being read).
bool CollectCaseItems(TFrmMain& w, const std::vector<int>& ids, int sortMode, std::vector<TCusTreeItem>& items,
                      std::vector<std::string>& categories, std::string& error);
// Replaces the tree's content; false when the window began closing meanwhile.
bool FillCaseTree(TFrmMain& w, const std::vector<TCusTreeItem>& items, const std::vector<std::string>& categories);
std::vector<int> CaseIdsInTree(TFrmMain& w);
QTreeWidgetItem* FindCaseNode(TFrmMain& w, int id);
void CategoryNodes(TFrmMain& w, QStringList& texts, std::vector<QTreeWidgetItem*>& nodes);
QTreeWidgetItem* ReloadCaseTree(TFrmMain& w, std::vector<int> shownIds, const std::vector<int>& newIds,
                                int selectId);
void UpdateCaseCount(TFrmMain& w, int n);

// The case id a node holds, -1 for a category node.
int CaseIdOf(const QTreeWidgetItem* node);
// The id of the selected case node of the current view, or -1.
int SelectedCaseId(TFrmMain& w);
// The category node with exactly this text; a new one at the end when create is set.
QTreeWidgetItem* CategoryNode(TFrmMain& w, const QString& name, bool create);
// A case node under parent (at the top level when null), at the end.
QTreeWidgetItem* AddCaseNode(TFrmMain& w, QTreeWidgetItem* parent, const QString& text, bool male, int id);
// Gives a case node the picture of the querent's sex.
void SetCaseNodeImage(QTreeWidgetItem* node, bool male);

// The loading mark.
bool CaseTreeLoading(const TFrmMain& w);
// Shows "请等待案例加载完毕！" and returns true while the tree loads.
bool RefuseWhileLoading(TFrmMain& w);

// Runs work on a worker thread while the event loop goes on turning here, so
// that reading every case does not freeze the window; the user's input waits
// until it is done. The work may not touch a window, nor anything the events
// that still arrive (paints, timers, a close) use, and hands cancel to its
// scan. False when the work was cancelled (the window closing): the caller
// then does nothing more (TFrmMain::RunOffGuiThread).
bool RunOffGuiThread(const std::function<void(const std::atomic<bool>& cancel)>& work);

// The commands of the tree's popup.
void ShowStyleClick(TFrmMain& w, QAction* item);
void N28Click(TFrmMain& w);        // "刷新显示"
void pop_s_fullClick(TFrmMain& w); // "显示全部卦例"
// The loader of "显示全部卦例", on its worker thread: reads every case from
// lastId down and hands the items to target's (the GUI) thread for the fill.
void LoadCasesThreadProc(TFrmMain* w, QObject* target, int lastId, int sortMode, std::vector<std::string> classes);
// Waits until a running loader has ended (it checks StopLoading between cases).
void WaitForCaseLoader(TFrmMain& w);
// For a close that goes ahead: stops a running load or fill, waits for its
// worker and clears the loading mark, so that the open case can still be saved.
void StopCaseLoading(TFrmMain& w);

// The first fill when the window is shown: the 1000 highest ids, and the hint
// in front of the comment when there are more.
void FirstCaseTreeFill(TFrmMain& w);

// Builds the tree's popup menu and connects the tree's commands.
void InstallCaseTree(TFrmMain& w);
