// SPDX-License-Identifier: MIT
// The fuzz targets' surface: the tests' guarded surface
// (tests/support/guarded_surface.h: guard words poisoned under
// AddressSanitizer, padding words checked, the first changed word named)
// decoded from the input, with the fills and checks the targets share. Any
// damage aborts with a message naming the word, so libFuzzer records the
// input as a crash.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "raster/raster.h"
#include "tests/support/guarded_surface.h"

namespace km::fuzz {

// Prints a message and aborts: the loud end of every failed check.
[[noreturn]] inline void Fail(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("km fuzz check failed: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  std::fflush(stderr);
  std::abort();
}

struct SurfaceShape {
  std::int32_t width;
  std::int32_t height;
  std::int32_t pitch;
};

// Buffers larger than this many words are never decoded, so every input
// stays fast.
inline constexpr std::int64_t MaxSurfaceWords = std::int64_t{1} << 18;

inline std::int32_t SmallDim(FuzzInput& in) {
  static constexpr std::int32_t dims[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 16, 17, 31, 33};
  const std::uint8_t b = in.Byte();
  if (b < 0xC0) return dims[b % CountOf(dims)];
  return b - 0xC0;  // 0 .. 63
}

// A surface shape from the input: mostly small surfaces, with the degenerate
// ones every primitive must survive: width or height 0, 1 or 2, long strips,
// odd pitches, a huge width over no rows, a huge height over rows of no words
// and negative sizes over a buffer of no drawable pixel.
inline SurfaceShape DecodeShape(FuzzInput& in, std::int32_t maxSide = 4096) {
  SurfaceShape s{0, 0, 0};
  const std::uint8_t kind = in.Byte();
  switch (kind % 16) {
    case 10:  // wide strip
      s.width = in.IntIn(0, maxSide);
      s.height = in.IntIn(0, 2);
      break;
    case 11:  // tall strip
      s.width = in.IntIn(0, 2);
      s.height = in.IntIn(0, maxSide);
      break;
    case 12:  // no rows at all, any width
      s.width = in.Int();
      s.height = in.IntIn(IntMin, 0);
      s.pitch = s.width > 0 ? s.width : 0;
      return s;
    case 13:  // rows of no words, any height
      s.width = in.IntIn(IntMin, 0);
      s.height = in.Int();
      s.pitch = 0;
      return s;
    case 14:  // a negative size over a real buffer
      s.width = in.IntIn(IntMin, 0);
      s.height = in.IntIn(0, 16);
      s.pitch = in.IntIn(0, 8);
      return s;
    case 15:
      s.width = in.IntIn(0, 160);
      s.height = in.IntIn(0, 160);
      break;
    default:
      s.width = SmallDim(in);
      s.height = SmallDim(in);
      break;
  }
  const std::uint8_t extra = in.Byte();
  std::int32_t pad = extra < 0x80 ? 0 : (extra & 7);
  if (extra >= 0xF8 && s.height <= 2) pad = 1000 + (extra & 7);  // a pitch far beyond width
  s.pitch = s.width + pad;
  if (std::int64_t{s.pitch} * s.height > MaxSurfaceWords) {
    s.height = static_cast<std::int32_t>(MaxSurfaceWords / (s.pitch > 0 ? s.pitch : 1));
  }
  return s;
}

// A blend mode: each of the four that draw about as often as an arbitrary
// value (which must draw nothing).
inline BlendMode DecodeBlendMode(FuzzInput& in) {
  switch (in.Byte() % 8) {
    case 0: return BlendGlow;
    case 1: return BlendCarry;
    case 2: return BlendMix;
    case 3: return BlendAdd;
    default: return in.Int();
  }
}

// The tests' guarded surface (tests/support/guarded_surface.h) for a shape
// from the input, with the fills and checks the targets share. Every failed
// check aborts with a message, so libFuzzer records the input as a crash.
class FuzzSurface : public test::GuardedSurface {
 public:
  explicit FuzzSurface(SurfaceShape shape)
      : GuardedSurface(shape.width, shape.height, shape.pitch, 0xFF000000u) {}

  // Pseudo-random pixels from a seed (xorshift), so blends meet every value.
  void FillNoise(std::uint32_t seed) {
    std::uint32_t v = seed | 1u;
    ForEachPixel([&](std::int32_t x, std::int32_t y) {
      v ^= v << 13;
      v ^= v >> 17;
      v ^= v << 5;
      At(x, y) = v;
    });
  }

  // Solid, noise, opaque black or all zero, as the input chooses.
  void FillFrom(FuzzInput& in) {
    switch (in.Byte() % 4) {
      case 0: Fill(in.Color()); break;
      case 1: FillNoise(in.U32()); break;
      case 2: Fill(0xFF000000u); break;
      default: Fill(0u); break;
    }
  }

  // The drawable pixels, row by row.
  std::vector<std::uint32_t> Snapshot() const { return Pixels(); }

  // Calls f(x, y, before, after) for every drawable pixel that differs from
  // the snapshot.
  template <typename F>
  void ForEachChange(const std::vector<std::uint32_t>& before, F f) const {
    std::size_t i = 0;
    ForEachPixel([&](std::int32_t x, std::int32_t y) {
      const std::uint32_t now = At(x, y);
      if (now != before[i]) f(x, y, before[i], now);
      ++i;
    });
  }

  // Aborts unless every changed pixel lies in x0 <= x <= x1, y0 <= y <= y1.
  void CheckChangesWithin(const std::vector<std::uint32_t>& before, std::int64_t x0,
                          std::int64_t y0, std::int64_t x1, std::int64_t y1,
                          const char* what) const {
    ForEachChange(before, [&](std::int32_t x, std::int32_t y, std::uint32_t was, std::uint32_t now) {
      if (x < x0 || x > x1 || y < y0 || y > y1) {
        Fail("%s: pixel (%d, %d) changed from %08x to %08x outside the area it may draw "
             "(%lld .. %lld, %lld .. %lld)",
             what, x, y, was, now, static_cast<long long>(x0), static_cast<long long>(x1),
             static_cast<long long>(y0), static_cast<long long>(y1));
      }
    });
  }

  void CheckUnchanged(const std::vector<std::uint32_t>& before, const char* what) const {
    ForEachChange(before, [&](std::int32_t x, std::int32_t y, std::uint32_t was, std::uint32_t now) {
      Fail("%s: pixel (%d, %d) changed from %08x to %08x where nothing may be drawn", what, x,
           y, was, now);
    });
  }

  // Aborts unless every changed pixel has top byte 0xFF, as every pixel
  // written through ColorLerp, ColorGlowAdd or the two adds has.
  void CheckChangesOpaque(const std::vector<std::uint32_t>& before, const char* what) const {
    ForEachChange(before, [&](std::int32_t x, std::int32_t y, std::uint32_t was, std::uint32_t now) {
      if ((now >> 24) != 0xFFu) {
        Fail("%s: pixel (%d, %d) changed from %08x to %08x, whose top byte is not 0xFF", what,
             x, y, was, now);
      }
    });
  }

  // Aborts if any guard word or any padding word of a row has changed.
  void CheckFrame(const char* what) const {
    const std::string damage = GuardDamage();
    if (!damage.empty()) Fail("%s: %s", what, damage.c_str());
  }
};

}  // namespace km::fuzz
