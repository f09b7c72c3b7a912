#pragma once
// The eleven Shen Sha stars, placed on branches by the day pillar.
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "common/RichText.h"

// Up to four branches of one star (stars are asked for every line of every
// chart, so they are built without allocating).
struct ShenShaBranches {
    std::array<int, 4> b{};
    size_t n = 0;
    ShenShaBranches(std::initializer_list<int> list) {
        for (int x : list) b[n++] = x;
    }
    const int* begin() const { return b.data(); }
    const int* end() const { return b.data() + n; }
    size_t size() const { return n; }
    int operator[](size_t i) const { return b[i]; }
};
// One star and the branches it falls on for a day.
struct ShenShaStar {
    const char* name;
    ShenShaBranches branches;
};
// The eleven stars of a day pillar in their fixed order (驿马 桃花 日禄 贵人
// 太极 羊刃 华盖 将星 劫煞 灾煞 金舆).
std::array<ShenShaStar, 11> ShenShaStars(int dayPillar);

// Star names on branch `branch` for the day pillar, each followed by "-", in
// the fixed star order (驿马-日禄- …); empty when none falls there.
std::string ShenShaOf(int dayPillar, int branch);
// The block listing where each star falls for the day pillar, "\r\n" included.
std::string ShenShaBlock(int dayPillar);
// Appends that block to the chart text in its current format.
void WriteShenSha(int dayPillar, hex::RichText& out);
