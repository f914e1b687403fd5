// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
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
using test::Green;
using test::Blue;
using test::White;
using test::IntMin;
using test::IntMax;
using test::GuardedSurface;

// Fills every drawable pixel with a different word, so that a half mix, an
// opaque write and an untouched pixel all show.
void Scramble(GuardedSurface* g, std::uint32_t seed) {
  for (std::int32_t y = 0; y < g->Height(); ++y) {
    for (std::int32_t x = 0; x < g->Width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      g->At(x, y) = seed;
    }
  }
}

// --- The fills as written: every scan line and every span pixel is walked,
// inside the surface or not, the edges by their two correction loops. Only the
// clipping of single pixels keeps them inside the surface (for the column quad
// that is the safe form). Feasible for corners up to a few hundred thousand.

void LiteralFill(bool columns, bool mix, std::int64_t first, std::int64_t last, std::int64_t a1,
                 std::int64_t b1, std::int64_t a2, std::int64_t b2, Color c0, Color c1, Color c2,
                 Color c3, GuardedSurface* g) {
  const std::int64_t n = last - first;
  std::int64_t p1 = a1, p2 = a2, e1 = n / 2, e2 = n / 2;
  for (std::int64_t scan = first; scan <= last; ++scan) {
    const auto w = static_cast<std::int32_t>((scan - first) * 256 / n);
    const Color k1 = ColorLerp(c2, c0, w), k2 = ColorLerp(c3, c1, w);
    const auto put = [&](std::int64_t cross, Color q) {
      const std::int64_t x = columns ? scan : cross, y = columns ? cross : scan;
      if (x < 0 || x >= g->Width() || y < 0 || y >= g->Height()) return;
      Color& p = g->At(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
      p = mix ? ColorLerp(q, p, 128) : q;
    };
    if (p1 < p2) {
      for (std::int64_t c = p1; c <= p2; ++c)
        put(c, ColorLerp(k2, k1, static_cast<std::int32_t>((c - p1) * 256 / (p2 - p1 + 1))));
    } else {
      for (std::int64_t c = p2; c <= p1; ++c)
        put(c, ColorLerp(k1, k2, static_cast<std::int32_t>((c - p2) * 256 / (p1 - p2 + 1))));
    }
    e1 += b1 - a1;
    while (e1 < 0) e1 += n, --p1;
    while (e1 >= n) e1 -= n, ++p1;
    e2 += b2 - a2;
    while (e2 < 0) e2 += n, --p2;
    while (e2 >= n) e2 -= n, ++p2;
  }
}

void LiteralRowQuad(std::int32_t xa1, std::int32_t xa2, std::int32_t ya, std::int32_t xb1,
                    std::int32_t xb2, std::int32_t yb, Color c0, Color c1, Color c2, Color c3,
                    GuardedSurface* g) {
  if (ya != yb) {
    if (ya > yb) {
      std::swap(ya, yb);
      std::swap(xa1, xb1);
      std::swap(xa2, xb2);
      std::swap(c0, c2);
      std::swap(c1, c3);
    }
    LiteralFill(false, true, ya, yb, xa1, xb1, xa2, xb2, c0, c1, c2, c3, g);
  }
  DrawGradientLine(xa1, ya, xb1, yb, c2, c0, g->Get());
  DrawGradientLine(xa2, ya, xb2, yb, c3, c1, g->Get());
}

void LiteralColumnQuad(std::int32_t xa, std::int32_t ya1, std::int32_t ya2, std::int32_t xb,
                       std::int32_t yb1, std::int32_t yb2, Color c0, Color c1, Color c2,
                       Color c3, GuardedSurface* g) {
  if (xa != xb) {
    if (xa > xb) {
      std::swap(xa, xb);
      std::swap(ya1, yb1);
      std::swap(ya2, yb2);
    }
    LiteralFill(true, false, xa, xb, ya1, yb1, ya2, yb2, c0, c1, c2, c3, g);
  }
  DrawGradientLine(xa, ya1, xb, yb1, c2, c0, g->Get());
  DrawGradientLine(xa, ya2, xb, yb2, c3, c1, g->Get());
}

void LiteralTriangle(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                     std::int32_t x2, std::int32_t y2, Color c0, Color c1, Color c2,
                     GuardedSurface* g) {
  if (y1 < y0) std::swap(x0, x1), std::swap(y0, y1), std::swap(c0, c1);
  if (y2 < y0) std::swap(x0, x2), std::swap(y0, y2), std::swap(c0, c2);
  if (y2 < y1) std::swap(x1, x2), std::swap(y1, y2), std::swap(c1, c2);
  if (y2 == y0) {
    DrawGradientLine(x0, y0, x2, y2, c2, c0, g->Get());
    return;
  }
  const std::int64_t rows = std::int64_t{y2} - y0, upper = std::int64_t{y1} - y0;
  const auto xm = static_cast<std::int32_t>(x0 + (std::int64_t{x2} - x0) * upper / rows);
  const Color cm = ColorLerp(c2, c0, static_cast<std::int32_t>(upper * 256 / rows));
  LiteralRowQuad(x0, x0, y0, xm, x1, y1, c0, c0, cm, c1, g);
  LiteralRowQuad(xm, x1, y1, x2, x2, y2, cm, c1, c2, c2, g);
}

// --- Small shapes with every pixel worked out by hand, and the shapes the triangle's split produces.

TEST(FillRowQuad, FiveByThreeQuadPixelByPixel) {
  GuardedSurface g(7, 5, 9);
  FillRowQuad(0, 4, 0, 0, 4, 2, Red, Green, Blue, White, g.Get());
  // Row 0 between the outlines: half of the gradient from red towards green.
  EXPECT_EQ(g.At(1, 0), 0xFF661900u);
  EXPECT_EQ(g.At(2, 0), 0xFF4C3200u);
  EXPECT_EQ(g.At(3, 0), 0xFF334C00u);
  // The edge lines, opaque, with every corner in its own colour.
  const Color column0[] = {0xFFFF0000u, 0xFF7F007Fu, 0xFF0000FFu};
  const Color column4[] = {0xFF00FF00u, 0xFF7FFF7Fu, 0xFFFFFFFFu};
  for (std::int32_t y = 0; y < 3; ++y) {
    EXPECT_EQ(g.At(0, y), column0[y]) << "row " << y;
    EXPECT_EQ(g.At(4, y), column4[y]) << "row " << y;
  }
  for (std::int32_t y = 0; y < 5; ++y)
    for (std::int32_t x = 0; x < 7; ++x)
      if (y > 2 || x > 4) {
        EXPECT_EQ(g.At(x, y), Black) << x << ", " << y;
      }
  EXPECT_EQ(g.GuardDamage(), "");
}

TEST(FillTriangle, SplitsIntoTwoRowQuads) {
  GuardedSurface got(12, 11, 13), want(12, 11, 13);
  FillTriangle(2, 1, 9, 5, 4, 9, Red, Green, Blue, got.Get());
  FillRowQuad(2, 2, 1, 3, 9, 5, Red, Red, 0xFF7F007F, Green, want.Get());
  FillRowQuad(3, 9, 5, 4, 4, 9, 0xFF7F007F, Green, Blue, Blue, want.Get());
  EXPECT_EQ(got.Pixels(), want.Pixels());
  EXPECT_EQ(got.At(3, 5), 0xFF7F007Fu);  // the split point, in the long edge's colour
  EXPECT_EQ(got.At(2, 1), 0xFFFF0000u);  // corners in their own colours, opaque
  EXPECT_EQ(got.At(9, 5), 0xFF00FF00u);
  EXPECT_EQ(got.At(4, 9), 0xFF0000FFu);
  EXPECT_EQ(got.GuardDamage(), "");
}

TEST(FillTriangle, AllCornersOnOneRowDrawOnlyTheFirstToTheLast) {
  GuardedSurface got(12, 6, 14), want(12, 6, 14);
  FillTriangle(5, 3, 10, 3, 0, 3, Red, Green, Blue, got.Get());
  DrawGradientLine(5, 3, 0, 3, Blue, Red, want.Get());
  EXPECT_EQ(got.Pixels(), want.Pixels());
  EXPECT_EQ(got.At(5, 3), 0xFFFF0000u);
  EXPECT_EQ(got.At(0, 3), 0xFF0000FFu);
  EXPECT_EQ(got.At(10, 3), Black);
  EXPECT_EQ(got.GuardDamage(), "");
}

// On black, a triangle of one colour comes out at half brightness inside, a
// little brighter on the middle corner's row (mixed by both parts), and at full
// brightness on its outline.
TEST(FillTriangle, HalfTransparentInsideOpaqueOutline) {
  constexpr Color Opaque = 0xFFFFFFFFu;
  GuardedSurface g(16, 14, 18);
  FillTriangle(1, 1, 14, 6, 4, 12, Opaque, Opaque, Opaque, g.Get());
  int half = 0, twice = 0, outline = 0;
  for (std::int32_t y = 0; y < 14; ++y) {
    for (std::int32_t x = 0; x < 16; ++x) {
      const Color p = g.At(x, y);
      if (p == 0xFF7F7F7Fu && y != 6) ++half;
      else if (p == 0xFFBFBFBFu && y == 6) ++twice;
      else if (p == Opaque) ++outline;
      else EXPECT_EQ(p, Black) << x << ", " << y;
    }
  }
  EXPECT_GT(half, 20);
  EXPECT_GT(twice, 2);
  EXPECT_GT(outline, 20);
  EXPECT_EQ(g.GuardDamage(), "");
}

TEST(Quads, EqualScanLinesDrawOnlyTheEdgeLines) {
  GuardedSurface row(12, 8, 13), rowLines(12, 8, 13), col(12, 8, 13), colLines(12, 8, 13);
  FillRowQuad(1, 9, 4, 3, 6, 4, Red, Green, Blue, White, row.Get());
  DrawGradientLine(1, 4, 3, 4, Blue, Red, rowLines.Get());
  DrawGradientLine(9, 4, 6, 4, White, Green, rowLines.Get());
  FillColumnQuad(5, 1, 7, 5, 2, 6, Red, Green, Blue, White, col.Get());
  DrawGradientLine(5, 1, 5, 2, Blue, Red, colLines.Get());
  DrawGradientLine(5, 7, 5, 6, White, Green, colLines.Get());
  EXPECT_EQ(row.Pixels(), rowLines.Pixels());
  EXPECT_EQ(col.Pixels(), colLines.Pixels());
  EXPECT_EQ(row.GuardDamage() + col.GuardDamage(), "");
}

// --- Against the literal fills: corners all around a small surface, so that
// every way a quad can cross an edge, reverse its spans or step steeply occurs.

TEST(Quads, MatchTheLiteralFillOnAndAroundTheSurface) {
  std::mt19937 rng(77);
  std::uniform_int_distribution<std::int32_t> coord(-25, 40);
  for (int i = 0; i < 3000; ++i) {
    std::int32_t v[6];
    for (std::int32_t& c : v) c = coord(rng);
    if (i % 7 == 0) v[5] = v[2];  // equal scan lines now and then
    Color c[4];
    for (Color& k : c) k = static_cast<Color>(rng());
    SCOPED_TRACE(testing::Message() << "corners " << v[0] << " " << v[1] << " " << v[2] << " "
                                    << v[3] << " " << v[4] << " " << v[5]);
    {
      GuardedSurface got(17, 13, 19), want(17, 13, 19);
      Scramble(&got, static_cast<std::uint32_t>(i));
      Scramble(&want, static_cast<std::uint32_t>(i));
      FillRowQuad(v[0], v[1], v[2], v[3], v[4], v[5], c[0], c[1], c[2], c[3], got.Get());
      LiteralRowQuad(v[0], v[1], v[2], v[3], v[4], v[5], c[0], c[1], c[2], c[3], &want);
      ASSERT_EQ(got.Pixels(), want.Pixels()) << "row quad";
      ASSERT_EQ(got.GuardDamage(), "") << "row quad";
    }
    {
      GuardedSurface got(17, 13, 19), want(17, 13, 19);
      Scramble(&got, static_cast<std::uint32_t>(i));
      Scramble(&want, static_cast<std::uint32_t>(i));
      FillColumnQuad(v[2], v[0], v[1], v[5], v[3], v[4], c[0], c[1], c[2], c[3], got.Get());
      LiteralColumnQuad(v[2], v[0], v[1], v[5], v[3], v[4], c[0], c[1], c[2], c[3], &want);
      ASSERT_EQ(got.Pixels(), want.Pixels()) << "column quad";
      ASSERT_EQ(got.GuardDamage(), "") << "column quad";
    }
  }
}

TEST(FillTriangle, MatchesTheLiteralFillOnAndAroundTheSurface) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<std::int32_t> coord(-20, 35);
  std::uniform_int_distribution<std::int32_t> row(0, 5);
  for (int i = 0; i < 3000; ++i) {
    std::int32_t v[6];
    for (std::int32_t& c : v) c = coord(rng);
    // Shared rows in every pattern: y0 = y1, y1 = y2, y0 = y2, all three.
    if (i % 5 == 0) v[row(rng) | 1] = v[row(rng) | 1];
    const Color c0 = static_cast<Color>(rng()), c1 = static_cast<Color>(rng()),
                c2 = static_cast<Color>(rng());
    SCOPED_TRACE(testing::Message() << "(" << v[0] << ", " << v[1] << ") (" << v[2] << ", "
                                    << v[3] << ") (" << v[4] << ", " << v[5] << ")");
    GuardedSurface got(17, 13, 19), want(17, 13, 19);
    Scramble(&got, static_cast<std::uint32_t>(i));
    Scramble(&want, static_cast<std::uint32_t>(i));
    FillTriangle(v[0], v[1], v[2], v[3], v[4], v[5], c0, c1, c2, got.Get());
    LiteralTriangle(v[0], v[1], v[2], v[3], v[4], v[5], c0, c1, c2, &want);
    ASSERT_EQ(got.Pixels(), want.Pixels());
    ASSERT_EQ(got.GuardDamage(), "");
  }
}

TEST(FillTriangle, SharedRowsKeepCornersOpaque) {
  struct Case {
    std::int32_t x0, y0, x1, y1, x2, y2;
  };
  // y0 = y1 < y2: top edge a line, filled from row y0 down; y0 < y1 = y2:
  // filled down to row y1, bottom edge a line; and rows 5, 5, 3, which the sort
  // reverses to input corners 2, 1, 0.
  for (const Case& c : {Case{1, 2, 11, 2, 4, 9}, Case{6, 1, 1, 8, 12, 8}, Case{2, 5, 10, 5, 6, 3}}) {
    SCOPED_TRACE(testing::Message() << "(" << c.x0 << ", " << c.y0 << ") (" << c.x1 << ", "
                                    << c.y1 << ") (" << c.x2 << ", " << c.y2 << ")");
    GuardedSurface got(14, 11, 15), want(14, 11, 15);
    FillTriangle(c.x0, c.y0, c.x1, c.y1, c.x2, c.y2, Red, Green, Blue, got.Get());
    LiteralTriangle(c.x0, c.y0, c.x1, c.y1, c.x2, c.y2, Red, Green, Blue, &want);
    EXPECT_EQ(got.Pixels(), want.Pixels());
    EXPECT_EQ(got.At(c.x0, c.y0), Red | Black);
    EXPECT_EQ(got.At(c.x1, c.y1), Green | Black);
    EXPECT_EQ(got.At(c.x2, c.y2), Blue | Black);
    EXPECT_EQ(got.GuardDamage(), "");
  }
}

// --- Symmetries.

TEST(FillTriangle, CornerOrderDoesNotMatterWhenNoTwoShareARow) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<std::int32_t> coord(-10, 28);
  for (int i = 0; i < 300; ++i) {
    std::int32_t x[3], y[3];
    Color c[3];
    for (int k = 0; k < 3; ++k) {
      x[k] = coord(rng);
      y[k] = coord(rng);
      c[k] = static_cast<Color>(rng());
    }
    if (y[0] == y[1] || y[1] == y[2] || y[0] == y[2]) continue;
    GuardedSurface first(17, 13, 19);
    FillTriangle(x[0], y[0], x[1], y[1], x[2], y[2], c[0], c[1], c[2], first.Get());
    std::array<int, 3> order = {0, 1, 2};
    while (std::next_permutation(order.begin(), order.end())) {
      const int a = order[0], b = order[1], d = order[2];
      GuardedSurface g(17, 13, 19);
      FillTriangle(x[a], y[a], x[b], y[b], x[d], y[d], c[a], c[b], c[d], g.Get());
      ASSERT_EQ(g.Pixels(), first.Pixels()) << "order " << a << b << d << " of triangle " << i;
      ASSERT_EQ(g.GuardDamage(), "");
    }
  }
}

TEST(Quads, ScanLinesInEitherOrder) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<std::int32_t> coord(-8, 24);
  for (int i = 0; i < 500; ++i) {
    std::int32_t v[6];
    for (std::int32_t& c : v) c = coord(rng);
    // With equal scan lines nothing is exchanged, so the order is the caller's.
    if (v[0] == v[3] || v[2] == v[5]) continue;
    Color c[4];
    for (Color& k : c) k = static_cast<Color>(rng());
    GuardedSurface rowAB(17, 13, 19), rowBA(17, 13, 19), colAB(17, 13, 19), colBA(17, 13, 19);
    // The row quad exchanges the rows with their corners and the corners' colours.
    FillRowQuad(v[0], v[1], v[2], v[3], v[4], v[5], c[0], c[1], c[2], c[3], rowAB.Get());
    FillRowQuad(v[3], v[4], v[5], v[0], v[1], v[2], c[2], c[3], c[0], c[1], rowBA.Get());
    ASSERT_EQ(rowAB.Pixels(), rowBA.Pixels()) << "row quad " << i;
    // The column quad exchanges the columns with their corners' rows; the
    // colours stay in their argument positions.
    FillColumnQuad(v[0], v[1], v[2], v[3], v[4], v[5], c[0], c[1], c[2], c[3], colAB.Get());
    FillColumnQuad(v[3], v[4], v[5], v[0], v[1], v[2], c[0], c[1], c[2], c[3], colBA.Get());
    ASSERT_EQ(colAB.Pixels(), colBA.Pixels()) << "column quad " << i;
    ASSERT_EQ(rowAB.GuardDamage() + rowBA.GuardDamage() + colAB.GuardDamage() +
                  colBA.GuardDamage(),
              "");
  }
}

// --- Corners far off the surface.

// Far enough that the rows or spans outside the surface dwarf the visible
// part, near enough that the literal fill can still walk them all.
TEST(Quads, FarCornersMatchTheLiteralFill) {
  struct Case {
    const char* shape;
    std::int32_t v[6];
  };
  const Case cases[] = {
      {"triangle, wide", {3, 2, 300000, 6, -250000, 9}},
      {"triangle, tall", {4, -300000, 9, 5, 2, 280000}},
      {"triangle, tall and leaning", {-150000, -150000, 12, 5, 150000, 150003}},
      {"row quad, wide spans", {-300000, 300000, 4, 5, 7, 8}},
      {"row quad, steep narrow band", {-200000, -199992, -200000, 200000, 200008, 200000}},
      {"column quad, long", {-300000, 2, 9, 280000, 4, 6}},
      {"column quad, tall spans", {3, -300000, 300000, 9, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    const std::int32_t* v = c.v;
    GuardedSurface got(15, 12, 16), want(15, 12, 16);
    Scramble(&got, 3);
    Scramble(&want, 3);
    const std::vector<std::uint32_t> before = got.Pixels();
    if (c.shape[0] == 't') {
      FillTriangle(v[0], v[1], v[2], v[3], v[4], v[5], Red, Green, Blue, got.Get());
      LiteralTriangle(v[0], v[1], v[2], v[3], v[4], v[5], Red, Green, Blue, &want);
    } else if (c.shape[0] == 'r') {
      FillRowQuad(v[0], v[1], v[2], v[3], v[4], v[5], Red, Green, Blue, White, got.Get());
      LiteralRowQuad(v[0], v[1], v[2], v[3], v[4], v[5], Red, Green, Blue, White, &want);
    } else {
      FillColumnQuad(v[0], v[1], v[2], v[3], v[4], v[5], Red, Green, Blue, White, got.Get());
      LiteralColumnQuad(v[0], v[1], v[2], v[3], v[4], v[5], Red, Green, Blue, White, &want);
    }
    EXPECT_EQ(got.Pixels(), want.Pixels());
    EXPECT_NE(got.Pixels(), before);  // the visible part is not empty
    EXPECT_EQ(got.GuardDamage(), "");
  }
}

// Corners at the ends of the 32-bit range, where the literal fill would walk
// 2^32 rows. Chosen so that the visible result follows from the walk by hand.
TEST(Quads, CornersAcrossTheWholeIntegerRange) {
  constexpr Color C0 = 0xFF102030, C1 = 0xFF4080C0, C2 = 0xFFF0A010, C3 = 0xFF20E060;
  constexpr std::int64_t N = std::int64_t{IntMax} - IntMin;
  {
    SCOPED_TRACE("row quad with vertical edges at x = 2 and x = 6 over every row");
    GuardedSurface g(10, 7, 12);
    Scramble(&g, 8);
    GuardedSurface before(10, 7, 12);
    Scramble(&before, 8);
    FillRowQuad(2, 6, IntMin, 2, 6, IntMax, C0, C1, C2, C3, g.Get());
    for (std::int32_t y = 0; y < 7; ++y) {
      const auto w = static_cast<std::int32_t>((y - std::int64_t{IntMin}) * 256 / N);
      const Color k1 = ColorLerp(C2, C0, w), k2 = ColorLerp(C3, C1, w);
      for (std::int32_t x = 0; x < 10; ++x) {
        Color expected = before.At(x, y);
        if (x == 2) expected = k1;  // edge lines, weighted like the fill's edges
        else if (x == 6) expected = k2;
        else if (x > 2 && x < 6) expected = ColorLerp(ColorLerp(k2, k1, (x - 2) * 256 / 5), expected, 128);
        EXPECT_EQ(g.At(x, y), expected) << x << ", " << y;
      }
    }
    EXPECT_EQ(g.GuardDamage(), "");
  }
  {
    SCOPED_TRACE("column quad with horizontal edges at y = 1 and y = 5 over every column");
    GuardedSurface g(10, 7, 12);
    Scramble(&g, 9);
    GuardedSurface before(10, 7, 12);
    Scramble(&before, 9);
    FillColumnQuad(IntMax, 1, 5, IntMin, 1, 5, C0, C1, C2, C3, g.Get());
    for (std::int32_t x = 0; x < 10; ++x) {
      const auto w = static_cast<std::int32_t>((x - std::int64_t{IntMin}) * 256 / N);
      const Color k1 = ColorLerp(C2, C0, w), k2 = ColorLerp(C3, C1, w);
      for (std::int32_t y = 0; y < 7; ++y) {
        Color expected = before.At(x, y);
        if (y == 1) expected = k1;
        else if (y == 5) expected = k2;
        else if (y > 1 && y < 5) expected = ColorLerp(k2, k1, (y - 1) * 256 / 5);
        EXPECT_EQ(g.At(x, y), expected) << x << ", " << y;
      }
    }
    EXPECT_EQ(g.GuardDamage(), "");
  }
  {
    // The split point's product (x2 - x0) * (y1 - y0) is about 2^64 here. The
    // long edge runs along x = y through the surface, the short one at x = IntMin.
    SCOPED_TRACE("triangle spanning the whole range");
    constexpr Color C = 0xFF204080;
    GuardedSurface g(10, 7, 12);
    FillTriangle(IntMin, IntMin, IntMin, IntMax - 1, IntMax, IntMax, C, C, C, g.Get());
    for (std::int32_t y = 0; y < 7; ++y)
      for (std::int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(g.At(x, y), x < y ? 0xFF102040u : x == y ? C : Black) << x << ", " << y;
    EXPECT_EQ(g.GuardDamage(), "");
  }
}

// Any mix of extreme corners returns promptly and stays inside the surface.
TEST(Quads, ExtremeCornersStayInside) {
  const std::int32_t values[] = {IntMin, IntMin + 1, -2000000000, -70000, -1, 0,
                                 5,      70000,      2000000000,  IntMax - 1, IntMax};
  std::mt19937 rng(31337);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(values) - 1);
  for (int i = 0; i < 400; ++i) {
    std::int32_t v[6];
    for (std::int32_t& c : v) c = values[pick(rng)];
    SCOPED_TRACE(testing::Message() << "corners " << v[0] << " " << v[1] << " " << v[2] << " "
                                    << v[3] << " " << v[4] << " " << v[5]);
    GuardedSurface g(13, 9, 16);
    FillTriangle(v[0], v[1], v[2], v[3], v[4], v[5], Red, Green, Blue, g.Get());
    FillRowQuad(v[0], v[1], v[2], v[3], v[4], v[5], Red, Green, Blue, White, g.Get());
    FillColumnQuad(v[0], v[1], v[2], v[3], v[4], v[5], Red, Green, Blue, White, g.Get());
    ASSERT_EQ(g.GuardDamage(), "");
  }
}

}  // namespace
}  // namespace km
