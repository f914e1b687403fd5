// SPDX-License-Identifier: MIT
// The part of a box row that can hold a drawn pixel (what GlowDiscSpan,
// glow_disc_paths.h, gives), and the bound on the rows that can, written
// here with internal linkage, so that a SIMD file can compile them into its
// own rows and boxes without calling a shared inline function (see
// glow_disc_paths.h): each file that includes this keeps its own copy.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "raster/internal/glow_disc_paths.h"

namespace km::internal {
namespace {

// Slack for the span bounds: a relative 2^-20 and an absolute 2^-1000 (a
// normal number), far more than the rounding of the operations they cover,
// and spent only in the direction that widens the span.
constexpr double SpanScale = 1.0 + 0x1p-20;
constexpr double SpanFloor = 0x1p-1000;

// Above this radius the square could overflow, so no row is left out.
constexpr double SpanLargestRadius = 0x1p500;

// Why no pixel outside the span can be drawn. Write fl() for rounding to
// double; every operation below is monotonic and, in any rounding mode, lies
// within a relative 2^-52 of its exact result in the normal range, and r is
// the (positive, possibly infinite) radius. A pixel's f is computed as
//   dx = fl(px - cx), a = fl(dx dx), b = fl(dy dy), s = fl(a + b),
//   d = fl(sqrt s), q = fl(d / r), f = fl(1 - q),
// and it is drawn only when f > 0, that is, only when q < 1. Now
//   - if s >= R for a double R >= r^2 (as real numbers), then sqrt s >= r, so
//     d >= r (r is a double), so d / r >= 1 and q >= 1 (or NaN, for an
//     infinite d and r): not drawn;
//   - R = fl(fl(fl(r r) K) + A), with K = SpanScale and A = SpanFloor, is at
//     least r^2: for r r in the normal range each rounding loses at most a
//     relative 2^-52, which K more than makes up, and below it R >= A > r^2;
//   - s >= b, so a row with b >= R draws nothing;
//   - otherwise C = fl(fl(fl(R - b) K) + A) is at least R - b (the same
//     argument; R - b is exact when b >= R / 2 and normal when b < R / 2),
//     and a pixel with a >= C has a + b >= R, so s >= R: not drawn;
//   - a does not decrease as px moves away from cx on either side, since
//     px - cx, its rounding and the square are all monotonic.
// So with E the first pixel to the right of the span and L - 1 the last one
// to the left, it is enough that a(E) >= C with E >= cx and a(L - 1) >= C
// with L - 1 <= cx. The bounds are first estimated from sqrt(C) and then
// checked, and moved out if needed, with exactly the operations the pixels use.
// A bound R on the rows that can hold a drawn pixel: a box row whose dy dy
// (rounded as the literal form rounds it) is R or more draws nothing. The
// same bound SpanOfGlowDiscRow starts from; +inf for radii whose square
// would overflow. Raises no floating-point exception for any radius above 0.
inline double ReachOfGlowDisc(const GlowDisc& disc) {
  // The square is of a radius clamped first: a compiler may work out both
  // sides of the choice below before choosing (clang does, assuming no one
  // reads the exception flags), and the square of the radius itself would
  // then overflow.
  const bool huge = disc.radius > SpanLargestRadius;
  const double r = huge ? SpanLargestRadius : disc.radius;
  const double reach = r * r * SpanScale + SpanFloor;
  return huge ? std::numeric_limits<double>::infinity() : reach;
}

inline bool SpanOfGlowDiscRow(const GlowDisc& disc, double dy, std::int32_t* begin,
                              std::int32_t* end) {
  if (disc.radius > SpanLargestRadius) {
    // The whole box row, left to the pixels' exact test: the bounds below
    // would square the radius, which may overflow (and raise the exception
    // where a host has unmasked it) although no pixel's own sum does.
    *begin = disc.x0;
    *end = disc.x1;
    return true;
  }
  const double cx = disc.cx;
  const double radiusSquared = ReachOfGlowDisc(disc);
  const double b = dy * dy;
  if (b >= radiusSquared) return false;
  const double limit = (radiusSquared - b) * SpanScale + SpanFloor;
  const auto outside = [cx, limit](std::int32_t px) {
    const double dx = px - cx;
    return dx * dx >= limit;
  };

  // The estimates, clipped to the box row before conversion.
  const std::int32_t x0 = disc.x0;
  const std::int32_t x1 = disc.x1;
  const double halfWidth = std::sqrt(limit);
  const double lo = cx - halfWidth;
  const double hi = cx + halfWidth;
  std::int32_t l = x0;
  if (lo >= x1) {
    l = x1;
  } else if (lo >= x0) {
    l = static_cast<std::int32_t>(lo) + 1;  // lo >= 0, so truncation is the floor; at most x1
  }
  std::int32_t e = x1;
  if (hi < x0) {
    e = x0;
  } else if (hi < x1) {
    e = static_cast<std::int32_t>(hi) + 1;
  }

  while (e < x1 && !(e >= cx && outside(e))) ++e;
  while (l > x0 && !(l - 1 <= cx && outside(l - 1))) --l;
  if (l >= e) return false;  // every pixel of the row lies left or right of the span
  *begin = l;
  *end = e;
  return true;
}

}  // namespace
}  // namespace km::internal
