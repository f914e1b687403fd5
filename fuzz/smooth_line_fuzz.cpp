// SPDX-License-Identifier: MIT
// DrawSmoothLine between any two points (NaN, infinities and far-apart end
// points included), in any mode, with any weight: it writes only through
// splats, so never column 0 or row 0, only opaque words, and for finite end
// points only near the segment between them; a mode a splat does not draw
// writes nothing. The per-input time limit holds that very long lines return
// quickly.
#include <algorithm>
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
    const double x0 = in.Double(), y0 = in.Double();
    const double x1 = in.Double(), y1 = in.Double();
    const km::BlendMode mode = km::fuzz::DecodeBlendMode(in);
    const km::Color c0 = in.Color();
    const km::Color c1 = in.Bool() ? c0 : in.Color();
    const std::int32_t weight = in.Int();

    const auto before = surface.Snapshot();
    km::DrawSmoothLine(x0, y0, x1, y1, mode, c0, c1, weight, surface.Get());
    surface.CheckFrame("DrawSmoothLine");

    if (mode != km::BlendGlow && mode != km::BlendCarry && mode != km::BlendMix) {
      surface.CheckUnchanged(before, "DrawSmoothLine (a mode splats do not draw)");
      continue;
    }
    const double dx = x1 - x0, dy = y1 - y0;
    if (std::isinf(std::sqrt(dx * dx + dy * dy))) {
      // An infinite length has no step loop to run: nothing is drawn.
      surface.CheckUnchanged(before, "DrawSmoothLine (infinite length)");
      continue;
    }
    surface.CheckChangesOpaque(before, "DrawSmoothLine");
    const bool finite =
        std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
    // A splat at p covers columns trunc(p) and trunc(p) + 1.
    const double left = std::floor(std::min(x0, x1)) - 1.0, right = std::ceil(std::max(x0, x1)) + 1.0;
    const double top = std::floor(std::min(y0, y1)) - 1.0, bottom = std::ceil(std::max(y0, y1)) + 1.0;
    surface.ForEachChange(before, [&](std::int32_t x, std::int32_t y, std::uint32_t, std::uint32_t) {
      if (x == 0 || y == 0) {
        km::fuzz::Fail("DrawSmoothLine wrote pixel (%d, %d), which no splat reaches", x, y);
      }
      if (finite && (x < left || x > right || y < top || y > bottom)) {
        km::fuzz::Fail("DrawSmoothLine (%.17g, %.17g)-(%.17g, %.17g) wrote pixel (%d, %d), away "
                       "from the line",
                       x0, y0, x1, y1, x, y);
      }
    });
  }
  return 0;
}
