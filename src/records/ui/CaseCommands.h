#pragma once
// The main window's commands on stored cases: saving the current case (new
// or stored), opening, deleting and moving a case of the tree, starting a
// new case, the six data commands of "文件(&F)" (restore, backup, delete all,
// compaction, import, export), and offering to save an edited comment before
// a cast, another case or closing takes its place.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class TFrmMain;

// The open case: the case shown is a stored one and saving updates it.
extern bool CaseOpen;
extern int CurCaseId;
extern std::string CurCommentPath;

// Where the commands meet the user or the system outside the window; the
// defaults show the real dialogs, tests put answers in their place.
struct CaseCommandHooks {
    // A folder ("" when cancelled).
    std::function<QString(QWidget* parent, const QString& caption)> chooseFolder;
    // The database file to import ("" when cancelled).
    std::function<QString(QWidget* parent)> chooseImportFile;
    // A line of text; false when cancelled.
    std::function<bool(QWidget* parent, const QString& caption, const QString& prompt, QString& text)> inputQuery;
    // The category of a new case (TFrmFenLei); false when cancelled.
    std::function<bool(QWidget* parent, const QStringList& classes, QString& chosen)> pickCategory;
    // The categories to export (TFrmExportClass), ticked ones in list order; false when not OK.
    std::function<bool(QWidget* parent, const QStringList& classes, QStringList& chosen)> pickExportClasses;
    // Shows a folder in the desktop's file manager; false when the desktop
    // has nothing to show it with.
    std::function<bool(const QString& folder)> openFolder;
    // Ends the program at once, without the close steps (the store changed
    // under the running window).
    std::function<void()> exitProgram;
    // Local time for the backup and export names.
    std::function<QDateTime()> now;
};
CaseCommandHooks& CaseHooks();

// Saves the current case: updates the open stored case, or asks for a
// category and inserts a new one.
void SaveCase(TFrmMain& w);
// The comment editor's plain text as stored beside the case (no single quotes).
std::string CommentText(TFrmMain& w);

void pop_ming_paiClick(TFrmMain& w);     // open the selected case
void pop_ming_deleteClick(TFrmMain& w);  // delete the selected case
// Rebuilds the "移动到" sub-menu for the selected case node.
void TreeMouseDown(TFrmMain& w);
void MoveCaseClick(TFrmMain& w, const QString& target);
void BtoNewGuaClick(TFrmMain& w);
// The case shown is no stored one any more (its row is gone): saving it
// inserts a new case.
void CloseOpenCase(TFrmMain& w);

void filesendClick(TFrmMain& w);    // restore
void fileImportClick(TFrmMain& w);  // backup
void N14Click(TFrmMain& w);         // delete all
void N30Click(TFrmMain& w);         // compaction
void db1Click(TFrmMain& w);         // import
void db2Click(TFrmMain& w);         // export

// Connects the commands, opens the store and fills the tree at start-up,
// and offers the comment at close.
void InstallCaseCommands(TFrmMain& w);
