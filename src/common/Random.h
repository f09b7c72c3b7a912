#pragma once
// The program's one pseudo-random generator: the linear congruential generator
// of the original run time, x = x * 22695477 + 1. One instance is seeded from
// the clock at start and passed to whoever needs it; tests seed it.
#include <cstdint>

namespace hex {

class Random {
public:
    explicit Random(uint64_t seed = 1) : x_(seed) {}
    void Seed(uint64_t seed) { x_ = seed; }
    // Seeds from the current time (seconds since the epoch).
    void SeedFromClock();

    // 0..32767: the run time's rand().
    int Next15() { step(); return static_cast<int>((x_ >> 16) & 0x7FFF); }
    // 0..2^31-1: the upper half of the 64-bit state masked to 31 bits.
    int32_t Next31() { step(); return static_cast<int32_t>((x_ >> 32) & 0x7FFFFFFF); }
    // A 32-bit number (the low half of the state after one step).
    uint32_t Next32() { step(); return static_cast<uint32_t>(x_); }
    // 0..n-1 from the 15-bit draw (n > 0).
    int Below(int n) { return n > 0 ? Next15() % n : 0; }

    uint64_t State() const { return x_; }

private:
    void step() { x_ = x_ * 22695477ULL + 1ULL; }
    uint64_t x_;
};

}  // namespace hex
