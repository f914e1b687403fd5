// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "raster/raster.h"
#include "tests/support/colors.h"
#include "tests/support/guarded_surface.h"

namespace km {
namespace {

using test::Black;
using test::GuardedSurface;

constexpr Color Paint = 0x00FF8040;
const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

struct Weighted {
  std::int32_t x, y, weight;
};

// A disc's weights shown through BlendGlow on opaque black: every listed pixel
// is ColorGlowAdd(black, Paint, weight), every other one still black.
void ExpectWeights(const GuardedSurface& g, const std::vector<Weighted>& drawn) {
  for (std::int32_t y = 0; y < g.Height(); ++y) {
    for (std::int32_t x = 0; x < g.Width(); ++x) {
      Color expected = Black;
      for (const Weighted& d : drawn)
        if (d.x == x && d.y == y) expected = ColorGlowAdd(Black, Paint, d.weight);
      EXPECT_EQ(g.At(x, y), expected) << "pixel (" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(g.GuardDamage(), "");
}

TEST(FillGlowDisc, SmallDiscsPixelByPixel) {
  {
    SCOPED_TRACE("centre (4, 4), radius 2: nine pixels");
    GuardedSurface g(10, 9, 12);
    FillGlowDisc(4.0, 4.0, 2.0, BlendGlow, Paint, 256, g.Get());
    ExpectWeights(g, {{4, 4, 256},
                      {3, 4, 128}, {5, 4, 128}, {4, 3, 128}, {4, 5, 128},
                      {3, 3, 74}, {5, 3, 74}, {3, 5, 74}, {5, 5, 74}});
  }
  {
    SCOPED_TRACE("centre (4.5, 4.5), radius 2: twelve pixels");
    GuardedSurface g(10, 9, 12);
    FillGlowDisc(4.5, 4.5, 2.0, BlendGlow, Paint, 256, g.Get());
    ExpectWeights(g, {{4, 4, 165}, {5, 4, 165}, {4, 5, 165}, {5, 5, 165},
                      {3, 4, 53}, {3, 5, 53}, {6, 4, 53}, {6, 5, 53},
                      {4, 3, 53}, {5, 3, 53}, {4, 6, 53}, {5, 6, 53}});
  }
}

// Each mode's formula at the weights of the nine-pixel example, on a surface
// that already holds colour (top byte 0).
TEST(FillGlowDisc, ModesCombineAsTheirTable) {
  constexpr Color Under = 0x00907050;
  struct Case {
    BlendMode mode;
    std::int32_t intensity;
    std::int32_t centre, edge, diagonal;  // weights at distance 0, 1 and sqrt(2)
  };
  const Case cases[] = {
      {BlendGlow, 256, 256, 128, 74}, {BlendCarry, 256, 256, 128, 74},
      {BlendMix, 256, 256, 128, 74},  {BlendMix, 100, 100, 50, 29},
      {BlendCarry, 100, 100, 50, 29}, {BlendAdd, 256, 0, 0, 0},
      {BlendAdd, 100, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " intensity " << c.intensity);
    GuardedSurface g(9, 9, 10, Under);
    FillGlowDisc(4.0, 4.0, 2.0, c.mode, Paint, c.intensity, g.Get());
    for (std::int32_t y = 0; y < 9; ++y) {
      for (std::int32_t x = 0; x < 9; ++x) {
        const std::int32_t ring = (x - 4) * (x - 4) + (y - 4) * (y - 4);
        Color expected = Under;
        if (ring <= 2) {
          const std::int32_t w = ring == 0 ? c.centre : ring == 1 ? c.edge : c.diagonal;
          switch (c.mode) {
            case BlendGlow: expected = ColorGlowAdd(Under, Paint, w); break;
            case BlendCarry: expected = ColorCarryAdd(ColorLerp(Paint, 0, w), Under); break;
            case BlendMix: expected = ColorLerp(Paint, Under, w); break;
            default: expected = ColorSaturateAdd(ColorLerp(Paint, 0, c.intensity), Under);
          }
        }
        EXPECT_EQ(g.At(x, y), expected) << "pixel (" << x << ", " << y << ")";
      }
    }
    EXPECT_EQ(g.GuardDamage(), "");
  }
}

TEST(FillGlowDisc, AddWithRadiusOneCoversOnlyTheCentre) {
  GuardedSurface g(7, 7, 9);
  FillGlowDisc(3.0, 3.0, 1.0, BlendAdd, Paint, 256, g.Get());
  for (std::int32_t y = 0; y < 7; ++y)
    for (std::int32_t x = 0; x < 7; ++x)
      EXPECT_EQ(g.At(x, y), x == 3 && y == 3 ? 0xFFFE8040u : Black) << x << ", " << y;
  EXPECT_EQ(g.GuardDamage(), "");
}

// The box never reaches the last column and row: a disc centred on pixel
// (5, 5) of a 6 x 6 surface draws only its part in columns and rows 2 to 4.
TEST(FillGlowDisc, LastColumnAndRowAreNeverTouched) {
  GuardedSurface g(6, 6, 8);
  FillGlowDisc(5.0, 5.0, 3.0, BlendGlow, Paint, 256, g.Get());
  const auto w = [](double d) { return static_cast<std::int32_t>((1.0 - d / 3.0) * 256); };
  ExpectWeights(g, {{4, 4, w(std::sqrt(2.0))},
                    {3, 4, w(std::sqrt(5.0))},
                    {4, 3, w(std::sqrt(5.0))},
                    {3, 3, w(std::sqrt(8.0))}});
}

// The literal algorithm with its bounds converted through 64-bit integers, which
// holds for any bound below 2^63, so it can check centres and radii far outside
// the 32-bit range.
void LiteralDisc(double cx, double cy, double radius, BlendMode mode, Color color,
                 std::int32_t intensity, GuardedSurface* g) {
  std::int64_t x0 = static_cast<std::int64_t>(std::floor(cx - radius));
  std::int64_t y0 = static_cast<std::int64_t>(std::floor(cy - radius));
  std::int64_t x1 = static_cast<std::int64_t>(std::ceil(cx + radius)) + 1;
  std::int64_t y1 = static_cast<std::int64_t>(std::ceil(cy + radius)) + 1;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > g->Width() - 1) x1 = g->Width() - 1;
  if (y1 > g->Height() - 1) y1 = g->Height() - 1;
  for (std::int64_t py = y0; py < y1; ++py) {
    for (std::int64_t px = x0; px < x1; ++px) {
      const double dx = static_cast<double>(px) - cx;
      const double dy = static_cast<double>(py) - cy;
      const double d = std::sqrt(dx * dx + dy * dy);
      const double f = 1.0 - d / radius;
      if (!(f > 0.0)) continue;
      const auto w = static_cast<std::int32_t>(f * intensity);
      Color& p = g->At(static_cast<std::int32_t>(px), static_cast<std::int32_t>(py));
      if (mode == BlendGlow) p = ColorGlowAdd(p, color, w);
      if (mode == BlendCarry) p = ColorCarryAdd(ColorLerp(color, 0, w), p);
      if (mode == BlendMix) p = ColorLerp(color, p, w);
      if (mode == BlendAdd) p = ColorSaturateAdd(ColorLerp(color, 0, intensity), p);
    }
  }
}

// Clipping the box in double before conversion draws exactly the literal
// pixels: discs straddling every side, radii far larger than the surface, and
// centres and radii beyond the 32-bit range.
TEST(FillGlowDisc, ClippedBoxMatchesTheLiteralAlgorithm) {
  struct Case {
    double cx, cy, radius;
    std::int32_t intensity;
  };
  const Case cases[] = {
      {-1.5, 3.25, 4.0, 256},       {13.7, -2.0, 5.5, 256},      {6.0, 13.0, 3.2, 200},
      {4.4, 5.6, 50.0, 256},        {-40.0, 4.0, 45.0, 256},     {5.0, 100.0, 99.5, 256},
      {3.3, 4.7, 1e12, 256},        {1e15, 3.0, 1e15 + 5.0, 256}, {-3e9, -3e9, 4.3e9, 256},
      {3e9, 5.0, 2999999995.5, 256}, {2.5, 2.5, 0.25, 256},       {6.0, 6.0, 3.0, 1000},
      {6.0, 6.0, 3.0, -77},         {6.0, 6.0, 3.0, 0},
  };
  std::uint32_t seed = 1;
  for (BlendMode mode : {BlendGlow, BlendCarry, BlendMix, BlendAdd}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " centre (" << c.cx << ", " << c.cy
                                      << ") radius " << c.radius << " intensity " << c.intensity);
      GuardedSurface got(13, 11, 15), want(13, 11, 15);
      for (std::int32_t y = 0; y < 11; ++y) {
        for (std::int32_t x = 0; x < 13; ++x) {
          seed = seed * 1664525u + 1013904223u;
          got.At(x, y) = want.At(x, y) = seed;
        }
      }
      FillGlowDisc(c.cx, c.cy, c.radius, mode, Paint, c.intensity, got.Get());
      LiteralDisc(c.cx, c.cy, c.radius, mode, Paint, c.intensity, &want);
      EXPECT_EQ(got.Pixels(), want.Pixels());
      EXPECT_EQ(got.GuardDamage(), "");
    }
  }
}

// A radius far beyond the surface, finite or infinite, gives every pixel of the
// clipped box f = 1 and so the full intensity.
TEST(FillGlowDisc, UnboundedRadiusFillsTheBoxAtFullIntensity) {
  for (double radius : {1e200, Inf}) {
    SCOPED_TRACE(testing::Message() << "radius " << radius);
    GuardedSurface g(5, 4, 7);
    FillGlowDisc(2.0, 1.0, radius, BlendGlow, Paint, 256, g.Get());
    std::vector<Weighted> all;
    for (std::int32_t y = 0; y < 3; ++y)
      for (std::int32_t x = 0; x < 4; ++x) all.push_back({x, y, 256});
    ExpectWeights(g, all);
  }
}

// Nothing is drawn: modes outside the table, radii of 0 or less (including the
// range between -1 and 0, which would weigh pixels above intensity), NaN
// anywhere, centres at infinity or so far out that every distance overflows,
// and empty surfaces.
TEST(FillGlowDisc, DrawsNothing) {
  struct Case {
    std::int32_t width, height;
    double cx, cy, radius;
    BlendMode mode;
  };
  const std::int32_t intMin = std::numeric_limits<std::int32_t>::min();
  const Case cases[] = {
      {9, 9, 4.0, 4.0, 3.0, 7},        {9, 9, 4.0, 4.0, 3.0, 2},
      {9, 9, 4.0, 4.0, 3.0, -1},       {9, 9, 4.0, 4.0, 0.0, BlendAdd},
      {9, 9, 4.3, 4.6, -0.0, BlendAdd}, {9, 9, 4.3, 4.6, -0.5, BlendAdd},
      {9, 9, 4.3, 4.6, -1e-300, BlendAdd}, {9, 9, 4.0, 4.0, -1.0, BlendAdd},
      {9, 9, 4.0, 4.0, -3.0, BlendAdd}, {9, 9, 4.0, 4.0, -Inf, BlendAdd},
      {9, 9, NaN, 4.0, 3.0, BlendAdd}, {9, 9, 4.0, NaN, 3.0, BlendAdd},
      {9, 9, 4.0, 4.0, NaN, BlendAdd}, {9, 9, Inf, 4.0, 3.0, BlendAdd},
      {9, 9, 4.0, -Inf, 3.0, BlendAdd}, {9, 9, Inf, 4.0, Inf, BlendAdd},
      {9, 9, -Inf, -Inf, Inf, BlendAdd}, {9, 9, 1e300, 4.0, 1e300, BlendAdd},
      {9, 9, -1e300, 4.0, 1.7e308, BlendAdd}, {9, 9, 4.0, 4.0e10, 3.0, BlendAdd},
      {0, 9, 0.0, 0.0, 50.0, BlendAdd}, {9, 0, 0.0, 0.0, 50.0, BlendAdd},
      {-3, 9, 0.0, 0.0, 50.0, BlendAdd}, {intMin, 9, 0.0, 0.0, 50.0, BlendAdd},
      {9, intMin, 0.0, 0.0, 50.0, BlendAdd}, {1, 9, 0.0, 4.0, 50.0, BlendAdd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " centre (" << c.cx
                                    << ", " << c.cy << ") radius " << c.radius << " mode "
                                    << c.mode);
    GuardedSurface g(c.width, c.height, 11);
    const std::vector<std::uint32_t> before = g.Pixels();
    FillGlowDisc(c.cx, c.cy, c.radius, c.mode, Paint, 256, g.Get());
    EXPECT_EQ(g.Pixels(), before);
    EXPECT_EQ(g.GuardDamage(), "");
  }
}

}  // namespace
}  // namespace km
