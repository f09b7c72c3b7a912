#include "chart/ui/RichTextView.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <map>

namespace chartui {

namespace {

QColor colorOf(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

QTextCharFormat charFormat(const hex::TextFormat& f, double basePointSize) {
    QTextCharFormat c;
    c.setFontFamilies({ChartFontFamily(f.family)});
    c.setFontPointSize(basePointSize + f.sizeStep);
    c.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    // Pairs drawn closer would shift the columns behind them.
    c.setFontKerning(false);
    c.setForeground(colorOf(f.color));
    return c;
}

// The chart's tables line up by display width: a half-width (ASCII) character
// takes one column, any other two. A fixed-width CJK face draws them so; any
// other face is brought onto the same grid by spacing each character out to
// its columns. One grid per face and size, wide enough for every character it
// shows (plain and bold alike), so no glyph runs into the next column.
class ColumnGrid {
public:
    void Measure(const QTextCharFormat& cf, const QString& text) {
        Grid& g = grids_[gridKey(cf)];
        const QFont font = cf.font();
        const QString fontKey = font.key();
        if (g.full <= 0) g.full = advance(font, fontKey, QString(QChar(0x56FD)));  // 国
        forEachChar(text, [&](char32_t c, const QString& ch) {
            const qreal a = advance(font, fontKey, ch);
            g.full = std::max(g.full, c < 0x80 ? 2 * a : a);
        });
    }
    // Appends `text` in `cf` at the cursor, each character spaced to its columns.
    void Insert(QTextCursor& cursor, const QTextCharFormat& cf, const QString& text) {
        const auto found = grids_.find(gridKey(cf));
        if (found == grids_.end() || found->second.full <= 0) {
            cursor.insertText(text, cf);
            return;
        }
        const qreal full = found->second.full;
        const QFont font = cf.font();
        const QString fontKey = font.key();
        QString run;
        qreal runSpacing = 0;
        auto flush = [&] {
            if (run.isEmpty()) return;
            QTextCharFormat f = cf;
            if (runSpacing != 0) {
                f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                f.setFontLetterSpacing(runSpacing);
            }
            cursor.insertText(run, f);
            run.clear();
        };
        forEachChar(text, [&](char32_t c, const QString& ch) {
            const qreal target = c < 0x80 ? full / 2 : full;
            // Characters of one width share one spacing, so a run of spaces or
            // of CJK characters stays one piece.
            const qreal spacing = c < 0x20 ? 0 : target - advance(font, fontKey, ch);
            if (!run.isEmpty() && spacing != runSpacing) flush();
            runSpacing = spacing;
            run += ch;
        });
        flush();
    }

private:
    struct Grid {
        qreal full = 0;
    };
    static QString gridKey(const QTextCharFormat& cf) {
        return cf.fontFamilies().toStringList().join(QLatin1Char(',')) + QLatin1Char('/') +
               QString::number(cf.fontPointSize());
    }
    template <class F>
    static void forEachChar(const QString& text, F f) {
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString ch = text.mid(i, n);
            f(static_cast<char32_t>(ch.toUcs4().value(0)), ch);
            i += n;
        }
    }
    qreal advance(const QFont& font, const QString& fontKey, const QString& ch) {
        const QString key = fontKey + QLatin1Char('|') + ch;
        const auto it = advances_.find(key);
        if (it != advances_.end()) return it->second;
        const qreal a = QFontMetricsF(font).horizontalAdvance(ch);
        advances_.emplace(key, a);
        return a;
    }

    std::map<QString, Grid> grids_;
    std::map<QString, qreal> advances_;
};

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
    ColumnGrid grid;
    for (const hex::TextBlock& block : text.Blocks())
        grid.Measure(charFormat(block.format, basePointSize), normalizedBreaks(block.text));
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
            if (!paragraphs[i].isEmpty()) grid.Insert(cursor, cf, paragraphs[i]);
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
