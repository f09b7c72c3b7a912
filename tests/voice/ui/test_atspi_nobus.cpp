// Without an accessibility bus (no session bus) the reader's source says so
// and answers probes over other programs' windows instead of letting the
// accessibility library end the program. Run on a private X server without
// a session bus that can be reached (run_with_desktop.sh --no-bus), where
// D-Bus cannot start one of its own either.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "voice/AtspiTextSource.h"

// After gtest: Xlib's macros (None, Bool) clash with its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

TEST(AtspiTextSourceWithoutBus, RefusesPolitelyAndNeverAborts) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    // A window of "another program": its _NET_WM_PID is not ours.
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 200, 150, 0, 0, 0xffffff);
    const unsigned long otherPid = static_cast<unsigned long>(::getpid()) + 1;
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&otherPid), 1);
    XMapWindow(d, w);
    XSync(d, False);
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 200, 170);
    XSync(d, False);

    voice::AtspiTextSource source(static_cast<long>(::getpid()), voice::CaptureMode::Pointer);
    std::string reason;
    EXPECT_FALSE(source.Available(reason));
    EXPECT_NE(reason.find("AT-SPI"), std::string::npos) << reason;
    EXPECT_EQ(source.Probe().kind, voice::ProbeKind::NotTextBox);
    // A window that is gone by the time it is asked about.
    EXPECT_EQ(source.ProbeAt(10, 10, 0x7ffffff).kind, voice::ProbeKind::NotTextBox);
    XDestroyWindow(d, w);
    XCloseDisplay(d);
}

// Where the pointer cannot be asked, the bus is all the source has.
TEST(AtspiTextSourceWithoutBus, FocusModeRefusesPolitely) {
    voice::AtspiTextSource source(static_cast<long>(::getpid()), voice::CaptureMode::Focus);
    std::string reason;
    EXPECT_FALSE(source.Available(reason));
    EXPECT_NE(reason.find("AT-SPI"), std::string::npos) << reason;
    EXPECT_EQ(source.Probe().kind, voice::ProbeKind::NoWindow);
}
