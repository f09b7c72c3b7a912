#pragma once
// Where the program's own windows first appear, and how they stack.
class QCoreApplication;
class QSize;
class QWidget;

namespace hex {

// Centres the window (as it is sized now) on its screen's available area,
// the primary screen when it has none yet.
void CentreOnScreen(QWidget* window);

// The width a window needs for the window manager to show its whole title:
// the caption in a title font up to half again as wide as the window's, and
// the title bar's icon and three buttons with the frame.
int TitleBarWidth(const QWidget* window);

// Makes the window fit its screen's available area with room for the window
// manager's title bar and border (smaller, but never below its minimum size),
// and moves it only as far as it must to lie inside that area; its title bar
// is never pushed above the top edge, where it could no longer be reached.
void FitOnScreen(QWidget* window);

// The largest client area the window can have on its screen's available
// area with the window manager's frame round it.
QSize RoomOnScreen(const QWidget* window);

// Set (true) on a control whose minimum size follows RoomOnScreen: FitOnScreen
// asks it for its minimum anew, once the real frame is known too.
inline constexpr const char* kMinimumFollowsRoom = "hexMinimumFollowsRoom";

// For a window laid out round a picture of fixed size (a diagram grown with
// the interface font): makes the picture smaller, keeping its proportions,
// when the window would not fit its screen's available area with it. True
// when it did; the caller draws the picture again at its new size.
bool ShrinkPictureToScreen(QWidget* window, QWidget* picture);

// Installed once on the application, for every window of the program when it
// is shown: it opens inside the screen (FitOnScreen, once more when the
// window manager has framed it), and a modal dialog or message box comes up
// above every other window of the program, those that stay on top of the
// others (the perpetual calendar, the tips window) included: below one of
// them it would hold the input unseen, and the program would look frozen.
// Install it before the interface font's hook, so that it sees the window at
// the size that hook gives it.
void InstallWindowPlacement(QCoreApplication* app);

}  // namespace hex
