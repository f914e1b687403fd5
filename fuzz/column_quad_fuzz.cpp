// SPDX-License-Identifier: MIT
// FillColumnQuad with any corners, columns in either order. Its callers keep
// the corners inside the surface; this implementation clips pixel by pixel
// as the row quad does, so corners anywhere in the int32 range are fuzzed and
// must write nothing outside the surface nor outside the corners' box.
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
    const std::int32_t xa = in.Int(), ya1 = in.Int(), ya2 = in.Int();
    const std::int32_t xb = in.Int(), yb1 = in.Int(), yb2 = in.Int();
    const km::Color c0 = in.Color(), c1 = in.Color(), c2 = in.Color(), c3 = in.Color();

    const auto before = surface.Snapshot();
    km::FillColumnQuad(xa, ya1, ya2, xb, yb1, yb2, c0, c1, c2, c3, surface.Get());
    surface.CheckFrame("FillColumnQuad");
    surface.CheckChangesWithin(before, std::min(xa, xb), std::min({ya1, ya2, yb1, yb2}),
                               std::max(xa, xb), std::max({ya1, ya2, yb1, yb2}),
                               "FillColumnQuad");
  }
  return 0;
}
