#pragma once
// Ling Qi (灵棋经) casting: twelve pieces in three groups of four; the counts
// of pieces showing their mark in the upper, middle and lower group (0..4
// each) name one of 125 figures, whose oracle is string 8000 + 25u + 5m + l,
// stored as "<100u + 10m + l>=<oracle>".
#include <string>
#include <string_view>

namespace hex {
class Random;
class TextStore;
}  // namespace hex

namespace tools {

inline constexpr int kLingQiFirstId = 8000;
inline constexpr int kLingQiCount = 125;

inline int LingQiId(int upper, int middle, int lower) { return kLingQiFirstId + 25 * upper + 5 * middle + lower; }
// The oracle without the figure's code: everything after the first '='.
std::string LingQiOracle(std::string_view stored);
std::string LingQiOracle(const hex::TextStore& texts, int upper, int middle, int lower);
// A random cast: upper, middle, lower drawn in that order.
void LingQiRandom(hex::Random& random, int& upper, int& middle, int& lower);

}  // namespace tools
