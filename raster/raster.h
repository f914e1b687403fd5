// The raster toolkit: packed colours, sub-pixel splats, glow discs, gradient
// lines, quads and triangles, smooth lines and circles, digit text, surface
// clear and blend-copy.
//
// Conventions shared by every primitive:
// - x grows to the right, y downwards; pixel centres lie on integer coordinates.
// - Nothing outside a surface's drawable rectangle (0 <= x < width,
//   0 <= y < height) is ever written, and padding words beyond width in a row
//   are never touched. A surface of width or height 0 or less is left as it is.
// - No primitive allocates, keeps state, validates or reports anything.
#pragma once

#include "raster/color.h"
#include "raster/surface.h"

namespace km {

// How a splat or disc combines with the surface. Any other value draws nothing.
using BlendMode = std::int32_t;
inline constexpr BlendMode BlendGlow = 0;   // ColorGlowAdd(P, color, W)
inline constexpr BlendMode BlendCarry = 1;  // disc: ColorCarryAdd(ColorLerp(color, 0, W), P); splat: as BlendMix
inline constexpr BlendMode BlendMix = 5;    // ColorLerp(color, P, W)
inline constexpr BlendMode BlendAdd = 20;   // disc only: ColorSaturateAdd(ColorLerp(color, 0, intensity), P)

// --- Splats and glow discs (splat.cpp, glow_disc.cpp) ---

// Spreads a point of the given weight (0..256) over the 2 x 2 pixels around
// (x, y), each pixel weighted by the product of its 1 - d^2 axis factors. A
// footprint that does not lie wholly inside the surface (columns 1 .. width - 2
// and rows 1 .. height - 2 for its top-left pixel) is dropped whole.
void PlotSplat(double x, double y, BlendMode mode, Color color, std::int32_t weight,
               Surface* s);

// Fills a disc centred at (cx, cy) whose weight falls linearly from intensity
// (0..256) at the centre to 0 at the radius. Clipped to the box
// 0 <= px < width - 1, 0 <= py < height - 1.
void FillGlowDisc(double cx, double cy, double radius, BlendMode mode, Color color,
                  std::int32_t intensity, Surface* s);

// --- Gradient lines (gradient_line.cpp) ---

// A one-pixel Bresenham line from (x0, y0) to (x1, y1), written opaquely and
// clipped pixel by pixel. Colours belong to the end points crosswise: (x0, y0)
// gets c1 and (x1, y1) gets c0. A single point gets c0 with top byte 0xFF.
void DrawGradientLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                      Color c0, Color c1, Surface* s);

// --- Gradient quads and triangles (row_quad.cpp, column_quad.cpp, triangle.cpp) ---

// Fills between edge 1 (xa1, ya)-(xb1, yb) and edge 2 (xa2, ya)-(xb2, yb) row by
// row with a gradient mixed half and half with the surface, then outlines both
// edges with opaque gradient lines. Corner colours: c0 (xa1, ya), c1 (xa2, ya),
// c2 (xb1, yb), c3 (xb2, yb). Clipped pixel by pixel.
void FillRowQuad(std::int32_t xa1, std::int32_t xa2, std::int32_t ya, std::int32_t xb1,
                 std::int32_t xb2, std::int32_t yb, Color c0, Color c1, Color c2, Color c3,
                 Surface* s);

// The column-wise sibling of FillRowQuad: fills opaquely between edge 1
// (xa, ya1)-(xb, yb1) and edge 2 (xa, ya2)-(xb, yb2) column by column, then
// outlines both edges. c0 and c1 always belong to the smaller column.
void FillColumnQuad(std::int32_t xa, std::int32_t ya1, std::int32_t ya2, std::int32_t xb,
                    std::int32_t yb1, std::int32_t yb2, Color c0, Color c1, Color c2, Color c3,
                    Surface* s);

// Fills a triangle with three corner colours, half-transparent inside and with
// an opaque outline, as an upper and a lower FillRowQuad split at the middle
// corner's row.
void FillTriangle(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                  std::int32_t x2, std::int32_t y2, Color c0, Color c1, Color c2, Surface* s);

// --- Smooth lines and circles (smooth_line.cpp, smooth_circle.cpp) ---

// A chain of splats one pixel apart from (x0, y0) in c0 to (x1, y1) towards c1,
// plus a closing splat on the end point weighted by the leftover fraction.
void DrawSmoothLine(double x0, double y0, double x1, double y1, BlendMode mode, Color c0,
                    Color c1, std::int32_t weight, Surface* s);

// A circle outline of BlendMix splats one pixel apart along the circumference,
// starting at (cx + radius, cy).
void DrawSmoothCircle(double cx, double cy, double radius, Color color, std::int32_t weight,
                      Surface* s);

// --- Digit text (digits.cpp) ---

// Draws up to 50 characters of a zero-terminated text in a stroke font, one
// cell of 3 * size pixels per character; characters other than '0'..'9' leave
// their cell empty.
void DrawDigits(const char* text, std::int32_t x, std::int32_t y, std::int32_t size,
                Color color, Surface* s);

// --- Clear and composite (clear.cpp, composite.cpp) ---

// Sets every drawable pixel to color | 0xFF000000.
void ClearSurface(Surface* s, Color color);

// Mixes every source word that is not exactly 0 into dst with ColorLerp(p, d,
// weight), the source's (0, 0) landing on the destination's (x, y). The fifth
// argument is not read.
void CompositeSurface(const Surface* src, std::int32_t x, std::int32_t y, std::int32_t weight,
                      std::int32_t ignored, Surface* dst);

}  // namespace km
