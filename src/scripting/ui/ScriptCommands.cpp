/*
 * Keeps the main window's script state in one QObject child of the window, found by its object
 * name and created on first use, so every accessor shares one worker, one stored listing and one
 * view callback. Listing reopens ScriptManage on the script folder when it exists, stores its
 * items and hands them to the view if one is set. Installing creates the state first, then the
 * script tab, then registers the listing as a start-up step.
 */
#include "scripting/ui/ScriptCommands.h"

#include <QInputDialog>
#include <QObject>
#include <memory>

#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "common/AppDir.h"
#include "scripting/ui/ScriptTab.h"
#include "scripting/ui/ScriptWorker.h"

namespace {

// What the main window keeps for its scripts; lives as long as the window.
class ScriptState : public QObject {
public:
    explicit ScriptState(TFrmMain& w) : QObject(&w), worker(new TScriptWorker(&w)) { setObjectName(kName); }
    static constexpr const char* kName = "ScriptState";

    TScriptWorker* worker;  // a child of the window
    std::vector<TScriptItem> listed;
    std::function<void(const std::vector<TScriptItem>&)> show;
};

ScriptState& StateOf(TFrmMain& w) {
    // Only direct children are searched, by name; the first call creates the state, and later
    // calls return that same object.
    auto* found = w.findChild<QObject*>(QString::fromLatin1(ScriptState::kName), Qt::FindDirectChildrenOnly);
    if (!found) found = new ScriptState(w);
    return *static_cast<ScriptState*>(found);
}

}  // namespace

void PrepareTextBox(QInputDialog& box, const QString& caption, const QString& prompt, const QString& value) {
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(value);
    box.setOkButtonText(QString::fromUtf8("确定"));
    box.setCancelButtonText(QString::fromUtf8("取消"));
    box.setInputMode(QInputDialog::TextInput);
}

bool AskTextBox(QWidget* parent, const QString& caption, const QString& prompt, QString& value) {
    QInputDialog box(parent);
    PrepareTextBox(box, caption, prompt, value);
    // On cancel, `value` keeps the caller's initial text.
    if (box.exec() != QDialog::Accepted) return false;
    value = box.textValue();
    return true;
}

TScriptWorker& ScriptWorker(TFrmMain& w) { return *StateOf(w).worker; }

MLuaMachine& ScriptMachine(TFrmMain& w) { return ScriptWorker(w).Machine(); }

std::atomic<bool>& ScriptCancel(TFrmMain& w) { return ScriptWorker(w).StopRequest(); }

const std::vector<TScriptItem>& ListedScripts(TFrmMain& w) { return StateOf(w).listed; }

void SetScriptListView(TFrmMain& w, std::function<void(const std::vector<TScriptItem>&)> show) {
    StateOf(w).show = std::move(show);
}

void ListScripts(TFrmMain& w) {
    ScriptState& s = StateOf(w);
    // Cleared first, so without ScriptManage the view gets an empty list rather than the previous
    // one.
    s.listed.clear();
    if (ScriptManage) {
        ScriptManage->Open(hex::AppPath("script/"));
        s.listed = ScriptManage->ListItems();
    }
    if (s.show) s.show(s.listed);
}

void InstallScriptCommands(TFrmMain& w) {
    StateOf(w);
    InstallScriptTab(w);
    w.AddStartupStep(TFrmMain::kStartScripts, [&w] { ListScripts(w); });
}
