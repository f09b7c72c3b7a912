#pragma once
// Moves the X pointer of $DISPLAY (kept apart: Xlib's macros upset moc).
bool WarpPointer(int x, int y);
void ClosePointerDisplay();
