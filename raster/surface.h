// SPDX-License-Identifier: MIT
/// @file
/// Surface: the rectangle of pixel words every raster primitive draws into.
/// (Color, the packed colour of a pixel, and its operations: raster/color.h.)
#pragma once

#include <cstddef>
#include <cstdint>

namespace km {

/// A rectangle of 32-bit pixel words that the toolkit draws into but does not
/// own. Pixel (x, y) is word x + y * pitch; only columns 0 .. width - 1 of each
/// row are drawable, the rest of the pitch is padding that no primitive writes.
/// The buffer must hold height rows of pitch words with pitch >= width.
struct Surface {
  std::uint32_t* pixels;  ///< word of pixel (0, 0)
  std::int32_t width;     ///< drawable columns
  std::int32_t height;    ///< rows
  std::int32_t pitch;     ///< words from one row to the next
};

/// The word of pixel (x, y). The offset is formed in a pointer-sized integer,
/// so a large surface cannot overflow a 32-bit product.
inline std::uint32_t* PixelAt(const Surface* s, std::int32_t x, std::int32_t y) {
  return s->pixels + (static_cast<std::ptrdiff_t>(y) * s->pitch + x);
}

/// True when (x, y) lies in the drawable rectangle.
inline bool InsideSurface(const Surface* s, std::int32_t x, std::int32_t y) {
  return x >= 0 && x < s->width && y >= 0 && y < s->height;
}

}  // namespace km
