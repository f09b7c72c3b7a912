#pragma once
// What "朗读" speaks: the selection when there is one, else the text from the
// caret on. Nothing when the box holds only blanks.
#include <QString>

namespace voice {

struct ReadingPlan {
    QString fromCaret;  // spoken first
    QString selection;  // then this
    bool Empty() const { return fromCaret.isEmpty() && selection.isEmpty(); }
};

// text: the box's whole text; selection: its selected text ("" for none);
// caret: the caret position in `text` (negative for none).
ReadingPlan PlanReading(const QString& text, const QString& selection, int caret);

}  // namespace voice
