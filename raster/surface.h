// Surface and Color: the two types every raster primitive works on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace km {

// A packed colour 0xAARRGGBB: red in bits 16-23, green 8-15, blue 0-7. The top
// byte sits in the alpha position but is not opacity; which operations force it
// to 0xFF is stated with each of them.
using Color = std::uint32_t;

// A rectangle of 32-bit pixel words that the toolkit draws into but does not
// own. Pixel (x, y) is word x + y * pitch; only columns 0 .. width - 1 of each
// row are drawable, the rest of the pitch is padding that no primitive writes.
// The buffer must hold height rows of pitch words with pitch >= width.
struct Surface {
  std::uint32_t* pixels;
  std::int32_t width;
  std::int32_t height;
  std::int32_t pitch;
};

// The word of pixel (x, y). The offset is formed in a pointer-sized integer,
// so a large surface cannot overflow a 32-bit product.
inline std::uint32_t* PixelAt(const Surface* s, std::int32_t x, std::int32_t y) {
  return s->pixels + (static_cast<std::ptrdiff_t>(y) * s->pitch + x);
}

// True when (x, y) lies in the drawable rectangle.
inline bool InsideSurface(const Surface* s, std::int32_t x, std::int32_t y) {
  return x >= 0 && x < s->width && y >= 0 && y < s->height;
}

// Exchange two integers or two colours in place (used to reorder end points
// together with their colours).
inline void SwapInt(std::int32_t* a, std::int32_t* b) {
  const std::int32_t t = *a;
  *a = *b;
  *b = t;
}

inline void SwapColor(Color* a, Color* b) {
  const Color t = *a;
  *a = *b;
  *b = t;
}

}  // namespace km
