#pragma once
// The text box to read, found on the desktop's accessibility bus (AT-SPI).
// Pointer mode: the X11 window under the pointer names its program, that
// program's accessible at the point is taken. Focus mode, where the pointer
// cannot be asked (a Wayland session shows no program where the pointer is):
// the focused accessible in the active window of another program. Either
// counts when it, or its nearest text ancestor, is a multi-line text object
// (a plain or rich text box). Password fields and single-line fields are
// never read.
#include <memory>
#include <string>

#include "voice/TextBoxSource.h"

namespace voice {

// Pointer mode needs an X server that sees every window: none in a Wayland
// session (its X server, if any, sees only the programs that use X).
CaptureMode CaptureModeFor(const char* waylandDisplay, const char* sessionType);
CaptureMode CaptureModeOfThisDesktop();  // from $WAYLAND_DISPLAY and $XDG_SESSION_TYPE

class AtspiTextSource : public TextBoxSource {
public:
    // Pointer mode connects to the X display in $DISPLAY; ownPid marks the
    // reader itself.
    AtspiTextSource(long ownPid, CaptureMode mode);
    ~AtspiTextSource() override;
    AtspiTextSource(const AtspiTextSource&) = delete;
    AtspiTextSource& operator=(const AtspiTextSource&) = delete;

    PointerProbe Probe() override;
    bool Available(std::string& reason) const override;
    CaptureMode Mode() const override;

    // The same question for a given screen point, with the pointer's window
    // already known (tests, and Probe itself).
    PointerProbe ProbeAt(int x, int y, unsigned long xWindow);
    // The focused object of the active window of any program.
    PointerProbe ProbeFocus();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace voice
