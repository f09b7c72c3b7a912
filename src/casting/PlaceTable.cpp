/*
 * Keeps province and city coordinates in an INI file, one section per province and one key per
 * city. Each value reads "degrees:minutes*degrees:minutes", longitude first. PlaceTable reads,
 * checks, writes and deletes these entries. It keeps an error text for the last write or delete,
 * and warnings for values that do not parse. Each warning is given once until the city is written
 * again. The free functions below it handle the custom place, typed as "degrees minutes", and
 * check its ranges.
 */
#include "casting/PlaceTable.h"

#include <cmath>
#include <cstdlib>

#include "casting/Numbers.h"
#include "common/Constants.h"
#include "common/FloorMod.h"
#include "common/TextUtil.h"

namespace casting {

namespace {

constexpr std::string_view kLongitudeFieldMessage = "经度在-180到180之间，分数在0-60之间";
constexpr std::string_view kLatitudeFieldMessage = "纬度在-90到90之间，分数在0-60之间";

// One "D:M" part: degrees and minutes 0..59, the minutes signed like the degrees.
bool ParseDegreePart(std::string_view part, double& value) {
    const size_t colon = part.find(':');
    if (colon == std::string_view::npos) return false;
    long long degrees = 0, minutes = 0;
    if (!ParseInteger(part.substr(0, colon), degrees) || !ParseInteger(part.substr(colon + 1), minutes))
        return false;
    // Minutes are unsigned, so "-5" as minutes is refused.
    if (minutes < 0 || minutes > 59 || degrees < -100000 || degrees > 100000) return false;
    // The sign comes from the degree text, so "-0:30" gives -0.5 even though the degrees parse as
    // 0. The text is not empty here because ParseInteger accepted it.
    const bool negative = hex::trim(part.substr(0, colon)).front() == '-';
    const double magnitude = static_cast<double>(std::llabs(degrees)) + static_cast<double>(minutes) / 60.0;
    value = negative ? -magnitude : magnitude;
    return true;
}

std::string DegreeField(std::string_view text) {
    const std::string t = hex::trim(text);
    const int v = IntegerOr(t, 0);
    // An unreadable degree field becomes "0". "-0" keeps its sign so that ParseDegreePart reads it
    // back as negative.
    return (v == 0 && !t.empty() && t.front() == '-') ? "-0" : std::to_string(v);
}

}  // namespace

double RoundToDigits(double x, int n) {
    const double p = std::pow(10.0, n);
    const double xp = x * p;
    const double f = std::floor(xp), c = std::ceil(xp);
    // Ties go to the floor: RoundToDigits(2.5, 0) is 2 and RoundToDigits(-2.5, 0) is -3, while 2.6
    // gives 3.
    return (c - xp >= xp - f) ? f / p : c / p;
}

bool ParsePlaceValue(std::string_view value, double& longitude, double& latitude) {
    // The defaults are written first, and the results replace them only when both parts parse. A
    // bad value therefore reads as the default place.
    longitude = kDefaultLongitude;
    latitude = kDefaultLatitude;
    const size_t star = value.find('*');
    if (star == std::string_view::npos) return false;
    double lon = 0, lat = 0;
    if (!ParseDegreePart(value.substr(0, star), lon) || !ParseDegreePart(value.substr(star + 1), lat)) return false;
    longitude = lon;
    latitude = lat;
    return true;
}

std::string FormatPlaceValue(std::string_view lonDegrees, int lonMinutes, std::string_view latDegrees,
                             int latMinutes) {
    // Example: "116", 20, "39", 56 gives "116:20*39:56".
    return DegreeField(lonDegrees) + ":" + std::to_string(lonMinutes) + "*" + DegreeField(latDegrees) + ":" +
           std::to_string(latMinutes);
}

std::vector<std::string> SplitPlaceValue(std::string_view value) {
    const size_t star = value.find('*');
    const std::string_view lon = star == std::string_view::npos ? value : value.substr(0, star);
    const std::string_view lat = star == std::string_view::npos ? std::string_view{} : value.substr(star + 1);
    // Always four strings: longitude degrees and minutes, then latitude degrees and minutes. A
    // missing part is empty, so "116:20" gives {"116", "20", "", ""}.
    std::vector<std::string> out;
    for (std::string_view part : {lon, lat}) {
        const size_t colon = part.find(':');
        out.emplace_back(colon == std::string_view::npos ? part : part.substr(0, colon));
        out.emplace_back(colon == std::string_view::npos ? std::string_view{} : part.substr(colon + 1));
    }
    return out;
}

bool CheckPlaceFields(std::string_view lonDegrees, std::string_view lonMinutes, std::string_view latDegrees,
                      std::string_view latMinutes, std::string& error) {
    // Unreadable fields fall back to -300 and -1. These lie outside the accepted degrees -179..179
    // and minutes 0..59, so they are refused.
    const int lonD = IntegerOr(lonDegrees, -300), lonM = IntegerOr(lonMinutes, -1);
    if (lonD < -179 || lonD > 179 || lonM < 0 || lonM > 59) {
        error = kLongitudeFieldMessage;
        return false;
    }
    const int latD = IntegerOr(latDegrees, -300), latM = IntegerOr(latMinutes, -1);
    if (latD < -89 || latD > 89 || latM < 0 || latM > 59) {
        error = kLatitudeFieldMessage;
        return false;
    }
    error.clear();
    return true;
}

bool CheckCityName(std::string_view name, std::string& error) {
    // Such a name would change the structure of the INI file: a section
    // header, a comment, a key that swallows the value, or a broken line.
    const bool bad = name.empty() || name.find_first_of("=[];\r\n") != std::string_view::npos ||
                     name.front() == '#' || name.front() == ' ' || name.back() == ' ' || name.front() == '\t' ||
                     name.back() == '\t';
    if (bad) {
        error = "地名不能为空，不能包含=、[、]、;或换行，也不能以#开头";
        return false;
    }
    error.clear();
    return true;
}

std::string ProvinceSection(int province) {
    // An empty section name stands for no province, and callers check for it before touching the
    // file.
    if (province < 0 || province >= hex::kUnknownProvince) return {};
    return std::string(hex::kProvinces[static_cast<size_t>(province)]);
}

std::vector<CityPlace> PlaceTable::Cities(int province) {
    std::vector<CityPlace> out;
    const std::string section = ProvinceSection(province);
    if (section.empty()) return out;
    for (const std::string& name : ini_.ReadSection(section)) {
        CityPlace c;
        c.name = name;
        const std::string value = CityValue(province, name);
        // A bad value leaves the city at the default coordinates. The section-name key in
        // reported_ keeps the warning from repeating on later reads.
        if (!ParsePlaceValue(value, c.longitude, c.latitude)) {
            const std::string key = section + "-" + name;
            if (reported_.insert(key).second)
                warnings_.push_back("“" + key + "”的经纬度“" + value + "”不正确，已按" +
                                    std::string(kDefaultPlaceValue) + "处理");
        }
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<std::string> PlaceTable::CityNames(int province) const {
    const std::string section = ProvinceSection(province);
    return section.empty() ? std::vector<std::string>{} : ini_.ReadSection(section);
}

std::string PlaceTable::CityValue(int province, std::string_view city) const {
    std::string v = hex::trim(ini_.ReadString(ProvinceSection(province), city, kDefaultPlaceValue));
    // A missing key and a blank value both read as the default place.
    return v.empty() ? std::string(kDefaultPlaceValue) : v;
}

bool PlaceTable::HasCity(int province, std::string_view city) const {
    const std::string section = ProvinceSection(province);
    return !section.empty() && ini_.ValueExists(section, city);
}

bool PlaceTable::WriteCity(int province, std::string_view city, std::string_view lonDegrees,
                           std::string_view lonMinutes, std::string_view latDegrees, std::string_view latMinutes) {
    const std::string section = ProvinceSection(province);
    if (section.empty()) {
        error_ = "请选择省份";
        return false;
    }
    // Checks run in this order, so error_ names the first input that fails. The minute fallbacks
    // of 0 are not reached once CheckPlaceFields has passed.
    if (!CheckCityName(city, error_)) return false;
    if (!CheckPlaceFields(lonDegrees, lonMinutes, latDegrees, latMinutes, error_)) return false;
    const std::string value =
        FormatPlaceValue(lonDegrees, IntegerOr(lonMinutes, 0), latDegrees, IntegerOr(latMinutes, 0));
    if (!ini_.WriteString(section, city, value)) {
        error_ = "无法写入文件：" + ini_.FileName();
        return false;
    }
    // Forgetting the key means a later bad value for this city is warned about again.
    reported_.erase(section + "-" + std::string(city));
    error_.clear();
    return true;
}

bool PlaceTable::DeleteCity(int province, std::string_view city) {
    const std::string section = ProvinceSection(province);
    if (section.empty() || !ini_.ValueExists(section, city)) {
        error_ = "没有这个地方";
        return false;
    }
    if (!ini_.DeleteKey(section, city)) {
        error_ = "无法写入文件：" + ini_.FileName();
        return false;
    }
    error_.clear();
    return true;
}

// ---- the custom place ----------------------------------------------------------------

double ParseDegreeText(std::string_view text) {
    const std::string t = hex::trim(text);
    // The separator is the first space, otherwise a dot, otherwise a comma. A separator at
    // position 0 does not count, so ".5" goes on to look for a comma.
    size_t sep = t.find(' ');
    if (sep == 0 || sep == std::string::npos) {
        sep = t.find('.');
        if (sep == 0 || sep == std::string::npos) sep = t.find(',');
    }
    // 1000 lies outside both coordinate ranges, so CheckCustomPlace refuses text without a
    // separator.
    if (sep == std::string::npos) return 1000.0;
    const std::string degreeText = hex::trim(t.substr(0, sep));
    const int degrees = IntegerOr(degreeText, 0);
    // Minutes are folded into 0..59, so 75 reads as 15 and -10 as 50. For example, "116 20" gives
    // 116.333….
    const int minutes = hex::floorMod(IntegerOr(t.substr(sep + 1), 0), 60);
    const double magnitude = std::abs(static_cast<double>(degrees)) + minutes / 60.0;
    // "-0 30" is half a degree west: the sign belongs to the degree text.
    const bool negative = degrees < 0 || (degrees == 0 && !degreeText.empty() && degreeText.front() == '-');
    return negative ? -magnitude : magnitude;
}

std::string FormatDegreeText(double value) {
    const double a = std::fabs(value);
    const int whole = static_cast<int>(std::floor(a));
    // Example: -116.5 gives "-116 30". The minutes are rounded with ties going to the floor.
    const int minutes = hex::floorMod(static_cast<int>(RoundToDigits((a - whole) * 60.0, 0)), 60);
    return std::string(value < 0 ? "-" : "") + std::to_string(whole) + " " + std::to_string(minutes);
}

bool CheckCustomPlace(std::string_view name, std::string_view longitudeText, std::string_view latitudeText,
                      std::string& placeName, double& longitude, double& latitude, std::string& error,
                      CustomPlaceField& field) {
    // Fields are checked in the order name, longitude, latitude, and `field` names the one that
    // failed. The bounds are exclusive, so 180 or -90 is refused.
    const std::string n = hex::trim(name);
    if (n.empty()) {
        error = "请输入地名！";
        field = CustomPlaceField::Name;
        return false;
    }
    const double lon = ParseDegreeText(longitudeText);
    if (!(lon > -180.0 && lon < 180.0)) {
        error = "经度数据在-180到180之间！";
        field = CustomPlaceField::Longitude;
        return false;
    }
    const double lat = ParseDegreeText(latitudeText);
    if (!(lat > -90.0 && lat < 90.0)) {
        error = "纬度数据在-90到90之间！";
        field = CustomPlaceField::Latitude;
        return false;
    }
    placeName = n;
    longitude = lon;
    latitude = lat;
    error.clear();
    field = CustomPlaceField::None;
    return true;
}

}  // namespace casting
