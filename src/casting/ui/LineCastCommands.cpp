// The main window's commands for the casting methods whose dialogs name the
// hexagram or toss for it: coins, name, trigrams, random and main/changed.
// Each shows its dialog modally and, only when the user accepts it, writes the
// line strings into CurRecord and applies the cast; closing a dialog in any
// other way leaves CurRecord and the chart as they were.
#include <QString>
#include <string>
#include <string_view>

#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "casting/CastRules.h"
#include "casting/ui/LineCastCommands.h"
#include "casting/ui/CastMethods.h"
#include "casting/ui/FrmDoubleGua.h"
#include "casting/ui/FrmGName.h"
#include "casting/ui/FrmGua.h"
#include "casting/ui/FrmGuaOther.h"
#include "casting/ui/FrmRandomGua.h"
#include "chart/NumberRules.h"

namespace {

void applyLines(TFrmMain& w, int method, const std::string& mainLines, const std::string& changedLines) {
    CurRecord.cast.mainLines = mainLines;
    CurRecord.cast.changedLines = changedLines;
    CurRecord.cast.method = static_cast<uint8_t>(method);
    w.CastMethodName = std::string(casting::CastMethodName(method));
    w.ApplyCast();
}

}  // namespace

void CastByCoins(TFrmMain& w) {
    std::string mainLines, changedLines;
    {
        TFrmGua dialog(&w);
        dialog.exec();
        if (!dialog.Accepted) return;
        mainLines = dialog.MainLines;
        changedLines = dialog.ChangedLines;
    }
    applyLines(w, casting::kCastCoins, mainLines, changedLines);
}

void CastByName(TFrmMain& w) {
    std::string mainLines, changedLines;
    {
        TFrmGName dialog(&w);
        if (dialog.exec() != QDialog::Accepted) return;
        mainLines = dialog.MainLines;
        changedLines = dialog.ChangedLines;
    }
    applyLines(w, casting::kCastName, mainLines, changedLines);
}

void CastOther(TFrmMain& w) {
    std::string mainLines, changedLines;
    {
        TFrmGuaOther dialog(&w);
        dialog.exec();
        if (!dialog.Accepted) return;
        mainLines = dialog.MainLines;
        changedLines = dialog.ChangedLines;
    }
    applyLines(w, casting::kCastOther, mainLines, changedLines);
}

void FillRandomCodes(TFrmMain& w) {
    // Only an empty stock is refilled, so a hundred casts use a hundred
    // distinct codes before any can come again.
    if (!w.RandomStock.empty()) return;
    casting::RandomCodeStock stock;
    stock.FillRandomCodes(AppRandom());
    w.RandomStock = stock.Codes();
}

void CastRandom(TFrmMain& w) {
    {
        TFrmRandomGua dialog(&w);
        if (dialog.exec() != QDialog::Accepted) return;
    }
    FillRandomCodes(w);
    const int code = w.RandomStock.back();
    w.RandomStock.pop_back();
    std::string mainLines, changedLines, error;
    if (!NumberToGua(code, mainLines, changedLines, error)) return;
    applyLines(w, casting::kCastRandom, mainLines, changedLines);
}

void CastDouble(TFrmMain& w) {
    std::string mainLines, changedLines;
    {
        TFrmDoubleGua dialog(&w);
        if (dialog.exec() != QDialog::Accepted) return;
        mainLines = dialog.MainLines;
        changedLines = dialog.ChangedLines;
    }
    applyLines(w, casting::kCastDouble, mainLines, changedLines);
}

void InstallLineCastCommands(TFrmMain&) {
    RegisterCastMethod(casting::kCastCoins, CastByCoins);
    RegisterCastMethod(casting::kCastName, CastByName);
    RegisterCastMethod(casting::kCastOther, CastOther);
    RegisterCastMethod(casting::kCastRandom, CastRandom);
    RegisterCastMethod(casting::kCastDouble, CastDouble);
}
