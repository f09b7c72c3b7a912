#pragma once
// The picture's click state: what the six-line picture drew last (mode button,
// line rows, columns, pillar cells), its colour mode and the current selection
// with its relation keys. The picture writes the geometry while it draws; the
// click handling reads it.
#include <array>
#include <string>
#include <vector>

#include "chart/DrawSurface.h"

class TClickHexlore {
public:
    TClickHexlore() = default;

    // A new drawing of the chart: no selection, no keys, no anchors. The colour
    // mode, the rectangles and the selected item stay.
    void Reset();
    // Moves every stored key equal to `key` on by 60, then appends and returns
    // the resulting key, so connectors with the same anchor stand apart.
    int AddKey(int key);

    IntRect modeRect;
    int colourMode = 0;  // six-line picture: 0 普通色, 1 旺衰色, 2 五行色
    IntRect lineArea;
    int pitch = 0;  // row height in whole pixels
    int cellHeight = 0;
    int cellWidth = 0;
    std::array<bool, 6> selectedLine{};  // bottom line first; at most one set
    IntRect monthCell;
    IntRect dayCell;
    IntRect hiddenColumn;
    IntRect mainColumn;
    IntRect changedColumn;
    // What each column of the line rows shows, bars and labels included, as
    // drawn (horizontal extent; top and bottom of lineArea). A click is
    // tested against these; a column not drawn is empty.
    IntRect hiddenHit;
    IntRect mainHit;
    IntRect changedHit;
    IntRect selectedRect;
    std::string clashKeys;    // "%d*" per item
    std::string harmonyKeys;  // "%d*" per item
    std::string triadKeys;    // "%d_%d_*" per pair
    std::string meetingKeys;  // "%d_%d_*" per pair
    int selectedItem = 0;
    std::vector<int> anchorKeys;
};
