#pragma once
// Numbers to line strings: a trigram number, a three-digit code, and the
// digit strings of number casting with the hour.
#include <cstdint>
#include <string>

#include "common/CaseRecord.h"

// The three characters of trigram 0..7, top line first; false (out untouched)
// for any other number.
bool TrigramToLines(int trigram, std::string& out);

// Code U*100 + L*10 + M: upper trigram U and lower L (1 乾 .. 8 坤, 0 read as
// 8), moving line M from the bottom (0 read as 6). Writes nothing and leaves a
// reason in `error` for a code outside U, L 0..8, M 0..6.
bool NumberToGua(int code, std::string& mainLines, std::string& changedLines, std::string& error);

// The number dialog's record.
struct NumberCastParams {
    uint8_t mode = 0;          // 0 one number, nonzero two numbers
    std::string first;         // digit strings
    std::string second;
    uint8_t movingMethod = 0;  // 0 hour number + digit sum, 1 hour number, 2 digit sum
};

// The hour number 1 (子) .. 12 (亥) of a clock hour 0..23.
int HourNumber(int hour);

// Number casting: fills upperNumber, lowerNumber, totalNumber, mainLines and
// changedLines of `cast`. Writes nothing and leaves a reason in `error` when a
// string holds anything but digits, or the hour or method is out of range.
bool NumbersToGua(const NumberCastParams& params, int hour, CastInput& cast, std::string& error);
