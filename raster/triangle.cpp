// SPDX-License-Identifier: MIT
#include <cstdint>

#include "raster/internal/surface_check.h"
#include "raster/raster.h"

namespace km {

namespace {

void SwapCorners(std::int32_t* xa, std::int32_t* ya, Color* ca, std::int32_t* xb,
                 std::int32_t* yb, Color* cb) {
  SwapInt(xa, xb);
  SwapInt(ya, yb);
  SwapColor(ca, cb);
}

}  // namespace

void FillTriangle(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                  std::int32_t x2, std::int32_t y2, Color c0, Color c1, Color c2, Surface* s) {
  if (!internal::DrawableSurface(s)) return;
  // Sort by row with strict comparisons only; corners on one row keep their
  // order unless the second exchange moves them.
  if (y1 < y0) SwapCorners(&x0, &y0, &c0, &x1, &y1, &c1);
  if (y2 < y0) SwapCorners(&x0, &y0, &c0, &x2, &y2, &c2);
  if (y2 < y1) SwapCorners(&x1, &y1, &c1, &x2, &y2, &c2);

  if (y2 == y0) {
    // All three on one row: only the segment from corner 0 to corner 2.
    DrawGradientLine(x0, y0, x2, y2, c2, c0, s);
    return;
  }

  // The split point on the long edge (corner 0 to corner 2) at the middle row:
  // xm = x0 + (x2 - x0) * (y1 - y0) / (y2 - y0), the quotient truncated toward
  // zero. The product can reach (2^32 - 1)^2, beyond a signed 64-bit integer,
  // so it is formed as an unsigned magnitude and the sign applied afterwards.
  // The quotient is at most |x2 - x0| because y1 - y0 <= y2 - y0, so xm lies
  // between x0 and x2.
  const std::int64_t rows = std::int64_t{y2} - y0;   // > 0
  const std::int64_t upper = std::int64_t{y1} - y0;  // 0 .. rows
  const std::int64_t run = std::int64_t{x2} - x0;
  const std::uint64_t magnitude = static_cast<std::uint64_t>(run < 0 ? -run : run) *
                                  static_cast<std::uint64_t>(upper) /
                                  static_cast<std::uint64_t>(rows);
  const std::int64_t offset =
      run < 0 ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  const auto xm = static_cast<std::int32_t>(x0 + offset);
  const Color cm = ColorLerp(c2, c0, static_cast<std::int32_t>(upper * 256 / rows));

  // Upper part: corner 0 to the split point and to corner 1. Lower part: the
  // split point and corner 1 to corner 2. The middle row is filled by both.
  FillRowQuad(x0, x0, y0, xm, x1, y1, c0, c0, cm, c1, s);
  FillRowQuad(xm, x1, y1, x2, x2, y2, cm, c1, c2, c2, s);
}

}  // namespace km
