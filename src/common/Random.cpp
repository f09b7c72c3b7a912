/*
 * time() counts whole seconds, so two starts within one second draw the same sequence.
 */
#include "common/Random.h"

#include <ctime>

namespace hex {

void Random::SeedFromClock() { x_ = static_cast<uint64_t>(std::time(nullptr)); }

}  // namespace hex
