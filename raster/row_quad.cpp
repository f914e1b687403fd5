// SPDX-License-Identifier: MIT
#include "raster/internal/edge_walk.h"
#include "raster/internal/surface_check.h"
#include "raster/raster.h"

namespace km {

void FillRowQuad(std::int32_t xa1, std::int32_t xa2, std::int32_t ya, std::int32_t xb1,
                 std::int32_t xb2, std::int32_t yb, Color c0, Color c1, Color c2, Color c3,
                 Surface* s) {
  if (!internal::DrawableSurface(s)) return;
  if (ya != yb) {
    // Rows in descending order: exchange them with their corners and the
    // corners' colours, so every corner keeps its colour.
    if (ya > yb) {
      SwapInt(&ya, &yb);
      SwapInt(&xa1, &xb1);
      SwapInt(&xa2, &xb2);
      SwapColor(&c0, &c2);
      SwapColor(&c1, &c3);
    }
    // Each pixel is mixed half and half with what the surface holds.
    internal::FillBetweenEdges(false, ya, yb, xa1, xb1, xa2, xb2, c0, c1, c2, c3, s,
                               [](std::uint32_t* p, Color q) { *p = ColorLerp(q, *p, 128); });
  }
  // A gradient line puts its second colour at its first end point, so each
  // corner is outlined in its own colour.
  DrawGradientLine(xa1, ya, xb1, yb, c2, c0, s);
  DrawGradientLine(xa2, ya, xb2, yb, c3, c1, s);
}

}  // namespace km
