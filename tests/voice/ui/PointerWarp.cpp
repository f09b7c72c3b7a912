/*
 * Warps the pointer over one display connection. The connection opens on the first call and is
 * reused until ClosePointerDisplay closes and forgets it.
 */
#include "PointerWarp.h"

#include <X11/Xlib.h>

namespace {
Display*& display() {
    static Display* d = nullptr;
    return d;
}
}  // namespace

bool WarpPointer(int x, int y) {
    if (!display()) display() = XOpenDisplay(nullptr);
    Display* d = display();
    if (!d) return false;
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XSync(d, False);
    return true;
}

void ClosePointerDisplay() {
    if (display()) XCloseDisplay(display());
    display() = nullptr;
}
