// SPDX-License-Identifier: MIT
#include "raster/internal/surface_check.h"
#include "raster/raster.h"

namespace km {

void ClearSurface(Surface* s, Color color) {
  // An empty rectangle returns at once: a width of 0 over a huge height (rows
  // of no words) would otherwise walk every one of its rows.
  if (!internal::DrawableSurface(s)) return;
  const Color value = color | 0xFF000000u;
  // Row by row from the pitch, so the padding beyond width is never written.
  for (std::int32_t y = 0; y < s->height; ++y) {
    std::uint32_t* row = PixelAt(s, 0, y);
    for (std::int32_t x = 0; x < s->width; ++x) row[x] = value;
  }
}

}  // namespace km
