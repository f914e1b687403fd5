// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "raster/raster.h"
#include "tests/support/guarded_surface.h"
#include "tests/support/limits.h"

namespace km {
namespace {

using test::IntMin;
using test::IntMax;
using test::GuardedSurface;

constexpr Color Background = 0xFF000000u;
constexpr Color Ink = 0x00C0FFEEu;  // top byte 0: strokes of one colour keep it

// The stroke font written out as grid segments "X0,Y0-X1,Y1", one string per
// digit, for the expected drawings.
const char* const GlyphStrokes[10] = {
    "0,0-2,0 2,0-2,4 2,4-0,4 0,4-0,0",
    "1,0-1,4",
    "0,0-2,0 2,0-2,2 2,2-0,2 0,2-0,4 0,4-2,4",
    "0,0-2,0 2,0-2,4 0,2-2,2 0,4-2,4",
    "2,0-0,3 2,0-2,4 0,3-2,3",
    "0,0-2,0 0,0-0,2 0,2-2,2 2,2-2,4 2,4-0,4",
    "0,0-2,0 0,0-0,4 0,2-2,2 0,4-2,4 2,2-2,4",
    "0,0-2,0 2,0-1,4",
    "0,0-2,0 2,0-2,4 2,4-0,4 0,4-0,0 0,2-2,2",
    "0,0-2,0 2,0-2,4 2,4-0,4 0,0-0,2 0,2-2,2",
};

// Draws one digit's strokes with DrawGradientLine, the cell's left edge at ox.
void DrawGlyph(char digit, std::int32_t ox, std::int32_t y, std::int32_t size, Surface* s) {
  const char* p = GlyphStrokes[digit - '0'];
  int x0, y0, x1, y1, used;
  while (std::sscanf(p, " %d,%d-%d,%d%n", &x0, &y0, &x1, &y1, &used) == 4) {
    DrawGradientLine(ox + x0 * size, y + y0 * size, ox + x1 * size, y + y1 * size, Ink, Ink, s);
    p += used;
  }
}

// The expected drawing of a text whose cells all fit in 32 bits.
void DrawExpected(const std::string& text, std::int32_t x, std::int32_t y, std::int32_t size,
                  Surface* s) {
  for (std::size_t i = 0; i < text.size() && i < 50; ++i)
    if (text[i] >= '0' && text[i] <= '9')
      DrawGlyph(text[i], x + static_cast<std::int32_t>(i) * size * 3, y, size, s);
}

void ExpectSame(const GuardedSurface& got, const GuardedSurface& want) {
  EXPECT_EQ(got.Pixels(), want.Pixels());
  EXPECT_EQ(got.GuardDamage(), "");
}

TEST(DrawDigits, EveryDigitIsItsStrokes) {
  for (char d = '0'; d <= '9'; ++d) {
    SCOPED_TRACE(testing::Message() << "digit " << d);
    const char text[2] = {d, '\0'};
    GuardedSurface got(12, 18, 14, Background);
    GuardedSurface want(12, 18, 14, Background);
    DrawDigits(text, 2, 2, 3, Ink, got.Get());
    DrawGlyph(d, 2, 2, 3, want.Get());
    ExpectSame(got, want);
    std::size_t inked = 0;
    for (Color p : want.Pixels()) inked += p == Ink;
    EXPECT_GE(inked, 13u);  // no fewer pixels than one full-height stroke
  }
}

TEST(DrawDigits, Layouts) {
  struct Case {
    const char* text;
    std::int32_t x, y, size;
  };
  const Case cases[] = {
      {"", 3, 2, 2},
      {"12:30", 3, 2, 2},  // cells at x, x + 6, x + 12 (empty), x + 18, x + 24
      {" 4\xff" "9/", 1, 1, 2},  // other characters, bytes above 127 too, leave gaps
      {"12", 28, 11, -2},  // mirrored about the cell origin, cells running left
      {"80", -3, -2, 3},   // cut at the surface's edges
      {"3", 30, 6, 3},     // cut at the right and lower edges
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" at (" << c.x << ", " << c.y
                                    << ") size " << c.size);
    GuardedSurface got(34, 12, 37, Background);
    GuardedSurface want(34, 12, 37, Background);
    DrawDigits(c.text, c.x, c.y, c.size, Ink, got.Get());
    DrawExpected(c.text, c.x, c.y, c.size, want.Get());
    ExpectSame(got, want);
  }
}

TEST(DrawDigits, WorkedStrokes) {
  struct Segment {
    std::int32_t x0, y0, x1, y1;
  };
  struct Case {
    const char* text;
    std::vector<Segment> segments;
  };
  const Case cases[] = {
      {"1", {{13, 20, 13, 32}}},
      {"7", {{10, 20, 16, 20}, {16, 20, 13, 32}}},
      {"12:30",  // the same text at size 3: '3' at x + 27, '0' at x + 36
       {{13, 20, 13, 32},
        {19, 20, 25, 20}, {25, 20, 25, 26}, {25, 26, 19, 26}, {19, 26, 19, 32}, {19, 32, 25, 32},
        {37, 20, 43, 20}, {43, 20, 43, 32}, {37, 26, 43, 26}, {37, 32, 43, 32},
        {46, 20, 52, 20}, {52, 20, 52, 32}, {52, 32, 46, 32}, {46, 32, 46, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GuardedSurface got(56, 36, 57, Background);
    GuardedSurface want(56, 36, 57, Background);
    DrawDigits(c.text, 10, 20, 3, Ink, got.Get());
    for (const Segment& g : c.segments)
      DrawGradientLine(g.x0, g.y0, g.x1, g.y1, Ink, Ink, want.Get());
    ExpectSame(got, want);
  }
}

TEST(DrawDigits, FiftyCellsAtMost) {
  const std::string sixty(60, '8');
  GuardedSurface got(200, 6, 203, Background);
  GuardedSurface want(200, 6, 203, Background);
  DrawDigits(sixty.c_str(), 1, 1, 1, Ink, got.Get());
  DrawExpected(sixty.substr(0, 50), 1, 1, 1, want.Get());
  ExpectSame(got, want);
  EXPECT_EQ(got.At(1 + 147, 1), Ink);  // the 50th cell starts at x + 147 * size
  for (std::int32_t y = 0; y < 6; ++y)
    for (std::int32_t x = 1 + 150; x < 200; ++x) EXPECT_EQ(got.At(x, y), Background);

  // The 51st character is read, and nothing beyond it: a text of 51 digits
  // with no terminator is read within its 51 bytes.
  const std::unique_ptr<char[]> unterminated(new char[51]);
  for (int i = 0; i < 51; ++i) unterminated[static_cast<std::size_t>(i)] = '8';
  GuardedSurface again(200, 6, 203, Background);
  DrawDigits(unterminated.get(), 1, 1, 1, Ink, again.Get());
  ExpectSame(again, want);
}

TEST(DrawDigits, SizeZeroIsOnePoint) {
  GuardedSurface g(8, 8, 9, Background);
  DrawDigits("1234567890", 4, 5, 0, 0x00123456u, g.Get());
  for (std::int32_t y = 0; y < 8; ++y)
    for (std::int32_t x = 0; x < 8; ++x)
      EXPECT_EQ(g.At(x, y), x == 4 && y == 5 ? 0xFF123456u : Background)
          << "pixel (" << x << ", " << y << ")";
  EXPECT_EQ(g.GuardDamage(), "");
}

// Cell origins and stroke end points beyond the 32-bit range: computed without
// overflow, a stroke with an end point outside the range skipped, the others
// drawn.
TEST(DrawDigits, CoordinatesBeyondThe32BitRange) {
  struct Segment {
    std::int64_t x0, y0, x1, y1;
  };
  struct Case {
    const char* text;
    std::int32_t x, y, size;
    std::vector<Segment> drawn;
  };
  const std::int32_t s = 715827883;  // 3 * s is 2^31 + 1
  const Case cases[] = {
      // Cell 1 starts at x + 3 * s = 6. Of the '5', the top bar, the upper left
      // half and the middle bar fit; the two lower strokes end at y + 4 * s
      // and are skipped. The '0' in cell 0 has no stroke that fits.
      {"05", IntMin + 5, 2, s, {{6, 2, 6 + 2LL * s, 2}, {6, 2, 6, 2 + 2LL * s},
                                {6, 2 + 2LL * s, 6 + 2LL * s, 2 + 2LL * s}}},
      // The top bar of the '7' fits and crosses the surface; its diagonal ends
      // at y + 4 * size, beyond the range, and is skipped.
      {"7", 3 - (1 << 30), 2, 1 << 29, {{3 - (1 << 30), 2, 3, 2}}},
      // The stroke runs from (3, 2) to (3, 2 + 2^32), which 32-bit arithmetic
      // would wrap to the single point (3, 2): it is skipped.
      {"1", 3 - (1 << 30), 2, 1 << 30, {}},
      {"88888888888888888888888888888888888888888888888888", IntMax, IntMax, IntMax, {}},
      {"88888888888888888888888888888888888888888888888888", IntMin, IntMin, IntMin, {}},
      {"0123456789", 0, 0, IntMin, {}},
      {"0123456789", IntMax, 0, IntMax, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" at (" << c.x << ", " << c.y
                                    << ") size " << c.size);
    GuardedSurface got(12, 8, 13, Background);
    GuardedSurface want(12, 8, 13, Background);
    DrawDigits(c.text, c.x, c.y, c.size, Ink, got.Get());
    for (const Segment& g : c.drawn)
      DrawGradientLine(static_cast<std::int32_t>(g.x0), static_cast<std::int32_t>(g.y0),
                       static_cast<std::int32_t>(g.x1), static_cast<std::int32_t>(g.y1), Ink, Ink,
                       want.Get());
    ExpectSame(got, want);
  }
}

}  // namespace
}  // namespace km
