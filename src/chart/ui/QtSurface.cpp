/*
 * Implements the drawing surface on a QImage canvas. The surface's stroke, fill and text calls
 * become QPainter calls on that image only while a painter is bound between BindCanvas and
 * UnbindCanvas; with no painter bound, each call does nothing. The QFont and its metrics are
 * rebuilt only when the font's name, size or boldness change, and the resulting key also prefixes
 * the caches of line widths, ink boxes and text tiles. At a ratio of 1, a text line over a
 * one-colour area is copied from a kept tile instead of being drawn glyph by glyph. Tile memory is
 * bounded for each surface and, through a shared count, for all surfaces together, with the least
 * recently used tiles dropped first.
 */
#include "chart/ui/QtSurface.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// 96 dots per inch.
constexpr int kDotsPerMeter = 3780;

// Passes the length explicitly, so views that are not NUL-terminated convert correctly.
QString U(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QRectF Q(const RectF& r) { return QRectF(r.x, r.y, r.width, r.height); }

// The value is read as ARGB with alpha in the top byte.
QColor C(uint32_t argb) { return QColor::fromRgba(argb); }

}  // namespace

// The first image is made at ratio 1. A size that is not positive or exceeds kMaxCanvasSide falls
// back to a 400x300 canvas with canvasOk_ false, so BindCanvas refuses and only the notice can be
// painted.
QtSurface::QtSurface(int width, int height)
    : MImagePlus(true), size_(width, height), image_(NewImage(width, height, 1)) {
    if (image_.isNull()) {
        size_ = QSize(400, 300);
        image_ = NewImage(400, 300, 1);
        canvasOk_ = false;
    }
}

namespace {
// The sum of tileBytes_ over every live surface, checked against kAllTileBytes.
std::atomic<size_t> allTileBytes{0};
}

// The painter must end before the image it paints on is destroyed; this surface's tiles leave the
// shared total.
QtSurface::~QtSurface() {
    EndPainter();
    allTileBytes -= tileBytes_;
}

size_t QtSurface::AllTextTileBytes() { return allTileBytes; }

// Device size is the unit size times the ratio, rounded up: 401 units at ratio 1.5 give 602
// pixels. A null image means failure to every caller.
QImage QtSurface::NewImage(int width, int height, qreal ratio) {
    if (width <= 0 || height <= 0) return QImage();
    const double w = std::ceil(width * ratio), h = std::ceil(height * ratio);
    if (w > kMaxCanvasSide || h > kMaxCanvasSide) return QImage();
    QImage img(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return img;
    // The painter scales by the ratio; the dots per inch stay those of the
    // layout, so points give the same sizes in units at any ratio.
    img.setDevicePixelRatio(ratio);
    // 3780 dots per metre is 96 dots per inch.
    img.setDotsPerMeterX(kDotsPerMeter);
    img.setDotsPerMeterY(kDotsPerMeter);
    img.fill(Qt::white);
    return img;
}

QString QtSurface::FamilyFor(std::string_view name) {
    if (name == "宋体") return QStringLiteral("Noto Serif CJK SC");
    if (name == "黑体") return QStringLiteral("Noto Sans CJK SC");
    return U(name);
}

QFont QtSurface::MakeFont(std::string_view name, float points, bool bold) {
    QFont f;
    // Fall back on the CJK families so Chinese text never turns into boxes.
    f.setFamilies(
        QStringList{FamilyFor(name), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    // Sizes at or below 0.5 points, zero and negative ones included, are drawn at 0.5.
    f.setPointSizeF(points > 0.5f ? points : 0.5f);
    f.setBold(bold);
    return f;
}

// The key is the name, a NUL so the name cannot run into the size, the float's raw bytes, and 'b'
// or 'r'. Any change drops the metrics so CurrentMetrics rebuilds them for the new font.
const QFont& QtSurface::CurrentFont() {
    std::string key = FontName();
    key += '\0';
    const float size = FontSize();
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key += FontBold() ? 'b' : 'r';
    if (!fontKnown_ || key != fontKey_) {
        font_ = MakeFont(FontName(), FontSize(), FontBold());
        metrics_.reset();
        fontKey_ = std::move(key);
        fontKnown_ = true;
    }
    return font_;
}

// Built against image_ as the paint device, so widths and heights come out at its 96 dots per inch
// rather than the screen's.
const QFontMetricsF& QtSurface::CurrentMetrics() {
    const QFont& f = CurrentFont();
    // The canvas keeps 96 dots per inch whatever its size, so metrics made on
    // one image hold for the next.
    if (!metrics_) metrics_ = std::make_unique<QFontMetricsF>(f, &image_);
    return *metrics_;
}

int QtSurface::CanvasWidth() const { return size_.width(); }
int QtSurface::CanvasHeight() const { return size_.height(); }

// Zero, negative and NaN ratios are ignored (the negated test also catches NaN), and so is the
// current ratio; any other ratio gives a blank canvas at the same layout size.
void QtSurface::SetDevicePixelRatio(qreal ratio) {
    if (!(ratio > 0) || ratio == ratio_) return;
    ratio_ = ratio;
    ResizeCanvas(size_.width(), size_.height());
}

void QtSurface::BeginPainter() {
    painter_ = std::make_unique<QPainter>(&image_);
    painter_->setRenderHint(QPainter::Antialiasing, true);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
}

void QtSurface::EndPainter() {
    if (painter_) painter_->end();
    painter_.reset();
}

// The painter is ended before image_ is replaced and bound again afterwards only if it was bound
// before. On failure the canvas becomes 400x60 with canvasOk_ false and stays unbound; a later
// successful resize sets canvasOk_ true again.
bool QtSurface::ResizeCanvas(int width, int height) {
    const bool wasBound = painter_ != nullptr;
    EndPainter();
    QImage next = NewImage(width, height, ratio_);
    if (next.isNull()) {
        // Keep a small canvas that can still show the notice.
        size_ = QSize(400, 60);
        image_ = NewImage(400, 60, ratio_);
        canvasOk_ = false;
        return false;
    }
    size_ = QSize(width, height);
    image_ = std::move(next);
    canvasOk_ = true;
    if (wasBound) BeginPainter();
    return true;
}

// With a painter bound, the fill must go through it. Source composition writes white over every
// pixel instead of blending, and save/restore keeps the caller's painter state.
void QtSurface::ClearCanvas() {
    if (painter_) {
        painter_->save();
        painter_->setCompositionMode(QPainter::CompositionMode_Source);
        painter_->fillRect(image_.rect(), Qt::white);
        painter_->restore();
    } else {
        image_.fill(Qt::white);
    }
}

// Works bound or unbound, using a temporary painter when none is bound. The notice is red 20-point
// 宋体 placed at 10 plus the ascent, so its top sits near y = 10.
void QtSurface::PaintNotice(std::string_view text) {
    std::unique_ptr<QPainter> own;
    QPainter* p = painter_.get();
    if (!p) {
        own = std::make_unique<QPainter>(&image_);
        p = own.get();
    }
    p->save();
    p->setRenderHint(QPainter::TextAntialiasing, true);
    const QFont f = MakeFont("宋体", 20, false);
    p->setFont(f);
    p->setPen(Qt::red);
    const QFontMetricsF fm(f, &image_);
    p->drawText(QPointF(10, 10 + fm.ascent()), U(text));
    p->restore();
}

bool QtSurface::BindCanvas() {
    if (!canvasOk_ || image_.isNull()) return false;
    BeginPainter();
    return true;
}

void QtSurface::UnbindCanvas() { EndPainter(); }

// Qt pairs dashes with gaps, so an odd pattern repeats its last entry: {4, 2, 1} becomes {4, 2, 1,
// 1}. The brush is cleared so stroke calls never fill.
void QtSurface::UsePen() {
    QPen pen(C(PenColor()));
    pen.setWidthF(GetPenWidth());
    pen.setCapStyle(Qt::FlatCap);
    const std::vector<float>& dash = DashPattern();
    if (!dash.empty()) {
        QList<qreal> pattern;
        for (float d : dash) pattern << d;
        if (pattern.size() % 2 != 0) pattern << pattern.back();
        pen.setDashPattern(pattern);
    }
    painter_->setPen(pen);
    painter_->setBrush(Qt::NoBrush);
}

void QtSurface::StrokeLine(float x1, float y1, float x2, float y2) {
    if (!painter_) return;
    UsePen();
    painter_->drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void QtSurface::StrokeRect(const RectF& box) {
    if (!painter_) return;
    UsePen();
    painter_->drawRect(Q(box));
}

void QtSurface::FillRect(const RectF& box) {
    if (!painter_) return;
    painter_->fillRect(Q(box), C(BrushColor()));
}

void QtSurface::StrokeEllipse(const RectF& box) {
    if (!painter_) return;
    UsePen();
    painter_->drawEllipse(Q(box));
}

void QtSurface::FillEllipse(const RectF& box) {
    if (!painter_) return;
    // No pen, so only the inside is painted and no outline.
    painter_->setPen(Qt::NoPen);
    painter_->setBrush(C(BrushColor()));
    painter_->drawEllipse(Q(box));
}

// All pieces form one figure. The first piece moves to its start and each later piece joins from
// the previous end, so a gap between pieces becomes a straight segment. The figure is then closed
// back to its start. An empty figure draws nothing.
void QtSurface::StrokePath(const std::vector<PathPiece>& figure) {
    if (!painter_ || figure.empty()) return;
    QPainterPath path;
    bool started = false;
    for (const PathPiece& p : figure) {
        if (p.arc) {
            // Angles run clockwise on screen here and counter-clockwise in Qt.
            if (!started) path.arcMoveTo(Q(p.box), -p.start);
            path.arcTo(Q(p.box), -p.start, -p.sweep);
        } else {
            if (!started)
                path.moveTo(p.x1, p.y1);
            else
                path.lineTo(p.x1, p.y1);
            path.lineTo(p.x2, p.y2);
        }
        started = true;
    }
    path.closeSubpath();
    UsePen();
    painter_->drawPath(path);
}

// For example, start 90 and sweep 45 here become -90 and -45 for arcTo.
void QtSurface::StrokeArc(const RectF& box, float start, float sweep) {
    if (!painter_) return;
    // Angles run clockwise on screen here and counter-clockwise in Qt.
    QPainterPath path;
    path.arcMoveTo(Q(box), -start);
    path.arcTo(Q(box), -start, -sweep);
    UsePen();
    painter_->drawPath(path);
}

namespace {

// Raw object bytes, so keys match only on identical bit patterns: 0.0f and -0.0f give different
// keys.
template <class T>
void AppendBytes(std::string& key, const T& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The text pen and hints of the canvas painter, on another image.
void PrepareTextPainter(QPainter& p, const QFont& font, const QColor& color) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font);
    p.setPen(color);
}

}  // namespace

// Results, empty ones included, are kept per key, so a line that cannot be boxed is not tried
// again. The whole table is cleared once it reaches kInkBoxLimit. The line is drawn on a
// transparent mask and the box is found by scanning the mask for non-zero pixels.
QRect QtSurface::InkBox(const std::string& key, float fx, float fy, std::string_view line) {
    const auto kept = inkBoxes_.find(key);
    if (kept != inkBoxes_.end()) return kept->second;
    if (inkBoxes_.size() >= kInkBoxLimit) inkBoxes_.clear();
    const QFont& f = CurrentFont();
    const QFontMetricsF& fm = CurrentMetrics();
    const QString text = U(line);
    // A margin of half a line takes in whatever hangs over the advance
    // (bold, marks); a line whose ink reaches the edge is not kept.
    const int margin = static_cast<int>(std::ceil(fm.height() / 2)) + 2;
    const int ascent = static_cast<int>(std::ceil(fm.ascent()));
    const int descent = static_cast<int>(std::ceil(fm.descent()));
    const double advance = fm.horizontalAdvance(text);
    QRect box;
    // An advance that is negative or at least 4096, or a margin of 1024 or more, leaves the box
    // empty.
    if (advance >= 0 && advance < 4096 && margin < 1024) {
        QImage mask(static_cast<int>(std::ceil(advance)) + 2 * margin, ascent + descent + 2 * margin,
                    QImage::Format_ARGB32_Premultiplied);
        if (!mask.isNull()) {
            mask.setDotsPerMeterX(image_.dotsPerMeterX());
            mask.setDotsPerMeterY(image_.dotsPerMeterY());
            mask.fill(0);
            {
                QPainter p(&mask);
                PrepareTextPainter(p, f, Qt::black);
                // Row margin + ascent of the mask is the baseline, so box rows are relative to the
                // baseline at y = 0.
                p.drawText(QPointF(margin + fx, margin + ascent + fy), text);
            }
            int left = mask.width(), right = -1, top = mask.height(), bottom = -1;
            const std::vector<quint32> blank(static_cast<size_t>(mask.width()), 0u);
            for (int y = 0; y < mask.height(); ++y) {
                const auto* row = reinterpret_cast<const quint32*>(mask.constScanLine(y));
                // All-zero rows are skipped in one compare; the searches below end because the row
                // has at least one inked pixel.
                if (std::memcmp(row, blank.data(), blank.size() * sizeof(quint32)) == 0) continue;
                int first = 0;
                while (row[first] == 0) ++first;
                int last = mask.width() - 1;
                while (row[last] == 0) --last;
                left = std::min(left, first);
                right = std::max(right, last);
                top = std::min(top, y);
                bottom = y;
            }
            // Ink on the mask's border may continue past it, so such a box cannot be trusted.
            const bool touchesEdge = right >= 0 && (left == 0 || top == 0 || right == mask.width() - 1 ||
                                                    bottom == mask.height() - 1);
            if (right >= 0 && !touchesEdge) {
                // The box takes in the origin's pixel as well, so the line is
                // drawn on the tile from a point at or right of its corner.
                box = QRect(QPoint(left - margin, top - margin - ascent),
                            QPoint(right - margin, bottom - margin - ascent));
                box = box.united(QRect(0, 0, 1, 1));
            }
        }
    }
    inkBoxes_.emplace(key, box);
    return box;
}

// True means the line is finished, either copied or lying wholly off the canvas; false sends the
// caller to ordinary glyph drawing.
bool QtSurface::PaintTextFromTile(float glyphX, float baseline, std::string_view line) {
    // Off the canvas to the left or top, and far out, glyphs may round
    // another way; such lines are simply drawn.
    if (!(glyphX >= 0 && baseline >= 0 && glyphX < kMaxCanvasSide && baseline < kMaxCanvasSide)) return false;
    if (line.empty()) return false;
    // Split into a whole-pixel origin and its fraction: glyphX 12.25 and baseline 30.5 give origin
    // (12, 30) and fraction (0.25, 0.5). Tiles are drawn at the fraction, so only the same
    // fraction reuses one.
    const float ox = std::floor(glyphX);
    const float oy = std::floor(baseline);
    const float fx = glyphX - ox;
    const float fy = baseline - oy;
    // Called for its side effect: it brings fontKey_ up to date before the key is built.
    CurrentFont();
    // Font key, the 0x02 separator (advances use 0x01), text colour, both fractions and the text
    // itself.
    std::string key = fontKey_;
    key += '\x02';
    AppendBytes(key, TextColor());
    AppendBytes(key, fx);
    AppendBytes(key, fy);
    key.append(line);
    const QRect box = InkBox(key, fx, fy, line);
    if (box.isEmpty()) return false;
    const QRect onCanvas = box.translated(static_cast<int>(ox), static_cast<int>(oy)).intersected(image_.rect());
    // Nothing of the line falls on the canvas, so there is nothing to draw.
    if (onCanvas.isEmpty()) return true;
    // The canvas under the whole box must be one colour, the tile's.
    const quint32 ground = reinterpret_cast<const quint32*>(image_.constScanLine(onCanvas.top()))[onCanvas.left()];
    groundRow_.assign(static_cast<size_t>(onCanvas.width()), ground);
    for (int y = onCanvas.top(); y <= onCanvas.bottom(); ++y) {
        const quint32* row = reinterpret_cast<const quint32*>(image_.constScanLine(y)) + onCanvas.left();
        if (std::memcmp(row, groundRow_.data(), groundRow_.size() * sizeof(quint32)) != 0) return false;
    }
    // Added only after the ink box lookup, so one ink box serves a line over any background, while
    // each background gets its own tile.
    AppendBytes(key, ground);
    auto it = tiles_.find(key);
    if (it == tiles_.end()) {
        QImage tile(box.size(), image_.format());
        if (tile.isNull()) return false;
        tile.setDotsPerMeterX(image_.dotsPerMeterX());
        tile.setDotsPerMeterY(image_.dotsPerMeterY());
        tile.fill(ground);
        {
            QPainter p(&tile);
            PrepareTextPainter(p, CurrentFont(), C(TextColor()));
            // The tile's top-left is box.left(), box.top() from the origin, so the glyphs go at
            // the fraction minus that corner.
            p.drawText(QPointF(fx - box.left(), fy - box.top()), U(line));
        }
        // Opaque tiles are kept in three bytes a pixel (they come back exact).
        if (qAlpha(ground) == 255 && qAlpha(TextColor()) == 255) tile.convertTo(QImage::Format_RGB888);
        const size_t bytes = static_cast<size_t>(tile.sizeInBytes());
        // The oldest of this surface's own tiles make room; when the other
        // surfaces hold the rest of the total, the line is drawn, not kept.
        while ((tileBytes_ + bytes > kTileBytes || allTileBytes + bytes > kAllTileBytes) && !tileAges_.empty()) {
            const auto old = tiles_.find(tileAges_.front());
            const size_t freed = static_cast<size_t>(old->second.pixels.sizeInBytes());
            tileBytes_ -= freed;
            allTileBytes -= freed;
            tiles_.erase(old);
            tileAges_.pop_front();
        }
        // Even with all of this surface's own tiles dropped, there may be no room: the tile alone
        // exceeds kTileBytes, or other surfaces fill the shared total. The tile is then discarded
        // and the line drawn normally.
        if (bytes > kTileBytes || allTileBytes + bytes > kAllTileBytes) return false;
        tileAges_.push_back(key);
        // The age iterator is stored with the tile, so a later hit can move it in constant time.
        it = tiles_.emplace(std::move(key), TextTile{std::move(tile), std::prev(tileAges_.end())}).first;
        tileBytes_ += bytes;
        allTileBytes += bytes;
    } else {
        // A hit becomes the most recently used tile.
        tileAges_.splice(tileAges_.end(), tileAges_, it->second.age);
    }
    painter_->save();
    // Source composition copies the tile's pixels, alpha included, instead of blending them. This
    // matches drawing only because the canvas under the box was checked to be the tile's ground
    // colour.
    painter_->setCompositionMode(QPainter::CompositionMode_Source);
    painter_->drawImage(QPoint(static_cast<int>(ox) + box.left(), static_cast<int>(oy) + box.top()),
                        it->second.pixels);
    painter_->restore();
    return true;
}

void QtSurface::PaintTextLine(float glyphX, float baseline, std::string_view line) {
    if (!painter_) return;
    // Tiles hold the pixels of one whole-pixel offset; at another ratio the
    // glyphs land on fractions of a device pixel.
    if (textTiles_ && ratio_ == 1 && PaintTextFromTile(glyphX, baseline, line)) return;
    painter_->setFont(CurrentFont());
    painter_->setPen(C(TextColor()));
    painter_->drawText(QPointF(glyphX, baseline), U(line));
}

LineMetrics QtSurface::MeasureLine(std::string_view line) {
    const QFont& f = CurrentFont();
    const QFontMetricsF& fm = CurrentMetrics();
    LineMetrics m;
    // Advances are kept under the font key, 0x01 and the text; the table is cleared at 4096
    // entries. Height and ascent are read fresh on each call.
    std::string key = fontKey_;
    key += '\x01';
    key.append(line);
    const auto kept = lineAdvances_.find(key);
    if (kept != lineAdvances_.end()) {
        m.advance = kept->second;
    } else {
        if (lineAdvances_.size() >= 4096) lineAdvances_.clear();
        m.advance = static_cast<float>(fm.horizontalAdvance(U(line)));
        lineAdvances_.emplace(std::move(key), m.advance);
    }
    m.lineHeight = static_cast<float>(fm.lineSpacing());
    m.ascent = static_cast<float>(fm.ascent());
    // The em in pixels is points times the image's dots per inch over 72: 13 points at 96 dpi
    // gives about 17.33.
    m.em = static_cast<float>(f.pointSizeF() * image_.logicalDpiY() / 72.0);
    return m;
}
