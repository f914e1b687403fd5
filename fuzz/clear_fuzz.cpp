// SPDX-License-Identifier: MIT
// ClearSurface on surfaces of every shape: every drawable pixel becomes the
// colour with top byte 0xFF, and nothing else is written.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_surface.h"
#include "raster/raster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  km::fuzz::FuzzInput in(data, size);
  km::fuzz::FuzzSurface surface(km::fuzz::DecodeShape(in));
  surface.FillFrom(in);
  const km::Color color = in.Color();

  km::ClearSurface(surface.Get(), color);
  surface.CheckFrame("ClearSurface");
  const auto after = surface.Snapshot();
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] != (color | 0xFF000000u)) {
      km::fuzz::Fail("ClearSurface(%08x) left pixel %zu (row by row) at %08x", color, i, after[i]);
    }
  }
  return 0;
}
