// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "raster/color.h"

namespace km {
namespace {

// Checks the packed-word colour operations in two ways: a table of chosen words with their
// expected results, and random words against a plain per-channel model. Each table row names its
// operation by string, and Apply turns that name into the call under test; fields an operation
// doesn't take are left 0. The last test pins which argument is which. The tests share no state.
struct BinaryCase {
  const char* op;
  Color a, b;
  std::int32_t weight;
  Color expected;
};

// Any name other than the four compared here falls through to ColorBoost, so a new operation needs
// its own branch before its rows test it.
Color Apply(const BinaryCase& c) {
  const std::string op = c.op;
  if (op == "carry") return ColorCarryAdd(c.a, c.b);
  if (op == "saturate") return ColorSaturateAdd(c.a, c.b);
  if (op == "glow") return ColorGlowAdd(c.a, c.b, c.weight);
  if (op == "lerp") return ColorLerp(c.a, c.b, c.weight);
  return ColorBoost(c.a);
}

TEST(Color, OperationsOnChosenWords) {
  const BinaryCase cases[] = {
      {"carry", 0x00F08010, 0x00208000, 0, 0xFF100000},
      {"carry", 0x12345678, 0x9ABCDEF0, 0, 0xFF003468},
      {"carry", 0x00102030, 0x00102030, 0, 0xFF000000},
      {"carry", 0x00808080, 0x00808080, 0, 0xFF000000},  // sum exactly 256 keeps 0
      {"saturate", 0x00102030, 0x00102030, 0, 0xFF204060},
      {"saturate", 0x00F08010, 0x00208000, 0, 0xFFFEFE10},
      {"saturate", 0x12345678, 0x9ABCDEF0, 0, 0xFFF0FEFE},
      {"saturate", 0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFEFEFE},  // never 0xFFFFFFFF
      {"saturate", 0x00010101, 0x00010101, 0, 0xFF000000},  // lowest bits lost
      {"glow", 0xFF000000, 0x00FF8040, 256, 0xFFFF8040},
      {"glow", 0xFF000000, 0x00FF8040, 128, 0xFF7F4020},
      {"glow", 0xFF808080, 0x00FF8040, 256, 0xFFFFFFE0},
      {"glow", 0xFFFF0000, 0x00FF0000, 255, 0xFFFF3F3F},
      {"glow", 0xFFFF0000, 0x00FF0000, 256, 0xFFFF3F3F},
      {"glow", 0xFF102030, 0x00FFFFFF, 1, 0xFF102030},
      {"glow", 0x00102030, 0x00FFFFFF, 0, 0xFF102030},  // weight 0: dst, top byte forced
      {"glow", 0xFF000000, 0x00010101, -1, 0xFFFFFFFF},  // negative wraps to 255 everywhere
      {"lerp", 0x00FF8040, 0x00204080, 0, 0xFF204080},
      {"lerp", 0x00FF8040, 0x00204080, 1, 0xFF20407F},
      {"lerp", 0x00FF8040, 0x00204080, 128, 0xFF8F6060},
      {"lerp", 0x00FF8040, 0x00204080, 255, 0xFFFE7F40},
      {"lerp", 0x00FF8040, 0x00204080, 256, 0xFFFF8040},
      {"lerp", 0x00FF8040, 0x00204080, 300, 0xFF258B35},
      {"lerp", 0x00FF8040, 0x00204080, -20, 0xFF0E3B85},
      {"boost", 0x00408020, 0, 0, 0x0081FF40},
      {"boost", 0x00808080, 0, 0, 0x01FFFFFF},
      {"boost", 0xFF7F7F7F, 0, 0, 0xFEFEFEFE},
      {"boost", 0xFF000000, 0, 0, 0xFE000000},
      {"boost", 0x80000000, 0, 0, 0x00000000},
  };
  for (const BinaryCase& c : cases) {
    EXPECT_EQ(Apply(c), c.expected) << c.op << std::hex << " 0x" << c.a << " 0x" << c.b
                                    << std::dec << " w=" << c.weight;
  }
}

// The packed forms against the per-channel definitions, for random words and
// weights far outside 0..256 (where 32-bit wrapping must match the true value).
TEST(Color, PackedFormsMatchPerChannelDefinitions) {
  // The fixed seed repeats the same words on every run, so a failure can be reproduced.
  std::mt19937 rng(12345);  // 32-bit engine: draws fit a Color
  auto channel = [](Color v, int shift) { return static_cast<std::int64_t>((v >> shift) & 0xFF); };
  for (int i = 0; i < 200000; ++i) {
    const Color a = static_cast<Color>(rng()), b = static_cast<Color>(rng());
    std::int32_t w = static_cast<std::int32_t>(rng());
    // Even rounds narrow the weight to -600..599, so values in and around 0..256 come up often;
    // odd rounds keep the full 32-bit range.
    if (i % 2 == 0) w = static_cast<std::int32_t>(rng() % 1200) - 600;
    // These three results have a forced top byte, whereas boost computes its own and so starts
    // from 0.
    Color carry = 0xFF000000u, saturate = 0xFF000000u, lerp = 0xFF000000u;
    Color boost = 0;
    for (int shift : {0, 8, 16}) {
      // Each channel loses its lowest bit before the addition, so 1 + 1 gives 0 and s is always
      // even.
      const std::int64_t s = (channel(a, shift) & 0xFE) + (channel(b, shift) & 0xFE);
      // Only the excess over 256 survives: 0xF0 + 0x20 is 272, which leaves 0x10.
      carry |= static_cast<Color>(std::max<std::int64_t>(0, s - 256)) << shift;
      saturate |= static_cast<Color>(std::min<std::int64_t>(s, 254)) << shift;
      // The 64-bit arithmetic keeps both products and 256 - w from overflowing at extreme weights.
      const std::int64_t v = channel(a, shift) * w + channel(b, shift) * (256 - std::int64_t{w});
      // Division in C++ truncates towards zero, so negative values are floored by hand: -1 gives
      // -1, not 0.
      const std::int64_t floored = v >= 0 ? v / 256 : -((-v + 255) / 256);
      // Wraps into 0..255: 0xFF over 0x20 at weight 300 floors to 293 and ends as 37, or 0x25.
      lerp |= static_cast<Color>(((floored % 256) + 256) % 256) << shift;
    }
    for (int shift : {0, 8, 16, 24}) {
      const std::int64_t own = channel(a, shift);
      // Doubling the whole word moves the top bit of the channel below into this one's lowest bit.
      const std::int64_t below = shift == 0 ? 0 : channel(a, shift - 8) >> 7;
      std::int64_t out = (2 * own + below) & 0xFF;
      // The top byte wraps instead of saturating.
      if (shift < 24 && own >= 128) out = 255;
      boost |= static_cast<Color>(out) << shift;
    }
    ASSERT_EQ(ColorCarryAdd(a, b), carry);
    ASSERT_EQ(ColorSaturateAdd(a, b), saturate);
    ASSERT_EQ(ColorLerp(a, b, w), lerp) << w;
    ASSERT_EQ(ColorBoost(a), boost);
  }
}

TEST(Color, GlowAddBoundsAndArgumentOrder) {
  // For weights 0..256 the result never darkens a channel and is dst + src*w/256
  // wherever nothing saturates.
  EXPECT_EQ(ColorGlowAdd(0xFF102030, 0x00204060, 128), 0xFF204060u);
  // The weight must stay below 256, where both orders would give the same sum; at 64 the red
  // channels are 0x24 and 0x18.
  EXPECT_NE(ColorGlowAdd(0xFF204060, 0x00102030, 64), ColorGlowAdd(0xFF102030, 0x00204060, 64));
  // Weight 128 would hide a swap, since both words then count equally.
  EXPECT_NE(ColorLerp(0x00FF8040, 0x00204080, 64), ColorLerp(0x00204080, 0x00FF8040, 64));
}

}  // namespace
}  // namespace km
