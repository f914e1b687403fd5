// SPDX-License-Identifier: MIT
#include "raster/internal/surface_check.h"
#include "raster/raster.h"

namespace km {
namespace {

// One stroke of a glyph, in grid units: X runs 0..2 to the right, Y 0..4
// downwards from the top-left corner of the glyph's cell.
struct Stroke {
  std::int8_t x0, y0, x1, y1;
};

// The strokes of all ten digits, digit after digit, each in drawing order.
// Full-height sides are single strokes from Y = 0 to Y = 4, not two halves.
constexpr Stroke Strokes[39] = {
    // '0': closed rectangle
    {0, 0, 2, 0}, {2, 0, 2, 4}, {2, 4, 0, 4}, {0, 4, 0, 0},
    // '1': full height in the middle column
    {1, 0, 1, 4},
    // '2': top bar, upper right half, middle bar, lower left half, bottom bar
    {0, 0, 2, 0}, {2, 0, 2, 2}, {2, 2, 0, 2}, {0, 2, 0, 4}, {0, 4, 2, 4},
    // '3': top bar, full right side, middle bar, bottom bar
    {0, 0, 2, 0}, {2, 0, 2, 4}, {0, 2, 2, 2}, {0, 4, 2, 4},
    // '4': diagonal to the left side at three quarters, full right side, crossbar
    {2, 0, 0, 3}, {2, 0, 2, 4}, {0, 3, 2, 3},
    // '5': top bar, upper left half, middle bar, lower right half, bottom bar
    {0, 0, 2, 0}, {0, 0, 0, 2}, {0, 2, 2, 2}, {2, 2, 2, 4}, {2, 4, 0, 4},
    // '6': top bar, full left side, middle bar, bottom bar, lower right half
    {0, 0, 2, 0}, {0, 0, 0, 4}, {0, 2, 2, 2}, {0, 4, 2, 4}, {2, 2, 2, 4},
    // '7': top bar, diagonal to the middle of the bottom edge
    {0, 0, 2, 0}, {2, 0, 1, 4},
    // '8': the rectangle of '0' plus a middle bar
    {0, 0, 2, 0}, {2, 0, 2, 4}, {2, 4, 0, 4}, {0, 4, 0, 0}, {0, 2, 2, 2},
    // '9': top bar, full right side, bottom bar, upper left half, middle bar
    {0, 0, 2, 0}, {2, 0, 2, 4}, {2, 4, 0, 4}, {0, 0, 0, 2}, {0, 2, 2, 2},
};

// Where each digit's strokes start in Strokes, and how many it has.
struct Glyph {
  std::uint8_t first, count;
};
constexpr Glyph Glyphs[10] = {{0, 4},  {4, 1},  {5, 5},  {10, 4}, {14, 3},
                              {17, 5}, {22, 5}, {27, 2}, {29, 5}, {34, 5}};

constexpr std::int32_t MaxCells = 50;

bool FitsInt32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

// Cell origins and stroke end points are formed in 64 bits, since a large x, y
// or size takes them out of the 32-bit range that the line walk works in. A
// stroke with an end point outside that range is skipped whole, even where a
// part of it would cross the surface; the glyph's other strokes are drawn.
void DrawDigits(const char* text, std::int32_t x, std::int32_t y, std::int32_t size,
                Color color, Surface* s) {
  if (!internal::DrawableSurface(s)) return;
  for (std::int32_t i = 0;; ++i) {
    // The character is read before the cell limit is tested, so a text of
    // more than 50 characters has its 51st read but never drawn.
    const char c = text[i];
    if (c == '\0' || i >= MaxCells) return;
    if (c < '0' || c > '9') continue;  // other characters leave their cell empty

    const std::int64_t ox = std::int64_t{x} + std::int64_t{i} * size * 3;
    const Glyph& glyph = Glyphs[c - '0'];
    for (std::int32_t k = glyph.first; k < glyph.first + glyph.count; ++k) {
      const Stroke& st = Strokes[k];
      const std::int64_t ax = ox + std::int64_t{st.x0} * size;
      const std::int64_t ay = std::int64_t{y} + std::int64_t{st.y0} * size;
      const std::int64_t bx = ox + std::int64_t{st.x1} * size;
      const std::int64_t by = std::int64_t{y} + std::int64_t{st.y1} * size;
      if (!FitsInt32(ax) || !FitsInt32(ay) || !FitsInt32(bx) || !FitsInt32(by)) continue;
      DrawGradientLine(static_cast<std::int32_t>(ax), static_cast<std::int32_t>(ay),
                       static_cast<std::int32_t>(bx), static_cast<std::int32_t>(by), color,
                       color, s);
    }
  }
}

}  // namespace km
