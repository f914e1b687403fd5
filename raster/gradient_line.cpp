// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdlib>

#include "raster/internal/edge_walk.h"
#include "raster/internal/surface_check.h"
#include "raster/raster.h"

namespace km {

// The walk is the integer midpoint walk (raster/internal/edge_walk.h, the
// quads' edge walk with the line's minor coordinate as the edge), run only
// over the steps whose major coordinate lies inside the surface: every other
// step writes nothing, and the closed form of the walk,
// minor(k) = minor_first + floor((floor(n/2) + k*d) / n), lets the walk start
// exactly at the first visible step. A line of any length
// therefore costs its visible part only, and draws the same pixels as the full
// walk. All arithmetic is 64-bit so that no end point can overflow a delta or
// the colour weight k * 256.
void DrawGradientLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                      Color c0, Color c1, Surface* s) {
  // Nothing is drawable: return before a walk along a huge height or width.
  if (!internal::DrawableSurface(s)) return;
  std::int64_t dx = std::int64_t{x1} - x0;
  std::int64_t dy = std::int64_t{y1} - y0;
  if (dx == 0 && dy == 0) {
    if (InsideSurface(s, x0, y0)) *PixelAt(s, x0, y0) = c0 | 0xFF000000u;
    return;
  }

  const bool alongX = std::llabs(dx) > std::llabs(dy);
  if ((alongX ? dx : dy) < 0) {
    SwapInt(&x0, &x1);
    SwapInt(&y0, &y1);
    SwapColor(&c0, &c1);
    dx = -dx;
    dy = -dy;
  }
  const std::int64_t n = alongX ? dx : dy;          // major delta, > 0
  const std::int64_t majorFirst = alongX ? x0 : y0;
  const std::int64_t majorExtent = alongX ? s->width : s->height;

  // Steps k = 0 .. n whose major coordinate majorFirst + k lies in [0, extent).
  const std::int64_t kBegin = std::max<std::int64_t>(0, -majorFirst);
  const std::int64_t kEnd = std::min<std::int64_t>(n, majorExtent - 1 - majorFirst);
  if (kBegin > kEnd) return;

  // The minor delta d has |d| <= n; kBegin <= 2^31 (majorFirst is an int) and
  // |d| < 2^32, so kBegin * d < 2^63.
  internal::EdgeWalk minor =
      alongX ? internal::EdgeAt(y0, y1, n, kBegin) : internal::EdgeAt(x0, x1, n, kBegin);

  const bool sameColor = c0 == c1;
  for (std::int64_t k = kBegin; k <= kEnd; ++k) {
    const std::int64_t major = majorFirst + k;
    const std::int64_t x = alongX ? major : minor.pos;
    const std::int64_t y = alongX ? minor.pos : major;
    if (x >= 0 && x < s->width && y >= 0 && y < s->height) {
      const auto px = static_cast<std::int32_t>(x);
      const auto py = static_cast<std::int32_t>(y);
      const Color value =
          sameColor ? c0 : ColorLerp(c0, c1, static_cast<std::int32_t>(k * 256 / n));
      *PixelAt(s, px, py) = value;
    }
    // |d| <= n, so each step moves the minor coordinate by at most one.
    internal::StepEdge(&minor);
  }
}

}  // namespace km
