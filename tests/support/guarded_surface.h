// A test surface whose buffer is framed by guard words and whose rows carry
// padding beyond the drawable width, so a test can prove that a primitive
// wrote nothing outside the rectangle it was handed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/surface.h"
#include "tests/support/frame_goldens.h"

namespace km::test {

inline constexpr std::uint32_t GuardWord = 0xDEADBEEFu;

class GuardedSurface {
 public:
  // A width x height surface with the given pitch (at least width), every
  // drawable pixel set to fill, every padding and guard word to GuardWord.
  GuardedSurface(std::int32_t width, std::int32_t height, std::int32_t pitch = -1,
                 std::uint32_t fill = 0xFF000000u, std::int32_t guard = 64)
      : guard_(guard) {
    if (pitch < 0) pitch = std::max(width, 0) + 3;
    const std::size_t rows = static_cast<std::size_t>(std::max(height, 0));
    words_.assign(rows * static_cast<std::size_t>(pitch) + 2 * static_cast<std::size_t>(guard),
                  GuardWord);
    surface_ = {words_.data() + guard, width, height, pitch};
    Fill(fill);
  }

  GuardedSurface(const GuardedSurface&) = delete;
  GuardedSurface& operator=(const GuardedSurface&) = delete;

  Surface* Get() { return &surface_; }
  std::int32_t Width() const { return surface_.width; }
  std::int32_t Height() const { return surface_.height; }

  std::uint32_t& At(std::int32_t x, std::int32_t y) {
    return surface_.pixels[static_cast<std::ptrdiff_t>(y) * surface_.pitch + x];
  }
  std::uint32_t At(std::int32_t x, std::int32_t y) const {
    return surface_.pixels[static_cast<std::ptrdiff_t>(y) * surface_.pitch + x];
  }

  void Fill(std::uint32_t value) {
    if (surface_.width <= 0) return;  // no pixel, however many rows
    for (std::int32_t y = 0; y < surface_.height; ++y)
      for (std::int32_t x = 0; x < surface_.width; ++x) At(x, y) = value;
  }

  // Empty when every guard and padding word still holds GuardWord, otherwise
  // a description of the first word that changed.
  std::string GuardDamage() const {
    const std::size_t pitch = static_cast<std::size_t>(surface_.pitch);
    const std::size_t width = static_cast<std::size_t>(std::max(surface_.width, 0));
    for (std::size_t i = 0; i < words_.size(); ++i) {
      const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(i) - guard_;
      bool drawable = false;
      if (offset >= 0 &&
          static_cast<std::size_t>(offset) < words_.size() - 2 * static_cast<std::size_t>(guard_))
        drawable = static_cast<std::size_t>(offset) % pitch < width;
      if (!drawable && words_[i] != GuardWord) {
        return "word at offset " + std::to_string(offset) + " changed";
      }
    }
    return {};
  }

  // The drawable pixels row by row, without padding.
  std::vector<std::uint32_t> Pixels() const {
    std::vector<std::uint32_t> out;
    for (std::int32_t y = 0; y < surface_.height; ++y)
      for (std::int32_t x = 0; x < surface_.width; ++x) out.push_back(At(x, y));
    return out;
  }

 private:
  std::vector<std::uint32_t> words_;
  std::ptrdiff_t guard_;
  Surface surface_{};
};

// The golden frames' checksum of a surface's drawable pixels (FrameHash).
inline std::uint64_t PixelHash(const Surface* s) {
  return golden::FrameHash(s->pixels, s->width, s->height, s->pitch);
}

}  // namespace km::test
