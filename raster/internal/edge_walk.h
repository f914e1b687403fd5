// SPDX-License-Identifier: MIT
// The edge walk and span fill shared by FillRowQuad and FillColumnQuad; the
// walk alone is DrawGradientLine's too (its minor coordinate is an edge).
//
// A quad lies between two edges that run across the scan lines first .. last
// (rows for the row quad, columns for the column quad). Each edge is walked
// with an integer decision variable, and in closed form the edge at step k
// (k = 0 .. n, n = last - first) sits at
//   a + floor((floor(n / 2) + k * (b - a)) / n).
// The closed form lets the fill start at the first scan line inside the
// surface, and the span on each scan line is clipped to the surface before it
// is walked, so a quad costs its visible part only while every pixel it writes
// is the one the full walk would write. All positions are 64-bit so that no
// corner coordinate can overflow a delta, a span length or a weight.
#pragma once

#include <algorithm>
#include <cstdint>

#include "raster/color.h"
#include "raster/internal/convert.h"
#include "raster/surface.h"

namespace km::internal {

struct EdgeWalk {
  std::int64_t pos;    // cross coordinate on the current scan line
  std::int64_t e;      // decision variable, 0 <= e < n
  std::int64_t delta;  // b - a
  std::int64_t n;      // scan lines from first to last, > 0
};

// The edge from cross coordinate a on step 0 to b on step n, placed at step k.
// k * (b - a) must fit 64 bits: callers start at step 0 or at step -first of a
// 32-bit first scan line, so k <= 2^31 while |b - a| < 2^32.
inline EdgeWalk EdgeAt(std::int32_t a, std::int32_t b, std::int64_t n, std::int64_t k) {
  const std::int64_t delta = std::int64_t{b} - a;
  const std::int64_t t = n / 2 + k * delta;
  const std::int64_t q = FloorDiv(t, n);
  return {a + q, t - q * n, delta, n};
}

// One scan line on: e += b - a, then e is brought back into 0 .. n - 1 and the
// position moves by as many whole steps of n as that takes. This is the walk's
// pair of correction loops (a steep edge moves several pixels per scan line):
// one step is taken directly, as a shallow edge or a line needs at most that,
// and what is left of a steep edge's move as one floor division.
inline void StepEdge(EdgeWalk* edge) {
  edge->e += edge->delta;
  if (edge->e >= edge->n) {
    edge->e -= edge->n;
    ++edge->pos;
  } else if (edge->e < 0) {
    edge->e += edge->n;
    --edge->pos;
  } else {
    return;
  }
  if (edge->e < 0 || edge->e >= edge->n) {
    const std::int64_t q = FloorDiv(edge->e, edge->n);
    edge->pos += q;
    edge->e -= q * edge->n;
  }
}

// Fills between edge 1 (cross coordinate a1 on scan line first, b1 on last) and
// edge 2 (a2 to b2), first < last. On scan line first + k the edges carry
// k1 = ColorLerp(c2, c0, w) and k2 = ColorLerp(c3, c1, w), w = k * 256 / n, and
// the span between them runs from the edge with the smaller cross coordinate
// (edge 2 when they meet): the pixel i steps into a span of length L gets
// ColorLerp(end, start, i * 256 / L), start being the colour of the edge the
// span starts at and end that of the other. write(pixel word, q) stores q; it is called only for pixels inside the
// surface. Scan lines are rows, or columns when `columns` is set.
template <typename Write>
void FillBetweenEdges(bool columns, std::int32_t first, std::int32_t last, std::int32_t a1,
                      std::int32_t b1, std::int32_t a2, std::int32_t b2, Color c0, Color c1,
                      Color c2, Color c3, const Surface* s, Write write) {
  const std::int64_t n = std::int64_t{last} - first;
  const std::int64_t scanExtent = columns ? s->width : s->height;
  const std::int64_t crossExtent = columns ? s->height : s->width;
  const std::int64_t scanBegin = std::max<std::int64_t>(first, 0);
  const std::int64_t scanEnd = std::min<std::int64_t>(last, scanExtent - 1);
  if (scanBegin > scanEnd) return;

  EdgeWalk edge1 = EdgeAt(a1, b1, n, scanBegin - first);
  EdgeWalk edge2 = EdgeAt(a2, b2, n, scanBegin - first);
  for (std::int64_t scan = scanBegin; scan <= scanEnd; ++scan) {
    const auto w = static_cast<std::int32_t>((scan - first) * 256 / n);
    const Color k1 = ColorLerp(c2, c0, w);
    const Color k2 = ColorLerp(c3, c1, w);
    const bool oneFirst = edge1.pos < edge2.pos;
    const std::int64_t lo = oneFirst ? edge1.pos : edge2.pos;
    const std::int64_t hi = oneFirst ? edge2.pos : edge1.pos;
    const Color startColor = oneFirst ? k1 : k2;
    const Color endColor = oneFirst ? k2 : k1;
    // The divisor is the span's length in pixels, so the span starts exactly at
    // the colour of the edge it starts at and never quite reaches the other's.
    const std::int64_t length = hi - lo + 1;
    const std::int64_t crossBegin = std::max<std::int64_t>(lo, 0);
    const std::int64_t crossEnd = std::min<std::int64_t>(hi, crossExtent - 1);
    const auto scanAt = static_cast<std::int32_t>(scan);
    for (std::int64_t cross = crossBegin; cross <= crossEnd; ++cross) {
      const Color q = ColorLerp(endColor, startColor, static_cast<std::int32_t>((cross - lo) * 256 / length));
      const auto crossAt = static_cast<std::int32_t>(cross);
      write(columns ? PixelAt(s, scanAt, crossAt) : PixelAt(s, crossAt, scanAt), q);
    }
    StepEdge(&edge1);
    StepEdge(&edge2);
  }
}

}  // namespace km::internal
