#pragma once
// Where the program's own windows first appear.
class QWidget;

namespace hex {

// Centres the window (as it is sized now) on its screen's available area,
// the primary screen when it has none yet.
void CentreOnScreen(QWidget* window);

// The width a window needs for the window manager to show its whole title:
// the caption in a title font up to half again as wide as the window's, and
// the title bar's icon and three buttons with the frame.
int TitleBarWidth(const QWidget* window);

}  // namespace hex
