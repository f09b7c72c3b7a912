#include "calendar/AppSpace.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "common/Constants.h"
#include "common/IniFile.h"
#include "common/NumberText.h"
#include "common/TextUtil.h"

namespace MAppSpace {

namespace {

constexpr const char* kSection = "winpos";

// The whole value must be a finite number; the profile reader's own float
// reader would turn garbage into the default, and a damaged file must not
// silently become a place at 120°/30°.
bool parseCoordinate(const std::string& text, double def, double& out) {
    const std::string t = hex::trim(text);
    if (t.empty()) {
        out = def;
        return true;
    }
    return hex::ParseDecimal(t, out);
}

}  // namespace

MAppTools::MAppTools() = default;

bool MAppTools::SetPlace(std::string_view name, double lon, double lat) {
    const std::string trimmed = hex::cutToChars(hex::trim(name), kMaxPlaceNameChars);
    if (trimmed.empty()) {
        error_ = "请输入地名！";
        return false;
    }
    // NaN fails both comparisons, so it is refused here as well.
    if (!(lon >= -180.0 && lon <= 180.0)) {
        error_ = "经度数据在-180到180之间！";
        return false;
    }
    if (!(lat >= -90.0 && lat <= 90.0)) {
        error_ = "纬度数据在-90到90之间！";
        return false;
    }
    placeName = trimmed;
    longitude = static_cast<float>(lon);
    latitude = static_cast<float>(lat);
    error_.clear();
    return true;
}

bool MAppTools::RestoreFrom(const hex::IniFile& ini) {
    error_.clear();
    if (ini.ReadInteger(kSection, "iProv", hex::kUnknownProvince) != hex::kUnknownProvince) return true;
    double lon = 0.0;
    double lat = 0.0;
    if (!parseCoordinate(ini.ReadString(kSection, "fLong", ""), 120.0, lon)) {
        error_ = "经度数据在-180到180之间！";
        return false;
    }
    if (!parseCoordinate(ini.ReadString(kSection, "fLat", ""), 30.0, lat)) {
        error_ = "纬度数据在-90到90之间！";
        return false;
    }
    return SetPlace(ini.ReadString(kSection, "sAddress", "未知地"), lon, lat);
}

}  // namespace MAppSpace
