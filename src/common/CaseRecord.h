#pragma once
// The cast as the user made it (the engine's whole input) and one stored case.
// Text fields are UTF-8; where the original kept a fixed GBK byte width the
// limit is a display width (CJK 2, ASCII 1), given here as kMax* constants.
#include <array>
#include <cstdint>
#include <string>

#include "calendar/DateRec.h"

// Display-width limits of the text fields (the original byte widths less the terminator).
inline constexpr int kMaxNameWidth = 20;
inline constexpr int kMaxQuestionWidth = 200;
inline constexpr int kMaxMethodNameWidth = 40;
inline constexpr int kMaxPlaceWidth = 300;
inline constexpr int kMaxCastTextWidth = 201;

struct CastInput {
    uint8_t displayStyle = 0;   // 0 six-line layout, 1 hexagram-image layout
    std::string name;           // querent
    std::string question;
    std::string methodName;     // display name of the casting method
    MDateRec date{0, 0, 0, 0, 0};  // entered date (lunar when lunarInput)
    uint8_t useGod = 0;         // 0..4 relative, 5 world, 6 response, 7..12 line index 0..5
    std::string mainLines;      // LineString: six of '1'..'4', top line first
    std::string changedLines;   // LineString of '1'/'2'
    uint8_t lunarInput = 0;
    uint8_t leapMonth = 0;
    uint8_t sex = 0;            // nonzero male
    uint16_t provinceIndex = 0;
    uint16_t cityIndex = 0;
    float longitude = 0.0f;     // degrees east
    float latitude = 0.0f;      // degrees north
    int16_t birthYear = 0;
    std::string place;
    uint8_t method = 0;         // CastMethod 0..8
    std::string castText;
    int16_t upperNumber = 0;
    int16_t lowerNumber = 0;
    int16_t totalNumber = 0;
    uint8_t timeStyle = 0;      // time-casting variant 0..3

    bool operator==(const CastInput&) const = default;
};

// The case store keeps an empty cast text as "n" (its columns are blank-split),
// so a stored case without one reads back with "n": both mean "no cast text".
inline bool HasCastText(const CastInput& c) { return !c.castText.empty() && c.castText != "n"; }

// One case: the cast plus its place in the store.
struct TRecordData {
    CastInput cast;                         // cleared: all zero / empty
    int32_t id = 0;                         // 0 = not stored
    std::string className = "临时保存";
    std::string remarkText = "自己的评语";
    std::string remarkFile = "n";
    std::array<int32_t, 5> placeSlots{-1, -1, -1, -1, -1};  // further place indexes, -1 = none

    bool operator==(const TRecordData&) const = default;
};

inline void ClearRecordData(TRecordData& r) { r = TRecordData{}; }
inline void CopyRecordData(TRecordData& target, const TRecordData& source) { target = source; }
