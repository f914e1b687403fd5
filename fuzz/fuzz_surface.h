// A surface for fuzz targets that catches every write outside the drawable
// rectangle and every access outside the caller's buffer.
//
// The buffer holds exactly height rows of pitch words, as a host's frame
// buffer does, and is framed by guard words on both sides. Under
// AddressSanitizer the guard words are poisoned while the library runs, so
// any read or write of them faults at once; in every build they hold a known
// value that CheckFrame() verifies afterwards, together with the padding words
// beyond width in each row (those belong to the caller's buffer, so reading
// them is harmless, but writing them is a fault). Any damage aborts with a
// message naming the word, so libFuzzer records the input as a crash.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "raster/raster.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KM_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KM_FUZZ_ASAN 1
#endif
#if defined(KM_FUZZ_ASAN)
#include <sanitizer/asan_interface.h>
#endif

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

inline void Poison(const void* p, std::size_t bytes) {
#if defined(KM_FUZZ_ASAN)
  ASAN_POISON_MEMORY_REGION(p, bytes);
#else
  (void)p;
  (void)bytes;
#endif
}

inline void Unpoison(const void* p, std::size_t bytes) {
#if defined(KM_FUZZ_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#else
  (void)p;
  (void)bytes;
#endif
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

class FuzzSurface {
 public:
  static constexpr std::uint32_t Guard = 0xDEADBEEFu;
  static constexpr std::uint32_t Padding = 0xBAADF00Du;
  static constexpr std::size_t GuardWords = 16;

  explicit FuzzSurface(SurfaceShape shape) {
    const std::int64_t rows = shape.height > 0 ? shape.height : 0;
    const std::int64_t pitch = shape.pitch > 0 ? shape.pitch : 0;
    words_ = static_cast<std::size_t>(rows * pitch);
    storage_.assign(words_ + 2 * GuardWords, Guard);
    surface_ = {storage_.data() + GuardWords, shape.width, shape.height, shape.pitch};
    for (std::size_t i = 0; i < words_; ++i) {
      if (!Drawable(i)) surface_.pixels[i] = Padding;
    }
    Fill(0xFF000000u);
    Arm();
  }

  ~FuzzSurface() { Disarm(); }

  FuzzSurface(const FuzzSurface&) = delete;
  FuzzSurface& operator=(const FuzzSurface&) = delete;

  Surface* Get() { return &surface_; }
  const Surface* Get() const { return &surface_; }
  std::uint32_t* Buffer() { return surface_.pixels; }
  std::size_t Words() const { return words_; }
  std::int32_t Width() const { return surface_.width; }
  std::int32_t Height() const { return surface_.height; }
  std::int32_t Pitch() const { return surface_.pitch; }
  bool HasPixels() const { return surface_.width > 0 && surface_.height > 0; }

  std::uint32_t& At(std::int32_t x, std::int32_t y) {
    return surface_.pixels[static_cast<std::ptrdiff_t>(y) * surface_.pitch + x];
  }
  std::uint32_t At(std::int32_t x, std::int32_t y) const {
    return surface_.pixels[static_cast<std::ptrdiff_t>(y) * surface_.pitch + x];
  }

  void Fill(std::uint32_t value) {
    ForEachPixel([&](std::int32_t x, std::int32_t y) { At(x, y) = value; });
  }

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
  std::vector<std::uint32_t> Snapshot() const {
    std::vector<std::uint32_t> out;
    if (!HasPixels()) return out;
    out.reserve(static_cast<std::size_t>(surface_.width) * static_cast<std::size_t>(surface_.height));
    ForEachPixel([&](std::int32_t x, std::int32_t y) { out.push_back(At(x, y)); });
    return out;
  }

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
  void CheckFrame(const char* what) {
    Disarm();
    for (std::size_t i = 0; i < GuardWords; ++i) {
      if (storage_[i] != Guard) {
        Fail("%s: guard word %td before the buffer changed to %08x", what,
             static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(GuardWords),
             storage_[i]);
      }
      if (storage_[GuardWords + words_ + i] != Guard) {
        Fail("%s: guard word %zu after the buffer changed to %08x", what, i,
             storage_[GuardWords + words_ + i]);
      }
    }
    for (std::size_t i = 0; i < words_; ++i) {
      if (!Drawable(i) && surface_.pixels[i] != Padding) {
        const std::size_t pitch = static_cast<std::size_t>(surface_.pitch);
        Fail("%s: padding word %zu (row %zu, column %zu) of a %d x %d surface with pitch %d "
             "changed to %08x",
             what, i, i / pitch, i % pitch, surface_.width, surface_.height, surface_.pitch,
             surface_.pixels[i]);
      }
    }
    Arm();
  }

 private:
  bool Drawable(std::size_t i) const {
    if (!HasPixels()) return false;
    return i % static_cast<std::size_t>(surface_.pitch) < static_cast<std::size_t>(surface_.width);
  }

  template <typename F>
  void ForEachPixel(F f) const {
    if (!HasPixels()) return;
    for (std::int32_t y = 0; y < surface_.height; ++y)
      for (std::int32_t x = 0; x < surface_.width; ++x) f(x, y);
  }

  void Arm() {
    Poison(storage_.data(), GuardWords * 4);
    Poison(storage_.data() + GuardWords + words_, GuardWords * 4);
  }
  void Disarm() { Unpoison(storage_.data(), storage_.size() * 4); }

  std::vector<std::uint32_t> storage_;
  std::size_t words_ = 0;
  Surface surface_{};
};

}  // namespace km::fuzz
