#include <cmath>

#include "raster/internal/convert.h"
#include "raster/raster.h"

namespace km {

// The reference form: one square root and one division for every pixel of the
// box, in the order written, so that faster forms can be checked against it.
void FillGlowDisc(double cx, double cy, double radius, BlendMode mode, Color color,
                  std::int32_t intensity, Surface* s) {
  if (mode != BlendGlow && mode != BlendCarry && mode != BlendMix && mode != BlendAdd) return;
  if (s->width <= 0 || s->height <= 0) return;
  // A radius of 0 gives every pixel f = -inf or NaN, and a radius of -1 or less
  // an empty box, so neither draws anything. A radius between -1 and 0 (and -0)
  // would give weights above intensity, without bound as it nears 0; it draws
  // nothing too, as does a NaN radius.
  if (!(radius > 0.0)) return;

  // The box x0 <= px < x1, y0 <= py < y1, clipped so that the last column and
  // row are never touched. The bounds are clipped in double before they are
  // converted, so huge or infinite bounds never reach a conversion; for a
  // finite centre and radius this is exactly the box clipped after conversion.
  // A NaN bound (NaN centre, or inf - inf) fails the emptiness test below, as
  // every pixel's f would be NaN anyway.
  double left = std::floor(cx - radius);
  double top = std::floor(cy - radius);
  double right = std::ceil(cx + radius) + 1.0;
  double bottom = std::ceil(cy + radius) + 1.0;
  const double maxRight = static_cast<double>(s->width - 1);
  const double maxBottom = static_cast<double>(s->height - 1);
  if (left < 0.0) left = 0.0;
  if (top < 0.0) top = 0.0;
  if (right > maxRight) right = maxRight;
  if (bottom > maxBottom) bottom = maxBottom;
  if (!(left < right) || !(top < bottom)) return;  // all four now in 0 .. size - 1
  const std::int32_t x0 = internal::TruncToInt32(left);
  const std::int32_t y0 = internal::TruncToInt32(top);
  const std::int32_t x1 = internal::TruncToInt32(right);
  const std::int32_t y1 = internal::TruncToInt32(bottom);

  const Color flat = ColorLerp(color, 0, intensity);  // BlendAdd: no falloff
  for (std::int32_t py = y0; py < y1; ++py) {
    const double dy = py - cy;
    std::uint32_t* row = PixelAt(s, 0, py);
    for (std::int32_t px = x0; px < x1; ++px) {
      const double dx = px - cx;
      const double d = std::sqrt(dx * dx + dy * dy);
      const double f = 1.0 - d / radius;
      // At the radius or beyond, or NaN: not drawn. Otherwise 0 < f <= 1, so
      // the weight lies between 0 and intensity.
      if (!(f > 0.0)) continue;
      const auto w = static_cast<std::int32_t>(f * intensity);
      std::uint32_t& p = row[px];
      switch (mode) {
        case BlendGlow:
          p = ColorGlowAdd(p, color, w);
          break;
        case BlendCarry:
          p = ColorCarryAdd(ColorLerp(color, 0, w), p);
          break;
        case BlendMix:
          p = ColorLerp(color, p, w);
          break;
        default:  // BlendAdd
          p = ColorSaturateAdd(flat, p);
          break;
      }
    }
  }
}

}  // namespace km
