#pragma once
// The user's own cast place: a name with a longitude and a latitude. One
// program-wide record; the custom place dialog shows and replaces it, the
// cast-time dialog reads it for the province "未知地". Core code, no Qt.
#include <cstddef>
#include <string>
#include <string_view>

#include "calendar/YiDateEx.h"

namespace hex {
class IniFile;
}

namespace MAppSpace {

// The place dialog takes at most 150 characters, and 150 characters of any
// kind fit the place field of a case.
inline constexpr std::size_t kMaxPlaceNameChars = 150;

class MAppTools {
public:
    MAppTools();

    std::string placeName = "未知地";
    float longitude = 120.0f;  // degrees, east positive
    float latitude = 30.0f;    // degrees, north positive
    MYiDateEx dateService;     // built and destroyed with the record

    // Replaces name, longitude and latitude as one block. The name is trimmed
    // and cut to kMaxPlaceNameChars characters. An empty name, a longitude
    // outside -180..180 or a latitude outside -90..90 (or one that is not a
    // number) is refused: false, the reason in LastError(), the record unchanged.
    bool SetPlace(std::string_view name, double longitude, double latitude);

    // Takes the saved cast place of the interface-state file (section winpos:
    // iProv, sAddress, fLong, fLat) when it is the custom place. A saved custom
    // place that SetPlace would refuse, or a coordinate that is not a number,
    // leaves the record as it was and returns false with the reason; a saved
    // place of the place table is not ours to take and returns true.
    bool RestoreFrom(const hex::IniFile& ini);

    const std::string& LastError() const { return error_; }

private:
    std::string error_;
};

}  // namespace MAppSpace
