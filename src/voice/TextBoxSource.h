#pragma once
// Where the voice reader finds the text box to read: the one under the mouse
// pointer, or, where no program may ask for the pointer (Wayland), the one
// that has the keyboard focus. The product's source asks the desktop's
// accessibility bus (AtspiTextSource); tests hand the tracker boxes of their own.
#include <memory>
#include <string>

namespace voice {

// A multi-line text box of some program, readable as long as it lives.
class TextBox {
public:
    virtual ~TextBox() = default;
    // Equal ids mean the same box.
    virtual std::string Id() const = 0;
    // The box's whole text (UTF-8); false when the box is gone or unreadable.
    virtual bool ReadText(std::string& text) = 0;
};

// In focus mode "under the pointer" reads "with the keyboard focus": no
// active window, the reader's own window active, or a focused object that is
// not a multi-line text box.
enum class ProbeKind {
    NoPointer,   // the pointer position could not be read
    NoWindow,    // no window under the pointer
    OwnWindow,   // a window of the reader itself
    NotTextBox,  // a window, but no multi-line text box at the point
    TextBox,     // a multi-line text box: `box`
};

enum class CaptureMode {
    Pointer,  // the box the mouse pointer rests on (X11)
    Focus,    // the box that has the keyboard focus (no pointer position to ask)
};

struct PointerProbe {
    ProbeKind kind = ProbeKind::NoPointer;
    std::shared_ptr<TextBox> box;
};

class TextBoxSource {
public:
    virtual ~TextBoxSource() = default;
    virtual PointerProbe Probe() = 0;
    // False when the source cannot work at all here (no X display, no
    // accessibility bus); the reason is a Chinese text.
    virtual bool Available(std::string& reason) const = 0;
    virtual CaptureMode Mode() const { return CaptureMode::Pointer; }
};

}  // namespace voice
