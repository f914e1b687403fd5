// SPDX-License-Identifier: MIT
#include <algorithm>

#include "raster/internal/surface_check.h"
#include "raster/raster.h"

namespace km {

// The source is clipped to the part that lands inside the destination's
// drawable rectangle; source words that would land outside it are neither
// read nor written. The bounds are formed in 64 bits because x + sx and
// y + sy can exceed a 32-bit integer for any offset near its limits. Inside
// the rectangle the words are visited in source order (rows top to bottom,
// columns left to right), each source word read just before its destination
// word is written, so surfaces that share memory blend in that order.
void CompositeSurface(const Surface* src, std::int32_t x, std::int32_t y, std::int32_t weight,
                      std::int32_t /*ignored*/, Surface* dst) {
  if (!internal::DrawableSurface(src) || !internal::DrawableSurface(dst)) return;
  const std::int64_t sxBegin = std::max<std::int64_t>(0, -std::int64_t{x});
  const std::int64_t sxEnd = std::min<std::int64_t>(src->width, std::int64_t{dst->width} - x);
  const std::int64_t syBegin = std::max<std::int64_t>(0, -std::int64_t{y});
  const std::int64_t syEnd = std::min<std::int64_t>(src->height, std::int64_t{dst->height} - y);
  if (sxBegin >= sxEnd || syBegin >= syEnd) return;

  // Every index below now lies inside one of the two rectangles, so each fits
  // a 32-bit integer.
  for (auto sy = static_cast<std::int32_t>(syBegin); sy < syEnd; ++sy) {
    const auto dy = static_cast<std::int32_t>(sy + std::int64_t{y});
    for (auto sx = static_cast<std::int32_t>(sxBegin); sx < sxEnd; ++sx) {
      const std::uint32_t p = *PixelAt(src, sx, sy);
      if (p == 0) continue;  // the transparent key: the destination is not touched
      std::uint32_t* d = PixelAt(dst, static_cast<std::int32_t>(sx + std::int64_t{x}), dy);
      *d = ColorLerp(p, *d, weight);
    }
  }
}

}  // namespace km
