// SPDX-License-Identifier: MIT
// The angles of DrawSmoothCircle's loop, a = 0, a += step while a < FullTurn,
// produced a binade at a time instead of one addition at a time.
#pragma once

#include <cmath>
#include <cstdint>

namespace km::internal {

// The angle at which the outline stops: 2 pi rounded to ten decimals, about
// 2.0e-11 above 2 pi, so a radius of 1 still places its splat at angle 6.
inline constexpr double FullTurn = 6.2831853072;

// Calls run(first, delta, count) for consecutive runs of the accumulated
// angles, in ascending order: the angles first + j * delta, j = 0 .. count - 1,
// each computed exactly in doubles (delta is 0 when count is 1). Together the
// runs are the angles the repeated addition produces, bit for bit. The step
// must be positive and its additions must move every angle below FullTurn
// (step above half an ulp of 4), else the loop would not end.
//
// Why runs are exact: within the binade [2^e, 2^(e+1)) every angle is a
// multiple of u = 2^(e-52). An angle b that was itself rounded on that grid
// (its predecessor lay in the same binade) is B * u, and b + step = (B + s) * u
// with s = step / u. When s is not a half, that rounds to B + round(s),
// whatever B; on a tie it rounds to the even one of B + floor(s) and
// B + floor(s) + 1, so every such result is even, and from an even B the
// choice is always the same. So from the first angle rounded on the grid,
// every addition adds the same d = (b + step) - b, as long as the result stays
// below 2^(e+1): a result below 2^(e+1) means the exact sum was below it too
// and was rounded on this grid. Those angles are first + j * d, where j * d is
// a multiple of u below 2^(e+1) and so exact, as is the sum. The first step
// in a binade and the step out of it are taken as written.
template <typename Run>
void ForEachAngleRun(double step, Run run) {
  double a = 0.0;
  while (a < FullTurn) {
    run(a, 0.0, std::int64_t{1});
    const double b = a + step;
    if (!(b < FullTurn) || std::ilogb(b) != std::ilogb(a)) {
      a = b;
      continue;
    }
    const double c = b + step;
    if (!(c < FullTurn) || std::ilogb(c) != std::ilogb(b)) {
      a = b;
      continue;
    }
    // b was rounded on its binade's grid: from here each step adds d.
    const int e = std::ilogb(b);
    const double ulp = std::ldexp(1.0, e - 52);
    const double top = std::fmin(std::ldexp(1.0, e + 1), FullTurn);
    const double d = c - b;  // exact: both lie in one binade
    // The angles b + j * d below top: j * (d / ulp) < (top - b) / ulp, both
    // whole numbers below 2^53 (top - b is exact: both are multiples of ulp,
    // and b <= top < 2b when top is FullTurn).
    const auto span = static_cast<std::int64_t>((top - b) / ulp);
    const auto ulps = static_cast<std::int64_t>(d / ulp);
    const std::int64_t count = (span + ulps - 1) / ulps;
    run(b, d, count);
    a = (b + static_cast<double>(count - 1) * d) + step;
  }
}

}  // namespace km::internal
