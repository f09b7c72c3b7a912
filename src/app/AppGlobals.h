#pragma once
// The program-wide objects of the main program. They are built once, after the
// application object and before the main window, in a fixed order, and
// destroyed in the reverse order after the main window has gone.
#include <string>
#include <vector>

#include "common/CaseRecord.h"
#include "common/Random.h"
#include "ui/UiFont.h"

class MRecordBase;
class MScriptManage;
class MStrokeLength;
class TFrmMain;
namespace MAppSpace {
class MAppTools;
}

// The case store (1st of the service objects).
extern MRecordBase* RecordBase;
// The stroke-count table (2nd of the service objects).
extern MStrokeLength* StrokeLength;
// The stroke table in use: the program's, or a table of its own when the
// service objects are not built (a lone dialog).
const MStrokeLength& StrokeTable();
// The interface font scaler (3rd of the service objects) is `UiFont`, declared
// with its class in ui/UiFont.h.
// The custom place (4th of the service objects).
extern MAppSpace::MAppTools* AppTools;
// The script list (5th of the service objects).
extern MScriptManage* ScriptManage;
// The main window, set by the entry while it exists.
extern TFrmMain* FrmMain;
// The case being cast, shown or edited.
extern TRecordData CurRecord;
// The program's one random generator; the main window seeds it from the clock.
hex::Random& AppRandom();

// Builds the service objects in their order (the case store, the stroke table,
// the font scaler, the custom place, the script list); each is built once.
// Also installs the hook that applies the font scaler to every window shown.
void InitGlobalObjects();
// Destroys them in the reverse order and clears CurRecord.
void FreeGlobalObjects();
// Names of the objects built and destroyed so far, in the order it happened
// ("+MUiFont", "-MUiFont"), so the order can be checked.
const std::vector<std::string>& GlobalObjectsLog();

// Maps the Windows font names the program's texts and settings use ("宋体",
// "黑体") to the installed CJK fonts. Called before any window is built.
void InstallCjkFontSubstitutes();

// InitGlobalObjects / FreeGlobalObjects as one scope.
class GlobalObjectsScope {
public:
    GlobalObjectsScope() { InitGlobalObjects(); }
    ~GlobalObjectsScope() { FreeGlobalObjects(); }
    GlobalObjectsScope(const GlobalObjectsScope&) = delete;
    GlobalObjectsScope& operator=(const GlobalObjectsScope&) = delete;
};
