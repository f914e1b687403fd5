// SPDX-License-Identifier: MIT
// FillRowQuad with any corners, the whole int32 range included, rows in either
// order: it writes only inside the box of its four corners, and returns quickly
// however large the quad (the per-input time limit holds that).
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
    const std::int32_t xa1 = in.Int(), xa2 = in.Int(), ya = in.Int();
    const std::int32_t xb1 = in.Int(), xb2 = in.Int(), yb = in.Int();
    const km::Color c0 = in.Color(), c1 = in.Color(), c2 = in.Color(), c3 = in.Color();

    const auto before = surface.Snapshot();
    km::FillRowQuad(xa1, xa2, ya, xb1, xb2, yb, c0, c1, c2, c3, surface.Get());
    surface.CheckFrame("FillRowQuad");
    surface.CheckChangesWithin(before, std::min({xa1, xa2, xb1, xb2}), std::min(ya, yb),
                               std::max({xa1, xa2, xb1, xb2}), std::max(ya, yb), "FillRowQuad");
  }
  return 0;
}
