#pragma once
// The text box under the mouse pointer, found on the desktop's accessibility
// bus (AT-SPI): the X11 window under the pointer names its program, that
// program's accessible at the point is taken, and it counts when it, or its
// nearest text ancestor, is a multi-line text object (a plain or rich text
// box). Password fields and single-line fields are never read.
#include <memory>
#include <string>

#include "voice/TextBoxSource.h"

namespace voice {

class AtspiTextSource : public TextBoxSource {
public:
    // Connects to the X display in $DISPLAY; ownPid marks the reader itself.
    explicit AtspiTextSource(long ownPid);
    ~AtspiTextSource() override;
    AtspiTextSource(const AtspiTextSource&) = delete;
    AtspiTextSource& operator=(const AtspiTextSource&) = delete;

    PointerProbe Probe() override;
    bool Available(std::string& reason) const override;

    // The same question for a given screen point, with the pointer's window
    // already known (tests, and Probe itself).
    PointerProbe ProbeAt(int x, int y, unsigned long xWindow);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace voice
