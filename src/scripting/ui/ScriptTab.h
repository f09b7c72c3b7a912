#pragma once
// The main window's page "解释程序": the list of the user's scripts with its
// commands (new, edit, external editor, rename, delete, import), the run of
// the ticked scripts over the current chart with its progress and cancel,
// and the output box RedtParser with the banners of the scripts in red.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "scripting/ScriptManage.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TFrmMain;

class TScriptTab : public QObject {
    Q_OBJECT
public:
    explicit TScriptTab(TFrmMain& w);

    QToolButton* ToolButton1 = nullptr;  // "开始解释"
    QTreeWidget* ListScript = nullptr;   // columns "脚本", "ID"; check boxes tick scripts for a run
    QTextEdit* RedtParser = nullptr;     // the output
    QWidget* PanProcess = nullptr;       // shown while scripts run
    QProgressBar* ProgScript = nullptr;
    QPushButton* BtoProCan = nullptr;    // "取消"
    QLabel* LabStop = nullptr;           // a script that does not answer "取消"

    // Rows from the script list (the start-up listing calls it).
    void ShowList(const std::vector<TScriptItem>& items);
    // The row of a script, or null.
    QTreeWidgetItem* Row(const QString& name) const;
    // The script file of a name.
    std::string ScriptPath(const QString& name) const;
    bool Running() const { return running_; }
    // Ends the filling of RedtParser early (closing the window calls it).
    void StopShowing() { stopShowing_ = true; }

    // Opens the editor modally on a script file.
    void EditScript(const QString& name);

public slots:
    void MenuItem43Click();  // "新建"
    void MenuItem44Click();  // "编辑" and double click
    void MenuItem45Click();  // "调用《记事本》编辑": the desktop's editor
    void MenuItem47Click();  // "修改名称"
    void MenuItem48Click();  // "删除脚本"
    void MenuItem50Click();  // "导入脚本文件"
    // "开始解释": false when nothing ran, a script failed or the run was
    // stopped. The scripts run on the window's script thread; the window
    // answers meanwhile, and this returns when they are done.
    bool RunScripts();
    void BtoProCanClick();   // "取消"

private:
    QTreeWidgetItem* selectedRow() const;
    QTreeWidgetItem* addRow(const QString& name, int slot);
    // Lists the scripts as the list file has them now (another running copy
    // may have added, renamed or deleted some): the rows that stay keep their
    // place and tick, new slots are added at the end.
    void reloadList(MScriptManage& scripts);
    // The name box of "新建" and "修改名称": false when cancelled or refused
    // (with its message).
    bool askName(const QString& caption, const QString& prompt, QString& name);
    MScriptManage& list();
    void showCancelled();
    // Fills RedtParser piece by piece, the window answering between pieces;
    // "取消" or closing the window ends it early (with a note of what was not
    // shown). False when ended early.
    bool showOutput(const struct ShownOutput& out);

    TFrmMain& w_;
    bool running_ = false;
    bool showing_ = false, stopShowing_ = false;
    QElapsedTimer stopAsked_;  // since "取消" during the run
    std::unique_ptr<MScriptManage> own_;  // only without the program-wide list
};

// The tab of a main window (built by InstallScriptCommands).
TScriptTab* ScriptTab(TFrmMain& w);
// Builds the tab's controls into TabScript and connects PMenuScript.
void InstallScriptTab(TFrmMain& w);
