#include "chart/ui/RichTextView.h"

#include <QColor>
#include <QFont>
#include <QPlainTextEdit>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace chartui {

namespace {

QColor colorOf(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

QTextCharFormat charFormat(const hex::TextFormat& f, double basePointSize) {
    QTextCharFormat c;
    c.setFontFamilies({ChartFontFamily(f.family)});
    c.setFontPointSize(basePointSize + f.sizeStep);
    c.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    c.setForeground(colorOf(f.color));
    return c;
}

QString normalizedBreaks(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

}  // namespace

QString ChartFontFamily(const std::string& family) {
    if (family == "宋体" || family == "黑体" || family.empty()) return QStringLiteral("Noto Sans Mono CJK SC");
    return QString::fromStdString(family);
}

void RenderRichText(QTextEdit* edit, const hex::RichText& text, double basePointSize) {
    QTextDocument* doc = edit->document();
    // The chart is written anew, not edited: keeping every insertion for an
    // undo that would only take the chart away costs a good part of the
    // rendering.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    // Points to the document's pixels, so an indent of n points is n points on any screen.
    const double pxPerPt = edit->logicalDpiX() / 72.0;
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    bool first = true;
    for (const hex::TextBlock& block : text.Blocks()) {
        const QTextCharFormat cf = charFormat(block.format, basePointSize);
        QTextBlockFormat bf;
        bf.setAlignment(Qt::AlignLeft);
        bf.setTextIndent(block.format.indent * pxPerPt);
        if (first) {
            cursor.setBlockFormat(bf);
            cursor.setBlockCharFormat(cf);
            first = false;
        }
        const QStringList paragraphs = normalizedBreaks(block.text).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < paragraphs.size(); ++i) {
            if (i > 0) cursor.insertBlock(bf, cf);
            if (!paragraphs[i].isEmpty()) cursor.insertText(paragraphs[i], cf);
        }
    }
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(undo);
    QTextCursor start(doc);
    start.movePosition(QTextCursor::Start);
    edit->setTextCursor(start);
    edit->ensureCursorVisible();
}

void ShowMemoText(QPlainTextEdit* memo, const std::string& text) {
    const QString shown = normalizedBreaks(text);
    // A cast shows the analysis and then its view shows it once more: the
    // same text is not laid out again, only brought back to its start.
    if (memo->document()->characterCount() == shown.size() + 1 && memo->toPlainText() == shown) {
        memo->moveCursor(QTextCursor::Start);
        memo->ensureCursorVisible();
        return;
    }
    memo->setPlainText(shown);
}

}  // namespace chartui
