/*
 * Builds the era text of a year by scanning every era row and appending each one whose half-open
 * year range covers it.
 */
#include "calendar/EraNames.h"

std::string obb_class::EraNames(int year) const {
    std::string result;
    for (const EraRow& row : Rows()) {
        // In int: the present era's first year + years runs past int16.
        const int first = row.firstYear;
        if (year < first || year >= first + row.years) continue;
        result += result.empty() ? "[" : "；[";
        result += row.dynasty;
        result += "] ";
        result += row.title;
        result += ' ';
        result += row.personalName;
        result += ' ';
        result += row.eraName;
        // The era year is 1 at the row's first year, plus offset; e.g. first 1000, offset 2 and
        // year 1001 give 4.
        result += std::to_string(year - first + row.offset + 1);
        result += "年";
    }
    return result;
}
