#pragma once
// Where the voice reader finds the text box under the mouse pointer and reads
// it. The product's source asks the desktop's accessibility bus
// (AtspiTextSource); tests hand the tracker boxes of their own.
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

enum class ProbeKind {
    NoPointer,   // the pointer position could not be read
    NoWindow,    // no window under the pointer
    OwnWindow,   // a window of the reader itself
    NotTextBox,  // a window, but no multi-line text box at the point
    TextBox,     // a multi-line text box: `box`
};

struct PointerProbe {
    ProbeKind kind = ProbeKind::NoPointer;
    std::shared_ptr<TextBox> box;
};

class TextBoxSource {
public:
    virtual ~TextBoxSource() = default;
    virtual PointerProbe Probe() = 0;
    // False when the source cannot work at all here (no X display); the
    // reason is a Chinese text.
    virtual bool Available(std::string& reason) const = 0;
};

}  // namespace voice
