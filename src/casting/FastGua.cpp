/*
 * Performs the quick cast on an attached case record and time-cast options; Attach must come
 * first. Cast reads the style setting. It then either takes a code from this object's own random
 * stock or charts the present clock time. For a time cast, AdjustTime applies the solar-time
 * correction, CalcPillars turns the clock and corrected times into pillar info, and TimeCast
 * writes the lines. Calendar work runs on the object itself through its MYiDateEx base.
 */
#include "casting/FastGua.h"

#include "casting/StrokeLength.h"
#include "chart/HexloreEx.h"
#include "common/IniFile.h"
#include "common/Random.h"

void MFastGua::Attach(CHexloreEx* engine, TRecordData* record, TimeCastParams* params) {
    engine_ = engine;
    record_ = record;
    params_ = params;
    // Emptying the stock makes the next random cast refill it.
    stock_.Clear();
}

bool MFastGua::Cast(const casting::CastClock& now, const hex::IniFile& settings, hex::Random& random,
                    const MStrokeLength& strokes) {
    const int style = settings.ReadInteger("set", "fastGua_Style", 1);
    if (style == 0 || !record_ || !params_) return false;
    if (now.year < kMinYear || now.year > kMaxYear) return false;
    // Style 1 is random; any other nonzero value, not only 2, gives a time cast.
    method_ = style == 1 ? casting::kCastRandom : casting::kCastTime;
    timegua_ = settings.ReadInteger("set", "timegua", 0);
    idate_ = settings.ReadInteger("set", "idate", 0);

    // Method and date are written before the time path runs, and they stay written if that path
    // returns false.
    CastInput& cast = record_->cast;
    cast.method = static_cast<uint8_t>(method_);
    clock_ = now;
    cast.date = now.Date();
    cast.lunarInput = 0;
    cast.leapMonth = 0;
    if (method_ == casting::kCastRandom) {
        NextRandomCast(random);
    } else {
        if (!TimeCastText(strokes)) return false;
        cast.castText = params_->hintText;
        cast.timeStyle = params_->dateStyle;
    }
    return true;
}

void MFastGua::NextRandomCast(hex::Random& random) {
    const int code = stock_.Take(random);
    CastInput& cast = record_->cast;
    if (engine_) {
        engine_->NumberToGua(code, cast.mainLines, cast.changedLines);
    } else {
        std::string error;
        ::NumberToGua(code, cast.mainLines, cast.changedLines, error);
    }
}

void MFastGua::AdjustTime() {
    IsValidDate(clock_.Date());  // the quick cast goes on either way
    corrected_ = clock_;
    if (idate_ > 0) {
        MDateRec d = corrected_.Date();
        ToSolarTime(record_->cast.longitude, d, idate_);
        corrected_.SetDate(d);
    }
}

bool MFastGua::CalcPillars() {
    std::string error;
    return casting::ComputeTimeCastInfo(*this, clock_, corrected_, timegua_, info_, error);
}

bool MFastGua::TimeCastText(const MStrokeLength& strokes) {
    AdjustTime();
    if (!CalcPillars()) return false;
    params_->hintText = info_.hint;
    TimeCast(strokes);
    return true;
}

void MFastGua::TimeCast(const MStrokeLength& strokes) {
    const int added = casting::QuickAddedNumber(params_->addedKind, params_->addedText, strokes);
    CastInput& cast = record_->cast;
    casting::TimeCastLines(info_, params_->dateStyle, added, cast.mainLines, cast.changedLines);
}
