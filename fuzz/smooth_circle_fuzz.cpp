// DrawSmoothCircle with any centre and radius (NaN, infinite, negative and
// huge radii included) and any weight: it writes only through BlendMix
// splats, so never column 0 or row 0 and only opaque words, and for a finite
// centre and radius only within the circle's box. Radii that are negative,
// not finite or above MaxSmoothCircleRadius draw nothing; the per-input time
// limit holds that every other circle returns quickly.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_surface.h"
#include "raster/raster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  km::fuzz::FuzzInput in(data, size);
  km::fuzz::FuzzSurface surface(km::fuzz::DecodeShape(in));
  surface.FillFrom(in);

  for (int call = 0; call < 8 && (call == 0 || !in.Empty()); ++call) {
    const double cx = in.Double(), cy = in.Double(), radius = in.Double();
    const km::Color color = in.Color();
    const std::int32_t weight = in.Int();

    const auto before = surface.Snapshot();
    km::DrawSmoothCircle(cx, cy, radius, color, weight, surface.Get());
    surface.CheckFrame("DrawSmoothCircle");
    if (!(radius >= 0.0 && radius <= km::MaxSmoothCircleRadius)) {
      // Negative, infinite, NaN and over-large radii draw nothing, which
      // bounds the cost of a call at about 6.3 million splats.
      surface.CheckUnchanged(before, "DrawSmoothCircle (a radius that draws nothing)");
      continue;
    }
    surface.CheckChangesOpaque(before, "DrawSmoothCircle");

    const bool finite = std::isfinite(cx) && std::isfinite(cy) && std::isfinite(radius);
    const double r = std::fabs(radius);
    surface.ForEachChange(before, [&](std::int32_t x, std::int32_t y, std::uint32_t, std::uint32_t) {
      if (x == 0 || y == 0) {
        km::fuzz::Fail("DrawSmoothCircle wrote pixel (%d, %d), which no splat reaches", x, y);
      }
      if (finite && (x < std::floor(cx - r) - 1.0 || x > std::ceil(cx + r) + 1.0 ||
                     y < std::floor(cy - r) - 1.0 || y > std::ceil(cy + r) + 1.0)) {
        km::fuzz::Fail("DrawSmoothCircle(%.17g, %.17g, %.17g) wrote pixel (%d, %d), outside "
                       "its box",
                       cx, cy, radius, x, y);
      }
    });
  }
  return 0;
}
