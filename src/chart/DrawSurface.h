#pragma once
// The 2-D drawing surface the chart pictures paint on. The surface keeps the
// pen, brush, text and font settings and the shape rules (the one-pixel-larger
// box, outline before fill, the rounded outline's path, line splitting and the
// text box margin); a back end only strokes, fills and measures. The window
// layer paints with QPainter on an image, tests record every call.
//
// Colours come in the window system's 0x00BBGGRR form and are kept as opaque
// ARGB 0xFFRRGGBB; only the three low bytes count.
#include <cstdint>
#include <string>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

// Integer rectangle, left/top/right/bottom as the window system gives them.
struct IntRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const IntRect&) const = default;
};

struct RectF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    bool operator==(const RectF&) const = default;
};

// A colour in the window system's layout: red in the low byte.
constexpr uint32_t ColorRef(int r, int g, int b) {
    return static_cast<uint32_t>(r & 0xFF) | (static_cast<uint32_t>(g & 0xFF) << 8) |
           (static_cast<uint32_t>(b & 0xFF) << 16);
}
// 0x00BBGGRR -> opaque 0xFFRRGGBB; a system-colour value is not resolved.
constexpr uint32_t ArgbFromColorRef(uint32_t c) {
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// One piece of a closed figure: an elliptic arc inside a box, or a straight line.
struct PathPiece {
    bool arc = false;
    RectF box;             // arc: the ellipse's box
    float start = 0;       // arc: start angle in degrees, clockwise from 3 o'clock
    float sweep = 0;       // arc: sweep in degrees
    float x1 = 0, y1 = 0;  // line: from
    float x2 = 0, y2 = 0;  // line: to
};

// Raw measures of one line of text in the current font, in pixels.
struct LineMetrics {
    float advance = 0;     // width of the glyphs alone
    float lineHeight = 0;  // distance from one line's top to the next
    float ascent = 0;      // top of the line to its baseline
    float em = 0;          // the font size in pixels
};

class MImagePlus {
public:
    virtual ~MImagePlus() = default;
    MImagePlus(const MImagePlus&) = delete;
    MImagePlus& operator=(const MImagePlus&) = delete;

    // The drawing layer started; a surface that is not ready never binds.
    bool IsReady() const { return ready_; }

    // Binds to the picture's canvas; every bind starts from the defaults of
    // CreateTools. False when the surface is not ready or the canvas is gone.
    bool Attach();
    // Black pen of width 1, white fill, fill mode on, "宋体" 12 pt regular, black text.
    void CreateTools();
    // Drops the binding (a later Attach binds again).
    void ReleaseObjects();
    bool IsAttached() const { return attached_; }

    void SetFillMode(bool fill) { fill_ = fill; }
    bool FillMode() const { return fill_; }
    void SetBrushColor(uint32_t colorRef) { brush_ = ArgbFromColorRef(colorRef); }
    void SetPenColor(uint32_t colorRef) { pen_ = ArgbFromColorRef(colorRef); }
    void SetTextColor(uint32_t colorRef) { text_ = ArgbFromColorRef(colorRef); }
    void SetPenWidth(float width) { penWidth_ = width; }
    float GetPenWidth() const { return penWidth_; }
    // 0 = solid (drops a custom dash pattern).
    void SetPenDashStyle(int style);
    // Alternating dash and gap lengths in multiples of the pen width.
    void SetPenDashPattern(const float* pattern, int count);

    void DrawLine(float x1, float y1, float x2, float y2);
    // The box is one pixel larger than the difference (10..20 is 11 wide);
    // outlined with the pen, then filled when fill mode is on.
    void DrawRect(float left, float top, float right, float bottom);
    void DrawRect(const IntRect& r);
    void DrawEllipse(float left, float top, float right, float bottom);
    // Outline only, whatever the fill mode; corners are quarter ellipses of
    // radii w/2 and h/2 joined by straight edges.
    void RoundRect(float left, float top, float right, float bottom, float cornerWidth, float cornerHeight);
    // An open arc of the ellipse DrawEllipse would draw in the same box, with
    // the pen only; angles in degrees, clockwise from 3 o'clock as in PathPiece
    // (a negative sweep runs counter-clockwise).
    void DrawArc(float left, float top, float right, float bottom, float start, float sweep);

    // Longer names are cut to 255 bytes, as the original font record held.
    void SetFontName(std::string_view name);
    void SetFontSize(float points) { fontSize_ = points; }
    void SetFontStyle(bool bold) { bold_ = bold; }

    // (x, y) is the top-left of the text's box; "\r\n" starts a new line.
    void DrawText(float x, float y, std::string_view text);
    float TextWidth(std::string_view text);
    float TextHeight(std::string_view text);
    // Width of one character in the current font. Kept per font: wrapping
    // asks for characters far more often than the fonts change.
    float CharWidth(char32_t c);
    // Wrapped lines kept per font, width and text, for the texts that every
    // picture wraps again (the classic's paragraphs, the header lines).
    const std::vector<std::string>* FindWrapped(std::string_view text, float width) const;
    void KeepWrapped(std::string_view text, float width, std::vector<std::string> lines);

    // The last rectangle, ellipse, corner arc drawn or text box measured.
    const RectF& ScratchRect() const { return scratch_; }

    // Current settings (opaque ARGB colours).
    uint32_t PenColor() const { return pen_; }
    uint32_t BrushColor() const { return brush_; }
    uint32_t TextColor() const { return text_; }
    const std::vector<float>& DashPattern() const { return dash_; }
    const std::string& FontName() const { return fontName_; }
    float FontSize() const { return fontSize_; }
    bool FontBold() const { return bold_; }

    // ---- the canvas: the picture control the surface paints on -----------
    virtual int CanvasWidth() const = 0;
    virtual int CanvasHeight() const = 0;
    // New size, cleared to white. False when the image cannot be allocated;
    // the canvas then holds no picture until a later size succeeds.
    virtual bool ResizeCanvas(int width, int height) = 0;
    // Paints the whole canvas white.
    virtual void ClearCanvas() = 0;
    // Writes a notice at (10, 10) in red at 20 points with the canvas's own
    // font, whether or not the surface is ready or bound.
    virtual void PaintNotice(std::string_view text) = 0;

    // Splits a text into its lines at "\r\n" (a trailing break gives an empty last line).
    static std::vector<std::string_view> SplitLines(std::string_view text);

protected:
    explicit MImagePlus(bool ready) : ready_(ready) {}

    // Back end: bind/unbind the canvas, stroke and fill with the current settings.
    virtual bool BindCanvas() = 0;
    virtual void UnbindCanvas() = 0;
    virtual void StrokeLine(float x1, float y1, float x2, float y2) = 0;
    virtual void StrokeRect(const RectF& box) = 0;
    virtual void FillRect(const RectF& box) = 0;
    virtual void StrokeEllipse(const RectF& box) = 0;
    virtual void FillEllipse(const RectF& box) = 0;
    virtual void StrokePath(const std::vector<PathPiece>& figure) = 0;
    virtual void StrokeArc(const RectF& box, float start, float sweep) = 0;
    // One line of text whose glyphs start at `glyphX` with the baseline at `baseline`.
    virtual void PaintTextLine(float glyphX, float baseline, std::string_view line) = 0;
    virtual LineMetrics MeasureLine(std::string_view line) = 0;

private:
    // The one place where a text's box is made from the line measures: the
    // box of the widest line plus a margin of 1/6 em each side, one line
    // height per line.
    RectF TextBox(std::string_view text, std::vector<LineMetrics>* lines);

    bool ready_ = false;
    bool attached_ = false;
    RectF scratch_;
    bool fill_ = true;
    uint32_t pen_ = 0xFF000000u;
    uint32_t brush_ = 0xFFFFFFFFu;
    uint32_t text_ = 0xFF000000u;
    float penWidth_ = 1.0f;
    std::vector<float> dash_;
    std::string fontName_ = "宋体";
    float fontSize_ = 12.0f;
    bool bold_ = false;
    // Measures depend on the font alone (the canvas keeps its resolution).
    std::string FontKey() const;
    std::unordered_map<std::string, std::unordered_map<char32_t, float>> charWidths_;
    std::unordered_map<std::string, std::vector<std::string>> wrapped_;
};

using DrawSurface = MImagePlus;

// ---- the shape and text rules, shared by every back end ---------------------

inline std::vector<std::string_view> MImagePlus::SplitLines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t p = text.find("\r\n", start);
        if (p == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, p - start));
        start = p + 2;
    }
}

inline bool MImagePlus::Attach() {
    if (attached_) ReleaseObjects();
    if (!ready_ || !BindCanvas()) return false;
    attached_ = true;
    CreateTools();
    return true;
}

inline void MImagePlus::CreateTools() {
    fill_ = true;
    pen_ = 0xFF000000u;
    penWidth_ = 1.0f;
    dash_.clear();
    brush_ = 0xFFFFFFFFu;
    text_ = 0xFF000000u;
    fontName_ = "宋体";
    fontSize_ = 12.0f;
    bold_ = false;
}

inline void MImagePlus::ReleaseObjects() {
    if (!attached_) return;
    UnbindCanvas();
    attached_ = false;
}

inline void MImagePlus::SetPenDashStyle(int style) {
    if (style == 0) dash_.clear();
}

inline void MImagePlus::SetPenDashPattern(const float* pattern, int count) {
    dash_.clear();
    for (int i = 0; pattern && i < count; ++i) dash_.push_back(pattern[i]);
}

inline void MImagePlus::DrawLine(float x1, float y1, float x2, float y2) { StrokeLine(x1, y1, x2, y2); }

inline void MImagePlus::DrawRect(float left, float top, float right, float bottom) {
    scratch_ = {left, top, right - left + 1, bottom - top + 1};
    StrokeRect(scratch_);
    if (fill_) FillRect(scratch_);
}

inline void MImagePlus::DrawRect(const IntRect& r) {
    DrawRect(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
             static_cast<float>(r.bottom));
}

inline void MImagePlus::DrawEllipse(float left, float top, float right, float bottom) {
    scratch_ = {left, top, right - left + 1, bottom - top + 1};
    StrokeEllipse(scratch_);
    if (fill_) FillEllipse(scratch_);
}

inline void MImagePlus::DrawArc(float left, float top, float right, float bottom, float start, float sweep) {
    scratch_ = {left, top, right - left + 1, bottom - top + 1};
    StrokeArc(scratch_, start, sweep);
}

inline void MImagePlus::RoundRect(float left, float top, float right, float bottom, float w, float h) {
    std::vector<PathPiece> figure;
    const auto arc = [&](float x, float y, float start) {
        PathPiece p;
        p.arc = true;
        p.box = {x, y, w, h};
        p.start = start;
        p.sweep = 90;
        scratch_ = p.box;
        figure.push_back(p);
    };
    const auto line = [&](float x1, float y1, float x2, float y2) {
        PathPiece p;
        p.x1 = x1;
        p.y1 = y1;
        p.x2 = x2;
        p.y2 = y2;
        figure.push_back(p);
    };
    arc(right - w, top, 270);
    line(right, top + h, right, bottom - h);
    arc(right - w, bottom - h, 0);
    line(right - w, bottom, left + w, bottom);
    arc(left, bottom - h, 90);
    line(left, bottom - h, left, top + h);
    arc(left, top, 180);
    line(left + w, top, right - w, top);
    StrokePath(figure);
}

inline void MImagePlus::SetFontName(std::string_view name) {
    std::string n(name.substr(0, 255));
    if (name.size() > 255) {
        // Never keep half a character at the cut.
        size_t lead = n.size();
        while (lead > 0 && (static_cast<unsigned char>(n[lead - 1]) & 0xC0) == 0x80) --lead;
        if (lead > 0) {
            const unsigned char c = static_cast<unsigned char>(n[lead - 1]);
            const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (n.size() - (lead - 1) < need) n.resize(lead - 1);
        }
    }
    fontName_ = std::move(n);
}

inline RectF MImagePlus::TextBox(std::string_view text, std::vector<LineMetrics>* lines) {
    float widest = 0, height = 0, em = 0;
    bool any = false;
    for (std::string_view line : SplitLines(text)) {
        const LineMetrics m = MeasureLine(line);
        if (lines) lines->push_back(m);
        if (m.advance > widest) widest = m.advance;
        if (!line.empty()) any = true;
        height += m.lineHeight;
        em = m.em;
    }
    return {0, 0, any ? widest + em / 3 : 0.0f, height};
}

inline void MImagePlus::DrawText(float x, float y, std::string_view text) {
    std::vector<LineMetrics> measures;
    TextBox(text, &measures);
    float top = y;
    size_t i = 0;
    for (std::string_view line : SplitLines(text)) {
        const LineMetrics& m = measures[i++];
        if (!line.empty()) PaintTextLine(x + m.em / 6, top + m.ascent, line);
        top += m.lineHeight;
    }
}

inline float MImagePlus::TextWidth(std::string_view text) {
    scratch_ = TextBox(text, nullptr);
    return scratch_.width;
}

inline float MImagePlus::TextHeight(std::string_view text) {
    scratch_ = TextBox(text, nullptr);
    return scratch_.height;
}

inline std::string MImagePlus::FontKey() const {
    std::string key = fontName_;
    char tail[sizeof(float) + 1];
    std::memcpy(tail, &fontSize_, sizeof(float));
    tail[sizeof(float)] = bold_ ? 'b' : 'r';
    key.push_back('\0');
    key.append(tail, sizeof tail);
    return key;
}

inline float MImagePlus::CharWidth(char32_t c) {
    std::unordered_map<char32_t, float>& widths = charWidths_[FontKey()];
    const auto it = widths.find(c);
    if (it != widths.end()) return it->second;
    char utf8[4];
    size_t n = 0;
    if (c < 0x80) {
        utf8[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        utf8[n++] = static_cast<char>(0xC0 | (c >> 6));
        utf8[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        utf8[n++] = static_cast<char>(0xE0 | (c >> 12));
        utf8[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        utf8[n++] = static_cast<char>(0xF0 | (c >> 18));
        utf8[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        utf8[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    const RectF saved = scratch_;
    const float w = TextWidth(std::string_view(utf8, n));
    scratch_ = saved;
    if (widths.size() > 8192) widths.clear();
    widths.emplace(c, w);
    return w;
}

inline const std::vector<std::string>* MImagePlus::FindWrapped(std::string_view text, float width) const {
    std::string key = FontKey();
    key.append(reinterpret_cast<const char*>(&width), sizeof width);
    key.append(text);
    const auto it = wrapped_.find(key);
    return it == wrapped_.end() ? nullptr : &it->second;
}

inline void MImagePlus::KeepWrapped(std::string_view text, float width, std::vector<std::string> lines) {
    std::string key = FontKey();
    key.append(reinterpret_cast<const char*>(&width), sizeof width);
    key.append(text);
    // A few zoom steps over all 64 hexagrams stay well inside this.
    if (wrapped_.size() > 4096) wrapped_.clear();
    wrapped_.insert_or_assign(std::move(key), std::move(lines));
}

