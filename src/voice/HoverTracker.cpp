#include "voice/HoverTracker.h"

namespace voice {

HoverStep HoverTracker::Tick(const PointerProbe& probe) {
    HoverStep step;
    // Nothing readable under the pointer (no window, our own box, a button,
    // a password field): the count neither grows nor starts over.
    if (probe.kind != ProbeKind::TextBox || !probe.box) {
        step.giveUp = giveUpTicks_ > 0 && ++idle_ >= giveUpTicks_;
        return step;
    }
    idle_ = 0;
    if (target_ && target_->Id() == probe.box->Id()) {
        ++ticks_;
        step.beep = true;
        step.capture = ticks_ == hoverSeconds_;
        return step;
    }
    // Another text box: watch it from now on, silently.
    target_ = probe.box;
    ticks_ = 0;
    return step;
}

}  // namespace voice
