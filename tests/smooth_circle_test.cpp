// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "raster/internal/circle_angles.h"
#include "raster/raster.h"
#include "tests/support/guarded_surface.h"
#include "tests/support/limits.h"
#include "tests/support/opaque.h"
#include "tests/support/splitmix.h"

namespace km {
namespace {

using test::Opaque;

using test::Inf;
using test::NaN;
using test::GuardedSurface;
using test::Random;

constexpr Color Background = 0x00406080u;
constexpr Color Paint = 0x00F0C020u;

// The outline as the contract in raster.h states it, one splat per step, with
// the angle accumulated by repeated addition, and no skipping of angles that
// miss the surface. Returns the number of splats placed.
std::int64_t ReferenceCircle(double cx, double cy, double radius, std::int32_t weight,
                             Surface* s) {
  const double step = 1.0 / Opaque(radius);
  std::int64_t count = 0;
  for (double a = 0.0; a < 6.2831853072; a += step) {
    PlotSplat(std::cos(a) * radius + cx, std::sin(a) * radius + cy, BlendMix, Paint, weight, s);
    ++count;
  }
  return count;
}

void ExpectSame(const GuardedSurface& got, const GuardedSurface& want) {
  EXPECT_EQ(got.Pixels(), want.Pixels());
  EXPECT_EQ(got.GuardDamage(), "");
}

TEST(DrawSmoothCircle, SplatCounts) {
  struct Case {
    double radius;
    std::int64_t splats;
  };
  const Case cases[] = {
      {0.0, 1}, {1.0, 7}, {2.0, 13}, {10.0, 63}, {100.0, 629},
      // Radii whose last angles fall next to the bound 6.2831853072:
      {0.15915494309137826, 1},  // the second angle is the bound itself, not below it
      {0.7957747154594735, 6},   // the sixth angle lies between 2 pi and the bound
      // Accumulated angles, not n * step: these place 11 and 14 splats where
      // multiples of the step would place 10 and 15.
      {1.5915494309137825, 11},
      {2.228169203279296, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius);
    GuardedSurface got(216, 212, 219, Background);
    GuardedSurface want(216, 212, 219, Background);
    DrawSmoothCircle(107.3, 105.6, c.radius, Paint, 200, got.Get());
    EXPECT_EQ(ReferenceCircle(107.3, 105.6, c.radius, 200, want.Get()), c.splats);
    ExpectSame(got, want);
  }
}

TEST(DrawSmoothCircle, RadiusOneIsSevenWholeAngles) {
  GuardedSurface got(12, 12, 13, Background);
  GuardedSurface want(12, 12, 13, Background);
  DrawSmoothCircle(5.5, 6.25, 1.0, Paint, 256, got.Get());
  for (int k = 0; k <= 6; ++k) {
    const double a = Opaque(k);
    PlotSplat(std::cos(a) + 5.5, std::sin(a) + 6.25, BlendMix, Paint, 256, want.Get());
  }
  ExpectSame(got, want);
}

TEST(DrawSmoothCircle, RadiusZeroIsOneSplatAtTheCentre) {
  for (double radius : {0.0, -0.0}) {
    GuardedSurface got(12, 12, 13, Background);
    GuardedSurface want(12, 12, 13, Background);
    DrawSmoothCircle(5.5, 6.25, radius, Paint, 256, got.Get());
    PlotSplat(5.5, 6.25, BlendMix, Paint, 256, want.Get());
    ExpectSame(got, want);
  }
}

// Up to the largest radius drawn, the outline is the accumulated-angle loop's,
// pixel for pixel, for circles inside, across and outside the surface.
TEST(DrawSmoothCircle, SameAsTheAccumulatedLoop) {
  struct Case {
    double cx, cy, radius;
  };
  const Case cases[] = {
      {20.0, 15.0, 0.3},      {19.7, 14.2, 1.5},         {20.5, 15.5, 3.7},
      {12.0, 9.0, 17.25},     {-230.0, 14.0, 250.0},      {20.0, 15.0, 250.0},
      {-4980.0, 10.5, 5000.5}, {10.0 - 1e6, 12.0, 1e6},
      {1e300, 15.0, 10.0},     {NaN, 15.0, 10.0}, {20.0, -Inf, 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "centre (" << c.cx << ", " << c.cy << ") radius "
                                    << c.radius);
    GuardedSurface got(40, 30, 43, Background);
    GuardedSurface want(40, 30, 43, Background);
    DrawSmoothCircle(c.cx, c.cy, c.radius, Paint, 180, got.Get());
    ReferenceCircle(c.cx, c.cy, c.radius, 180, want.Get());
    ExpectSame(got, want);
  }
}

// Random circles against the literal loop: radii from a tenth of a pixel to
// 300,000, centred so that the outline crosses the surface, passes near it, or
// lies around or far from it.
TEST(DrawSmoothCircle, RandomCirclesAsTheAccumulatedLoop) {
  Random rng{0x5C1DC1Eull};
  std::int64_t drawn = 0;
  for (int i = 0; i < 120; ++i) {
    const double radius = std::exp(rng.Uniform(std::log(0.1), std::log(3e5)));
    // A point on or near the 40 x 30 surface, and the centre radius away from
    // it in a random direction (or somewhere else entirely).
    const double px = rng.Uniform(-10.0, 50.0), py = rng.Uniform(-10.0, 40.0);
    const double t = rng.Uniform(0.0, 6.3);
    double cx = px - std::cos(t) * radius, cy = py - std::sin(t) * radius;
    if (rng.Percent(15)) {
      cx = px;
      cy = py;
    }
    SCOPED_TRACE(testing::Message() << "case " << i << ": centre (" << cx << ", " << cy
                                    << ") radius " << radius);
    GuardedSurface got(40, 30, 43, Background);
    GuardedSurface want(40, 30, 43, Background);
    DrawSmoothCircle(cx, cy, radius, Paint, 180, got.Get());
    ReferenceCircle(cx, cy, radius, 180, want.Get());
    ExpectSame(got, want);
    if (got.Pixels() != GuardedSurface(40, 30, 43, Background).Pixels()) ++drawn;
  }
  EXPECT_GT(drawn, 60);  // most cases put splats on the surface
}

// The angles in runs are the accumulated angles, one by one, for steps of
// every size and for steps whose additions tie (a step with a bit half an
// ulp below the angles' grid: ties go to even, so a binade's first increment
// may differ from the rest).
TEST(DrawSmoothCircle, AngleRunsAreTheAccumulatedAngles) {
  std::vector<double> steps = {
      1.0, 0.5, 1.0 / 3.0, 7.0, 1e-3, 1.0 / 1e5, 1.0 / 2.5e6, 0x1p-21,
      // Ties in the binade [4, 8), whose grid is 2^-50, with floor(s) even
      // and odd, and in [2, 4) and [1, 2).
      0x1p-10 + 0x1p-51, 0x1p-10 + 0x1p-50 + 0x1p-51, 0x1p-10 + 0x1p-52, 0x1p-10 + 0x1p-53,
      0x1p-12 + 0x1p-51 + 0x1p-52 + 0x1p-53, 3.0 * 0x1p-11 + 0x1p-51};
  Random rng{0xA461E5ull};
  for (int i = 0; i < 60; ++i) steps.push_back(1.0 / std::exp(rng.Uniform(-2.0, std::log(4e5))));
  for (double step : steps) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    double literal = 0.0;
    std::int64_t angles = 0;
    bool same = true;
    internal::ForEachAngleRun(step, [&](double first, double delta, std::int64_t count) {
      for (std::int64_t j = 0; j < count && same; ++j) {
        const double a = first + static_cast<double>(j) * delta;
        same = a == literal && literal < 6.2831853072;
        if (!same) ADD_FAILURE() << "angle " << angles << ": " << a << " where the loop has " << literal;
        literal += step;
        ++angles;
      }
    });
    EXPECT_FALSE(literal < 6.2831853072) << "the runs stop before the loop, after " << angles;
  }
}

// For radii far beyond a literal loop's reach, every run continues where the
// repeated addition goes: the addition from the first angles, from random
// angles in each run and from its last angle gives the next angle of the runs,
// and the first angles are the loop's.
TEST(DrawSmoothCircle, AngleRunsAtHugeRadiiFollowTheAddition) {
  Random rng{0xB16ull};
  for (double radius : {1e9, 1e12, 1.4e15, 2e15, 0x1p51 * (1.0 - 0x1p-20)}) {
    SCOPED_TRACE(testing::Message() << "radius " << radius);
    const double step = 1.0 / Opaque(radius);
    double literal = 0.0;
    double expected = 0.0;  // the angle the addition leads to next
    std::int64_t runs = 0, firstAngles = 0;
    bool same = true;
    internal::ForEachAngleRun(step, [&](double first, double delta, std::int64_t count) {
      if (!same) return;
      ++runs;
      same = first == expected;
      if (!same) ADD_FAILURE() << "run " << runs << " starts at " << first << ", not " << expected;
      // The loop's own first angles, literally.
      for (std::int64_t j = 0; j < count && firstAngles < 100000; ++j, ++firstAngles) {
        same = same && first + static_cast<double>(j) * delta == literal;
        literal += step;
      }
      std::int64_t checks[] = {0, 1, count / 2, count - 2, 0, 0, 0, 0};
      for (int k = 4; k < 8; ++k)
        checks[k] = static_cast<std::int64_t>(rng.Unit() * static_cast<double>(count));
      for (std::int64_t j : checks) {
        if (j < 0 || j + 1 >= count) continue;
        const double a = first + static_cast<double>(j) * delta;
        same = same && a + step == first + static_cast<double>(j + 1) * delta;
      }
      expected = (first + static_cast<double>(count - 1) * delta) + step;
      if (!same) ADD_FAILURE() << "run " << runs << " from " << first << " by " << delta;
    });
    EXPECT_TRUE(same);
    EXPECT_FALSE(expected < 6.2831853072);
    EXPECT_LT(runs, 120);
  }
}

// The splats a huge circle puts on the surface, against the angles of the
// runs drawn over a window a thousand times wider than the one the drawing
// uses (every splat within 3000 pixels of the surface, or a 10^-10 radian
// arc), so the narrow window loses nothing, on circles that cross the
// surface's middle or clip a corner, and ones that end just off it.
TEST(DrawSmoothCircle, HugeCirclesKeepEverySplatOnTheSurface) {
  constexpr std::int32_t W = 40, H = 32;
  Random rng{0x4C1Cull};
  std::int64_t visibleCases = 0;
  for (int i = 0; i < 40; ++i) {
    const double radius = std::exp(rng.Uniform(std::log(1e6), std::log(2.2e15)));
    const double px = rng.Uniform(-3.0, W + 3.0), py = rng.Uniform(-3.0, H + 3.0);
    const double t = rng.Uniform(0.0, 6.3);
    const double cx = px - std::cos(t) * radius, cy = py - std::sin(t) * radius;
    SCOPED_TRACE(testing::Message() << "case " << i << ": centre (" << cx << ", " << cy
                                    << ") radius " << radius);
    GuardedSurface got(W, H, W + 3, Background);
    GuardedSurface want(W, H, W + 3, Background);
    DrawSmoothCircle(cx, cy, radius, Paint, 200, got.Get());

    const double toSurface = std::atan2(H / 2.0 - cy, W / 2.0 - cx);
    const double halfWidth = 1e-10 + 3000.0 / radius;
    const double step = 1.0 / Opaque(radius);
    internal::ForEachAngleRun(step, [&](double first, double delta, std::int64_t count) {
      for (double turn : {0.0, 6.283185307179586}) {
        const double lo = toSurface + turn - halfWidth, hi = toSurface + turn + halfWidth;
        std::int64_t j0 = 0, j1 = count - 1;
        if (count > 1) {
          j0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::fmax((lo - first) / delta, -1.0)));
          j1 = std::min<std::int64_t>(count - 1, static_cast<std::int64_t>(std::fmin((hi - first) / delta, 1e18)));
        } else if (!(first >= lo && first <= hi)) {
          continue;
        }
        for (std::int64_t j = j0; j <= j1; ++j) {
          const double a = first + static_cast<double>(j) * delta;
          PlotSplat(std::cos(a) * radius + cx, std::sin(a) * radius + cy, BlendMix, Paint, 200,
                    want.Get());
        }
      }
    });
    ExpectSame(got, want);
    if (got.Pixels() != GuardedSurface(W, H, W + 3, Background).Pixels()) ++visibleCases;
  }
  EXPECT_GT(visibleCases, 25);
}

// Radius 1.5e6 with its centre far to the left, its outline crossing a 40 x 32
// surface top to bottom near angle 0: the loop's 30 or so splats that land
// on it, as the literal loop places them.
TEST(DrawSmoothCircle, LargeRadiusJustOffTheSurface) {
  GuardedSurface got(40, 32, 41, Background);
  GuardedSurface want(40, 32, 41, Background);
  const double radius = 1.5e6;
  DrawSmoothCircle(20.5 - radius, 16.25, radius, Paint, 256, got.Get());
  ReferenceCircle(20.5 - radius, 16.25, radius, 256, want.Get());
  ExpectSame(got, want);
  std::int64_t changed = 0;
  for (std::uint32_t p : got.Pixels()) changed += p != Background ? 1 : 0;
  EXPECT_GT(changed, 20);
}

// Radii whose loop would never end draw nothing and return: negative,
// infinite and NaN radii (the angle never reaches a full turn), and those
// whose step 1 / radius is at most half an ulp of the angles from 4 up
// (2^-51, from radius 2^51 on), where an addition stops moving the angle.
TEST(DrawSmoothCircle, UnboundedRadiiDrawNothing) {
  const double radii[] = {-1.0,
                          -1e-300,
                          -Inf,
                          Inf,
                          NaN,
                          0x1p51,
                          2.5e15,
                          1e300,
                          std::numeric_limits<double>::max()};
  for (double radius : radii) {
    EXPECT_FALSE(1.0 / radius > SmoothCircleStallStep && std::isfinite(radius) && radius >= 0.0)
        << radius;
    // Centred so that, drawn, the outline would start on the surface.
    GuardedSurface g(40, 30, 43, Background);
    const std::vector<std::uint32_t> before = g.Pixels();
    DrawSmoothCircle(std::isfinite(radius) ? 20.0 - radius : 20.0, 15.0, radius, Paint, 256,
                     g.Get());
    EXPECT_EQ(g.Pixels(), before) << "radius " << radius;
    EXPECT_EQ(g.GuardDamage(), "") << "radius " << radius;
  }
  // Just below the stall the outline is drawn: 1 / (2^51 - 0.25) lies just
  // above the tie between 2^-51 and the next double, and rounds up.
  const double last = std::nextafter(0x1p51, 0.0);
  EXPECT_GT(1.0 / last, SmoothCircleStallStep);
  GuardedSurface g(40, 30, 43, Background);
  const std::vector<std::uint32_t> before = g.Pixels();
  DrawSmoothCircle(20.0 - last, 15.0, last, Paint, 256, g.Get());
  EXPECT_NE(g.Pixels(), before);
}

// Surfaces two pixels wide or high that the shape passes beside: nothing is
// drawn. (Surfaces with no pixel at all: surface_guard_test.)
TEST(DrawSmoothCircle, NarrowSurfacesBesideTheShapeAreLeftAlone) {
  const std::int32_t sizes[][2] = {{2, 8}, {8, 2}};
  for (const auto& size : sizes) {
    GuardedSurface g(size[0], size[1], 10, Background);
    const std::vector<std::uint32_t> before = g.Pixels();
    DrawSmoothCircle(4.0, 4.0, 3.0, Paint, 256, g.Get());
    DrawSmoothCircle(1.5, 1.5, 0.0, Paint, 256, g.Get());
    EXPECT_EQ(g.Pixels(), before) << size[0] << " x " << size[1];
    EXPECT_EQ(g.GuardDamage(), "") << size[0] << " x " << size[1];
  }
}

}  // namespace
}  // namespace km
