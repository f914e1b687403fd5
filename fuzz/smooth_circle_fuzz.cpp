// SPDX-License-Identifier: MIT
// DrawSmoothCircle with any centre and radius (NaN, infinite, negative and
// huge radii included) and any weight: it writes only through BlendMix
// splats, so never column 0 or row 0 and only opaque words, and for a finite
// centre and radius only within the circle's box. Radii that are negative or
// not finite, or whose step 1 / radius is at most SmoothCircleStallStep,
// draw nothing; the per-input time limit holds that every other circle, up to
// a radius of 2^51, returns quickly. Small circles (radius up to 300) are
// compared word for word with the loop as written.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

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
    // -0 is drawn as 0: one splat at the centre.
    const bool ends = radius >= 0.0 && std::isfinite(radius) &&
                      (radius == 0.0 || 1.0 / radius > km::SmoothCircleStallStep);
    // The loop as written on a copy of the buffer, for circles small enough.
    const bool literal = ends && radius <= 300.0;
    std::vector<std::uint32_t> copy(surface.Buffer(), surface.Buffer() + surface.Words());
    if (literal) {
      km::Surface reference = *surface.Get();
      reference.pixels = copy.data();
      const double step = 1.0 / (radius == 0.0 ? 0.0 : radius);
      for (double a = 0.0; a < 6.2831853072; a += step) {
        km::PlotSplat(std::cos(a) * radius + cx, std::sin(a) * radius + cy, km::BlendMix, color,
                      weight, &reference);
      }
    }
    km::DrawSmoothCircle(cx, cy, radius, color, weight, surface.Get());
    surface.CheckFrame("DrawSmoothCircle");
    if (!ends) {
      // Radii whose loop would never end draw nothing.
      surface.CheckUnchanged(before, "DrawSmoothCircle (a radius that draws nothing)");
      continue;
    }
    if (literal) {
      for (std::size_t i = 0; i < copy.size(); ++i) {
        if (copy[i] != surface.Buffer()[i]) {
          km::fuzz::Fail("DrawSmoothCircle(%.17g, %.17g, %.17g) differs from the loop at word %zu",
                         cx, cy, radius, i);
        }
      }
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
