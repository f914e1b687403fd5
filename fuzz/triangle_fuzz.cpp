// SPDX-License-Identifier: MIT
// FillTriangle with any corners, the whole int32 range included (where the
// split point's product and the step weights would overflow 32 bits): it
// writes only inside the box of its three corners and returns quickly however
// large the triangle.
#include <algorithm>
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
    const std::int32_t x0 = in.Int(), y0 = in.Int();
    const std::int32_t x1 = in.Int(), y1 = in.Int();
    const std::int32_t x2 = in.Int(), y2 = in.Int();
    const km::Color c0 = in.Color(), c1 = in.Color(), c2 = in.Color();

    const auto before = surface.Snapshot();
    km::FillTriangle(x0, y0, x1, y1, x2, y2, c0, c1, c2, surface.Get());
    surface.CheckFrame("FillTriangle");
    surface.CheckChangesWithin(before, std::min({x0, x1, x2}), std::min({y0, y1, y2}),
                               std::max({x0, x1, x2}), std::max({y0, y1, y2}), "FillTriangle");
  }
  return 0;
}
