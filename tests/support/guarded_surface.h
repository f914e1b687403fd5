// SPDX-License-Identifier: MIT
// The one guarded surface of the unit tests, the fuzz targets
// (fuzz/fuzz_surface.h builds on it) and the recorded frame runs
// (frame_goldens.h): a way to prove that a primitive, or the whole visual,
// wrote nothing outside the rectangle it was handed.
//
// The buffer holds exactly height rows of pitch words, as a host's frame
// buffer does, framed by guard words on both sides; the padding words beyond
// width in each row hold PaddingWord, the guards GuardWord. Under
// AddressSanitizer the guard words are poisoned except while the surface
// checks them, so any read or write of them faults at once. In every build
// GuardDamage() names the first guard or padding word that changed (padding
// belongs to the caller's buffer, so reading it is harmless, but writing it
// is a fault).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "raster/surface.h"
#include "raster/frame_hash.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KM_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KM_TEST_ASAN 1
#endif
#if defined(KM_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace km::test {

inline constexpr std::uint32_t GuardWord = 0xDEADBEEFu;
inline constexpr std::uint32_t PaddingWord = 0xBAADF00Du;

class GuardedSurface {
 public:
  // The pitch a surface gets when none is given: three padding words a row.
  static constexpr std::int32_t PaddedPitch = -1;

  // A width x height surface with the given pitch (PaddedPitch: width + 3),
  // every drawable pixel set to fill. Any sizes are accepted: a width or
  // height of zero or less, or a pitch of zero or less, gives a buffer of no
  // word between the guards.
  GuardedSurface(std::int32_t width, std::int32_t height, std::int32_t pitch = PaddedPitch,
                 std::uint32_t fill = 0xFF000000u, std::size_t guard = 64)
      : guard_(guard) {
    if (pitch == PaddedPitch) pitch = std::max(width, 0) + 3;
    const std::size_t rows = static_cast<std::size_t>(std::max(height, 0));
    words_ = rows * static_cast<std::size_t>(std::max(pitch, 0));
    storage_.assign(words_ + 2 * guard_, GuardWord);
    surface_ = {storage_.data() + guard_, width, height, pitch};
    for (std::size_t i = 0; i < words_; ++i)
      if (!Drawable(i)) surface_.pixels[i] = PaddingWord;
    Fill(fill);
    Arm();
  }
  ~GuardedSurface() { Disarm(); }

  GuardedSurface(const GuardedSurface&) = delete;
  GuardedSurface& operator=(const GuardedSurface&) = delete;

  Surface* Get() { return &surface_; }
  const Surface* Get() const { return &surface_; }
  std::uint32_t* Buffer() { return surface_.pixels; }
  std::size_t Words() const { return words_; }  // between the guards
  std::int32_t Width() const { return surface_.width; }
  std::int32_t Height() const { return surface_.height; }
  std::int32_t Pitch() const { return surface_.pitch; }
  bool HasPixels() const { return surface_.width > 0 && surface_.height > 0 && words_ > 0; }

  std::uint32_t& At(std::int32_t x, std::int32_t y) {
    return surface_.pixels[static_cast<std::ptrdiff_t>(y) * surface_.pitch + x];
  }
  std::uint32_t At(std::int32_t x, std::int32_t y) const {
    return surface_.pixels[static_cast<std::ptrdiff_t>(y) * surface_.pitch + x];
  }

  void Fill(std::uint32_t value) {
    ForEachPixel([&](std::int32_t x, std::int32_t y) { At(x, y) = value; });
  }

  // The drawable pixels row by row, without padding.
  std::vector<std::uint32_t> Pixels() const {
    std::vector<std::uint32_t> out;
    ForEachPixel([&](std::int32_t x, std::int32_t y) { out.push_back(At(x, y)); });
    return out;
  }

  // Empty when every guard and padding word still holds its value, otherwise
  // a description of the first word that changed.
  std::string GuardDamage() const {
    Disarm();
    std::string damage;
    char text[200];
    for (std::size_t i = 0; i < guard_ && damage.empty(); ++i) {
      if (storage_[i] != GuardWord) {
        std::snprintf(text, sizeof text, "guard word %zu before the buffer changed to %08x",
                      guard_ - i, static_cast<unsigned>(storage_[i]));
        damage = text;
      } else if (storage_[guard_ + words_ + i] != GuardWord) {
        std::snprintf(text, sizeof text, "guard word %zu after the buffer changed to %08x", i,
                      static_cast<unsigned>(storage_[guard_ + words_ + i]));
        damage = text;
      }
    }
    for (std::size_t i = 0; i < words_ && damage.empty(); ++i) {
      if (!Drawable(i) && surface_.pixels[i] != PaddingWord) {
        const std::size_t pitch = static_cast<std::size_t>(surface_.pitch);
        std::snprintf(text, sizeof text,
                      "padding word %zu (row %zu, column %zu) of a %d x %d surface with pitch %d "
                      "changed to %08x",
                      i, i / pitch, i % pitch, surface_.width, surface_.height, surface_.pitch,
                      static_cast<unsigned>(surface_.pixels[i]));
        damage = text;
      }
    }
    Arm();
    return damage;
  }

 protected:
  template <typename F>
  void ForEachPixel(F f) const {
    if (!HasPixels()) return;
    for (std::int32_t y = 0; y < surface_.height; ++y)
      for (std::int32_t x = 0; x < surface_.width; ++x) f(x, y);
  }

 private:
  bool Drawable(std::size_t i) const {
    return HasPixels() &&
           i % static_cast<std::size_t>(surface_.pitch) < static_cast<std::size_t>(surface_.width);
  }

  void Arm() const {
#if defined(KM_TEST_ASAN)
    ASAN_POISON_MEMORY_REGION(storage_.data(), guard_ * sizeof(std::uint32_t));
    ASAN_POISON_MEMORY_REGION(storage_.data() + guard_ + words_, guard_ * sizeof(std::uint32_t));
#endif
  }
  void Disarm() const {
#if defined(KM_TEST_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(storage_.data(), storage_.size() * sizeof(std::uint32_t));
#endif
  }

  std::vector<std::uint32_t> storage_;
  std::size_t guard_;
  std::size_t words_ = 0;
  Surface surface_{};
};

// The recorded frames' checksum of a surface's drawable pixels.
inline std::uint64_t PixelHash(const Surface* s) {
  return FrameHash(s->pixels, s->width, s->height, s->pitch);
}

}  // namespace km::test
