// SPDX-License-Identifier: MIT
// The checksum of a frame's drawable pixels that every recorded frame, the
// long run, the web page's known answers and the tests' PixelHash use.
// Header-only: the toolkit's objects do not change with it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace km {

// The checksum's start value and multiplier. The multiplier is FNV-1a's
// 64-bit prime; the start value is not FNV's usual offset basis
// (14695981039346656037) but that number without its last digit, as every
// recorded checksum was made with.
inline constexpr std::uint64_t FrameHashStart = 1469598103934665603ull;
inline constexpr std::uint64_t FrameHashPrime = 1099511628211ull;

// The drawable pixels, row by row, each word's four bytes from the lowest:
// FNV-1a's steps (xor a byte, multiply by the prime) from FrameHashStart, so
// not FNV-1a's values.
inline std::uint64_t FrameHash(const std::uint32_t* pixels, std::int32_t width,
                               std::int32_t height, std::int32_t pitch) {
  std::uint64_t h = FrameHashStart;
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint32_t v = row[x];
      for (int k = 0; k < 4; ++k) {
        h ^= v & 0xFFu;
        h *= FrameHashPrime;
        v >>= 8;
      }
    }
  }
  return h;
}

}  // namespace km
