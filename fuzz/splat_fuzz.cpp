// SPDX-License-Identifier: MIT
// PlotSplat at any position, in any mode, with any weight: it writes only its
// own 2 x 2 footprint, and only when the whole footprint lies in columns
// 1 .. width - 1 and rows 1 .. height - 1; modes other than BlendGlow,
// BlendCarry and BlendMix write nothing.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_surface.h"
#include "raster/raster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  km::fuzz::FuzzInput in(data, size);
  km::fuzz::FuzzSurface surface(km::fuzz::DecodeShape(in));
  surface.FillFrom(in);
  const std::int32_t w = surface.Width();
  const std::int32_t h = surface.Height();

  for (int call = 0; call < 8 && (call == 0 || !in.Empty()); ++call) {
    const double x = in.Double();
    const double y = in.Double();
    const km::BlendMode mode = km::fuzz::DecodeBlendMode(in);
    const km::Color color = in.Color();
    const std::int32_t weight = in.Int();

    const auto before = surface.Snapshot();
    km::PlotSplat(x, y, mode, color, weight, surface.Get());
    surface.CheckFrame("PlotSplat");

    const bool drawingMode = mode == km::BlendGlow || mode == km::BlendCarry || mode == km::BlendMix;
    if (!drawingMode || !(x > -2147483649.0 && x < 2147483648.0) ||
        !(y > -2147483649.0 && y < 2147483648.0)) {
      surface.CheckUnchanged(before, "PlotSplat (mode or position that draws nothing)");
      continue;
    }
    const std::int64_t ix = static_cast<std::int64_t>(x);
    const std::int64_t iy = static_cast<std::int64_t>(y);
    if (ix < 1 || iy < 1 || ix >= std::int64_t{w} - 1 || iy >= std::int64_t{h} - 1) {
      surface.CheckUnchanged(before, "PlotSplat (footprint not inside)");
      continue;
    }
    surface.CheckChangesWithin(before, ix, iy, ix + 1, iy + 1, "PlotSplat");
    surface.CheckChangesOpaque(before, "PlotSplat");
  }
  return 0;
}
