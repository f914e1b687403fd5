// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "scene/scene.h"
#include "tests/support/guarded_surface.h"
#include "tests/support/limits.h"

namespace km {
namespace {

using test::NaN;
using test::GuardedSurface;

constexpr std::uint32_t Backdrop = 0xFF203040u;

ScreenPoint Point(double x, double y, double scale, Color color) {
  return {x, y, scale, 0, color};
}

ScreenPoint HiddenPoint(double x, double y, double scale, Color color) {
  return {x, y, scale, 1, color};
}

// Draws the items onto a fresh surface and, on a second one, the primitive
// calls the items should turn into; the two must agree pixel for pixel, and
// neither may write outside its drawable rectangle.
template <typename Direct>
void ExpectSameAs(const std::vector<ScreenPoint>& points, const std::vector<DrawItem>& items,
                  std::int32_t width, std::int32_t height, Direct direct, const char* what) {
  GuardedSurface scene(width, height, width + 5, Backdrop);
  GuardedSurface expected(width, height, width + 5, Backdrop);
  DrawScene(points.data(), items.data(), static_cast<std::int32_t>(items.size()), scene.Get());
  direct(expected.Get());
  EXPECT_EQ(scene.Pixels(), expected.Pixels()) << what;
  EXPECT_EQ(scene.GuardDamage(), "") << what;
  EXPECT_EQ(expected.GuardDamage(), "") << what;
  // Every case draws something, so the comparison is not vacuous.
  GuardedSurface blank(width, height, width + 5, Backdrop);
  EXPECT_NE(expected.Pixels(), blank.Pixels()) << what << " draws nothing";
}

void ExpectUnchanged(const std::vector<ScreenPoint>& points, const std::vector<DrawItem>& items,
                     std::int32_t count, const char* what) {
  GuardedSurface s(64, 48, 70, Backdrop);
  GuardedSurface blank(64, 48, 70, Backdrop);
  DrawScene(points.data(), items.data(), count, s.Get());
  EXPECT_EQ(s.Pixels(), blank.Pixels()) << what;
  EXPECT_EQ(s.GuardDamage(), "") << what;
}

TEST(DrawScene, DiscMapping) {
  // One screen unit is half the width on both axes: hw 320, hh 240 on 640 x 480.
  struct Case {
    double x, y, scale;
    double column, row, radius;
  };
  const Case cases[] = {
      {0, 0, 1, 320.0, 240.0, 2.0},
      {0.5, -0.25, 3, 480.0, 160.0, 6.0},
      {-1, 0, 4, 0.0, 240.0, 8.0},       // left edge
      {1, 0, 4, 640.0, 240.0, 8.0},      // just beyond the right edge
      {0, -1, 50, 320.0, -80.0, 100.0},  // above the top: only the lower cap shows
      {0, 0.75, 20, 320.0, 480.0, 40.0}, // below the bottom
  };
  for (const Case& c : cases) {
    const Color color = 0x7F7F7Fu;
    ExpectSameAs({Point(c.x, c.y, c.scale, color)}, {{0, 0, ShapeGlowDisc}}, 640, 480,
                 [&](Surface* s) {
                   FillGlowDisc(c.column, c.row, c.radius, BlendGlow, color, 256, s);
                 },
                 "disc");
  }
  // An odd width: x 0 maps to column 320.5, and hh is 120.5 on 241 rows.
  ExpectSameAs({Point(0, 0, 1.5, 0x00FF8040u)}, {{0, 0, ShapeGlowDisc}}, 641, 241,
               [](Surface* s) { FillGlowDisc(320.5, 120.5, 3.0, BlendGlow, 0x00FF8040u, 256, s); },
               "odd width disc");
}

TEST(DrawScene, SplatMapping) {
  // The mapped position stays fractional: x 0 on 641 columns lands between
  // columns 320 and 321.
  ExpectSameAs({Point(0.5, -0.25, 1, 0x00FFFFFFu)}, {{0, 0, ShapeSplat}}, 640, 480,
               [](Surface* s) { PlotSplat(480.0, 160.0, BlendGlow, 0x00FFFFFFu, 256, s); },
               "splat");
  ExpectSameAs({Point(0, 0, 1, 0x00FFFFFFu)}, {{0, 0, ShapeSplat}}, 641, 480,
               [](Surface* s) { PlotSplat(320.5, 240.0, BlendGlow, 0x00FFFFFFu, 256, s); },
               "odd width splat");
  // A splat lands exactly on its pixel when the mapping is whole.
  GuardedSurface s(640, 480, 650, 0xFF000000u);
  const ScreenPoint p = Point(0.5, -0.25, 1, 0x00406080u);
  const DrawItem item = {0, 0, ShapeSplat};
  DrawScene(&p, &item, 1, s.Get());
  EXPECT_EQ(s.At(480, 160), 0xFF406080u);
  EXPECT_EQ(s.At(481, 160), 0xFF000000u);
  EXPECT_EQ(s.GuardDamage(), "");
}

TEST(DrawScene, TriangleCornersTruncateTowardZero) {
  // On 640 x 480 a point maps to (x * 320 + 320, y * 320 + 240). Corners that
  // map to -0.7 and 10.9 are passed as 0 and 10.
  const double to07 = (-0.7 - 320.0) / 320.0;
  const double to109 = (10.9 - 320.0) / 320.0;
  const std::vector<ScreenPoint> points = {
      Point(to07, (5.0 - 240.0) / 320.0, 1, 0x00FF0000u),
      Point(to109, (40.9 - 240.0) / 320.0, 1, 0x0000FF00u),
      Point((30.2 - 320.0) / 320.0, (20.5 - 240.0) / 320.0, 1, 0x000000FFu),
  };
  ExpectSameAs(points, {{0, 1, 2}}, 640, 480,
               [](Surface* s) {
                 FillTriangle(0, 5, 10, 40, 30, 20, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, s);
               },
               "triangle");
  // The third corner is the point the shape names; pointA and pointB need not
  // be the first two.
  ExpectSameAs(points, {{2, 0, 1}}, 640, 480,
               [](Surface* s) {
                 FillTriangle(30, 20, 0, 5, 10, 40, 0x000000FFu, 0x00FF0000u, 0x0000FF00u, s);
               },
               "triangle, corners rotated");
  // On 641 columns x 0 maps to 320.5 and the corner to 320.
  ExpectSameAs({Point(0, 0, 1, 0x00FFFFFFu), Point(0.05, 0.1, 1, 0x00FFFFFFu),
                Point(-0.05, 0.1, 1, 0x00FFFFFFu)},
               {{0, 1, 2}}, 641, 480,
               [](Surface* s) {
                 // 0.05 * 320.5 + 320.5 = 336.525, 0.1 * 320.5 + 240 = 272.05
                 FillTriangle(320, 240, 336, 272, 304, 272, 0x00FFFFFFu, 0x00FFFFFFu,
                              0x00FFFFFFu, s);
               },
               "odd width triangle");
}

TEST(DrawScene, HiddenPointsDrawNothing) {
  // Whatever the hidden point's other fields hold.
  ExpectUnchanged({HiddenPoint(0, 0, 10, 0xFFFFFFu)}, {{0, 0, ShapeGlowDisc}}, 1, "disc");
  ExpectUnchanged({HiddenPoint(0, 0, 1, 0xFFFFFFu)}, {{0, 0, ShapeSplat}}, 1, "splat");
  ExpectUnchanged({HiddenPoint(NaN, NaN, NaN, 0xFFFFFFu)}, {{0, 0, ShapeGlowDisc}}, 1, "NaN disc");
  // One hidden corner is enough for a triangle, whichever it is.
  for (std::size_t hidden = 0; hidden < 3; ++hidden) {
    std::vector<ScreenPoint> points = {Point(-0.5, -0.3, 1, 0xFF0000u),
                                       Point(0.5, -0.2, 1, 0xFF00u), Point(0, 0.3, 1, 0xFFu)};
    points[hidden].hidden = 1;
    ExpectUnchanged(points, {{0, 1, 2}}, 1, "triangle");
  }
}

// Only hidden == 1 hides a point: every other value draws the item as if it
// were 0, for every shape.
TEST(DrawScene, OnlyHiddenOneHides) {
  const std::int32_t values[] = {0, 2, -1, 3, 255, INT32_MIN, INT32_MAX};
  for (std::int32_t value : values) {
    SCOPED_TRACE(testing::Message() << "hidden " << value);
    std::vector<ScreenPoint> points = {Point(-0.5, -0.3, 3, 0xFF0000u),
                                       Point(0.5, -0.2, 3, 0xFF00u), Point(0, 0.3, 3, 0xFFu)};
    for (ScreenPoint& p : points) p.hidden = value;
    ExpectSameAs(
        points, {{0, 0, ShapeGlowDisc}, {1, 1, ShapeSplat}, {0, 1, 2}}, 64, 48,
        [](Surface* s) {
          FillGlowDisc(-0.5 * 32.0 + 32.0, -0.3 * 32.0 + 24.0, 6.0, BlendGlow, 0xFF0000u, 256, s);
          PlotSplat(0.5 * 32.0 + 32.0, -0.2 * 32.0 + 24.0, BlendGlow, 0xFF00u, 256, s);
          FillTriangle(16, 14, 48, 17, 32, 33, 0xFF0000u, 0xFF00u, 0xFFu, s);
        },
        "every shape");
  }
}

TEST(DrawScene, ItemsThatDrawNothing) {
  const std::vector<ScreenPoint> points = {Point(-0.5, -0.3, 3, 0xFF0000u),
                                           Point(0.5, -0.2, 3, 0xFF00u), Point(0, 0.3, 3, 0xFFu)};
  // A count of 0 or less.
  ExpectUnchanged(points, {{0, 0, ShapeGlowDisc}}, 0, "count 0");
  ExpectUnchanged(points, {{0, 0, ShapeGlowDisc}}, -2, "count -2");
  // A segment's end points are worked out, but nothing is drawn, also for end
  // points that do not map to any integer.
  ExpectUnchanged(points, {{0, 1, ShapeSegment}}, 1, "segment");
  ExpectUnchanged({Point(1e300, -1e300, 1, 0xFFFFFFu), Point(NaN, 0, 1, 0xFFFFFFu)},
                  {{0, 1, ShapeSegment}}, 1, "far segment");
  // A negative shape code that is not a shape.
  ExpectUnchanged(points, {{0, 0, -4}, {0, 0, -1000}}, 2, "not a shape");
  // A triangle with a corner whose pixel coordinate does not fit an int32
  // (or is not a number) draws nothing at all.
  ExpectUnchanged({points[0], points[1], Point(1e10, 0, 1, 0xFFu)}, {{0, 1, 2}}, 1,
                  "triangle corner beyond int32");
  ExpectUnchanged({points[0], points[1], Point(0, NaN, 1, 0xFFu)}, {{0, 1, 2}}, 1,
                  "triangle corner NaN");
}

TEST(DrawScene, ItemsBlendInListOrder) {
  // Two overlapping saturating discs: each is added onto what the earlier one
  // left, so exchanging them changes the pixels where the sum caps and spills.
  const std::vector<ScreenPoint> points = {Point(0, 0, 3, 0x00FF2000u),
                                           Point(0.02, 0, 3, 0x0000FFFFu)};
  ExpectSameAs(points, {{0, 0, ShapeGlowDisc}, {1, 1, ShapeGlowDisc}}, 64, 48,
               [](Surface* s) {
                 FillGlowDisc(32.0, 24.0, 6.0, BlendGlow, 0x00FF2000u, 256, s);
                 FillGlowDisc(32.64, 24.0, 6.0, BlendGlow, 0x0000FFFFu, 256, s);
               },
               "first then second");
  ExpectSameAs(points, {{1, 1, ShapeGlowDisc}, {0, 0, ShapeGlowDisc}}, 64, 48,
               [](Surface* s) {
                 FillGlowDisc(32.64, 24.0, 6.0, BlendGlow, 0x0000FFFFu, 256, s);
                 FillGlowDisc(32.0, 24.0, 6.0, BlendGlow, 0x00FF2000u, 256, s);
               },
               "second then first");
  GuardedSurface forward(64, 48, 64, 0xFF808080u);
  GuardedSurface backward(64, 48, 64, 0xFF808080u);
  const DrawItem ab[2] = {{0, 0, ShapeGlowDisc}, {1, 1, ShapeGlowDisc}};
  const DrawItem ba[2] = {{1, 1, ShapeGlowDisc}, {0, 0, ShapeGlowDisc}};
  DrawScene(points.data(), ab, 2, forward.Get());
  DrawScene(points.data(), ba, 2, backward.Get());
  EXPECT_NE(forward.Pixels(), backward.Pixels());
}

}  // namespace
}  // namespace km
