#include <cmath>

#include "raster/raster.h"

namespace km {
namespace {

// The angle at which the outline stops: 2 pi rounded to ten decimals, about
// 2.0e-11 above 2 pi, so a radius of 1 still places its splat at angle 6.
constexpr double FullTurn = 6.2831853072;

}  // namespace

// The angle is accumulated by repeated addition of 1 / radius, splat by splat,
// exactly as written; the radius limit keeps that loop to about 6.3 million
// splats and far from the radii where an addition stops moving the angle.
void DrawSmoothCircle(double cx, double cy, double radius, Color color, std::int32_t weight,
                      Surface* s) {
  // Negative, infinite, not-a-number and over-large radii draw nothing.
  if (!(radius >= 0.0 && radius <= MaxSmoothCircleRadius)) return;
  // -0 would make the step minus infinity, and the loop below would never end
  // after its first splat; it is drawn as 0, a single splat at the centre.
  if (radius == 0.0) radius = 0.0;

  const double step = 1.0 / radius;  // infinite for radius 0: one splat
  for (double a = 0.0; a < FullTurn; a += step) {
    const double x = std::cos(a) * radius + cx;
    const double y = std::sin(a) * radius + cy;
    PlotSplat(x, y, BlendMix, color, weight, s);
  }
}

}  // namespace km
