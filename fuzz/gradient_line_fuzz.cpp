// SPDX-License-Identifier: MIT
// DrawGradientLine between any two integer points, the whole int32 range
// included: it writes only inside the box of its end points, at most one pixel
// per step of its major axis, and with equal colours exactly that colour; a
// single point is its first colour with top byte 0xFF. Every call returns
// quickly whatever the line's length (the per-input time limit holds that).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_surface.h"
#include "raster/raster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  km::fuzz::FuzzInput in(data, size);
  km::fuzz::FuzzSurface surface(km::fuzz::DecodeShape(in));
  surface.FillFrom(in);

  for (int call = 0; call < 8 && (call == 0 || !in.Empty()); ++call) {
    const std::int32_t x0 = in.Int();
    const std::int32_t y0 = in.Int();
    const std::int32_t x1 = in.Int();
    const std::int32_t y1 = in.Int();
    const km::Color c0 = in.Color();
    const km::Color c1 = in.Bool() ? c0 : in.Color();

    const auto before = surface.Snapshot();
    km::DrawGradientLine(x0, y0, x1, y1, c0, c1, surface.Get());
    surface.CheckFrame("DrawGradientLine");

    const std::int64_t dx = std::int64_t{x1} - x0;
    const std::int64_t dy = std::int64_t{y1} - y0;
    const bool alongX = std::llabs(dx) > std::llabs(dy);
    surface.CheckChangesWithin(before, x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, x0 < x1 ? x1 : x0,
                               y0 < y1 ? y1 : y0, "DrawGradientLine");
    const bool point = dx == 0 && dy == 0;
    // Pixels written per column (a line along x) or per row (along y).
    std::vector<int> perMajor;
    if (surface.HasPixels()) {
      perMajor.resize(static_cast<std::size_t>(alongX ? surface.Width() : surface.Height()));
    }
    surface.ForEachChange(before, [&](std::int32_t x, std::int32_t y, std::uint32_t, std::uint32_t now) {
      if (point && now != (c0 | 0xFF000000u)) {
        km::fuzz::Fail("DrawGradientLine single point (%d, %d) wrote %08x, not %08x", x0, y0, now,
                       c0 | 0xFF000000u);
      }
      if (!point && c0 == c1 && now != c0) {
        km::fuzz::Fail("DrawGradientLine (%d, %d)-(%d, %d) in one colour %08x wrote %08x at (%d, %d)",
                       x0, y0, x1, y1, c0, now, x, y);
      }
      if (!point && c0 != c1 && (now >> 24) != 0xFFu) {
        km::fuzz::Fail("DrawGradientLine gradient pixel (%d, %d) has top byte %02x", x, y, now >> 24);
      }
      if (++perMajor[static_cast<std::size_t>(alongX ? x : y)] > 1) {
        km::fuzz::Fail("DrawGradientLine (%d, %d)-(%d, %d) wrote two pixels on %s %d", x0, y0, x1,
                       y1, alongX ? "column" : "row", alongX ? x : y);
      }
    });
  }
  return 0;
}
