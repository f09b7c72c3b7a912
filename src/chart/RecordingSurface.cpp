/*
 * Records drawing instead of painting it. Every canvas call and drawing override goes through Log,
 * which appends a SurfaceCall holding the operation, its numbers and a snapshot of the pen, brush,
 * text colour, pen width, dash and font settings read from the base class at that moment. Tests
 * read the log back through Calls, Find and FindText. ResizeCanvas simulates allocation, and its
 * result gates BindCanvas, so after a failed resize binding is refused until a resize succeeds.
 */
#include "chart/RecordingSurface.h"

#include <utility>

#include "common/TextUtil.h"

RecordingSurface::RecordingSurface(bool ready, int width, int height)
    : MImagePlus(ready), width_(width), height_(height) {}

// Returns a reference into calls_ so callers can fill in text or path afterwards; it stays valid
// only until the next Log, because push_back may reallocate the vector.
SurfaceCall& RecordingSurface::Log(std::string op, std::vector<float> args) {
    SurfaceCall c;
    c.op = std::move(op);
    c.args = std::move(args);
    c.pen = PenColor();
    c.brush = BrushColor();
    c.textColor = TextColor();
    c.penWidth = GetPenWidth();
    c.dash = DashPattern();
    c.fontName = FontName();
    c.fontSize = FontSize();
    c.bold = FontBold();
    calls_.push_back(std::move(c));
    return calls_.back();
}

bool RecordingSurface::ResizeCanvas(int width, int height) {
    Log("resize", {static_cast<float>(width), static_cast<float>(height)});
    // The attempt is logged before this check, so a refused resize still shows the requested size.
    // On failure width_ and height_ keep their old values, but canvasOk_ is cleared.
    if (failAllocation_ || width <= 0 || height <= 0) {
        canvasOk_ = false;
        return false;
    }
    width_ = width;
    height_ = height;
    canvasOk_ = true;
    return true;
}

void RecordingSurface::ClearCanvas() { Log("clear", {0, 0, static_cast<float>(width_), static_cast<float>(height_)}); }

// Notices are logged at the fixed point (10, 10), whatever the canvas size.
void RecordingSurface::PaintNotice(std::string_view text) { Log("notice", {10, 10}).text = std::string(text); }

std::vector<SurfaceCall> RecordingSurface::Find(std::string_view op) const {
    std::vector<SurfaceCall> out;
    for (const SurfaceCall& c : calls_)
        if (c.op == op) out.push_back(c);
    return out;
}

const SurfaceCall* RecordingSurface::FindText(std::string_view prefix) const {
    for (const SurfaceCall& c : calls_)
        if (c.op == "text" && c.text.compare(0, prefix.size(), prefix) == 0) return &c;
    return nullptr;
}

bool RecordingSurface::BindCanvas() {
    // A failed bind logs nothing, so a missing "attach" shows the refusal.
    if (!canvasOk_) return false;
    Log("attach", {});
    return true;
}

void RecordingSurface::UnbindCanvas() { Log("release", {}); }

void RecordingSurface::StrokeLine(float x1, float y1, float x2, float y2) { Log("line", {x1, y1, x2, y2}); }

void RecordingSurface::StrokeRect(const RectF& b) { Log("rect", {b.x, b.y, b.width, b.height}); }

void RecordingSurface::FillRect(const RectF& b) { Log("fillrect", {b.x, b.y, b.width, b.height}); }

void RecordingSurface::StrokeEllipse(const RectF& b) { Log("ellipse", {b.x, b.y, b.width, b.height}); }

void RecordingSurface::FillEllipse(const RectF& b) { Log("fillellipse", {b.x, b.y, b.width, b.height}); }

void RecordingSurface::StrokePath(const std::vector<PathPiece>& figure) { Log("path", {}).path = figure; }

void RecordingSurface::StrokeArc(const RectF& b, float start, float sweep) {
    Log("arc", {b.x, b.y, b.width, b.height, start, sweep});
}

void RecordingSurface::PaintTextLine(float glyphX, float baseline, std::string_view line) {
    // Logged as the line box's top-left, the point the pictures place text at.
    const float em = FontSize() * kPixelsPerPoint;
    // With font size 12, em is 16 pixels: glyphX 100 and baseline 50 log the box (≈97.33, 34).
    Log("text", {glyphX - em / 6, baseline - em}).text = std::string(line);
}

LineMetrics RecordingSurface::MeasureLine(std::string_view line) {
    const float em = FontSize() * kPixelsPerPoint;
    float units = 0;
    // Counts half an em for each code point below 0x80 and a full em otherwise. Example: "ab中" at
    // size 9 gives em 12 and units 2.0, so the width is 24, the line height is 15, and the last
    // two fields are 12 each.
    for (char32_t c : hex::toU32(line)) units += c < 0x80 ? 0.5f : 1.0f;
    return {units * em, em * kLineFactor, em, em};
}
