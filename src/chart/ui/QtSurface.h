#pragma once
// The drawing surface of the windows: QPainter with antialiasing on a QImage
// that serves as the picture's canvas. The image is laid out at 96 dots per
// inch, so point sizes give the pixel sizes of the Windows pictures.
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QRect>
#include <QString>
#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chart/DrawSurface.h"

class QPainter;

class QtSurface : public MImagePlus {
public:
    // Beyond this the painter cannot work on an image; such a size counts as
    // an allocation that failed.
    static constexpr int kMaxCanvasSide = 32767;

    explicit QtSurface(int width = 400, int height = 300);
    ~QtSurface() override;

    // The canvas as painted so far (finish drawing before showing it). Its
    // pixels are the device pixels of the screen it is drawn for; its size in
    // layout units (the picture's own coordinates) is CanvasWidth x CanvasHeight.
    const QImage& Image() const { return image_; }

    // Device pixels per layout unit: the ratio of the screen the picture is
    // shown on, so a high-density screen gets the picture as sharp as the
    // widgets beside it. Layout, font metrics and clicks stay in units; a
    // new ratio gives a blank canvas of the same size, to be drawn again.
    void SetDevicePixelRatio(qreal ratio);
    qreal DevicePixelRatio() const { return ratio_; }

    int CanvasWidth() const override;
    int CanvasHeight() const override;
    bool ResizeCanvas(int width, int height) override;
    void ClearCanvas() override;
    void PaintNotice(std::string_view text) override;

    // Text lines come from tiles of earlier drawing wherever that gives the
    // same pixels (the default); off, every line is drawn glyph by glyph.
    void SetTextTiles(bool on) { textTiles_ = on; }
    size_t TextTileCount() const { return tiles_.size(); }
    // Bytes of kept tiles: of this surface, and of every surface there is.
    // A surface keeps at most kTileBytes, all of them together kAllTileBytes
    // (the picture, the perpetual calendar and the He Tu window each have one).
    size_t TextTileBytes() const { return tileBytes_; }
    static size_t AllTextTileBytes();
    static constexpr size_t kTileBytes = 16u << 20;
    static constexpr size_t kAllTileBytes = 32u << 20;

    // The installed family that stands for a Windows font name ("宋体", "黑体").
    static QString FamilyFor(std::string_view name);
    // A font of that family at a point size.
    static QFont MakeFont(std::string_view name, float points, bool bold);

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
    static QImage NewImage(int width, int height, qreal ratio);
    void BeginPainter();
    void EndPainter();
    void UsePen();
    // The current font and its metrics, made again only when the font
    // settings change (every text drawn or measured asks for them).
    const QFont& CurrentFont();
    const QFontMetricsF& CurrentMetrics();

    qreal ratio_ = 1;
    QSize size_;  // in layout units
    QImage image_;
    std::unique_ptr<QPainter> painter_;
    bool canvasOk_ = true;
    std::string fontKey_;
    bool fontKnown_ = false;
    QFont font_;
    std::unique_ptr<QFontMetricsF> metrics_;
    // Line widths per font and text: the table's cells and labels are the
    // same few words in every picture, and each is measured before it is drawn.
    std::unordered_map<std::string, float> lineAdvances_;

    // Text lines as they came out on a plain background. Blending glyphs onto
    // the canvas is most of a picture's drawing, and a picture draws mostly
    // lines it drew before (labels, names, the classic's texts), each on the
    // one colour behind it. Where the canvas under a line is still that one
    // colour, the pixels are copied instead: they are the very pixels drawing
    // would give, since glyphs land alike at any whole-pixel offset.
    bool PaintTextFromTile(float glyphX, float baseline, std::string_view line);
    // Where the line's glyphs touch pixels, relative to the whole-pixel
    // origin; empty when it cannot be told (or the line draws nothing).
    QRect InkBox(const std::string& key, float fx, float fy, std::string_view line);
    bool textTiles_ = true;
    struct TextTile {
        QImage pixels;
        std::list<std::string>::iterator age;
    };
    static constexpr size_t kInkBoxLimit = 16384;
    std::unordered_map<std::string, QRect> inkBoxes_;
    std::unordered_map<std::string, TextTile> tiles_;
    std::list<std::string> tileAges_;  // least recently used first
    size_t tileBytes_ = 0;
    std::vector<quint32> groundRow_;
};
