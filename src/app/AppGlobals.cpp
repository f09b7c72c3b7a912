#include "app/AppGlobals.h"

#include <dlfcn.h>

#include <QApplication>
#include <QFont>
#include <QStringList>
#include <clocale>
#include <memory>
#include <string>

#include "calendar/AppSpace.h"
#include "chart/ui/QtSurface.h"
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
    // The picture's table of faces, so the windows and the picture agree.
    for (const char* name : {"宋体", "黑体"})
        QFont::insertSubstitution(QString::fromUtf8(name), QtSurface::FamilyFor(name));
    // The program's texts are Simplified Chinese. Where the interface face
    // has no Chinese, fontconfig picks one by the desktop's language: the
    // Traditional or Japanese form of the same font under zh_TW, zh_HK or
    // ja_JP, whose glyphs differ and which loses characters from printed
    // PDFs' text. The Simplified face comes first instead, whatever the locale.
    // HarfBuzz, which shapes every text, takes its language from LC_CTYPE
    // once, on first asking, and gives Chinese text that region's forms: the
    // Traditional glyphs of the Simplified face under zh_TW, glyphs that a
    // PDF's text then names as other characters (radicals) or not at all.
    // It is asked here first, under the plain "C" locale, so it answers no
    // language whatever the desktop's.
    using LanguageOf = const void* (*)();
    if (auto defaultLanguage = reinterpret_cast<LanguageOf>(::dlsym(RTLD_DEFAULT, "hb_language_get_default"))) {
        const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
        std::setlocale(LC_CTYPE, "C");
        defaultLanguage();
        std::setlocale(LC_CTYPE, ctype.c_str());
    }
    QFont f = QApplication::font();
    QStringList families = f.families();
    if (families.isEmpty()) families << f.family();
    const QString simplified = QtSurface::FamilyFor("黑体");
    if (!families.contains(simplified)) {
        families << simplified;
        f.setFamilies(families);
        QApplication::setFont(f);
    }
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
