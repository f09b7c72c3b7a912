#include "chart/ui/RichTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace chartui {

namespace {

QColor colorOf(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

QTextCharFormat charFormat(const hex::TextFormat& f, double basePointSize) {
    QTextCharFormat c;
    // A face of the user's without some character falls back on the
    // Simplified one, not on fontconfig's choice for the desktop's language.
    const QString family = ChartFontFamily(f.family);
    const QString simplified = ChartFontFamily(std::string());
    c.setFontFamilies(family == simplified ? QStringList{family} : QStringList{family, simplified});
    c.setFontPointSize(basePointSize + f.sizeStep);
    c.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    // Pairs drawn closer would shift the columns behind them.
    c.setFontKerning(false);
    // The columns come from each character's own advance; shaping could
    // only join or move characters off them, and it was a good part of
    // laying out every chart. Scripts that need shaping still get it.
    c.setFontStyleStrategy(QFont::PreferNoShaping);
    c.setForeground(colorOf(f.color));
    return c;
}

// The chart's tables line up by display width: a half-width (ASCII) character
// takes one column, any other two. A fixed-width CJK face draws them so; any
// other face is brought onto the same grid by spacing each character out to
// its columns. One grid per face and size: two columns hold "国" or two of
// the widest ASCII characters the chart draws in it (plain and bold alike),
// so no letter runs into the next column. Only drawn characters count: a tab
// or another control character has no glyph (Qt measures a tab as its tab
// stop), and a character wider than two columns (a symbol from a fallback
// face) takes as many whole columns as it needs instead of widening every
// column of the chart.
class ColumnGrid {
    struct Grid;
    class Face;

public:
    // The grid and face of one character format, looked up once per format.
    struct Ref {
        Grid* grid;
        Face* face;
    };
    Ref RefOf(const QTextCharFormat& cf) { return {&grids_[gridKey(cf)], &faceOf(cf.font())}; }

    void Measure(const Ref& ref, const QString& text) {
        Grid& g = *ref.grid;
        Face& face = *ref.face;
        if (g.full <= 0) g.full = face.Advance(0x56FD, QString(QChar(0x56FD)));  // 国
        forEachChar(text, [&](char32_t c, qsizetype at, qsizetype n) {
            if (c < 0x80 && !undrawn(c)) g.full = std::max(g.full, 2 * face.Advance(c, text, at, n));
        });
    }
    // Appends `text` in `cf` at the cursor, each character spaced to its columns.
    void Insert(QTextCursor& cursor, const Ref& ref, const QTextCharFormat& cf, const QString& text) {
        if (ref.grid->full <= 0) {
            cursor.insertText(text, cf);
            return;
        }
        const qreal full = ref.grid->full;
        Face& face = *ref.face;
        qsizetype runStart = 0;
        qsizetype runEnd = 0;
        qreal runSpacing = 0;
        auto flush = [&] {
            if (runEnd == runStart) return;
            const QString run = text.mid(runStart, runEnd - runStart);
            if (runSpacing == 0) {
                cursor.insertText(run, cf);
            } else {
                QTextCharFormat f = cf;
                f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                f.setFontLetterSpacing(runSpacing);
                cursor.insertText(run, f);
            }
            runStart = runEnd;
        };
        const qreal column = full / 2;
        forEachChar(text, [&](char32_t c, qsizetype at, qsizetype n) {
            // Characters of one width share one spacing, so a run of spaces or
            // of CJK characters stays one piece.
            qreal spacing = 0;
            if (!undrawn(c)) {
                const qreal a = face.Advance(c, text, at, n);
                spacing = (c < 0x80 ? column : full) - a;
                if (spacing < 0) spacing = std::ceil(a / column - kWidthSlack) * column - a;
            }
            if (runEnd > runStart && spacing != runSpacing) flush();
            runSpacing = spacing;
            runEnd = at + n;
        });
        flush();
    }

private:
    // What a measured advance may exceed its columns by and still count as
    // fitting them (rounding of the face's metrics).
    static constexpr qreal kWidthSlack = 1e-3;
    // Characters without a glyph of their own: controls (a tab among them)
    // and format characters.
    static bool undrawn(char32_t c) {
        if (c < 0x80) return c < 0x20 || c == 0x7F;
        const QChar::Category cat = QChar::category(c);
        return cat == QChar::Other_Control || cat == QChar::Other_Format;
    }
    struct Grid {
        qreal full = 0;
    };
    // The advances of one face's characters. Kept for the program's life:
    // every chart writes the same few hundred characters in the same faces,
    // and measuring them anew was a good part of writing the chart. Only
    // numbers are kept, no font objects, so nothing outlives the application.
    class Face {
    public:
        explicit Face(const QFont& font) : font_(font) {}
        qreal Advance(char32_t c, const QString& text, qsizetype at, qsizetype n) {
            const qreal known = byChar_->Known(c);
            return known >= 0 ? known : Measure(c, text.mid(at, n));
        }
        qreal Advance(char32_t c, const QString& ch) {
            const qreal known = byChar_->Known(c);
            return known >= 0 ? known : Measure(c, ch);
        }

    private:
        static constexpr size_t kCharLimit = 8192;
        static constexpr size_t kFaceLimit = 64;
        // By code point, in pages of 256 made as their first character is
        // met: every character of every chart is looked up here twice, and
        // a hash lookup each time was a visible part of writing the chart.
        class Advances {
        public:
            qreal Known(char32_t c) const {
                const size_t page = c >> 8;
                return page < pages_.size() && pages_[page] ? (*pages_[page])[c & 0xFF] : kUnknown;
            }
            void Set(char32_t c, qreal advance) {
                if (count_ >= kCharLimit) {
                    pages_.clear();
                    count_ = 0;
                }
                const size_t page = c >> 8;
                if (page >= pages_.size()) pages_.resize(page + 1);
                if (!pages_[page]) {
                    pages_[page] = std::make_unique<std::array<qreal, 256>>();
                    pages_[page]->fill(kUnknown);
                }
                (*pages_[page])[c & 0xFF] = advance;
                ++count_;
            }

        private:
            static constexpr qreal kUnknown = -1;
            std::vector<std::unique_ptr<std::array<qreal, 256>>> pages_;
            size_t count_ = 0;
        };
        qreal Measure(char32_t c, const QString& ch) {
            const qreal a = QFontMetricsF(font_).horizontalAdvance(ch);
            byChar_->Set(c, a);
            return a;
        }
        static std::shared_ptr<Advances> advancesOf(const QString& fontKey) {
            static std::map<QString, std::shared_ptr<Advances>> faces;
            std::shared_ptr<Advances>& kept = faces[fontKey];
            if (!kept) {
                if (faces.size() > kFaceLimit) {
                    faces.clear();
                    return advancesOf(fontKey);
                }
                kept = std::make_shared<Advances>();
            }
            return kept;
        }
        QFont font_;
        std::shared_ptr<Advances> byChar_ = advancesOf(font_.key());
    };
    Face& faceOf(const QFont& font) {
        const QString key = font.key();
        auto it = faces_.find(key);
        if (it == faces_.end()) it = faces_.emplace(key, std::make_unique<Face>(font)).first;
        return *it->second;
    }
    static QString gridKey(const QTextCharFormat& cf) {
        return cf.fontFamilies().toStringList().join(QLatin1Char(',')) + QLatin1Char('/') +
               QString::number(cf.fontPointSize());
    }
    // Calls f(code point, index, length in UTF-16 units) for each character.
    template <class F>
    static void forEachChar(const QString& text, F f) {
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size;) {
            const QChar u = text[i];
            if (u.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
                f(QChar::surrogateToUcs4(u, text[i + 1]), i, 2);
                i += 2;
            } else {
                f(static_cast<char32_t>(u.unicode()), i, 1);
                ++i;
            }
        }
    }

    std::map<QString, Grid> grids_;
    std::map<QString, std::unique_ptr<Face>> faces_;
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
    // Points to the document's pixels, so an indent of n points is n points on any screen.
    const double pxPerPt = edit->logicalDpiX() / 72.0;
    // A chart has a few block formats for its hundreds of blocks: each
    // format's character format, grid and face are made once.
    struct Format {
        const hex::TextFormat* format;
        QTextCharFormat cf;
        ColumnGrid::Ref ref;
    };
    ColumnGrid grid;
    std::vector<Format> formats;
    std::vector<std::pair<size_t, QString>> blocks;  // format, text with "\n" breaks
    blocks.reserve(text.Blocks().size());
    for (const hex::TextBlock& block : text.Blocks()) {
        size_t f = 0;
        while (f < formats.size() && !(*formats[f].format == block.format)) ++f;
        if (f == formats.size()) {
            QTextCharFormat cf = charFormat(block.format, basePointSize);
            const ColumnGrid::Ref ref = grid.RefOf(cf);
            formats.push_back({&block.format, std::move(cf), ref});
        }
        blocks.emplace_back(f, normalizedBreaks(block.text));
        grid.Measure(formats[f].ref, blocks.back().second);
    }
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    // The old chart goes in the same edit as the new one comes: emptied on its
    // own, the pane would drop its scroll bar, and the new chart would be laid
    // out once without it and again with it.
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setBlockCharFormat(QTextCharFormat());
    bool first = true;
    for (const auto& [f, blockText] : blocks) {
        const Format& format = formats[f];
        const QTextCharFormat& cf = format.cf;
        QTextBlockFormat bf;
        bf.setAlignment(Qt::AlignLeft);
        bf.setTextIndent(format.format->indent * pxPerPt);
        if (first) {
            cursor.setBlockFormat(bf);
            cursor.setBlockCharFormat(cf);
            first = false;
        }
        const QStringList paragraphs = blockText.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < paragraphs.size(); ++i) {
            if (i > 0) cursor.insertBlock(bf, cf);
            if (!paragraphs[i].isEmpty()) grid.Insert(cursor, format.ref, cf, paragraphs[i]);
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
    // The memo lays out its paragraphs as it paints them; finding those of
    // the first screen wrapped moves its scroll bar, which then paints again
    // with all that lies behind it. Laid out now, one paint shows the memo.
    QAbstractTextDocumentLayout* layout = memo->document()->documentLayout();
    const qreal height = memo->viewport()->height();
    qreal used = 0;
    for (QTextBlock b = memo->document()->begin(); b.isValid() && used <= height; b = b.next())
        used += layout->blockBoundingRect(b).height();
}

}  // namespace chartui
