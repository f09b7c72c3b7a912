#include "casting/ui/CastTimeCommands.h"

#include <QAction>
#include <QPushButton>
#include <QTime>

#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "calendar/YiDateEx.h"
#include "casting/CastTime.h"
#include "casting/TimeCast.h"
#include "casting/ui/TimeNumberCastCommands.h"
#include "casting/ui/FrmDiLi.h"
#include "casting/ui/FrmFanTui.h"
#include "casting/ui/FrmTime.h"
#include "common/AppDir.h"
#include "common/IniFile.h"
#include "ui/MessageBox.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// What the main window keeps for its cast time; lives as long as the window.
class CastTimeState : public QObject {
public:
    explicit CastTimeState(QObject* parent) : QObject(parent) { setObjectName(kName); }
    static constexpr const char* kName = "CastTimeState";

    std::array<int, 4> pillars{};
    bool valid = true;
};

CastTimeState& StateOf(const TFrmMain& w) {
    auto* found = w.findChild<QObject*>(QString::fromLatin1(CastTimeState::kName), Qt::FindDirectChildrenOnly);
    if (!found) found = new CastTimeState(const_cast<TFrmMain*>(&w));
    return *static_cast<CastTimeState*>(found);
}

void Store(std::array<int16_t, 6>& target, const casting::CastClock& c) {
    target = {c.year, c.month, c.day, c.hour, c.minute, c.second};
}

// A chart on screen is recomputed for the new time and place.
void ReapplyCast(TFrmMain& w) {
    if (w.ChartValid) w.ApplyCast();
}

}  // namespace

// One copy of the time-cast options per window: the time-cast commands own it.
TimeCastParams& MainTimeCastParams(TFrmMain& w) { return TimeNumberState(w).TimeCastParams; }

std::array<int, 4>& RememberedPillars(TFrmMain& w) { return StateOf(w).pillars; }

bool CastTimeValid(const TFrmMain& w) { return StateOf(w).valid; }

bool CheckCastTime(TFrmMain& w) {
    if (CastTimeValid(w)) return true;
    hex::ShowMessageBox(&w, U("起卦时间不正确，请重新设置起卦时间！"), U("日期错误"), QMessageBox::Critical);
    return false;
}

bool UpdateCastTime(TFrmMain& w) {
    CastTimeState& s = StateOf(w);
    const hex::IniFile set(hex::AppPath("dat/set.ini"));
    const int idate = set.ReadInteger("set", "idate", 0);
    MYiDateEx dates;
    casting::CastClock clock, corrected;
    std::string error;
    s.valid = casting::ComputeCastTime(dates, CurRecord.cast, idate, MainTimeCastParams(w).seconds, clock, corrected, error);
    if (!s.valid) return false;
    Store(w.CastTimeClock, clock);
    Store(w.CastTimeCorrected, corrected);
    return true;
}

bool TakeCastTimeFromRecord(TFrmMain& w, int seconds) {
    TimeCastParams& p = MainTimeCastParams(w);
    p.date = CurRecord.cast.date;
    p.seconds = static_cast<int16_t>(seconds);
    p.lunar = CurRecord.cast.lunarInput;
    p.leap = CurRecord.cast.leapMonth;
    return UpdateCastTime(w);
}

void BtnTimeClick(TFrmMain& w) {
    TFrmTime dialog(&w);
    dialog.RememberedPillars = &RememberedPillars(w);
    if (dialog.exec() != QDialog::Accepted) return;
    TakeCastTimeFromRecord(w, QTime::currentTime().second());
    ReapplyCast(w);
}

void N2Click(TFrmMain& w) {
    TFrmDiLi dialog(&w);
    dialog.exec();
}

// The correction the chart will apply to a time entered at a longitude.
static casting::SolarTimeSetting SolarTimeAt(float longitude) {
    const hex::IniFile set(hex::AppPath("dat/set.ini"));
    return {longitude, set.ReadInteger("set", "idate", 0)};
}

void N7Click(TFrmMain& w) {
    TFrmFanTui dialog(&w);
    dialog.Init(RememberedPillars(w));
    dialog.Correction = SolarTimeAt(CurRecord.cast.longitude);
    if (dialog.exec() != QDialog::Accepted) return;
    CurRecord.cast.lunarInput = 0;
    CurRecord.cast.leapMonth = 0;
    CurRecord.cast.date = dialog.FoundDate;
    RememberedPillars(w) = dialog.Pillars;
    // The time casts read the window's cast time: it follows the new date.
    UpdateCastTime(w);
    w.ApplyCast();
}

void InstallCastTimeCommands(TFrmMain& w) {
    StateOf(w);
    // Once the start-up has set the entered time: the corrected cast time of it.
    w.AddStartupStep(TFrmMain::kStartCastTime + 1, [&w] {
        // A failure keeps the entered time the start-up put there.
        if (!TakeCastTimeFromRecord(w, w.CastTimeClock[5])) StateOf(w).valid = true;
    });
    if (w.BtnTime) {
        w.BtnTime->setEnabled(true);
        QObject::connect(w.BtnTime, &QPushButton::clicked, &w, [&w] { BtnTimeClick(w); });
    }
    if (QAction* a = w.Action(QStringLiteral("N2"))) {
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, &w, [&w] { N2Click(w); });
    }
    if (QAction* a = w.Action(QStringLiteral("N7"))) {
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, &w, [&w] { N7Click(w); });
    }
}
