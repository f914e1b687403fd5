// SPDX-License-Identifier: MIT
// The five colour operations, checked word for word
// against per-channel definitions written out in the slowest, plainest form:
// each channel on its own, in 64-bit signed arithmetic where the packed forms
// rely on wrapping.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_surface.h"
#include "raster/color.h"

namespace {

using km::Color;

std::int64_t Channel(Color c, int k) { return (c >> (8 * k)) & 0xFF; }  // k: 0 blue, 1 green, 2 red

Color Pack(const std::int64_t ch[3], std::uint32_t top) {
  return (top << 24) | (static_cast<Color>(ch[2] & 0xFF) << 16) |
         (static_cast<Color>(ch[1] & 0xFF) << 8) | static_cast<Color>(ch[0] & 0xFF);
}

// max(0, S - 256) with S the sum of the two channels with their lowest bits cleared.
Color RefCarryAdd(Color a, Color b) {
  std::int64_t ch[3];
  for (int k = 0; k < 3; ++k) {
    const std::int64_t s = (Channel(a, k) & 0xFE) + (Channel(b, k) & 0xFE);
    ch[k] = s - 256 > 0 ? s - 256 : 0;
  }
  return Pack(ch, 0xFF);
}

// min(S, 254).
Color RefSaturateAdd(Color a, Color b) {
  std::int64_t ch[3];
  for (int k = 0; k < 3; ++k) {
    const std::int64_t s = (Channel(a, k) & 0xFE) + (Channel(b, k) & 0xFE);
    ch[k] = s < 254 ? s : 254;
  }
  return Pack(ch, 0xFF);
}

// T = (dst * 256 + src * w) taken modulo 2^32 as an unsigned word, then >> 8;
// the excess over 255 of each channel spills a quarter of the other two's sum.
Color RefGlowAdd(Color dst, Color src, std::int32_t w) {
  std::int64_t t[3];
  for (int k = 0; k < 3; ++k) {
    const std::int64_t v = Channel(dst, k) * 256 + Channel(src, k) * std::int64_t{w};
    const std::uint64_t word = static_cast<std::uint64_t>(v) & 0xFFFFFFFFu;
    t[k] = static_cast<std::int64_t>(word >> 8);
  }
  std::int64_t e[3];
  for (int k = 0; k < 3; ++k) e[k] = t[k] >= 255 ? t[k] - 255 : 0;
  const std::int64_t spilled[3] = {t[0] + ((e[2] + e[1]) >> 2), t[1] + ((e[2] + e[0]) >> 2),
                                   t[2] + ((e[1] + e[0]) >> 2)};
  std::int64_t ch[3];
  for (int k = 0; k < 3; ++k) ch[k] = spilled[k] >= 255 ? 255 : spilled[k];
  return Pack(ch, 0xFF);
}

// floor((a * w + b * (256 - w)) / 256) mod 256 on the true integer value.
Color RefLerp(Color a, Color b, std::int32_t w) {
  std::int64_t ch[3];
  for (int k = 0; k < 3; ++k) {
    const std::int64_t v = Channel(a, k) * w + Channel(b, k) * (256 - std::int64_t{w});
    std::int64_t q = v / 256;
    if (v % 256 != 0 && v < 0) --q;
    ch[k] = ((q % 256) + 256) % 256;
  }
  return Pack(ch, 0xFF);
}

// blue' = 255 if blue >= 128 else 2 blue; green' and red' likewise plus the
// top bit of the channel below; top' = 2 top + the top bit of red, mod 256.
Color RefBoost(Color v) {
  const std::int64_t b = Channel(v, 0), g = Channel(v, 1), r = Channel(v, 2);
  const std::int64_t top = (v >> 24) & 0xFF;
  const std::int64_t ch[3] = {b >= 128 ? 255 : 2 * b, g >= 128 ? 255 : 2 * g + (b >= 128),
                              r >= 128 ? 255 : 2 * r + (g >= 128)};
  const std::int64_t t = (2 * top + (r >= 128)) % 256;
  return Pack(ch, static_cast<std::uint32_t>(t));
}

void Expect(const char* op, Color got, Color want, Color a, Color b, std::int32_t w) {
  if (got != want) {
    km::fuzz::Fail("%s(%08x, %08x, %d) gave %08x, the definition gives %08x", op, a, b, w, got,
                   want);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  km::fuzz::FuzzInput in(data, size);
  do {
    const Color a = in.Color();
    const Color b = in.Color();
    const std::int32_t w = in.Int();
    Expect("ColorCarryAdd", km::ColorCarryAdd(a, b), RefCarryAdd(a, b), a, b, 0);
    Expect("ColorSaturateAdd", km::ColorSaturateAdd(a, b), RefSaturateAdd(a, b), a, b, 0);
    Expect("ColorGlowAdd", km::ColorGlowAdd(a, b, w), RefGlowAdd(a, b, w), a, b, w);
    Expect("ColorLerp", km::ColorLerp(a, b, w), RefLerp(a, b, w), a, b, w);
    Expect("ColorBoost", km::ColorBoost(a), RefBoost(a), a, 0, 0);

  } while (!in.Empty());
  return 0;
}
