// SPDX-License-Identifier: MIT
#include "raster/internal/convert.h"
#include "raster/internal/surface_check.h"
#include "raster/raster.h"

namespace km {

void PlotSplat(double x, double y, BlendMode mode, Color color, std::int32_t weight,
               Surface* s) {
  if (mode != BlendGlow && mode != BlendCarry && mode != BlendMix) return;
  if (!internal::DrawableSurface(s)) return;
  // A coordinate whose truncation does not fit an int (NaN, infinite, huge)
  // cannot have its footprint inside any surface, so dropping the splat is
  // exactly what the bounds test below would decide.
  if (!internal::TruncFitsInt32(x) || !internal::TruncFitsInt32(y)) return;
  const std::int32_t ix = internal::TruncToInt32(x);
  const std::int32_t iy = internal::TruncToInt32(y);
  // The whole 2 x 2 footprint must lie inside; this also rejects x < 1, so the
  // fractional parts below lie in [0, 1). Compared in 64 bits so that no width
  // or height can overflow width - 1.
  if (ix < 1 || iy < 1 || ix >= std::int64_t{s->width} - 1 || iy >= std::int64_t{s->height} - 1)
    return;

  const double u = (1.0 - x) + ix;  // distance to column ix + 1
  const double v = (1.0 - y) + iy;  // distance to row iy + 1
  const double sx = 1.0 - u;        // distance to column ix
  const double sy = 1.0 - v;        // distance to row iy
  // Axis factors are 1 - d^2, not the bilinear 1 - d.
  const double fx0 = 1.0 - sx * sx;
  const double fx1 = 1.0 - u * u;
  const double fy0 = 1.0 - sy * sy;
  const double fy1 = 1.0 - v * v;

  struct Tap {
    std::int32_t dx, dy;
    double factor;
  };
  const Tap taps[4] = {{0, 0, fx0 * fy0}, {1, 0, fx1 * fy0}, {0, 1, fx0 * fy1}, {1, 1, fx1 * fy1}};
  for (const Tap& tap : taps) {
    // Factors lie in [0, 1], so the product fits the weight's own range.
    const auto w = static_cast<std::int32_t>(weight * tap.factor);
    std::uint32_t* p = PixelAt(s, ix + tap.dx, iy + tap.dy);
    *p = mode == BlendGlow ? ColorGlowAdd(*p, color, w) : ColorLerp(color, *p, w);
  }
}

}  // namespace km
