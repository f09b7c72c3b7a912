#pragma once
// Where the program's own windows first appear.
class QWidget;

namespace hex {

// Centres the window (as it is sized now) on its screen's available area,
// the primary screen when it has none yet.
void CentreOnScreen(QWidget* window);

}  // namespace hex
