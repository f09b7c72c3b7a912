#pragma once
// The colours the program gives its controls. A text colour is never given
// without the background it is read on, nor a background without its text:
// a dark desktop palette, a light one or a skin would otherwise change the
// half the program left open and make the text unreadable (light grey on
// beige, navy on dark grey). Every control that shows a colour of its own
// takes it from here; colours drawn inside a control's content (list items,
// marked words) are chosen against the background the control really shows.
#include <QColor>

class QWidget;

namespace hex {

// The contrast of two colours as the web's accessibility guidelines measure
// it: 1 (the same) to 21 (black on white). Body text wants 4.5.
double ContrastRatio(const QColor& a, const QColor& b);

// The text colour that reads on `background` with the meaning of `wanted`:
// `wanted` itself when it stands out by `minimum`, else the same hue made
// darker on a light background or lighter on a dark one until it does. The
// default is a little over the guidelines' 4.5 for body text: the drawn
// strokes of a small glyph come out a shade softer than their colour.
QColor ReadableOn(const QColor& wanted, const QColor& background, double minimum = 4.8);

// Black or white, whichever reads on `background`: the partner of a
// background the user chooses.
QColor TextColourOn(const QColor& background);

// Gives `w` its text colour together with its background, in the palette
// roles of its kind: text and base for boxes and lists, button text and
// face for buttons, window text and window for everything else. A control
// that lets its container show through (a label, a flat button) paints the
// background itself from then on, so the pair is what is drawn.
void SetColourPair(QWidget* w, const QColor& text, const QColor& background);

// A colour the program gives a text for its meaning (blue for a stored case,
// red for a count), with the background a light desktop gives a control of
// its kind (white boxes, light grey windows and faces) as its partner; the
// colour is darkened where it would not read on it.
void SetTextColour(QWidget* w, const QColor& text);

}  // namespace hex
