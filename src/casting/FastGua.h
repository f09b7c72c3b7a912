#pragma once
// The quick cast behind the main window's "速" button: a random hexagram, or
// a time hexagram for the present moment with the options last used in the
// time dialog. It owns its own calendar state (it is a date service) and its
// own random stock, separate from the main window's.
#include <string>

#include "calendar/YiDateEx.h"
#include "casting/CastRules.h"
#include "casting/CastTime.h"
#include "casting/TimeCast.h"
#include "common/CaseRecord.h"

class CHexloreEx;
class MStrokeLength;

namespace hex {
class IniFile;
class Random;
}  // namespace hex

class MFastGua : public MYiDateEx {
public:
    // Binds the engine (its number rule turns random codes into lines; may be
    // null), the case to fill and the main window's time-cast options, and
    // empties the random stock.
    void Attach(CHexloreEx* engine, TRecordData* record, TimeCastParams* params);

    // The quick cast at the clock time `now`, with the settings of dat/set.ini
    // (set/fastGua_Style: 0 off, 1 random (default), 2 time; set/timegua;
    // set/idate). False when switched off, when nothing is attached, or when
    // `now` cannot be charted (its year outside -4712..9999).
    bool Cast(const casting::CastClock& now, const hex::IniFile& settings, hex::Random& random,
              const MStrokeLength& strokes);
    // The method of the last quick cast: 6 random, 1 time.
    int GetMethod() const { return method_; }

    // Inner steps, in the order Cast runs them.
    void NextRandomCast(hex::Random& random);
    void AdjustTime();
    bool CalcPillars();
    bool TimeCastText(const MStrokeLength& strokes);
    void TimeCast(const MStrokeLength& strokes);

    const casting::TimeCastInfo& Info() const { return info_; }
    const casting::CastClock& ClockTime() const { return clock_; }
    const casting::CastClock& CorrectedTime() const { return corrected_; }
    const casting::RandomCodeStock& Stock() const { return stock_; }

private:
    CHexloreEx* engine_ = nullptr;
    TRecordData* record_ = nullptr;
    TimeCastParams* params_ = nullptr;
    casting::RandomCodeStock stock_;
    int method_ = casting::kCastRandom;
    int idate_ = 0;
    int timegua_ = 0;
    casting::CastClock clock_;
    casting::CastClock corrected_;
    casting::TimeCastInfo info_;
};
