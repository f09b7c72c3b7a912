#pragma once
// The main window's side of the scripting: the window's script machine, the
// input box scripts ask through, the stop request of a run, and the start-up
// listing of the scripts in script/script.ini. The script tab (editor, list,
// run command) builds on these.
#include <functional>
#include <string>
#include <vector>

#include "scripting/LuaMachine.h"
#include "scripting/ScriptManage.h"

class QString;
class QWidget;
class TFrmMain;

// The input box of the scripts and of the script tab: caption, prompt and the
// initial text in `value`; Chinese buttons. False when cancelled.
bool AskTextBox(QWidget* parent, const QString& caption, const QString& prompt, QString& value);

// The input box of 输入 and 输入数字 (modal, Chinese buttons), and the event
// pump that keeps the window alive while a script runs.
class QtScriptHost : public ScriptHost {
public:
    explicit QtScriptHost(QWidget* parent, const bool* cancel = nullptr) : parent_(parent), cancel_(cancel) {}
    bool InputText(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool KeepRunning() override;

private:
    QWidget* parent_;
    const bool* cancel_;
};

// The window's script machine (built with the window, seeding AppRandom()).
MLuaMachine& ScriptMachine(TFrmMain& w);
// ScriptCancel: set to stop the running script; a run clears it.
bool& ScriptCancel(TFrmMain& w);
// The scripts listed at start-up, in slot order.
const std::vector<TScriptItem>& ListedScripts(TFrmMain& w);
// Shows the listed scripts (the script tab sets it; each listing calls it).
void SetScriptListView(TFrmMain& w, std::function<void(const std::vector<TScriptItem>&)> show);
// Opens ScriptManage on AppDir + "script/" and lists every readable slot.
void ListScripts(TFrmMain& w);

// Builds the window's script state and its script tab, and registers the
// start-up listing.
void InstallScriptCommands(TFrmMain& w);
