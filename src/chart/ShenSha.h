#pragma once
// The eleven Shen Sha stars, placed on branches by the day pillar.
#include <string>

#include "common/RichText.h"

// Star names on branch `branch` for the day pillar, each followed by "-", in
// the fixed star order (驿马-日禄- …); empty when none falls there.
std::string ShenShaOf(int dayPillar, int branch);
// The block listing where each star falls for the day pillar, "\r\n" included.
std::string ShenShaBlock(int dayPillar);
// Appends that block to the chart text in its current format.
void WriteShenSha(int dayPillar, hex::RichText& out);
