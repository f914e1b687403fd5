// SPDX-License-Identifier: MIT
// CompositeSurface at any offset and weight, from a separate source surface
// or from a window into the destination's own buffer. Callers place the
// source wholly inside the destination; where it is not, nothing outside the
// destination's drawable rectangle may be written, so offsets anywhere in the
// int32 range are fuzzed. Only destination pixels under the placed source can
// change, the source is only read, and every changed pixel is opaque.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_surface.h"
#include "raster/raster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  km::fuzz::FuzzInput in(data, size);
  km::fuzz::FuzzSurface dst(km::fuzz::DecodeShape(in));
  dst.FillFrom(in);
  const bool overlapping = in.Bool();

  for (int call = 0; call < 4 && (call == 0 || !in.Empty()); ++call) {
    const std::int32_t x = in.Int();
    const std::int32_t y = in.Int();
    const std::int32_t weight = in.Int();
    const std::int32_t ignored = in.Int();

    if (!overlapping) {
      km::fuzz::FuzzSurface src(km::fuzz::DecodeShape(in, 256));
      src.FillFrom(in);
      if (in.Bool() && src.HasPixels()) {  // some transparent words
        for (std::int32_t sy = 0; sy < src.Height(); ++sy)
          for (std::int32_t sx = (sy & 1); sx < src.Width(); sx += 2) src.At(sx, sy) = 0;
      }
      const auto srcBefore = src.Snapshot();
      const auto before = dst.Snapshot();
      km::CompositeSurface(src.Get(), x, y, weight, ignored, dst.Get());
      dst.CheckFrame("CompositeSurface (destination)");
      src.CheckFrame("CompositeSurface (source)");
      src.CheckUnchanged(srcBefore, "CompositeSurface (source)");
      dst.CheckChangesWithin(before, x, y, std::int64_t{x} + src.Width() - 1,
                             std::int64_t{y} + src.Height() - 1, "CompositeSurface");
      dst.CheckChangesOpaque(before, "CompositeSurface");
      continue;
    }

    // A source window inside the destination's buffer: its rows lie wholly
    // inside that buffer (they may cover the destination's padding, which the
    // source then reads like any other word).
    const std::int64_t words = static_cast<std::int64_t>(dst.Words());
    std::int32_t sw = in.IntIn(0, 64);
    std::int32_t sh = in.IntIn(0, 64);
    const std::int32_t spitch = in.Bool() ? std::max(dst.Pitch(), sw) : sw + in.IntIn(0, 3);
    const std::int64_t offset = words > 0 ? in.IntIn(0, static_cast<std::int32_t>(words - 1)) : 0;
    if (sw > 0 && sh > 0) {
      const std::int64_t rowsFit = spitch > 0 ? (words - offset - sw) / spitch + 1 : sh;
      if (words - offset < sw) {
        sh = 0;
      } else if (sh > rowsFit) {
        sh = static_cast<std::int32_t>(rowsFit);
      }
    }
    km::Surface src = {dst.Buffer() + offset, sw, sh, spitch};
    const auto before = dst.Snapshot();
    km::CompositeSurface(&src, x, y, weight, ignored, dst.Get());
    dst.CheckFrame("CompositeSurface (overlapping)");
    dst.CheckChangesWithin(before, x, y, std::int64_t{x} + sw - 1, std::int64_t{y} + sh - 1,
                           "CompositeSurface (overlapping)");
    dst.CheckChangesOpaque(before, "CompositeSurface (overlapping)");
  }
  return 0;
}
