// SPDX-License-Identifier: MIT
/// @file
/// The five packed-colour operations. Integer only, exact for every input,
/// including the lost lowest bits of the two adds and weights outside 0..256.
#pragma once

#include <cstdint>

namespace km {

/// A packed colour 0xAARRGGBB: red in bits 16-23, green 8-15, blue 0-7. The top
/// byte sits in the alpha position but is not opacity; which operations force it
/// to 0xFF is stated with each of them.
using Color = std::uint32_t;

/// Weights are on a scale of 256: 256 is all of the first colour, 0 none of it.
inline constexpr std::int32_t FullWeight = 256;

/// Per channel the part of the sum that overflows, max(0, (a & 0xFE) + (b & 0xFE) - 256).
/// The lowest bit of each channel is cleared first so that one 32-bit add keeps
/// every channel's carry in the bit just above it. Top byte 0xFF.
constexpr Color ColorCarryAdd(Color a, Color b) {
  const std::uint32_t s = (a & 0x00FEFEFEu) + (b & 0x00FEFEFEu);
  const std::uint32_t m = ((s & 0x01010100u) >> 7) * 127u;  ///< 0xFE where a channel overflowed
  return (s & m & 0x00FEFEFEu) | 0xFF000000u;
}

/// Per channel the sum capped at 254, min((a & 0xFE) + (b & 0xFE), 254). Top byte 0xFF.
constexpr Color ColorSaturateAdd(Color a, Color b) {
  const std::uint32_t s = (a & 0x00FEFEFEu) + (b & 0x00FEFEFEu);
  const std::uint32_t m = ((s & 0x01010100u) >> 7) * 127u;
  return ((s | m) & 0x00FEFEFEu) | 0xFF000000u;
}

/// dst + src * weight / 256 per channel, capped at 255, each channel receiving a
/// quarter of the other two channels' excess over 255 so that saturated light
/// bleeds towards white. All arithmetic wraps in unsigned 32 bits, which defines
/// the result for negative and very large weights too. Top byte 0xFF.
constexpr Color ColorGlowAdd(Color dst, Color src, std::int32_t weight) {
  const std::uint32_t w = static_cast<std::uint32_t>(weight);
  std::uint32_t r = (((dst >> 16) & 0xFFu) * 256u + ((src >> 16) & 0xFFu) * w) >> 8;
  std::uint32_t g = (((dst >> 8) & 0xFFu) * 256u + ((src >> 8) & 0xFFu) * w) >> 8;
  std::uint32_t b = ((dst & 0xFFu) * 256u + (src & 0xFFu) * w) >> 8;
  const std::uint32_t er = r >= 255u ? r - 255u : 0u;
  const std::uint32_t eg = g >= 255u ? g - 255u : 0u;
  const std::uint32_t eb = b >= 255u ? b - 255u : 0u;
  r += (eg + eb) >> 2;
  g += (er + eb) >> 2;
  b += (er + eg) >> 2;
  if (r >= 255u) r = 255u;
  if (g >= 255u) g = 255u;
  if (b >= 255u) b = 255u;
  return (r << 16) | (g << 8) | b | 0xFF000000u;
}

/// Per channel (a * weight + b * (256 - weight)) / 256, floored, modulo 256.
/// Computed in wrapping unsigned 32-bit arithmetic: bits 8-15 of the wrapped
/// value are those of the true value, so weights outside 0..256 wrap per channel
/// exactly as the signed formula says, with no overflow. Top byte 0xFF.
constexpr Color ColorLerp(Color a, Color b, std::int32_t weight) {
  const std::uint32_t wa = static_cast<std::uint32_t>(weight);
  const std::uint32_t wb = 256u - wa;
  const std::uint32_t r = ((a >> 16) & 0xFFu) * wa + ((b >> 16) & 0xFFu) * wb;
  const std::uint32_t g = ((a >> 8) & 0xFFu) * wa + ((b >> 8) & 0xFFu) * wb;
  const std::uint32_t bl = (a & 0xFFu) * wa + (b & 0xFFu) * wb;
  return (((r >> 8) & 0xFFu) << 16) | (((g >> 8) & 0xFFu) << 8) | ((bl >> 8) & 0xFFu) |
         0xFF000000u;
}

/// Each channel doubled, a channel of 128 or more becoming 255. The bit shifted
/// out of each channel lands in the lowest bit of the channel above, and the top
/// byte is shifted along with the rest rather than forced to 0xFF.
constexpr Color ColorBoost(Color v) {
  const std::uint32_t t = v << 1;
  const std::uint32_t m = ((t & 0x01010100u) >> 8) * 0xFFu;
  return t | m;
}

/// Exchange two integers or two colours in place. The line, quad and triangle
/// fills use them to reorder end points together with their colours; they are
/// part of the toolkit's interface for programs that do the same.
///@{
constexpr void SwapInt(std::int32_t* a, std::int32_t* b) {
  const std::int32_t t = *a;
  *a = *b;
  *b = t;
}

constexpr void SwapColor(Color* a, Color* b) {
  const Color t = *a;
  *a = *b;
  *b = t;
}
///@}

}  // namespace km
