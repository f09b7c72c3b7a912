#pragma once
// A drawing surface that paints nothing: it keeps a canvas size, measures text
// with fixed metrics and logs every stroke, fill and text with the settings it
// was made with. The core tests check the pictures' geometry on it.
#include <string>
#include <string_view>
#include <vector>

#include "chart/DrawSurface.h"

struct SurfaceCall {
    // "attach", "release", "line", "rect", "fillrect", "ellipse", "fillellipse",
    // "path", "arc", "text", "resize", "clear", "notice"
    std::string op;
    std::vector<float> args;  // line: x1 y1 x2 y2; boxes: x y w h; arc: x y w h start sweep;
                              // text: box x y; resize: w h
    std::string text;
    std::vector<PathPiece> path;
    uint32_t pen = 0;
    uint32_t brush = 0;
    uint32_t textColor = 0;
    float penWidth = 0;
    std::vector<float> dash;
    std::string fontName;
    float fontSize = 0;
    bool bold = false;
};

class RecordingSurface : public MImagePlus {
public:
    // Fixed metrics at 96 pixels per inch: one em is size * 4/3 pixels; a
    // wide character advances one em, an ASCII one half; lines are 1.25 em.
    static constexpr float kPixelsPerPoint = 96.0f / 72.0f;
    static constexpr float kLineFactor = 1.25f;

    explicit RecordingSurface(bool ready = true, int width = 400, int height = 300);

    int CanvasWidth() const override { return width_; }
    int CanvasHeight() const override { return height_; }
    bool ResizeCanvas(int width, int height) override;
    void ClearCanvas() override;
    void PaintNotice(std::string_view text) override;

    // Makes the next canvas allocations fail (as an image too large for memory).
    void SetFailAllocation(bool fail) { failAllocation_ = fail; }

    const std::vector<SurfaceCall>& Calls() const { return calls_; }
    void ClearLog() { calls_.clear(); }
    // Calls of one kind, in order.
    std::vector<SurfaceCall> Find(std::string_view op) const;
    // The first text call whose text starts with `prefix` (nullptr when none).
    const SurfaceCall* FindText(std::string_view prefix) const;

protected:
    bool BindCanvas() override;
    void UnbindCanvas() override;
    void StrokeLine(float x1, float y1, float x2, float y2) override;
    void StrokeRect(const RectF& box) override;
    void FillRect(const RectF& box) override;
    void StrokeEllipse(const RectF& box) override;
    void FillEllipse(const RectF& box) override;
    void StrokePath(const std::vector<PathPiece>& figure) override;
    void StrokeArc(const RectF& box, float start, float sweep) override;
    void PaintTextLine(float glyphX, float baseline, std::string_view line) override;
    LineMetrics MeasureLine(std::string_view line) override;

private:
    SurfaceCall& Log(std::string op, std::vector<float> args);

    int width_;
    int height_;
    bool canvasOk_ = true;
    bool failAllocation_ = false;
    std::vector<SurfaceCall> calls_;
};
