#pragma once
// The main window's side of the scripting: the window's script machine and
// the thread scripts run on, the input box scripts ask through, the stop
// request of a run, and the start-up listing of the scripts in
// script/script.ini. The script tab (editor, list, run command) builds on
// these.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "scripting/LuaMachine.h"
#include "scripting/ScriptManage.h"

class QInputDialog;
class QString;
class QWidget;
class TFrmMain;
class TScriptWorker;

// The input box of the scripts and of the script tab: caption, prompt and the
// initial text in `value`; Chinese buttons. False when cancelled.
bool AskTextBox(QWidget* parent, const QString& caption, const QString& prompt, QString& value);
// Sets up such a box (for a caller that keeps hold of it).
void PrepareTextBox(QInputDialog& box, const QString& caption, const QString& prompt, const QString& value);

// The window's script machine and its thread (built with the window).
TScriptWorker& ScriptWorker(TFrmMain& w);
MLuaMachine& ScriptMachine(TFrmMain& w);
// ScriptCancel: set to stop the running script; a run clears it.
std::atomic<bool>& ScriptCancel(TFrmMain& w);
// The scripts listed at start-up, in slot order.
const std::vector<TScriptItem>& ListedScripts(TFrmMain& w);
// Shows the listed scripts (the script tab sets it; each listing calls it).
void SetScriptListView(TFrmMain& w, std::function<void(const std::vector<TScriptItem>&)> show);
// Opens ScriptManage on AppDir + "script/" and lists every readable slot.
void ListScripts(TFrmMain& w);

// Builds the window's script state and its script tab, and registers the
// start-up listing.
void InstallScriptCommands(TFrmMain& w);
