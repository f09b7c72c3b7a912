#include "voice/ui/ReadingPlan.h"

namespace voice {

ReadingPlan PlanReading(const QString& text, const QString& selection, int caret) {
    ReadingPlan plan;
    if (text.trimmed().isEmpty()) return plan;
    if (!selection.isEmpty()) {
        plan.selection = selection;
        return plan;
    }
    // Cut where the caret stands before trimming: counting the caret in the
    // trimmed text would start late by the number of leading blanks.
    if (caret >= 0 && caret < text.size()) plan.fromCaret = text.mid(caret).trimmed();
    return plan;
}

}  // namespace voice
