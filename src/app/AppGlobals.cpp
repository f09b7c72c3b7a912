#include "app/AppGlobals.h"

#include <QApplication>
#include <QFont>
#include <memory>

#include "calendar/AppSpace.h"
#include "casting/StrokeLength.h"
#include "records/RecordBase.h"
#include "scripting/ScriptManage.h"
#include "ui/UiFont.h"
#include "ui/WindowPlacement.h"

MRecordBase* RecordBase = nullptr;
MStrokeLength* StrokeLength = nullptr;

MAppSpace::MAppTools* AppTools = nullptr;
MScriptManage* ScriptManage = nullptr;
TFrmMain* FrmMain = nullptr;
TRecordData CurRecord;

const MStrokeLength& StrokeTable() {
    static const MStrokeLength own;
    return StrokeLength ? *StrokeLength : own;
}

hex::Random& AppRandom() {
    static hex::Random random;
    return random;
}

namespace {

// The service objects, one member per object in the order they are built.
// Subsystems that bring a service object add its member here, in its place.
struct ServiceObjects {
    std::unique_ptr<MRecordBase> recordBase;  // 1. the case store
    std::unique_ptr<MStrokeLength> strokeLength;  // 2. the stroke-count table
    std::unique_ptr<MUiFont> uiFont;  // 3. the interface font scaler
    std::unique_ptr<MAppSpace::MAppTools> appTools;  // 4. the custom place
    std::unique_ptr<MScriptManage> scriptManage;  // 5. the script list
};

std::unique_ptr<ServiceObjects>& servicesRef() {
    static std::unique_ptr<ServiceObjects> s;
    return s;
}

std::vector<std::string>& logRef() {
    static std::vector<std::string> log;
    return log;
}

}  // namespace

const std::vector<std::string>& GlobalObjectsLog() { return logRef(); }

void InstallCjkFontSubstitutes() {
    QFont::insertSubstitution(QString::fromUtf8("宋体"), QStringLiteral("Noto Serif CJK SC"));
    QFont::insertSubstitution(QString::fromUtf8("黑体"), QStringLiteral("Noto Sans CJK SC"));
}

void InitGlobalObjects() {
    auto& s = servicesRef();
    if (s) return;
    InstallCjkFontSubstitutes();
    s = std::make_unique<ServiceObjects>();
    ClearRecordData(CurRecord);

    s->recordBase = std::make_unique<MRecordBase>();
    RecordBase = s->recordBase.get();
    logRef().push_back("+MRecordBase");

    s->strokeLength = std::make_unique<MStrokeLength>();
    StrokeLength = s->strokeLength.get();
    logRef().push_back("+MStrokeLength");

    s->uiFont = std::make_unique<MUiFont>();
    UiFont = s->uiFont.get();
    logRef().push_back("+MUiFont");
    // Placement first: the font's hook, installed after it, runs before it
    // and gives the window the size it is then placed with.
    hex::InstallWindowPlacement(qApp);
    InstallUiFontHook(qApp);

    s->appTools = std::make_unique<MAppSpace::MAppTools>();
    AppTools = s->appTools.get();
    logRef().push_back("+MAppTools");

    s->scriptManage = std::make_unique<MScriptManage>();
    ScriptManage = s->scriptManage.get();
    logRef().push_back("+MScriptManage");
}

void FreeGlobalObjects() {
    auto& s = servicesRef();
    if (!s) return;
    ScriptManage = nullptr;
    s->scriptManage.reset();
    logRef().push_back("-MScriptManage");

    AppTools = nullptr;
    s->appTools.reset();
    logRef().push_back("-MAppTools");

    UiFont = nullptr;
    s->uiFont.reset();
    logRef().push_back("-MUiFont");

    StrokeLength = nullptr;
    s->strokeLength.reset();
    logRef().push_back("-MStrokeLength");

    RecordBase = nullptr;
    s->recordBase.reset();
    logRef().push_back("-MRecordBase");

    s.reset();
    ClearRecordData(CurRecord);
}
