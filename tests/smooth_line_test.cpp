// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "raster/raster.h"
#include "tests/support/guarded_surface.h"
#include "tests/support/limits.h"

namespace km {
namespace {

using test::Inf;
using test::NaN;
using test::GuardedSurface;

constexpr Color Background = 0x00406080u;  // top byte 0, so a weight-0 splat shows
constexpr Color Start = 0x00F02010u;
constexpr Color End = 0x0010E0C0u;

// The walk as the contract in raster.h states it, one splat per step, for u from firstU while u <= length and
// u <= lastU, then the closing splat in the colour of the last step run. With
// the default window it is the whole line; a window lets a test run only the
// part of a very long line that reaches the surface.
void ReferenceLine(double x0, double y0, double x1, double y1, BlendMode mode, Color c0,
                   Color c1, std::int32_t weight, Surface* s, double firstU = 0.0,
                   double lastU = Inf) {
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0.0 || std::isnan(length)) {
    PlotSplat(x0, y0, mode, c0, weight, s);
    return;
  }
  Color color = c0;
  for (double u = firstU; u <= length && u <= lastU; u += 1.0) {
    color = c0 == c1 ? c0 : ColorLerp(c1, c0, static_cast<std::int32_t>((u * 256.0) / length));
    PlotSplat((dx * u) / length + x0, (dy * u) / length + y0, mode, color, weight, s);
  }
  const double f = length - std::trunc(length);
  const double r = 1.0 - f;
  PlotSplat(x1, y1, mode, color, static_cast<std::int32_t>(weight * (1.0 - r * r)), s);
}

void ExpectSame(const GuardedSurface& got, const GuardedSurface& want) {
  EXPECT_EQ(got.Pixels(), want.Pixels());
  EXPECT_EQ(got.GuardDamage(), "");
}

// The splats of the worked lines, each with its gradient weight t (the colour
// is ColorLerp(c1, c0, t), or c0 when both colours are equal) and its splat
// weight; the last one is the closing splat.
TEST(DrawSmoothLine, WorkedSplats) {
  struct Splat {
    double x, y;
    std::int32_t t, weight;
  };
  struct Case {
    const char* name;
    double x0, y0, x1, y1;
    BlendMode mode;
    Color c1;
    std::int32_t weight;
    std::vector<Splat> splats;
  };
  const Case cases[] = {
      {"coinciding ends", 10.5, 10.5, 10.5, 10.5, BlendGlow, End, 256, {{10.5, 10.5, 0, 256}}},
      {"length 3", 10.5, 10.5, 13.5, 10.5, BlendMix, End, 256,
       {{10.5, 10.5, 0, 256}, {11.5, 10.5, 85, 256}, {12.5, 10.5, 170, 256},
        {13.5, 10.5, 256, 256}, {13.5, 10.5, 256, 0}}},
      {"length 3 backwards", 13.5, 10.5, 10.5, 10.5, BlendMix, End, 256,
       {{13.5, 10.5, 0, 256}, {12.5, 10.5, 85, 256}, {11.5, 10.5, 170, 256},
        {10.5, 10.5, 256, 256}, {10.5, 10.5, 256, 0}}},
      {"length 2.5", 10.5, 10.5, 13.0, 10.5, BlendGlow, End, 256,
       {{10.5, 10.5, 0, 256}, {11.5, 10.5, 102, 256}, {12.5, 10.5, 204, 256},
        {13.0, 10.5, 204, 192}}},
      {"length 2.5, weight 200", 10.5, 10.5, 13.0, 10.5, BlendCarry, End, 200,
       {{10.5, 10.5, 0, 200}, {11.5, 10.5, 102, 200}, {12.5, 10.5, 204, 200},
        {13.0, 10.5, 204, 150}}},
      {"length 2.5, one colour", 10.5, 10.5, 13.0, 10.5, BlendMix, Start, 256,
       {{10.5, 10.5, 0, 256}, {11.5, 10.5, 0, 256}, {12.5, 10.5, 0, 256},
        {13.0, 10.5, 0, 192}}},
      {"3-4-5", 0.0, 0.0, 3.0, 4.0, BlendMix, End, 256,
       {{0.0, 0.0, 0, 256}, {0.6, 0.8, 51, 256}, {1.2, 1.6, 102, 256}, {1.8, 2.4, 153, 256},
        {2.4, 3.2, 204, 256}, {3.0, 4.0, 256, 256}, {3.0, 4.0, 256, 0}}},
      {"vertical, length 4", 4.25, 2.0, 4.25, 6.0, BlendGlow, End, 256,
       {{4.25, 2.0, 0, 256}, {4.25, 3.0, 64, 256}, {4.25, 4.0, 128, 256},
        {4.25, 5.0, 192, 256}, {4.25, 6.0, 256, 256}, {4.25, 6.0, 256, 0}}},
      {"length 0.5", 10.5, 10.5, 11.0, 10.5, BlendGlow, End, 256,
       {{10.5, 10.5, 0, 256}, {11.0, 10.5, 0, 192}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedSurface got(20, 16, 23, Background);
    GuardedSurface want(20, 16, 23, Background);
    DrawSmoothLine(c.x0, c.y0, c.x1, c.y1, c.mode, Start, c.c1, c.weight, got.Get());
    for (const Splat& p : c.splats) {
      const Color color = c.c1 == Start ? Start : ColorLerp(c.c1, Start, p.t);
      PlotSplat(p.x, p.y, c.mode, color, p.weight, want.Get());
    }
    ExpectSame(got, want);
  }
}

// Only the steps that can reach the surface are visited; the result must be
// the full walk's, pixel for pixel, wherever the line lies, including lines
// along the edges of the accepted box and ends on whole and half pixels.
TEST(DrawSmoothLine, SameAsTheFullWalk) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> near(-6.0, 20.0);
  std::uniform_int_distribution<int> quarter(-24, 80);
  std::uniform_real_distribution<double> far(-3000.0, 3000.0);
  const BlendMode modes[] = {BlendGlow, BlendMix, BlendCarry, 2};
  // Whole lengths first: the last step lands on the end point with t = 256,
  // which (u * 256) / length gives exactly and u * (256 / length) does not
  // for lengths 49 and 98.
  const double fixed[][4] = {
      {-36.5, 5.5, 12.5, 5.5}, {6.5, 9.5 - 98.0, 6.5, 9.5}, {12.5, 9.5, 12.5 - 49.0, 9.5}};
  for (int i = 0; i < 3000; ++i) {
    double p[4];
    for (double& v : p) {
      if (i % 3 == 0)
        v = near(rng);
      else if (i % 3 == 1)
        v = quarter(rng) / 4.0;  // whole, half and quarter pixels, edges included
      else
        v = i % 30 == 2 ? far(rng) : near(rng);
    }
    if (i % 7 == 0) p[3] = p[1];  // horizontal
    if (i % 11 == 0) p[2] = p[0];  // vertical
    if (i < 3)
      for (int k = 0; k < 4; ++k) p[k] = fixed[i][k];
    const BlendMode mode = modes[i % 4];
    const Color c1 = i % 5 == 0 ? Start : End;
    const std::int32_t weight = 64 + (i * 37) % 193;
    SCOPED_TRACE(testing::Message() << "line " << i << " (" << p[0] << ", " << p[1] << ") to ("
                                    << p[2] << ", " << p[3] << ")");
    GuardedSurface got(14, 11, 16, Background);
    GuardedSurface want(14, 11, 16, Background);
    DrawSmoothLine(p[0], p[1], p[2], p[3], mode, Start, c1, weight, got.Get());
    ReferenceLine(p[0], p[1], p[2], p[3], mode, Start, c1, weight, want.Get());
    ExpectSame(got, want);
    if (HasFailure()) break;
  }
}

// Lines far longer than the surface, and lines whose counter stalls or whose
// length is not finite: every call returns at once. Where the full walk ends,
// its result is matched; the window gives the steps that can reach the
// surface, so the reference need not walk the rest.
TEST(DrawSmoothLine, LongAndUnboundedLines) {
  constexpr double Two53 = 9007199254740992.0;
  struct Case {
    const char* name;
    double x0, y0, x1, y1;
    double firstU, lastU;  // the reference's window
    bool drawsNothing;
  };
  const Case cases[] = {
      {"crossing, 2e12 long", -1e12, 7.3, 1e12, 9.1, 1e12 - 300, 1e12 + 300, false},
      {"crossing upwards, 9e14 long", 7.7, 5e14, 8.1, -4e14, 5e14 - 300, 5e14 + 300, false},
      {"crossing, 2e15 long", -1e15, 3.5, 1e15, 7.5, 1e15 - 300, 1e15 + 300, false},
      {"leaving, just below 2^53", 5.5, 5.5, 5.5 + (Two53 - 8), 7.5, 0, 300, false},
      {"ending inside, 1e9 long", 6.25, -1e9, 6.25, 8.75, 1e9 - 300, Inf, false},
      // From here on the full walk never ends: the counter stops at 2^53.
      {"leaving, 1e100 long", 5.5, 5.5, 1e100, 5.5, 0, 300, false},
      {"leaving, 2^60 long", 5.5, 5.5, 5.5 + 0x1p60, 5.5 + 0x1p59, 0, 300, false},
      // The steps that would reach the surface lie beyond 2^53; only the
      // closing splat (weight 0, forcing the top bytes) is drawn.
      {"arriving, 1e100 long", -1e100, 5.5, 10.5, 5.5, 0, -1, false},
      // Infinite lengths draw nothing.
      {"infinite end", 5.0, 5.0, Inf, 5.0, 0, 0, true},
      {"infinite start", -Inf, 5.0, 5.0, 5.0, 0, 0, true},
      {"squares overflow", 5.0, 5.0, 1e200, 1e200, 0, 0, true},
      {"delta overflows", -1e308, 5.0, 1e308, 5.0, 0, 0, true},
      // Lengths that are not a number: one splat on the start point.
      {"NaN start", NaN, 5.0, 5.0, 5.0, 0, Inf, false},
      {"NaN end", 5.25, 5.0, NaN, 5.0, 0, Inf, false},
      {"both ends infinite", Inf, 5.0, Inf, 5.0, 0, Inf, false},
      {"NaN end ordinate", 5.5, 5.5, 5.5, NaN, 0, Inf, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (BlendMode mode : {BlendGlow, BlendMix}) {
      GuardedSurface got(14, 11, 16, Background);
      GuardedSurface want(14, 11, 16, Background);
      DrawSmoothLine(c.x0, c.y0, c.x1, c.y1, mode, Start, End, 200, got.Get());
      if (!c.drawsNothing)
        ReferenceLine(c.x0, c.y0, c.x1, c.y1, mode, Start, End, 200, want.Get(), c.firstU,
                      c.lastU);
      ExpectSame(got, want);
    }
  }
}

// Surfaces two pixels wide or high that the shape passes beside: nothing is
// drawn. (Surfaces with no pixel at all: surface_guard_test.)
TEST(DrawSmoothLine, NarrowSurfacesBesideTheShapeAreLeftAlone) {
  const std::int32_t sizes[][2] = {{2, 8}, {8, 2}};
  for (const auto& size : sizes) {
    GuardedSurface g(size[0], size[1], 10, Background);
    const std::vector<std::uint32_t> before = g.Pixels();
    DrawSmoothLine(-3.5, -2.5, 12.5, 11.0, BlendMix, Start, End, 256, g.Get());
    DrawSmoothLine(1.5, 1.5, 1.5, 1.5, BlendGlow, Start, End, 256, g.Get());
    EXPECT_EQ(g.Pixels(), before) << size[0] << " x " << size[1];
    EXPECT_EQ(g.GuardDamage(), "") << size[0] << " x " << size[1];
  }
}

}  // namespace
}  // namespace km
