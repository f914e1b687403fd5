// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster/raster.h"
#include "tests/support/guarded_surface.h"
#include "tests/support/limits.h"

namespace km {
namespace {

using test::GuardedSurface;

constexpr Color Background = 0x00306090;  // top byte 0, so a rewrite shows
constexpr Color Paint = 0x00F0C020;

struct Tap {
  std::int32_t x, y, weight;
};

// What a splat pixel of weight w becomes in each mode that draws.
Color Blend(BlendMode mode, Color pixel, std::int32_t w) {
  return mode == BlendGlow ? ColorGlowAdd(pixel, Paint, w) : ColorLerp(Paint, pixel, w);
}

// Every drawable pixel is either one of the taps, blended with its weight, or
// still the background.
void ExpectTaps(const GuardedSurface& g, BlendMode mode, const std::vector<Tap>& taps) {
  for (std::int32_t y = 0; y < g.Height(); ++y) {
    for (std::int32_t x = 0; x < g.Width(); ++x) {
      Color expected = Background;
      for (const Tap& t : taps)
        if (t.x == x && t.y == y) expected = Blend(mode, Background, t.weight);
      EXPECT_EQ(g.At(x, y), expected) << "pixel (" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(g.GuardDamage(), "");
}

TEST(PlotSplat, FootprintWeights) {
  struct Case {
    double x, y;
    std::int32_t weight;
    std::vector<Tap> taps;
  };
  const Case cases[] = {
      // Computed by hand: fx0 = 0.9375, fx1 = 0.4375, fy0 = fy1 = 0.75.
      {2.25, 3.5, 256, {{2, 3, 180}, {3, 3, 84}, {2, 4, 180}, {3, 4, 84}}},
      {2.25, 3.5, 100, {{2, 3, 70}, {3, 3, 32}, {2, 4, 70}, {3, 4, 32}}},
      // Exactly on a pixel: all of the weight there, 0 (still rewritten) beside it.
      {3.0, 3.0, 256, {{3, 3, 256}, {4, 3, 0}, {3, 4, 0}, {4, 4, 0}}},
      // The middle of a cell: 0.75 * 0.75 of the weight on each of the four.
      {3.5, 2.5, 256, {{3, 2, 144}, {4, 2, 144}, {3, 3, 144}, {4, 3, 144}}},
      // Weight 0 keeps the channels and still forces the top byte.
      {1.75, 1.25, 0, {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}, {2, 2, 0}}},
      // The last column and row can be the lower-right half of a footprint.
      {6.5, 4.5, 256, {{6, 4, 144}, {7, 4, 144}, {6, 5, 144}, {7, 5, 144}}},
  };
  for (BlendMode mode : {BlendGlow, BlendMix, BlendCarry}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " at (" << c.x << ", " << c.y
                                      << ") weight " << c.weight);
      GuardedSurface g(8, 6, 11, Background);
      PlotSplat(c.x, c.y, mode, Paint, c.weight, g.Get());
      ExpectTaps(g, mode, c.taps);
    }
  }
}

TEST(PlotSplat, OnAPixelInMixPaintsItAndOnlyForcesTheTopByteBeside) {
  GuardedSurface g(6, 6, 8, Background);
  PlotSplat(3.0, 3.0, BlendMix, Paint, 256, g.Get());
  EXPECT_EQ(g.At(3, 3), Paint | 0xFF000000u);
  EXPECT_EQ(g.At(4, 3), Background | 0xFF000000u);
  EXPECT_EQ(g.At(3, 4), Background | 0xFF000000u);
  EXPECT_EQ(g.At(4, 4), Background | 0xFF000000u);
  EXPECT_EQ(g.At(2, 3), Background);
  EXPECT_EQ(g.GuardDamage(), "");
}

TEST(PlotSplat, CarryDrawsAsMix) {
  GuardedSurface carry(7, 7, 9, Background), mix(7, 7, 9, Background);
  for (double x : {1.0, 2.3, 3.71, 5.99}) {
    for (double y : {1.5, 4.125}) {
      PlotSplat(x, y, BlendCarry, Paint, 200, carry.Get());
      PlotSplat(x, y, BlendMix, Paint, 200, mix.Get());
    }
  }
  EXPECT_EQ(carry.Pixels(), mix.Pixels());
  EXPECT_EQ(carry.GuardDamage(), "");
}

// A footprint not wholly inside columns and rows 1 .. size - 2 for its top-left
// pixel is dropped whole; so are the modes a splat does not have, and points
// whose truncation does not fit an integer.
TEST(PlotSplat, DroppedWhole) {
  const double inf = test::Inf;
  const double nan = test::NaN;
  struct Case {
    std::int32_t width, height;
    double x, y;
    BlendMode mode;
  };
  const Case cases[] = {
      {8, 6, 0.9, 2.5, BlendGlow},     // ix = 0
      {8, 6, 2.5, 0.9, BlendGlow},     // iy = 0
      {8, 6, -0.5, 2.5, BlendGlow},    // truncates to 0
      {8, 6, 7.0, 2.5, BlendGlow},     // ix = width - 1
      {8, 6, 2.5, 5.2, BlendGlow},     // iy = height - 1
      {3, 6, 2.0, 2.5, BlendMix},      // 3 wide: only cell column 1 is accepted
      {2, 6, 1.5, 2.5, BlendMix},      // 2 wide: never
      {1, 6, 1.0, 2.5, BlendMix},
      {8, 6, 2.5, 2.5, BlendAdd},      // no such splat mode
      {8, 6, 2.5, 2.5, 2},
      {8, 6, 2.5, 2.5, -1},
      {8, 6, nan, 2.5, BlendGlow},
      {8, 6, 2.5, nan, BlendGlow},
      {8, 6, inf, 2.5, BlendGlow},
      {8, 6, 2.5, -inf, BlendGlow},
      {8, 6, 1e300, 1e300, BlendGlow},
      {8, 6, 2147483648.0, 2.5, BlendGlow},   // just past the int range
      {8, 6, 2.5, -2147483649.0, BlendGlow},
      {8, 6, 2147483647.5, 2.5, BlendGlow},   // fits, but far outside
      {0, 6, 1.5, 1.5, BlendGlow},            // empty surfaces
      {6, 0, 1.5, 1.5, BlendGlow},
      {-4, 6, 1.5, 1.5, BlendGlow},
      {test::IntMin, 6, 1.5, 1.5, BlendGlow},
      {6, test::IntMin, 1.5, 1.5, BlendGlow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at (" << c.x << ", "
                                    << c.y << ") mode " << c.mode);
    GuardedSurface g(c.width, c.height, 9, Background);
    const std::vector<std::uint32_t> before = g.Pixels();
    PlotSplat(c.x, c.y, c.mode, Paint, 256, g.Get());
    EXPECT_EQ(g.Pixels(), before);
    EXPECT_EQ(g.GuardDamage(), "");
  }
}

TEST(PlotSplat, ThreeWideSurfaceAcceptsCellColumnOne) {
  GuardedSurface g(3, 4, 5, Background);
  PlotSplat(1.5, 1.5, BlendMix, Paint, 256, g.Get());
  ExpectTaps(g, BlendMix, {{1, 1, 144}, {2, 1, 144}, {1, 2, 144}, {2, 2, 144}});
}

}  // namespace
}  // namespace km
