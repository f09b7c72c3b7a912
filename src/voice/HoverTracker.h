#pragma once
// The voice reader's capture watch: once a second it looks at what lies under
// the mouse pointer and counts how long the pointer has rested on one text
// box. Pure logic over the probes of a TextBoxSource, so the counting rules
// are tested without a display.
#include <memory>

#include "voice/TextBoxSource.h"

namespace voice {

// What one tick asks the window to do.
struct HoverStep {
    bool beep = false;     // the pointer is still on the watched box
    bool capture = false;  // ...and has rested there long enough: read it now
    bool giveUp = false;   // no text box for the allowed number of ticks: stop watching
};

class HoverTracker {
public:
    // Ticks needed for a capture.
    void SetHoverSeconds(int seconds) { hoverSeconds_ = seconds; }
    int HoverSeconds() const { return hoverSeconds_; }
    // Ticks in a row without any text box after which the watch ends; 0
    // watches until a box is found.
    void SetGiveUpTicks(int ticks) { giveUpTicks_ = ticks; }

    // A new watch counts from 0; the box watched before is kept, so resting on
    // it again goes on counting instead of starting over.
    void Begin() {
        ticks_ = 0;
        idle_ = 0;
    }

    HoverStep Tick(const PointerProbe& probe);

    // The box being watched, after a capture the captured one ("刷新" reads it again).
    const std::shared_ptr<TextBox>& Target() const { return target_; }
    int Ticks() const { return ticks_; }

private:
    std::shared_ptr<TextBox> target_;
    int ticks_ = 0;
    int hoverSeconds_ = 5;
    int idle_ = 0;
    int giveUpTicks_ = 0;
};

}  // namespace voice
