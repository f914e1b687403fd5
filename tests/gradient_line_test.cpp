// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "raster/raster.h"
#include "tests/support/colors.h"
#include "tests/support/guarded_surface.h"
#include "tests/support/limits.h"

namespace km {
namespace {

using test::Black;
using test::Red;
using test::Blue;
using test::IntMin;
using test::IntMax;
using test::GuardedSurface;

struct Pixel {
  std::int32_t x, y;
  Color value;
};

// Every listed pixel holds its value; every other drawable pixel is still black.
void ExpectOnly(const GuardedSurface& g, const std::vector<Pixel>& pixels) {
  for (std::int32_t y = 0; y < g.Height(); ++y) {
    for (std::int32_t x = 0; x < g.Width(); ++x) {
      Color expected = Black;
      for (const Pixel& p : pixels)
        if (p.x == x && p.y == y) expected = p.value;
      EXPECT_EQ(g.At(x, y), expected) << "pixel (" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(g.GuardDamage(), "");
}

// The gradient from Blue (weight 0) to Red (weight 256).
Color Mix(std::int32_t w) { return ColorLerp(Red, Blue, w); }

TEST(DrawGradientLine, WalksAndWeights) {
  struct Case {
    const char* what;
    std::int32_t width;  // of a 6-row surface
    std::int32_t x0, y0, x1, y1;
    Color c0, c1;
    std::vector<Pixel> pixels;
  };
  const Case cases[] = {
      {"six pixels over three rows", 7, 0, 0, 5, 2, Red, Blue,
       {{0, 0, 0xFF0000FF}, {1, 0, 0xFF3200CC}, {2, 1, 0xFF650099},
        {3, 1, 0xFF980066}, {4, 2, 0xFFCB0033}, {5, 2, 0xFFFF0000}}},
      {"the same line backwards, colours exchanged", 7, 5, 2, 0, 0, Blue, Red,
       {{0, 0, 0xFF0000FF}, {1, 0, 0xFF3200CC}, {2, 1, 0xFF650099},
        {3, 1, 0xFF980066}, {4, 2, 0xFFCB0033}, {5, 2, 0xFFFF0000}}},
      {"rising shallow", 7, 0, 0, 4, 1, Red, Blue,
       {{0, 0, Mix(0)}, {1, 0, Mix(64)}, {2, 1, Mix(128)}, {3, 1, Mix(192)}, {4, 1, Mix(256)}}},
      {"falling shallow steps one column later", 7, 0, 1, 4, 0, Red, Blue,
       {{0, 1, Mix(0)}, {1, 1, Mix(64)}, {2, 1, Mix(128)}, {3, 0, Mix(192)}, {4, 0, Mix(256)}}},
      {"half step", 7, 0, 0, 2, 1, Red, Blue, {{0, 0, Mix(0)}, {1, 1, Mix(128)}, {2, 1, Mix(256)}}},
      {"diagonal walks along y", 7, 1, 1, 4, 4, Red, Blue,
       {{1, 1, Mix(0)}, {2, 2, Mix(85)}, {3, 3, Mix(170)}, {4, 4, Mix(256)}}},
      {"steep upwards", 7, 2, 5, 3, 1, Red, Blue,
       {{2, 5, Mix(0)}, {2, 4, Mix(64)}, {3, 3, Mix(128)}, {3, 2, Mix(192)}, {3, 1, Mix(256)}}},
      {"equal colours written as passed, top byte 0", 7, 1, 2, 3, 2, 0x00123456, 0x00123456,
       {{1, 2, 0x00123456}, {2, 2, 0x00123456}, {3, 2, 0x00123456}}},
      {"single point gets c0 with top byte 0xFF", 7, 3, 3, 3, 3, 0x00123456, 0x00123456,
       {{3, 3, 0xFF123456}}},
      {"single point of two colours gets c0", 7, 3, 3, 3, 3, Red, Blue, {{3, 3, 0xFFFF0000}}},
      {"single point outside", 7, -1, 3, -1, 3, Red, Blue, {}},
      {"single point past the last column", 7, 7, 0, 7, 0, Red, Blue, {}},
      {"single point past the last row", 7, 0, 6, 0, 6, Red, Blue, {}},
      // Clipped: only x = 0 .. 3 of a 4-wide surface, weighted by the whole line.
      {"clipped at both ends", 4, -2, 1, 6, 1, Red, Blue,
       {{0, 1, 0xFF3F00BF}, {1, 1, 0xFF5F009F}, {2, 1, 0xFF7F007F}, {3, 1, 0xFF9F005F}}},
      {"wholly outside", 7, -9, -1, 20, -5, Red, Blue, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuardedSurface g(c.width, 6, c.width + 2);
    DrawGradientLine(c.x0, c.y0, c.x1, c.y1, c.c0, c.c1, g.Get());
    ExpectOnly(g, c.pixels);
  }
}

// The walk as written: every one of the n + 1 steps, inside the surface or
// not, with the decision variable corrected once per step.
void LiteralLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Color c0,
                 Color c1, GuardedSurface* g) {
  const auto put = [g](std::int64_t x, std::int64_t y, Color v) {
    if (x >= 0 && x < g->Width() && y >= 0 && y < g->Height())
      g->At(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) = v;
  };
  std::int64_t dx = x1 - x0, dy = y1 - y0;
  if (dx == 0 && dy == 0) {
    put(x0, y0, c0 | 0xFF000000u);
    return;
  }
  const bool alongX = std::llabs(dx) > std::llabs(dy);
  if ((alongX ? dx : dy) < 0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    std::swap(c0, c1);
    dx = -dx;
    dy = -dy;
  }
  const std::int64_t n = alongX ? dx : dy;
  const std::int64_t d = alongX ? dy : dx;
  std::int64_t e = n / 2;
  std::int64_t minor = alongX ? y0 : x0;
  for (std::int64_t k = 0; k <= n; ++k) {
    const std::int64_t major = (alongX ? x0 : y0) + k;
    const Color v = c0 == c1 ? c0 : ColorLerp(c0, c1, static_cast<std::int32_t>(k * 256 / n));
    if (alongX) put(major, minor, v); else put(minor, major, v);
    e += d;
    if (e < 0) {
      e += n;
      --minor;
    }
    if (e >= n) {
      e -= n;
      ++minor;
    }
  }
}

// Short lines around and across a small surface: the same pixels as the full
// walk, and A -> B the same as B -> A with the colours exchanged.
TEST(DrawGradientLine, MatchesTheFullWalkAndEitherDirection) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<std::int32_t> coord(-12, 30);
  for (int i = 0; i < 4000; ++i) {
    const std::int32_t x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
    const Color c0 = static_cast<Color>(rng()), c1 = i % 5 == 0 ? c0 : static_cast<Color>(rng());
    SCOPED_TRACE(testing::Message() << "(" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1
                                    << ")");
    GuardedSurface got(17, 13, 19), want(17, 13, 19), reverse(17, 13, 19);
    DrawGradientLine(x0, y0, x1, y1, c0, c1, got.Get());
    LiteralLine(x0, y0, x1, y1, c0, c1, &want);
    ASSERT_EQ(got.Pixels(), want.Pixels());
    ASSERT_EQ(got.GuardDamage(), "");
    if (x0 != x1 || y0 != y1) {
      DrawGradientLine(x1, y1, x0, y0, c1, c0, reverse.Get());
      ASSERT_EQ(reverse.Pixels(), got.Pixels());
    }
  }
}

// Lines longer than 2^23 pixels, where step * 256 no longer fits 32 bits, and
// whose visible part lies far from either end: still the full walk's pixels.
TEST(DrawGradientLine, LongLinesMatchTheFullWalk) {
  struct Case {
    std::int32_t x0, y0, x1, y1;
  };
  const Case cases[] = {
      {-10000000, -3, 10000005, 9},  // shallow, crossing the surface
      {5, -12000000, 3, 9000000},    // steep
      {-9000000, -9000000, 9000003, 9000007},
      {20000000, 12, -300, 2},       // drawn backwards, visible near its end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", "
                                    << c.y1 << ")");
    GuardedSurface got(16, 12, 18), want(16, 12, 18);
    DrawGradientLine(c.x0, c.y0, c.x1, c.y1, Red, Blue, got.Get());
    LiteralLine(c.x0, c.y0, c.x1, c.y1, Red, Blue, &want);
    EXPECT_EQ(got.Pixels(), want.Pixels());
    EXPECT_NE(got.Pixels(), GuardedSurface(16, 12, 18).Pixels());  // something is visible
    EXPECT_EQ(got.GuardDamage(), "");
  }
}

// The closed form of the walk, evaluated on its own at every step that lies
// over the surface: minor(k) = minor_first + floor((floor(n/2) + k * d) / n).
// Used where the full walk (up to 2^32 steps) is out of reach.
void ClosedFormLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                    Color c0, Color c1, GuardedSurface* g) {
  std::int64_t dx = x1 - x0, dy = y1 - y0;
  const bool alongX = std::llabs(dx) > std::llabs(dy);
  if ((alongX ? dx : dy) < 0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    std::swap(c0, c1);
    dx = -dx;
    dy = -dy;
  }
  const std::int64_t n = alongX ? dx : dy;
  const std::int64_t d = alongX ? dy : dx;
  const std::int64_t majorFirst = alongX ? x0 : y0;
  const std::int64_t extent = alongX ? g->Width() : g->Height();
  for (std::int64_t major = 0; major < extent; ++major) {
    const std::int64_t k = major - majorFirst;
    if (k < 0 || k > n) continue;
    std::int64_t step;
    if (d == n || d == -n) {
      step = d == n ? k : -k;  // floor(n/2) < n adds nothing; avoids the product
    } else {
      std::int64_t t;
      ASSERT_FALSE(__builtin_mul_overflow(k, d, &t));
      t += n / 2;
      step = t / n - (t % n != 0 && t < 0 ? 1 : 0);
    }
    const std::int64_t minor = (alongX ? y0 : x0) + step;
    const std::int64_t x = alongX ? major : minor, y = alongX ? minor : major;
    if (x < 0 || x >= g->Width() || y < 0 || y >= g->Height()) continue;
    g->At(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) =
        c0 == c1 ? c0 : ColorLerp(c0, c1, static_cast<std::int32_t>(k * 256 / n));
  }
}

// End points anywhere in the 32-bit range: no delta, weight or position
// overflows, the line costs only its visible part, and what shows is the walk.
TEST(DrawGradientLine, EndPointsAcrossTheWholeIntegerRange) {
  struct Case {
    std::int32_t x0, y0, x1, y1;
    bool visible;
  };
  const Case cases[] = {
      {IntMin, IntMin, IntMax, IntMax, true},  // along y, x = y
      {IntMax, IntMax, IntMin, IntMin, true},
      {IntMin, 1, IntMax, 6, true},
      {IntMax, 8, IntMin, 0, true},
      {3, IntMax, 5, IntMin, true},
      {-2000000000, -2000000000, 2000000000, 2000000001, true},
      {2000000000, -1999999990, -2000000000, 2000000003, true},
      {IntMin, IntMax, IntMax, IntMin, false},  // x + y = -1 all along
      {IntMin, IntMin, IntMin, IntMax, false},
      {IntMax, IntMax, IntMax, IntMax, false},
      {IntMin, IntMin, IntMin, IntMin, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", "
                                    << c.y1 << ")");
    GuardedSurface got(15, 11, 16), want(15, 11, 16);
    DrawGradientLine(c.x0, c.y0, c.x1, c.y1, Red, Blue, got.Get());
    if (c.x0 != c.x1 || c.y0 != c.y1) ClosedFormLine(c.x0, c.y0, c.x1, c.y1, Red, Blue, &want);
    EXPECT_EQ(got.Pixels(), want.Pixels());
    EXPECT_EQ(got.Pixels() != GuardedSurface(15, 11, 16).Pixels(), c.visible);
    EXPECT_EQ(got.GuardDamage(), "");
  }
}

}  // namespace
}  // namespace km
