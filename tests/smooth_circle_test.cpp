#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "raster/raster.h"
#include "tests/support/guarded_surface.h"

namespace km {
namespace {

using test::GuardedSurface;

constexpr Color Background = 0x00406080u;
constexpr Color Paint = 0x00F0C020u;
constexpr double Inf = std::numeric_limits<double>::infinity();

// Keeps the compiler from folding cos and sin of a constant at build time,
// which could differ in the last bit from the runtime's functions.
double Opaque(double v) {
  volatile double x = v;
  return x;
}

// The outline exactly as written, with the angle accumulated by repeated
// addition. Returns the number of splats placed.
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
      {-4980.0, 10.5, 5000.5}, {10.0 - 1e6, 12.0, MaxSmoothCircleRadius},
      {1e300, 15.0, 10.0},     {std::nan(""), 15.0, 10.0}, {20.0, -Inf, 10.0},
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

// Radii whose loop would never end (negative, infinite: the angle never
// reaches a full turn) or would run for too long, up to stalling the angle
// altogether, draw nothing and return.
TEST(DrawSmoothCircle, UnboundedRadiiDrawNothing) {
  const double radii[] = {-1.0,
                          -1e-300,
                          -Inf,
                          Inf,
                          std::nan(""),
                          std::nextafter(MaxSmoothCircleRadius, Inf),
                          1.5e15,
                          1e300,
                          std::numeric_limits<double>::max()};
  for (double radius : radii) {
    // Centred so that, drawn, the outline would start on the surface.
    GuardedSurface g(40, 30, 43, Background);
    const std::vector<std::uint32_t> before = g.Pixels();
    DrawSmoothCircle(std::isfinite(radius) ? 20.0 - radius : 20.0, 15.0, radius, Paint, 256,
                     g.Get());
    EXPECT_EQ(g.Pixels(), before) << "radius " << radius;
    EXPECT_EQ(g.GuardDamage(), "") << "radius " << radius;
  }
}

TEST(DrawSmoothCircle, EmptySurfacesAreLeftAlone) {
  const std::int32_t sizes[][2] = {{0, 8}, {8, 0}, {-3, 8}, {8, -3}, {2, 8}, {8, 2}};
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
