/*
 * Converts between hex::RtfDocument runs and QTextDocument content in both directions, and wraps
 * the two conversions for RTF bytes and files. Reading turns each run into one character format
 * and splits its text into paragraphs at line breaks. Writing walks every block and fragment,
 * turns each fragment's format back into a run and merges neighbours of equal format. Runs count
 * sizes in half-points and Qt in points; pixel sizes are converted through the primary screen's
 * DPI.
 */
#include "chart/ui/RtfTextDocument.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <cmath>

#include "common/TextUtil.h"

namespace chartui {

namespace {

QTextCharFormat formatOf(const hex::RtfRun& run) {
    QTextCharFormat f;
    if (!run.font.empty()) f.setFontFamilies({QString::fromStdString(run.font)});
    // Half-points to points: 24 half-points become 12 pt.
    f.setFontPointSize(run.halfPoints / 2.0);
    f.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(run.italic);
    f.setFontUnderline(run.underline);
    // Colour is packed with red in the low byte, so 0x0000FF is red; 0 is the automatic colour and
    // sets no foreground, leaving the document's default.
    if (run.color != 0)
        f.setForeground(QColor(run.color & 0xFF, (run.color >> 8) & 0xFF, (run.color >> 16) & 0xFF));
    return f;
}

double pointsOf(int pixels) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, or with no positive DPI, 96 is assumed: 14 px then gives 14 * 72 / 96 =
    // 10.5 pt.
    const double dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    return pixels * 72.0 / dpi;
}

hex::RtfRun runOf(const QTextCharFormat& f, const QFont& base) {
    hex::RtfRun r;
    const QStringList families = f.fontFamilies().toStringList();
    QString family = families.isEmpty() ? QString() : families.front();
    if (family.isEmpty()) family = base.family();
    r.font = family.toStdString();
    // RTF knows points only: a size set in pixels (the interface font is 14 px)
    // is written as the points it shows at, not as a default 9.
    double pt = f.fontPointSize();
    const int pixels = f.intProperty(QTextFormat::FontPixelSize);
    // Sizes are tried in order: the fragment's points, its pixels, the base font's points, then
    // its pixels, and finally 9 pt.
    if (pt <= 0 && pixels > 0) pt = pointsOf(pixels);
    if (pt <= 0) pt = base.pointSizeF();
    if (pt <= 0 && base.pixelSize() > 0) pt = pointsOf(base.pixelSize());
    if (pt <= 0) pt = 9;
    // 10.5 pt gives 21 half-points; the result is never below 1.
    r.halfPoints = std::max(1, static_cast<int>(std::lround(pt * 2)));
    // DemiBold and anything heavier count as bold.
    r.bold = f.fontWeight() >= QFont::DemiBold;
    r.italic = f.fontItalic();
    r.underline = f.fontUnderline();
    // Only a brush the format itself carries is written, so text in the default colour keeps the
    // run's own initial colour.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush) {
        const QColor c = f.foreground().color();
        r.color = static_cast<uint32_t>(c.red() | (c.green() << 8) | (c.blue() << 16));
    }
    return r;
}

void appendRun(hex::RtfDocument& out, hex::RtfRun run) {
    if (run.text.empty()) return;
    // Empty runs are dropped, and a run of the same format as the last one extends it instead of
    // starting a new run.
    if (!out.runs.empty() && out.runs.back().SameFormat(run)) out.runs.back().text += run.text;
    else out.runs.push_back(std::move(run));
}

}  // namespace

void RtfToTextDocument(const hex::RtfDocument& rtf, QTextDocument* doc) {
    doc->clear();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    bool first = true;
    for (const hex::RtfRun& run : rtf.runs) {
        const QTextCharFormat f = formatOf(run);
        if (first) {
            // The first paragraph's empty state takes the first run's format too.
            cursor.setBlockCharFormat(f);
            first = false;
        }
        const std::string& t = run.text;
        size_t start = 0;
        // "a\r\nb" gives the piece "a", a new block, start 3 after the '\n' is skipped, then "b"
        // and the npos break; a trailing break leaves an empty last paragraph.
        while (start <= t.size()) {
            const size_t end = t.find_first_of("\r\n", start);
            const std::string piece = t.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!piece.empty()) cursor.insertText(QString::fromStdString(piece), f);
            if (end == std::string::npos) break;
            cursor.insertBlock(QTextBlockFormat(), f);
            start = end + 1;
            if (t[end] == '\r' && start < t.size() && t[start] == '\n') ++start;
        }
    }
    cursor.endEditBlock();
}

hex::RtfDocument RtfFromTextDocument(const QTextDocument& doc) {
    hex::RtfDocument out;
    const QFont base = doc.defaultFont();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // A break is written before every block except the first, so N blocks give N - 1 "\r\n".
        if (b != doc.begin()) {
            hex::RtfRun br = runOf(b.charFormat(), base);
            // The break keeps the format of the text before it, so runs do not split at every line.
            if (!out.runs.empty()) br = out.runs.back();
            br.text = "\r\n";
            appendRun(out, std::move(br));
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            QString text = frag.text();
            text.remove(QChar::ObjectReplacementCharacter);  // pictures are not written
            // Soft line breaks inside a block are written as paragraph breaks.
            text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
            hex::RtfRun r = runOf(frag.charFormat(), base);
            r.text = text.toStdString();
            appendRun(out, std::move(r));
        }
    }
    return out;
}

void SetRtfText(QTextDocument* doc, std::string_view bytes) { RtfToTextDocument(hex::RtfRead(bytes), doc); }

std::string RtfText(const QTextDocument& doc) { return hex::RtfWrite(RtfFromTextDocument(doc)); }

bool LoadRtfFile(QTextEdit* edit, const std::string& path) {
    std::string bytes;
    if (!hex::readFileBytes(path, bytes)) return false;
    SetRtfText(edit->document(), bytes);
    // A freshly loaded file counts as unmodified.
    edit->document()->setModified(false);
    return true;
}

bool SaveRtfFile(const QTextEdit* edit, const std::string& path) {
    return hex::writeFileAtomic(path, RtfText(*edit->document()));
}

}  // namespace chartui
