#include "scripting/ui/ScriptCommands.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QInputDialog>
#include <QObject>
#include <memory>

#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "common/AppDir.h"
#include "scripting/ui/ScriptTab.h"

namespace {

QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

// What the main window keeps for its scripts; lives as long as the window.
class ScriptState : public QObject {
public:
    explicit ScriptState(TFrmMain& w)
        : QObject(&w), machine(AppRandom()), host(&w, &cancel) {
        setObjectName(kName);
        machine.SetHost(&host);
    }
    static constexpr const char* kName = "ScriptState";

    bool cancel = false;
    MLuaMachine machine;
    QtScriptHost host;
    std::vector<TScriptItem> listed;
    std::function<void(const std::vector<TScriptItem>&)> show;
};

ScriptState& StateOf(TFrmMain& w) {
    auto* found = w.findChild<QObject*>(QString::fromLatin1(ScriptState::kName), Qt::FindDirectChildrenOnly);
    if (!found) found = new ScriptState(w);
    return *static_cast<ScriptState*>(found);
}

}  // namespace

bool AskTextBox(QWidget* parent, const QString& caption, const QString& prompt, QString& value) {
    QInputDialog box(parent);
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(value);
    box.setOkButtonText(QString::fromUtf8("确定"));
    box.setCancelButtonText(QString::fromUtf8("取消"));
    box.setInputMode(QInputDialog::TextInput);
    if (box.exec() != QDialog::Accepted) return false;
    value = box.textValue();
    return true;
}

bool QtScriptHost::InputText(const std::string& caption, const std::string& prompt, std::string& value) {
    QString text;
    if (!AskTextBox(parent_, U(caption), U(prompt), text)) return false;
    value = text.toStdString();
    return true;
}

bool QtScriptHost::KeepRunning() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !(cancel_ && *cancel_);
}

MLuaMachine& ScriptMachine(TFrmMain& w) { return StateOf(w).machine; }

bool& ScriptCancel(TFrmMain& w) { return StateOf(w).cancel; }

const std::vector<TScriptItem>& ListedScripts(TFrmMain& w) { return StateOf(w).listed; }

void SetScriptListView(TFrmMain& w, std::function<void(const std::vector<TScriptItem>&)> show) {
    StateOf(w).show = std::move(show);
}

void ListScripts(TFrmMain& w) {
    ScriptState& s = StateOf(w);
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
