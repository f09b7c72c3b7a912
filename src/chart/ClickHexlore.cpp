/*
 * Clears the selection state for a new drawing and hands out connector anchor keys, raised by 60
 * past stored equals.
 */
#include "chart/ClickHexlore.h"

void TClickHexlore::Reset() {
    selectedLine.fill(false);
    clashKeys.clear();
    harmonyKeys.clear();
    triadKeys.clear();
    meetingKeys.clear();
    anchorKeys.clear();
}

int TClickHexlore::AddKey(int key) {
    for (int stored : anchorKeys)
        if (stored == key) key += 60;
    anchorKeys.push_back(key);
    return key;
}
