// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "raster/internal/circle_angles.h"
#include "raster/internal/surface_check.h"
#include "raster/raster.h"

namespace km {
namespace {

constexpr double TwoPi = 6.283185307179586;

using internal::FullTurn;

// Slack of the angular window, in radians: covers the rounding of atan2 on any
// runtime and of the window's own arithmetic (a few ulps of 2 pi) many times.
constexpr double WindowSlack = 0x1p-46;

// Up to two windows of angles [lo, hi], in ascending order and disjoint,
// outside which no splat of the outline can land on the surface.
struct AngleWindows {
  double lo[2];
  double hi[2];
  int count;

  bool Contains(double a) const {
    for (int k = 0; k < count; ++k)
      if (a >= lo[k] && a <= hi[k]) return true;
    return false;
  }
};

// The outline as the loop writes it, drawn splat by splat. Angles outside the
// windows are skipped without computing their splat.
struct Outline {
  double cx, cy, radius;
  Color color;
  std::int32_t weight;
  Surface* s;
  AngleWindows windows;

  void Splat(double a) const {
    const double x = std::cos(a) * radius + cx;
    const double y = std::sin(a) * radius + cy;
    PlotSplat(x, y, BlendMix, color, weight, s);
  }

  // The angles first + j * delta for j = 0 .. count - 1, each exact (see
  // ForEachAngleRun), drawn only where they meet a window.
  void Run(double first, double delta, std::int64_t count) const {
    if (count == 1) {
      if (windows.Contains(first)) Splat(first);
      return;
    }
    std::int64_t next = 0;  // the first index not drawn yet: windows never repeat one
    for (int k = 0; k < windows.count; ++k) {
      // Indices of the window's ends, widened by two for the rounding of the
      // divisions; the splats drawn are those of the exact angles.
      const double from = std::ceil((windows.lo[k] - first) / delta) - 2.0;
      const double to = std::floor((windows.hi[k] - first) / delta) + 2.0;
      if (!(to >= 0.0) || !(from < static_cast<double>(count))) continue;
      const std::int64_t j0 = from <= 0.0 ? 0 : static_cast<std::int64_t>(from);
      const std::int64_t j1 =
          to >= static_cast<double>(count - 1) ? count - 1 : static_cast<std::int64_t>(to);
      for (std::int64_t j = std::max(j0, next); j <= j1; ++j) {
        Splat(first + static_cast<double>(j) * delta);
      }
      next = std::max(next, j1 + 1);
    }
  }
};

// The windows of angles whose splats can reach the surface, given a margin
// in pixels that covers the rounding of cos, sin and the splat position.
// False when no splat can land at all: the circle, widened by the margin,
// misses the surface's rectangle.
bool VisibleAngles(double cx, double cy, double radius, const Surface* s, AngleWindows* out) {
  const double margin = 4.0 + radius * 0x1p-46;
  // Splats land with their top-left in columns 1 .. width - 2 and rows
  // 1 .. height - 2; the box [0, width] x [0, height] holds every such
  // position, the margin covers the rest.
  const double x0 = -margin, x1 = s->width + margin;
  const double y0 = -margin, y1 = s->height + margin;

  // The circle meets the box only when the radius lies between the nearest
  // and the farthest distance from the centre to the box.
  const double nx = std::max({x0 - cx, 0.0, cx - x1});
  const double ny = std::max({y0 - cy, 0.0, cy - y1});
  const double fx = std::max(std::fabs(x0 - cx), std::fabs(x1 - cx));
  const double fy = std::max(std::fabs(y0 - cy), std::fabs(y1 - cy));
  const double nearest = std::sqrt(nx * nx + ny * ny);
  const double farthest = std::sqrt(fx * fx + fy * fy);
  if (!(radius >= nearest * (1.0 - 0x1p-40) - 1.0) ||
      !(radius <= farthest * (1.0 + 0x1p-40) + 1.0)) {
    return false;
  }

  // A centre near the box (within the box's own size of it) sees the box under
  // a wide angle: every angle is a candidate, and the radius is bounded by the
  // box's size, so the whole outline costs about as much as its visible part.
  const double size = (x1 - x0) + (y1 - y0);
  if (nx <= size && ny <= size) {
    out->lo[0] = -1.0;
    out->hi[0] = 2.0 * FullTurn;
    out->count = 1;
    return true;
  }

  // A far centre sees the box under less than a right angle around the
  // direction of the box's centre; the window spans its corners.
  const double mid = std::atan2((y0 + y1) / 2.0 - cy, (x0 + x1) / 2.0 - cx);
  double lo = 0.0, hi = 0.0;
  const double corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  for (const auto& corner : corners) {
    double rel = std::atan2(corner[1] - cy, corner[0] - cx) - mid;
    if (rel > TwoPi / 2.0) rel -= TwoPi;
    if (rel < -TwoPi / 2.0) rel += TwoPi;
    lo = std::min(lo, rel);
    hi = std::max(hi, rel);
  }
  lo = mid + lo - WindowSlack;
  hi = mid + hi + WindowSlack;
  // Angles run from 0 to FullTurn, a little past a full turn: the window and
  // its copy one turn later (lo > -3 pi / 2, so no other copy reaches them).
  out->count = 0;
  for (int k = 0; k < 2; ++k) {
    const double turn = k * TwoPi;
    const double wlo = lo + turn, whi = hi + turn;
    if (whi < 0.0 || wlo > FullTurn) continue;
    out->lo[out->count] = wlo;
    out->hi[out->count] = whi;
    ++out->count;
  }
  return out->count > 0;
}

}  // namespace

// The splats are those of the loop as written: angle a from 0, a += 1 / radius
// while a < FullTurn, a splat at (cos(a) * radius + cx, sin(a) * radius + cy)
// for each. The angles are walked a binade at a time in closed form
// (ForEachAngleRun) and a splat is computed only for angles within the window
// that can reach the surface, so a call costs about its visible splats even
// for a radius of 10^15.
void DrawSmoothCircle(double cx, double cy, double radius, Color color, std::int32_t weight,
                      Surface* s) {
  if (!internal::DrawableSurface(s)) return;
  // Negative, infinite and not-a-number radii would never end the loop.
  if (!(radius >= 0.0) || !std::isfinite(radius)) return;
  // -0 would make the step minus infinity, and the loop would never end after
  // its first splat; it is drawn as 0, a single splat at the centre.
  if (radius == 0.0) radius = 0.0;
  const double step = 1.0 / radius;  // infinite for radius 0: one splat
  // Where the step is at most half an ulp of the angles from 4 up, adding it
  // no longer moves the angle and the loop would never end.
  if (!(step > SmoothCircleStallStep)) return;
  // A splat needs a 2 x 2 footprint inside the surface; a centre that is not
  // finite puts every splat off it.
  if (s->width < 3 || s->height < 3 || !std::isfinite(cx) || !std::isfinite(cy)) return;

  Outline outline = {cx, cy, radius, color, weight, s, {}};
  if (!VisibleAngles(cx, cy, radius, s, &outline.windows)) return;
  internal::ForEachAngleRun(step, [&outline](double first, double delta, std::int64_t count) {
    outline.Run(first, delta, count);
  });
}

}  // namespace km
