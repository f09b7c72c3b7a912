#pragma once
// Historical Chinese eras: for a year, the rulers who reigned and the era name
// and era year each of them counted. Core code, no Qt.
#include <cstdint>
#include <span>
#include <string>

// One row of the era table: a run of years of one ruler under one count.
// Several rows may cover one year (parallel regimes, a change of ruler or of
// era within a year).
struct EraRow {
    int16_t firstYear;         // astronomical year of the row's first year
    int16_t years;             // number of years the row covers
    int16_t offset;            // added to the running year (a count begun before the row)
    const char* dynasty;       // regime, e.g. "西汉"
    const char* title;         // ruler as usually written, e.g. "汉武帝"
    const char* personalName;  // may be empty
    const char* eraName;       // e.g. "建元"; a reign without era name counts by the ruler
};

class obb_class {
public:
    // The eras of an astronomical year, joined in table order:
    // "[西汉] 汉武帝 刘彻 建元1年"; several are separated by "；". Empty when no
    // row covers the year (before -2069).
    std::string EraNames(int year) const;

    // The table, grouped by dynasty (dynasties in the order they begin), each
    // dynasty's rows by first year; the last row is the open-ended present era.
    static std::span<const EraRow> Rows();
};
