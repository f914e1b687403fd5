// SPDX-License-Identifier: MIT
/// @file
/// The raster toolkit: packed colours, sub-pixel splats, glow discs, gradient
/// lines, quads and triangles, smooth lines and circles, digit text, surface
/// clear and blend-copy. This header (with raster/color.h and
/// raster/surface.h, which it includes) is the toolkit's interface; the
/// headers under raster/internal/ are its own and may change with it, and the
/// header-only helpers beside it that the host program and the web page share
/// (raster/frame_hash.h, raster/checker.h, raster/frame_side.h) are not
/// installed.
///
/// Conventions shared by every primitive:
/// - x grows to the right, y downwards; pixel centres lie on integer coordinates.
/// - Nothing outside a surface's drawable rectangle (0 <= x < width,
///   0 <= y < height) is ever written, and padding words beyond width in a row
///   are never touched. A surface of width or height 0 or less is left as it is.
/// - A surface with a null buffer, or with more than one row and a pitch
///   smaller than its width, is a caller's error: every primitive draws
///   nothing on it rather than fault or write outside the buffer.
/// - No primitive allocates, keeps state or reports anything, and beyond the
///   surface check above none validates its arguments.
/// - Results are exact to the bit in the default floating-point environment,
///   the one a program starts in: rounding to nearest, no flush-to-zero or
///   denormals-are-zero, and on 32-bit x86 the x87 unit at its full 64-bit
///   precision (the standard functions cos and sin may use it there). The
///   primitives do not set it up: a program that changes it must restore it
///   before calling them. (The plug-in's callbacks, VisualInit and
///   VisualRender, set it up themselves around every call, whatever the
///   player left.)
#pragma once

#include "raster/color.h"
#include "raster/surface.h"

namespace km {

/// How a splat or disc combines with the surface. Any other value draws nothing.
using BlendMode = std::int32_t;
inline constexpr BlendMode BlendGlow = 0;   ///< ColorGlowAdd(P, color, W)
inline constexpr BlendMode BlendCarry = 1;  ///< disc: ColorCarryAdd(ColorLerp(color, 0, W), P); splat: as BlendMix
inline constexpr BlendMode BlendMix = 5;    ///< ColorLerp(color, P, W)
inline constexpr BlendMode BlendAdd = 20;   ///< disc only: ColorSaturateAdd(ColorLerp(color, 0, intensity), P)

// --- Splats and glow discs (splat.cpp, glow_disc.cpp) ---

/// Spreads a point of the given weight (0..256) over the 2 x 2 pixels whose
/// top-left is (trunc x, trunc y): each gets weight * (fx * fy), truncated, where
/// an axis factor is 1 - d^2 for the distance d to that column or row. BlendGlow
/// adds with ColorGlowAdd, BlendMix and BlendCarry mix with ColorLerp, any other
/// mode draws nothing; all four pixels are rewritten, even at weight 0. A
/// footprint that does not lie wholly inside the surface (its top-left in columns
/// 1 .. width - 2 and rows 1 .. height - 2) is dropped whole, and so is a point
/// whose truncation does not fit a 32-bit integer (NaN, infinite, huge), which
/// could not lie inside any surface.
void PlotSplat(double x, double y, BlendMode mode, Color color, std::int32_t weight,
               Surface* s);

/// Fills a disc centred at (cx, cy) whose weight falls linearly from intensity
/// (0..256) at the centre to 0 at the radius: a pixel at distance d < radius gets
/// trunc((1 - d / radius) * intensity), combined by the blend mode (BlendAdd adds
/// the flat intensity instead). Only the box floor(c - radius) <= p <
/// ceil(c + radius) + 1, clipped to 0 <= px < width - 1, 0 <= py < height - 1, is
/// visited, so the last column and row are never touched. The box is clipped
/// before its bounds become integers, so a centre or radius of any size draws
/// exactly the pixels of that box; an infinite radius gives every pixel of the
/// clipped box the full intensity. Nothing is drawn for a radius of 0 or less
/// (including -0 and radii between -1 and 0, which would weigh pixels above
/// intensity), a NaN centre or radius, or a mode outside the table.
/// The first call picks the widest form the processor runs (dispatch.cpp: SSE2
/// or AVX2 on x86, NEON on aarch64, the literal form in glow_disc.cpp
/// elsewhere); every form gives the same pixels, bit for bit, and raises no
/// floating-point exception that the literal form does not.
void FillGlowDisc(double cx, double cy, double radius, BlendMode mode, Color color,
                  std::int32_t intensity, Surface* s);

// --- Gradient lines (gradient_line.cpp) ---

/// A one-pixel Bresenham line from (x0, y0) to (x1, y1), written opaquely and
/// clipped pixel by pixel. Colours belong to the end points crosswise: (x0, y0)
/// gets c1 and (x1, y1) gets c0, with a ColorLerp gradient between them (top
/// byte 0xFF); when c0 == c1 every pixel gets c0 exactly as passed, top byte
/// included. A single point gets c0 with top byte 0xFF. End points may lie
/// anywhere in the 32-bit range: the walk is done in 64-bit arithmetic and only
/// over the steps that lie across the surface, so a line of any length costs its
/// visible part and draws the full walk's pixels.
void DrawGradientLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                      Color c0, Color c1, Surface* s);

// --- Gradient quads and triangles (row_quad.cpp, column_quad.cpp, triangle.cpp) ---

/// Fills between edge 1 (xa1, ya)-(xb1, yb) and edge 2 (xa2, ya)-(xb2, yb) row by
/// row with a gradient mixed half and half with the surface, then outlines both
/// edges with opaque gradient lines. Corner colours: c0 (xa1, ya), c1 (xa2, ya),
/// c2 (xb1, yb), c3 (xb2, yb); rows passed in descending order are exchanged
/// with their corners and colours. ya == yb draws only the two edge lines.
/// Clipped pixel by pixel, and corners may lie anywhere in the 32-bit range: the
/// arithmetic is 64-bit and only the rows and span pixels inside the surface are
/// walked, the edges placed on the first visible row by the walk's closed form,
/// so the cost is that of the visible part and the pixels are the full walk's.
void FillRowQuad(std::int32_t xa1, std::int32_t xa2, std::int32_t ya, std::int32_t xb1,
                 std::int32_t xb2, std::int32_t yb, Color c0, Color c1, Color c2, Color c3,
                 Surface* s);

/// The column-wise sibling of FillRowQuad: fills opaquely between edge 1
/// (xa, ya1)-(xb, yb1) and edge 2 (xa, ya2)-(xb, yb2) column by column, then
/// outlines both edges. c0 and c1 always belong to the smaller column, c2 and c3
/// to the larger: columns passed in descending order are exchanged with their
/// rows but not their colours. xa == xb draws only the two edge lines. Clipped
/// pixel by pixel like FillRowQuad (inside the surface the result is that of
/// the unclipped fill), so corners may lie anywhere in the 32-bit range, with the
/// same bounded, exact walk.
void FillColumnQuad(std::int32_t xa, std::int32_t ya1, std::int32_t ya2, std::int32_t xb,
                    std::int32_t yb1, std::int32_t yb2, Color c0, Color c1, Color c2, Color c3,
                    Surface* s);

/// Fills a triangle with three corner colours, half-transparent inside and with
/// an opaque outline, as an upper and a lower FillRowQuad split at the middle
/// corner's row (which both parts fill, so it is mixed twice). The corners are
/// sorted by row with strict comparisons; three corners on one row draw only the
/// line from (x0, y0) to (x2, y2). Corners may lie anywhere in the 32-bit range:
/// the split point is computed without overflow and the fill costs only its
/// visible part, as in FillRowQuad.
void FillTriangle(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                  std::int32_t x2, std::int32_t y2, Color c0, Color c1, Color c2, Surface* s);

// --- Smooth lines and circles (smooth_line.cpp, smooth_circle.cpp) ---

/// A chain of PlotSplat calls in the given mode and weight, one per unit of
/// length: step u = 0, 1, 2, ... while u <= length, at (dx * u) / length + x0,
/// (dy * u) / length + y0, in ColorLerp(c1, c0, trunc(u * 256 / length)) (c0
/// itself when c0 == c1). Then a closing splat on (x1, y1) in the last step's
/// colour with weight trunc(weight * (1 - r * r)), r = 1 - the fractional part
/// of the length. A length of 0 or NaN draws one splat on (x0, y0) in c0.
/// Only the steps whose splats can land on the surface are visited, so any
/// line returns quickly. A length of 2^53 or more, where the counter can no
/// longer advance by 1.0, stops after step 2^53 and then closes as usual; an
/// infinite length (an infinite end point, or deltas whose squares overflow)
/// draws nothing.
void DrawSmoothLine(double x0, double y0, double x1, double y1, BlendMode mode, Color c0,
                    Color c1, std::int32_t weight, Surface* s);

/// The step 1 / radius at or below which DrawSmoothCircle draws nothing: half
/// an ulp of the angles from 4 to 8, where adding the step no longer moves the
/// angle and the loop as written would never end: exactly the radii of 2^51
/// (about 2.25e15) and above.
inline constexpr double SmoothCircleStallStep = 0x1p-51;

/// A circle outline of BlendMix splats in color and weight at (cos(a) * radius
/// + cx, sin(a) * radius + cy), the angle a starting at 0 and accumulated by
/// repeated addition of 1 / radius while below 6.2831853072: the loop's
/// splats, in its order, for every finite radius whose step exceeds
/// SmoothCircleStallStep. A radius of 0 (or -0) draws one splat at the centre.
/// Negative, infinite and NaN radii, and radii whose step is at most
/// SmoothCircleStallStep, draw nothing. The angles are advanced a binade at a
/// time in closed form and only those whose splats can reach the surface are
/// drawn, so the cost follows the visible splats (about the surface's extent
/// as seen from the centre), not the circumference.
void DrawSmoothCircle(double cx, double cy, double radius, Color color, std::int32_t weight,
                      Surface* s);

// --- Digit text (digits.cpp) ---

/// Draws up to 50 characters of a zero-terminated text in a stroke font:
/// character i has its cell at x + 3 * size * i, and each of its strokes on the
/// 2 x 4 unit grid is one DrawGradientLine in color at (cell + X * size,
/// y + Y * size). Characters other than '0'..'9' leave their cell empty; at
/// most 51 characters are read. A negative size mirrors the glyphs and runs the
/// cells to the left; with size 0 every digit is the single point (x, y).
/// Coordinates are formed in 64 bits, and a stroke with an end point outside
/// the 32-bit range is skipped whole.
void DrawDigits(const char* text, std::int32_t x, std::int32_t y, std::int32_t size,
                Color color, Surface* s);

// --- Clear and composite (clear.cpp, composite.cpp) ---

/// Sets every drawable pixel to color | 0xFF000000; the padding beyond width is
/// not touched.
void ClearSurface(Surface* s, Color color);

/// Mixes every source word that is not exactly 0 into dst with ColorLerp(p, d,
/// weight), the source's (0, 0) landing on the destination's (x, y); a source
/// word of 0 leaves its destination word untouched. The source is clipped to
/// dst's drawable rectangle, so any x and y are safe and words that would land
/// outside it are skipped. Words are visited row by row, each source word read
/// just before its destination word is written, which fixes the result when the
/// two surfaces share memory. The fifth argument is not read: it is part of
/// the signature that callers are written against, so existing calls stay
/// valid; pass 0.
void CompositeSurface(const Surface* src, std::int32_t x, std::int32_t y, std::int32_t weight,
                      std::int32_t ignored, Surface* dst);

}  // namespace km
