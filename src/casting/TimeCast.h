#pragma once
// Casting from the time (time and lifetime hexagrams), from numbers, from
// Chinese characters counted by strokes and from three numbers. The dialogs
// collect the input; these rules check it and compute the line strings.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "calendar/DateRec.h"
#include "casting/CastTime.h"
#include "chart/NumberRules.h"
#include "common/CaseRecord.h"

class MYiDateEx;
class MStrokeLength;

// The time cast's options, carried between casts and into the quick cast.
struct TimeCastParams {
    MDateRec date{};            // the cast date as entered
    int16_t seconds = 0;        // of the computer clock when the cast time was set
    uint8_t lunar = 0;
    uint8_t leap = 0;
    std::string hintText;       // the last time-cast text
    uint8_t dateStyle = 0;      // 0 年月日时, 1 年月日时刻, 2 时分, 3 分秒
    uint8_t addedKind = 0;      // 0 none, 1 one character, 2 a number
    std::string addedText;      // the character or the number as typed
    uint8_t lifetimeBase = 0;   // 0 year stem, 1 year branch
};

// The character casting dialog's record.
struct HanZiCastParams {
    uint8_t mode = 0;           // 0 one line, 1 two lines
    std::string first = "预测";
    std::string second = "运气";
    uint8_t movingMethod = 0;   // 0 hour number + strokes, 1 hour number, 2 strokes
    uint8_t strokeStyle = 0;    // 0 traditional, 1 simplified
};

// The three-number dialog's record.
struct ThreeNumParams {
    std::array<std::string, 3> inputs{"1", "2", "3"};
    uint8_t kind = 1;           // 1 numbers, 0 characters
    uint8_t strokeStyle = 0;    // 0 traditional, 1 simplified
    std::array<uint8_t, 3> numbers{};
};

namespace casting {

inline constexpr std::array<std::string_view, 4> kDateStyleNames = {"年月日时", "年月日时刻", "时分", "分秒"};

// What a time cast takes from the cast time.
struct TimeCastInfo {
    int yearPillar = 0;   // year from 立春 of the clock date
    int month = 0;        // M: solar-term month (寅 1 … 丑 12) or the lunar month
    int lunarDay = 0;     // D: lunar day of the corrected date (the next day at hour 23)
    int dayPillar = 0;
    int hourPillar = 0;
    int kePillar = 0;
    int yearBranch = 0;   // Y: 子 1 … 亥 12
    int yearStem = 0;     // 甲 1 … 癸 10
    int hourBranch = 0;   // H
    int keBranch = 0;     // K
    CastClock corrected;  // hour, minute and second of the styles 2 and 3
    std::string hint;     // "公:…，农:…"
};

// The shared time rule of the time dialog, the quick cast and the searches:
// the year pillar from 立春 of the clock date, the month by `timegua` (0 the
// solar-term month of the clock date, else the lunar month), the lunar day of
// the corrected date with hour 23 moving to the next day, the hour and ke
// pillars from the corrected date, and the hint text ("…%s时%s刻", without
// the ke when `withKe` is false). False with a reason for a year outside
// -4712..9999 (the corrected date moved to the next day included).
bool ComputeTimeCastInfo(MYiDateEx& dates, const CastClock& clock, const CastClock& corrected, int timegua,
                         TimeCastInfo& info, std::string& error, bool withKe = true);
// The lines of a time cast by date style 0..3 with the added number.
bool TimeCastLines(const TimeCastInfo& info, int dateStyle, int added, std::string& mainLines,
                   std::string& changedLines);
// The lines of a lifetime hexagram: base 0 the year stem, 1 the year branch.
bool LifetimeCastLines(const TimeCastInfo& info, int base, std::string& mainLines, std::string& changedLines);

// The time dialog's check of the added number. Kind 0 adds 0; kind 2 needs a
// number above 0; kind 1 one Chinese character found in the stroke table,
// which adds its traditional count.
enum class AddedRefusal { None, Plain, InvalidCharacter, NotFound };
bool CheckAddedNumber(int kind, std::string_view text, const MStrokeLength& strokes, int& added,
                      std::string& error, AddedRefusal& refusal);
// The quick cast's added number: nothing is refused (a bad number or a
// missing character adds 0).
int QuickAddedNumber(int kind, std::string_view text, const MStrokeLength& strokes);

// ---- numbers, characters, three numbers -----------------------------------------------

// A number of the number dialog: at least two characters, digits only.
bool CheckNumberText(std::string_view text, std::string& error);
// Number casting into `cast`: castText, the three numbers and the lines.
bool CastByNumbers(const NumberCastParams& params, int hour, CastInput& cast, std::string& error);

// A line of the character dialog: at least two characters, each a Chinese
// character with a traditional stroke count.
bool CheckCharacterLine(std::string_view text, const MStrokeLength& strokes, std::string& error);
// Character casting into `cast`: one line puts its first ⌊n/2⌋ characters into
// the upper sum; two lines give one sum each.
bool CastByCharacters(const HanZiCastParams& params, int hour, const MStrokeLength& strokes, CastInput& cast,
                      std::string& error);

// The three-number dialog's OK: checks the three texts (the box that failed in
// `focus`, 0..2, or -1), stores them and their numbers into `params` as it
// goes, and computes the lines.
bool CheckThreeNumbers(const std::array<std::string, 3>& texts, int strokeStyle, const MStrokeLength& strokes,
                       ThreeNumParams& params, std::string& mainLines, std::string& changedLines,
                       std::string& error, int& focus);
// The cast text of a three-number cast.
std::string ThreeNumbersText(const ThreeNumParams& params);

}  // namespace casting
