#pragma once
// The hexagram-image picture: the five hexagrams of a chart (main, mutual,
// changed, opposite, reversed) side by side, each as six bars coloured by its
// trigrams, under the header of the six-line picture and above the classic's
// text. Only its mode button reacts to clicks.
#include <array>
#include <cstdint>
#include <string_view>

#include "chart/ClickHexlore.h"
#include "chart/DrawSurface.h"
#include "chart/YaoPicture.h"

// The column labels, in the order the hexagrams stand.
inline constexpr std::array<std::string_view, 5> kGuaPictureLabels = {"【主卦】", "【互卦】", "【变卦】", "【错卦】",
                                                                      "【综卦】"};

// Colour of each trigram for the picture's colour mode: 0 black, 1 by the
// season state of its element against the month branch, 2 by its element.
std::array<uint32_t, 8> TrigramColours(int colourMode, int monthBranch);

// The whole hexagram-image picture in its own colour mode; the surface must be
// bound with "宋体" at the picture font size. Stores the mode button in
// `click.modeRect`; nothing else of the click state changes.
void DrawGuaPicture(MImagePlus& s, const PictureInput& in, int colourMode, TClickHexlore& click);
