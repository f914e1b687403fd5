// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cmath>

#include "raster/internal/surface_check.h"
#include "raster/raster.h"

namespace km {
namespace {

// The step counter is a double advanced by 1.0. Every integer up to 2^53 is
// exact, and at 2^53 adding 1.0 rounds back to 2^53, so this is the last step
// a counter can reach.
constexpr std::int64_t LastCountableStep = std::int64_t{1} << 53;

// The splat coordinate of step u, in the order the walk computes it.
double StepCoordinate(double origin, double delta, double u, double length) {
  return (delta * u) / length + origin;
}

// The first k in [begin, end) for which pred holds, where pred is false up to
// some k and true from there on; end when it never holds.
template <typename Pred>
std::int64_t FirstWhere(std::int64_t begin, std::int64_t end, Pred pred) {
  while (begin < end) {
    const std::int64_t mid = begin + (end - begin) / 2;
    if (pred(mid))
      end = mid;
    else
      begin = mid + 1;
  }
  return begin;
}

// Narrows the steps [*begin, *end) to those whose coordinate along one axis
// lies in [1, extent - 1), the only places where PlotSplat accepts a splat.
// Each operation of StepCoordinate is a correctly rounded, monotonic function
// of its one varying operand, so the coordinate is monotonic in the step
// (non-decreasing for delta >= 0, non-increasing otherwise), and the accepted
// steps form one run that two binary searches find.
void NarrowToExtent(double origin, double delta, double length, std::int32_t extent,
                    std::int64_t* begin, std::int64_t* end) {
  const double low = 1.0;
  const double high = static_cast<double>(extent) - 1.0;
  const auto at = [&](std::int64_t k) {
    return StepCoordinate(origin, delta, static_cast<double>(k), length);
  };
  if (delta >= 0.0) {
    *begin = FirstWhere(*begin, *end, [&](std::int64_t k) { return at(k) >= low; });
    *end = FirstWhere(*begin, *end, [&](std::int64_t k) { return at(k) >= high; });
  } else {
    *begin = FirstWhere(*begin, *end, [&](std::int64_t k) { return at(k) < high; });
    *end = FirstWhere(*begin, *end, [&](std::int64_t k) { return at(k) < low; });
  }
}

}  // namespace

// The walk is the step loop u = 0, 1, 2, ... while u <= length, one splat per
// step, then the closing splat. Splat positions are computed from u alone, so
// the loop runs only over the steps whose splat can land on the surface and
// skips the rest, which PlotSplat would drop: a line of any length costs its
// visible part plus about two hundred position evaluations for the searches,
// and draws exactly what the full loop draws.
void DrawSmoothLine(double x0, double y0, double x1, double y1, BlendMode mode, Color c0,
                    Color c1, std::int32_t weight, Surface* s) {
  if (!internal::DrawableSurface(s)) return;
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0.0 || std::isnan(length)) {
    PlotSplat(x0, y0, mode, c0, weight, s);
    return;
  }
  // An infinite length (an infinite end point, or deltas whose squares
  // overflow) would put every step on the start point or at no number at all,
  // without end: nothing is drawn.
  if (std::isinf(length)) return;

  // A length of 2^53 or more stalls the counter at 2^53; the walk stops there,
  // drawing each step it reached once, and closes as usual.
  const std::int64_t lastStep =
      length < static_cast<double>(LastCountableStep) ? static_cast<std::int64_t>(length)
                                                      : LastCountableStep;

  const auto stepColor = [&](std::int64_t k) {
    if (c0 == c1) return c0;
    // k <= length, so t lies in 0..256.
    const double t = (static_cast<double>(k) * 256.0) / length;
    return ColorLerp(c1, c0, static_cast<std::int32_t>(t));
  };

  std::int64_t begin = 0;
  std::int64_t end = lastStep + 1;
  NarrowToExtent(x0, dx, length, s->width, &begin, &end);
  NarrowToExtent(y0, dy, length, s->height, &begin, &end);
  if (begin < end) {
    // The searches are exact; a margin of two steps either side is kept
    // anyway, as it costs nothing (PlotSplat drops those splats itself).
    begin = std::max<std::int64_t>(0, begin - 2);
    end = std::min<std::int64_t>(lastStep + 1, end + 2);
  }
  for (std::int64_t k = begin; k < end; ++k) {
    const auto u = static_cast<double>(k);
    PlotSplat(StepCoordinate(x0, dx, u, length), StepCoordinate(y0, dy, u, length), mode,
              stepColor(k), weight, s);
  }

  // The closing splat on the exact end point covers the leftover fraction of
  // a step, in the colour of the last step.
  const double f = length - std::trunc(length);
  const double r = 1.0 - f;
  const auto endWeight = static_cast<std::int32_t>(weight * (1.0 - r * r));
  PlotSplat(x1, y1, mode, stepColor(lastStep), endWeight, s);
}

}  // namespace km
