// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "raster/raster.h"
#include "tests/support/guarded_surface.h"
#include "tests/support/limits.h"

namespace km {
namespace {

using test::IntMin;
using test::IntMax;
using test::GuardedSurface;

TEST(ClearSurface, ForcesTheTopByteAndKeepsThePadding) {
  for (Color color : {0x00123456u, 0x80123456u}) {
    // Width 3 in a pitch of 4: the fourth word of every row is padding.
    GuardedSurface g(3, 4, 4, 0x00ABCDEFu);
    ClearSurface(g.Get(), color);
    for (Color p : g.Pixels()) EXPECT_EQ(p, 0xFF123456u) << std::hex << color;
    EXPECT_EQ(g.GuardDamage(), "");
  }
}

// The result of compositing one source word onto one destination word.
TEST(CompositeSurface, SingleWords) {
  struct Case {
    Color src, dst;
    std::int32_t weight;
    Color expected;
  };
  const Case cases[] = {
      {0x00FF8040, 0x00204080, 128, 0xFF8F6060},
      {0x00FF8040, 0x00204080, 0, 0xFF204080},    // channels kept, top byte forced
      {0x00FF8040, 0x00204080, 256, 0xFFFF8040},
      {0xFF000000, 0x00FF8040, 256, 0xFF000000},  // opaque black is not transparent
      {0x7F000000, 0x00FF8040, 256, 0xFF000000},  // neither is a bare top byte
      // A zero word is the key: the destination is not touched, so its top
      // byte stays 0, whatever the weight.
      {0x00000000, 0x00204080, 256, 0x00204080},
      {0x00000000, 0x00204080, 0, 0x00204080},
      {0x00000000, 0x00204080, -7, 0x00204080},
      {0x00FF8040, 0x00204080, 300, 0xFF258B35},  // weights wrap as in ColorLerp
  };
  for (const Case& c : cases) {
    GuardedSurface src(1, 1, 2, c.src);
    GuardedSurface dst(1, 1, 2, c.dst);
    CompositeSurface(src.Get(), 0, 0, c.weight, 0, dst.Get());
    EXPECT_EQ(dst.At(0, 0), c.expected)
        << std::hex << c.src << " over " << c.dst << std::dec << " weight " << c.weight;
    EXPECT_EQ(src.At(0, 0), c.src);
    EXPECT_EQ(src.GuardDamage(), "");
    EXPECT_EQ(dst.GuardDamage(), "");
  }
}

TEST(CompositeSurface, TwoByTwoWithTransparentWords) {
  for (std::int32_t ignored : {0, -1, IntMax}) {
    GuardedSurface src(2, 2, 3);
    src.At(0, 0) = 0x00FF0000;
    src.At(1, 0) = 0;
    src.At(0, 1) = 0;
    src.At(1, 1) = 0x000000FF;
    GuardedSurface dst(4, 4, 6, 0xFF000000u);
    CompositeSurface(src.Get(), 1, 1, 256, ignored, dst.Get());
    for (std::int32_t y = 0; y < 4; ++y) {
      for (std::int32_t x = 0; x < 4; ++x) {
        Color expected = 0xFF000000u;
        if (x == 1 && y == 1) expected = 0xFFFF0000u;
        if (x == 2 && y == 2) expected = 0xFF0000FFu;
        EXPECT_EQ(dst.At(x, y), expected) << "pixel (" << x << ", " << y << ")";
      }
    }
    EXPECT_EQ(src.GuardDamage(), "");
    EXPECT_EQ(dst.GuardDamage(), "");
  }
}

// A source placed partly or wholly outside the destination draws only the
// words that land inside its drawable rectangle, and never touches padding or
// the memory around it, whatever the offset.
TEST(CompositeSurface, ClipsToTheDestination) {
  struct Case {
    std::int32_t x, y;
  };
  const Case cases[] = {
      {0, 0},  {-2, -1},  {3, 2},      {-3, 3},     {4, -3},     {5, 0},          {0, 4},
      {-4, 0}, {0, -4},   {IntMax, 0}, {0, IntMax}, {IntMin, 0}, {0, IntMin},     {IntMax, IntMax},
      {IntMin, IntMin},   {IntMax - 2, IntMin + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset (" << c.x << ", " << c.y << ")");
    GuardedSurface src(4, 4, 5);
    for (std::int32_t y = 0; y < 4; ++y)
      for (std::int32_t x = 0; x < 4; ++x)
        src.At(x, y) = 0x00102030u * static_cast<Color>(1 + x + 4 * y);
    src.At(2, 1) = 0;
    GuardedSurface dst(5, 4, 7, 0x00808080u);
    CompositeSurface(src.Get(), c.x, c.y, 200, 0, dst.Get());
    for (std::int32_t y = 0; y < 4; ++y) {
      for (std::int32_t x = 0; x < 5; ++x) {
        const std::int64_t sx = std::int64_t{x} - c.x;
        const std::int64_t sy = std::int64_t{y} - c.y;
        Color expected = 0x00808080u;
        if (sx >= 0 && sx < 4 && sy >= 0 && sy < 4) {
          const Color p = src.At(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy));
          if (p != 0) expected = ColorLerp(p, 0x00808080u, 200);
        }
        EXPECT_EQ(dst.At(x, y), expected) << "pixel (" << x << ", " << y << ")";
      }
    }
    EXPECT_EQ(src.GuardDamage(), "");
    EXPECT_EQ(dst.GuardDamage(), "");
  }
}

// When source and destination share memory, each source word is read just
// before its destination word is written, rows top to bottom and columns left
// to right: a shift to the right smears the first word along the row, a shift
// to the left moves every word by one.
TEST(CompositeSurface, SharedMemoryFollowsSourceOrder) {
  constexpr Color A = 0x00110000, B = 0x00002200, C = 0x00000033, D = 0x00440000;
  struct Case {
    std::int32_t x, y;
    std::vector<Color> before, after;
  };
  const Case cases[] = {
      {1, 0, {A, B, C, D}, {A, A | 0xFF000000u, A | 0xFF000000u, A | 0xFF000000u}},
      // The key is tested on the word as it is when read, which an earlier
      // write may already have replaced.
      {1, 0, {A, 0, C, D}, {A, A | 0xFF000000u, A | 0xFF000000u, A | 0xFF000000u}},
      {-1, 0, {A, B, C, D}, {B | 0xFF000000u, C | 0xFF000000u, D | 0xFF000000u, D}},
      {-1, 0, {A, B, 0, D}, {B | 0xFF000000u, B, D | 0xFF000000u, D}},
  };
  for (const Case& c : cases) {
    GuardedSurface g(4, 1, 6);
    for (std::int32_t x = 0; x < 4; ++x) g.At(x, 0) = c.before[static_cast<std::size_t>(x)];
    CompositeSurface(g.Get(), c.x, c.y, 256, 0, g.Get());
    EXPECT_EQ(g.Pixels(), c.after) << "offset " << c.x;
    EXPECT_EQ(g.GuardDamage(), "");
  }

  // Vertically: a source that is the destination moved down by one row.
  GuardedSurface g(2, 3, 4);
  g.At(0, 0) = A;
  g.At(1, 0) = B;
  g.At(0, 1) = C;
  g.At(1, 1) = 0;
  g.At(0, 2) = D;
  g.At(1, 2) = D;
  Surface lower = *g.Get();
  lower.pixels += lower.pitch;  // rows 1 and 2 of g
  lower.height = 2;
  CompositeSurface(&lower, 0, 0, 256, 0, g.Get());
  // Row 1 is copied into row 0 first (its zero word skipped), then row 2 into
  // row 1.
  const std::vector<Color> expected = {C | 0xFF000000u, B, D | 0xFF000000u, D | 0xFF000000u,
                                       D, D};
  EXPECT_EQ(g.Pixels(), expected);
  EXPECT_EQ(g.GuardDamage(), "");
}

}  // namespace
}  // namespace km
