#pragma once
// Cast places: the place table dat/dili.ini (one section per province of
// hex::kProvinces, one key per city in file order, values "D:M*D:M" of
// longitude and latitude), the editor's field check, and the degree texts of
// the custom place dialog.
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/IniFile.h"

namespace casting {

inline constexpr std::string_view kDefaultPlaceValue = "120:0*30:0";
inline constexpr double kDefaultLongitude = 120.0;
inline constexpr double kDefaultLatitude = 30.0;

// Rounds x to n decimals; a tie goes to the floor.
double RoundToDigits(double x, int n);

// Reads a place value "D:M*D:M". The minutes take the sign of the degrees
// ("-73:30" is -73.5, "-0:30" is -0.5). False for a value that is not four
// integers in that shape or minutes outside 0..59: the outputs then hold the
// default place (120, 30).
bool ParsePlaceValue(std::string_view value, double& longitude, double& latitude);
// The value of four fields; a degree text "-0" keeps its sign.
std::string FormatPlaceValue(std::string_view lonDegrees, int lonMinutes, std::string_view latDegrees,
                             int latMinutes);
// Splits a value into the editor's four field texts (degrees and minutes of
// longitude, then of latitude) the way the value is read: before and after the
// first '*', each before and after its first ':'.
std::vector<std::string> SplitPlaceValue(std::string_view value);

// The editor's check of its four fields. False with the message of the
// longitude or of the latitude.
bool CheckPlaceFields(std::string_view lonDegrees, std::string_view lonMinutes, std::string_view latDegrees,
                      std::string_view latMinutes, std::string& error);
// A city name the INI file can hold: not empty, no '=', '[', ']', ';' or line
// break, no leading '#' or blank. False with a message.
bool CheckCityName(std::string_view name, std::string& error);

struct CityPlace {
    std::string name;
    double longitude = kDefaultLongitude;
    double latitude = kDefaultLatitude;
};

// The place table file. Reads UTF-8 or a GBK file from the original system;
// every write goes straight to disk (as UTF-8).
class PlaceTable {
public:
    explicit PlaceTable(std::string path) : ini_(std::move(path)) {}

    // The cities of province 0..33 in file order; empty for the custom place
    // (34) or a province without a section. An unreadable value gives the
    // default place and is reported once in Warnings().
    std::vector<CityPlace> Cities(int province);
    std::vector<std::string> CityNames(int province) const;
    // The stored value of a city (the default value when the key has none).
    std::string CityValue(int province, std::string_view city) const;
    bool HasCity(int province, std::string_view city) const;

    // Checks the name and the four fields, then writes the city's value (a new
    // city is appended to its province). False with the reason in LastError().
    bool WriteCity(int province, std::string_view city, std::string_view lonDegrees, std::string_view lonMinutes,
                   std::string_view latDegrees, std::string_view latMinutes);
    bool DeleteCity(int province, std::string_view city);

    // Warnings about unreadable values, each place reported once; taking them
    // empties the list.
    std::vector<std::string> TakeWarnings() { return std::exchange(warnings_, {}); }
    const std::string& LastError() const { return error_; }
    hex::IniFile& File() { return ini_; }

private:
    hex::IniFile ini_;
    std::string error_;
    std::vector<std::string> warnings_;
    std::set<std::string> reported_;
};

// The province section name, empty for the custom place or an index out of range.
std::string ProvinceSection(int province);

// ---- the custom place ----------------------------------------------------------------

// Degrees and minutes separated by a blank (or '.', or ','), like "116 23";
// the value carries the sign of the degrees. A text without a separator gives
// 1000, which every range check refuses.
double ParseDegreeText(std::string_view text);
// "%s%d %d": sign, whole degrees, minutes.
std::string FormatDegreeText(double value);

enum class CustomPlaceField { None, Name, Longitude, Latitude };
// The custom place dialog's check: the trimmed name, the longitude and the
// latitude. False with the message and the field that failed.
bool CheckCustomPlace(std::string_view name, std::string_view longitudeText, std::string_view latitudeText,
                      std::string& placeName, double& longitude, double& latitude, std::string& error,
                      CustomPlaceField& field);

}  // namespace casting
