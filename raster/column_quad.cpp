// SPDX-License-Identifier: MIT
#include "raster/internal/edge_walk.h"
#include "raster/internal/surface_check.h"
#include "raster/raster.h"

namespace km {

void FillColumnQuad(std::int32_t xa, std::int32_t ya1, std::int32_t ya2, std::int32_t xb,
                    std::int32_t yb1, std::int32_t yb2, Color c0, Color c1, Color c2, Color c3,
                    Surface* s) {
  if (!internal::DrawableSurface(s)) return;
  if (xa != xb) {
    // Columns in descending order: exchange them with their corners' rows but
    // not the colours, which belong to the smaller and the larger column.
    if (xa > xb) {
      SwapInt(&xa, &xb);
      SwapInt(&ya1, &yb1);
      SwapInt(&ya2, &yb2);
    }
    // Written opaquely, and clipped pixel by pixel like the row quad.
    internal::FillBetweenEdges(true, xa, xb, ya1, yb1, ya2, yb2, c0, c1, c2, c3, s,
                               [](std::uint32_t* p, Color q) { *p = q; });
  }
  // With the columns as exchanged above, so that each edge line shows the same
  // corner colours as the fill beside it.
  DrawGradientLine(xa, ya1, xb, yb1, c2, c0, s);
  DrawGradientLine(xa, ya2, xb, yb2, c3, c1, s);
}

}  // namespace km
