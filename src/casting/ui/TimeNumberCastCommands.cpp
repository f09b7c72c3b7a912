/*
 * Runs the main window's time, number, character and three-number casts and its quick-cast button.
 * Their options sit in one TimeNumberCastState per window, held by a child QObject that
 * TimeNumberState finds by object name or creates, so each dialog reopens with the last entries. A
 * command shows its dialog on that state; numbers and characters then run their casting rule with
 * the window's corrected hour, and each accepted cast sets CastMethodName and calls ApplyCast
 * last. Lifetime and quick casts, which set a new date, copy it back into TimeCastParams through
 * followCastDate.
 */
#include "casting/ui/TimeNumberCastCommands.h"

#include <QObject>
#include <QToolButton>

#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "casting/CastRules.h"
#include "casting/ui/CastMethods.h"
#include "casting/ui/CastTimeCommands.h"
#include "casting/ui/FrmGTime.h"
#include "casting/ui/FrmHanZi.h"
#include "casting/ui/FrmNumGua.h"
#include "casting/ui/FrmThreeNum.h"
#include "common/AppDir.h"
#include "common/IniFile.h"
#include "ui/MessageBox.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Carries the state as a child of the window, so it lives and dies with it.
class StateHolder : public QObject {
public:
    explicit StateHolder(QObject* parent) : QObject(parent) {
        // This name is the key TimeNumberState looks up; if the two differ, every call makes a new
        // holder and the kept options are lost.
        setObjectName(QStringLiteral("TimeNumberCastState"));
    }
    TimeNumberCastState state;
};

void setMethodName(TFrmMain& w, int method) {
    const std::string_view name = casting::CastMethodName(method);
    w.CastMethodName.assign(name.data(), name.size());
}

// Element 3 of CastTimeCorrected is what the number and character rules receive as their hour.
int correctedHour(const TFrmMain& w) { return w.CastTimeCorrected[3]; }

// A cast that moved the cast date takes the window's cast time along, as the
// time button does, so the next time or number cast reads the same moment.
void followCastDate(TFrmMain& w, int seconds) {
    TimeCastParams& p = TimeNumberState(w).TimeCastParams;
    p.date = CurRecord.cast.date;
    // CurRecord.cast must already hold the new date; the seconds come separately and are narrowed
    // to int16_t.
    p.seconds = static_cast<int16_t>(seconds);
    p.lunar = CurRecord.cast.lunarInput;
    p.leap = CurRecord.cast.leapMonth;
    UpdateCastTime(w);
}

}  // namespace

TimeNumberCastState& TimeNumberState(TFrmMain& w) {
    // Only a direct child with this name counts; when none exists one is made on the spot, so the
    // state is there even before InstallTimeNumberCommands runs.
    auto* holder = w.findChild<StateHolder*>(QStringLiteral("TimeNumberCastState"), Qt::FindDirectChildrenOnly);
    if (!holder) holder = new StateHolder(&w);
    return holder->state;
}

void CastByTime(TFrmMain& w) {
    // Time, number and character casts stop here when CheckCastTime refuses; three-number casts
    // skip this check.
    if (!CheckCastTime(w)) return;
    TimeNumberCastState& st = TimeNumberState(w);
    TFrmGTime dlg(st.TimeCastParams, w.CastTimeClock, w.CastTimeCorrected);
    if (dlg.exec() != QDialog::Accepted) return;
    CastInput& cast = CurRecord.cast;
    // A lifetime result replaces the cast date with the dialog's clock fields 0..4, clears
    // lunarInput, leapMonth and the cast text and passes field 5 as the seconds; a time result
    // keeps the date and copies the hint text and date style.
    if (dlg.Lifetime) {
        w.CastMethodName = std::string(casting::kLifetimeMethodName);
        cast.castText.clear();
        cast.date = MDateRec{dlg.CastTimeClock[0], dlg.CastTimeClock[1], dlg.CastTimeClock[2], dlg.CastTimeClock[3],
                             dlg.CastTimeClock[4]};
        cast.lunarInput = 0;
        cast.leapMonth = 0;
        followCastDate(w, dlg.CastTimeClock[5]);
    } else {
        setMethodName(w, casting::kCastTime);
        cast.castText = st.TimeCastParams.hintText;
        cast.timeStyle = st.TimeCastParams.dateStyle;
    }
    cast.mainLines = dlg.MainLines;
    cast.changedLines = dlg.ChangedLines;
    w.ApplyCast();
}

void CastByNumbers(TFrmMain& w) {
    if (!CheckCastTime(w)) return;
    TimeNumberCastState& st = TimeNumberState(w);
    {
        TFrmNumGua dlg(st.NumCastParams);
        if (dlg.exec() != QDialog::Accepted) return;
    }
    std::string error;
    // The rule's own message goes to a critical box and the chart is not reapplied.
    if (!casting::CastByNumbers(st.NumCastParams, correctedHour(w), CurRecord.cast, error)) {
        hex::ShowMessageBox(&w, QString::fromStdString(error), U("错误"), QMessageBox::Critical);
        return;
    }
    setMethodName(w, casting::kCastNumbers);
    w.ApplyCast();
}

void CastByCharacters(TFrmMain& w) {
    if (!CheckCastTime(w)) return;
    TimeNumberCastState& st = TimeNumberState(w);
    {
        TFrmHanZiGua dlg(st.HanZiCastParams);
        if (dlg.exec() != QDialog::Accepted) return;
    }
    std::string error;
    if (!casting::CastByCharacters(st.HanZiCastParams, correctedHour(w), StrokeTable(), CurRecord.cast,
                                   error)) {
        hex::ShowMessageBox(&w, QString::fromStdString(error), U("错误"), QMessageBox::Critical);
        return;
    }
    setMethodName(w, casting::kCastCharacters);
    w.ApplyCast();
}

void CastThreeNumbers(TFrmMain& w) {
    TimeNumberCastState& st = TimeNumberState(w);
    std::string mainLines, changedLines;
    {
        TFrmThreeNum dlg(st.ThreeNumParams);
        // The lines are copied inside the block because the dialog is destroyed at its end.
        if (dlg.exec() != QDialog::Accepted) return;
        mainLines = dlg.MainLines;
        changedLines = dlg.ChangedLines;
    }
    CastInput& cast = CurRecord.cast;
    cast.castText = casting::ThreeNumbersText(st.ThreeNumParams);
    cast.mainLines = mainLines;
    cast.changedLines = changedLines;
    setMethodName(w, casting::kCastThreeNumbers);
    w.ApplyCast();
}

void BtoFastGuaClick(TFrmMain& w) {
    // The click does nothing without the button or while it is hidden, although it stays
    // connected.
    if (!w.BtoFastGua || w.BtoFastGua->isHidden()) return;
    TimeNumberCastState& st = TimeNumberState(w);
    // Attached once, at the first use; again only should the window rebuild
    // its engine, so the quick cast never holds a freed one.
    if (!st.FastGuaAttached || st.FastGuaEngine != w.ChartEngine.get()) {
        st.FastGuaEngine = w.ChartEngine.get();
        st.FastGua.Attach(st.FastGuaEngine, &CurRecord, &st.TimeCastParams);
        st.FastGuaAttached = true;
    }
    // A Now function set in the state replaces the system clock for the quick cast.
    const QDateTime now = st.Now ? st.Now() : QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    casting::CastClock clock{static_cast<int16_t>(d.year()), static_cast<int16_t>(d.month()),
                             static_cast<int16_t>(d.day()),  static_cast<int16_t>(t.hour()),
                             static_cast<int16_t>(t.minute()), static_cast<int16_t>(t.second())};
    const hex::IniFile set(hex::AppPath("dat/set.ini"));
    // On false nothing below runs: no date follow-up, method name or ApplyCast.
    if (!st.FastGua.Cast(clock, set, AppRandom(), StrokeTable())) return;
    followCastDate(w, clock.second);
    setMethodName(w, st.FastGua.GetMethod());
    w.ApplyCast();
}

void InstallTimeNumberCommands(TFrmMain& w) {
    TimeNumberState(w);
    RegisterCastMethod(casting::kCastTime, &CastByTime);
    RegisterCastMethod(casting::kCastNumbers, &CastByNumbers);
    RegisterCastMethod(casting::kCastCharacters, &CastByCharacters);
    RegisterCastMethod(casting::kCastThreeNumbers, &CastThreeNumbers);
    if (w.BtoFastGua) {
        w.BtoFastGua->setEnabled(true);
        if (w.BtoFastGua->toolTip().isEmpty()) w.BtoFastGua->setToolTip(U("快速起卦"));
        // w is captured by reference; passing &w as the context ends the connection when the
        // window is destroyed.
        QObject::connect(w.BtoFastGua, &QToolButton::clicked, &w, [&w] { BtoFastGuaClick(w); });
    }
}
