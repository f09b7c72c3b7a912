#pragma once
// The eleven Shen Sha stars, placed on branches by the day pillar.
#include <string>
#include <vector>

#include "common/RichText.h"

// One star and the branches it falls on for a day pillar.
struct ShenShaStar {
    const char* name;
    std::vector<int> branches;
};
// The eleven stars of a day pillar in the fixed order 驿马 桃花 日禄 贵人 太极
// 羊刃 华盖 将星 劫煞 灾煞 金舆: the one table every star text is made from.
std::vector<ShenShaStar> ShenShaStars(int dayPillar);

// Star names on branch `branch` for the day pillar, each followed by "-", in
// the fixed star order (驿马-日禄- …); empty when none falls there.
std::string ShenShaOf(int dayPillar, int branch);
// The block listing where each star falls for the day pillar, "\r\n" included.
std::string ShenShaBlock(int dayPillar);
// Appends that block to the chart text in its current format.
void WriteShenSha(int dayPillar, hex::RichText& out);
