#pragma once
// Chart construction: palace search, Na Jia, relatives, spirits, 卦身, the
// derived hexagrams, hidden spirits, the use-line choice and the use gods.
// Free functions over the cast, the options and the pillars, so the engine and
// the chart-condition search build a chart the same way.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "chart/ChartRecords.h"

// Branch of the bottom line of each trigram as the inner trigram (乾 兑 离 震 巽 坎 艮 坤).
using NaJiaStartTable = std::array<uint8_t, 8>;

// Branch of line k (0 = bottom .. 5) of the pure hexagram of a palace.
int PureBranch(const NaJiaStartTable& starts, int palace, int k);

// The start table of a cast: 乾 starts at 午 when `qiangua` is nonzero, else at 子.
NaJiaStartTable NaJiaStarts(int qiangua);

// The line string with moving digits read as still ('3' -> '1', '4' -> '2').
std::string StillLines(std::string_view lines);
// The trigram 0..7 of three line characters (moving digits allowed), or -1.
int TrigramOfLines(std::string_view three);

// Palace trigram 0..7 of a six-character line string, with its generation
// (1..8) and world line index; -1 when the string is no line string. The
// string is normalised in place (moving digits become still).
int FindPalace(std::string& lines, int& generation, int& world);
// Line string, palace, generation, world, response, palace element and both
// trigrams of one hexagram; false when the string is no line string.
bool FillGuaInfo(const std::string& lines, GuaInfo& gua);

// Spirits, 卦身, main and changed Na Jia, relatives, the five hexagrams,
// `movingCount` and the hidden spirits. Reads the day pillar of `chart`.
bool BuildChart(const CastInput& in, const ChartSettings& settings, const NaJiaStartTable& starts,
                ChartData& chart, std::string& error);

// The use line for a selector 0..12 (as `useGod`): line index, how many main
// lines hold the relative (0 = taken from the palace's pure hexagram) and the
// branch. False for a selector out of range.
bool SelectUseLine(const ChartData& chart, const NaJiaStartTable& starts, int selector, int& line,
                   int& count, int& branch);
// The use-god fields of `chart` from `useGod` of the cast.
bool ComputeUseGods(const CastInput& in, const NaJiaStartTable& starts, ChartData& chart);

// Line indexes strictly between the world and the response line, lower first.
std::array<uint8_t, 2> FindMiddleLines(const ChartData& chart);

// Checks the cast and builds the static chart on the given pillars: pillars,
// birth pillar, construction and use gods (line evaluation comes after). On
// failure `chart` is left untouched and `error` says why.
bool ComputeChart(const CastInput& in, const ChartSettings& settings, const MPillarSet& pillars,
                  ChartData& chart, std::string& error);
