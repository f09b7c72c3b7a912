/*
 * Reads a cast's oracle from the text store and drops the figure code, and draws random casts
 * through hex::Random.
 */
#include "tools/LingQi.h"

#include "chart/TextStore.h"
#include "common/Random.h"

namespace tools {

std::string LingQiOracle(std::string_view stored) {
    const size_t eq = stored.find('=');
    // Only the first '=' splits, so "123=a=b" gives "a=b"; without any '=' the whole string comes
    // back.
    return std::string(eq == std::string_view::npos ? stored : stored.substr(eq + 1));
}

std::string LingQiOracle(const hex::TextStore& texts, int upper, int middle, int lower) {
    return LingQiOracle(texts.String(LingQiId(upper, middle, lower)));
}

void LingQiRandom(hex::Random& random, int& upper, int& middle, int& lower) {
    upper = random.Below(5);
    middle = random.Below(5);
    lower = random.Below(5);
}

}  // namespace tools
