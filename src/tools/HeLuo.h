#pragma once
// The He Tu (河图) and Luo Shu (洛书) drawings of the number diagrams window,
// painted from fixed geometry on a drawing surface: south at the top, east on
// the left. Angles are counted counter-clockwise from the right (west), so a
// point at radius r and angle a lies at (cx + r cos a, cy - r sin a).
#include <string_view>

#include "chart/DrawSurface.h"

namespace tools {

// Windows colour values (0x00BBGGRR).
inline constexpr uint32_t kHeLuoRed = 0x0000FF;
inline constexpr uint32_t kHeLuoBlack = 0x000000;
inline constexpr uint32_t kHeLuoBackground = 0xB3EBE2;
inline constexpr uint32_t kHeLuoTitleBlue = 0xFF0000;

// Sizes the drawings are laid out with, taken once from the canvas.
struct HeLuoGeometry {
    int width = 600;
    int height = 600;
    int cx = 300;
    int cy = 300;
    int outerRx = 295;  // (width - 10) div 2
    int outerRy = 295;
    int cw = 13;        // advance of "字" in 宋体 10 pt
    int ch = 13;        // line height of "字" in that font
};

// The geometry of the surface's canvas; the surface must be attached (it
// measures "字" in 宋体 10 pt and leaves that font set).
HeLuoGeometry MeasureHeLuo(MImagePlus& surface);

// The point at radius r and angle a (radians), truncated towards zero.
struct IntPoint {
    int x = 0;
    int y = 0;
};
IntPoint HeLuoPoint(const HeLuoGeometry& g, float r, float a);
// Degrees to radians with the single-precision factor of the drawings.
float HeLuoRadians(float degrees);
// The span of direction q (1 west, 2 south, 3 east, 4 north), in radians,
// wrapped into 0 .. 6.283 as the drawings do.
void HeLuoSpan(int q, float& s, float& e);

// Clears the canvas to the background (black frame) and writes the title at
// (6, 6) in blue 14 pt; leaves black 10 pt text.
void ClearHeLuo(MImagePlus& surface, const HeLuoGeometry& g, std::string_view title);
void DrawHeTu(MImagePlus& surface, const HeLuoGeometry& g);
void DrawLuoShu(MImagePlus& surface, const HeLuoGeometry& g);

}  // namespace tools
