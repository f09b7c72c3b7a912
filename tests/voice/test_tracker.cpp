// The capture watch: how ticks over text boxes and other windows count.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "voice/HoverTracker.h"

using voice::HoverTracker;
using voice::PointerProbe;
using voice::ProbeKind;

namespace {

class FakeBox : public voice::TextBox {
public:
    explicit FakeBox(std::string id) : id_(std::move(id)) {}
    std::string Id() const override { return id_; }
    bool ReadText(std::string& t) override {
        t = "text of " + id_;
        return true;
    }

private:
    std::string id_;
};

// One tick as a letter: A/B text boxes, N no window, O our own box,
// X another control, P no pointer.
PointerProbe probe(char c) {
    PointerProbe p;
    switch (c) {
        case 'A':
        case 'B':
            p.kind = ProbeKind::TextBox;
            // A fresh object each tick, as the bus hands out: sameness is by id.
            p.box = std::make_shared<FakeBox>(std::string(1, c));
            break;
        case 'N': p.kind = ProbeKind::NoWindow; break;
        case 'O': p.kind = ProbeKind::OwnWindow; break;
        case 'X': p.kind = ProbeKind::NotTextBox; break;
        default: p.kind = ProbeKind::NoPointer; break;
    }
    return p;
}

struct Ticks {
    std::string beeps;  // per tick: '*' beep, '.' none, 'C' beep and capture, 'G' give up
    std::string target;
    int ticks;
};

Ticks run(HoverTracker& t, const std::string& ticks) {
    Ticks r;
    for (char c : ticks) {
        const auto step = t.Tick(probe(c));
        r.beeps += step.giveUp ? 'G' : step.capture ? 'C' : step.beep ? '*' : '.';
    }
    r.target = t.Target() ? t.Target()->Id() : "";
    r.ticks = t.Ticks();
    return r;
}

struct Case {
    const char* name;
    int hover;
    const char* ticks;
    const char* beeps;
    const char* target;
    int giveUp = 0;
};

}  // namespace

TEST(HoverTracker, TicksTable) {
    const Case cases[] = {
        // Resting on a box: found silently, beeps at ticks 2 to 6, the sixth captures.
        {"rest", 5, "AAAAAA", ".****C", "A"},
        {"rest three", 3, "AAAA", ".**C", "A"},
        // Another box restarts the count, silently.
        {"move to B", 5, "AAABBBBBB", ".**.****C", "B"},
        // Other windows, our own box, no pointer: nothing changes, the count goes on.
        {"others between", 5, "AANXOPAAAA", ".*....***C", "A"},
        {"only buttons", 5, "XXXNNOP", ".......", ""},
        // Watching the keyboard focus: ticks in a row without a box end the watch.
        {"nothing focused", 3, "OOXN", "...G", "", 4},
        {"a box resets the wait", 3, "OXXAXXXX", ".......G", "A", 4},
        {"focus found in time", 3, "OOOAAAA", "....**C", "A", 4},
    };
    for (const auto& c : cases) {
        HoverTracker t;
        t.SetHoverSeconds(c.hover);
        t.SetGiveUpTicks(c.giveUp);
        t.Begin();
        const Ticks r = run(t, c.ticks);
        EXPECT_EQ(r.beeps, c.beeps) << c.name;
        EXPECT_EQ(r.target, c.target) << c.name;
    }
}

TEST(HoverTracker, NewWatchKeepsTheTargetAndCountsFromZero) {
    HoverTracker t;
    t.SetHoverSeconds(3);
    t.Begin();
    EXPECT_EQ(run(t, "AAAA").beeps, ".**C");
    // Capturing again over the same box: it is already the target, so the
    // first tick beeps and the third captures.
    t.Begin();
    EXPECT_EQ(t.Ticks(), 0);
    EXPECT_EQ(run(t, "AAA").beeps, "**C");
    // Over another box it starts over silently.
    t.Begin();
    EXPECT_EQ(run(t, "BBBB").beeps, ".**C");
    EXPECT_EQ(t.Target()->Id(), "B");
    // A new watch waits the whole time again.
    t.SetGiveUpTicks(2);
    t.Begin();
    EXPECT_EQ(run(t, "X").beeps, ".");
    t.Begin();
    EXPECT_EQ(run(t, "XX").beeps, ".G");
}
