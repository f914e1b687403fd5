// SPDX-License-Identifier: MIT
// Draws with the raster toolkit into a buffer of its own and writes it to
// standard output as a PPM picture: ./toolkit_example > picture.ppm
#include <cstdint>
#include <cstdio>
#include <vector>

#include "raster/raster.h"

int main() {
  const int width = 160, height = 120;
  std::vector<std::uint32_t> pixels(width * height);  // 0xAARRGGBB words
  km::Surface surface = {pixels.data(), width, height, width};  // pitch in pixels

  km::ClearSurface(&surface, 0x101830);
  km::FillTriangle(20, 100, 80, 12, 140, 100, 0xFF4040, 0x40FF40, 0x4040FF, &surface);
  km::FillGlowDisc(80.5, 64.5, 28.0, km::BlendGlow, 0xFFC040, 220, &surface);
  km::DrawSmoothCircle(80.0, 64.0, 44.0, 0xFFFFFF, 256, &surface);
  km::DrawDigits("2026", 58, 4, 3, 0xFFFFFF, &surface);

  std::printf("P6\n%d %d\n255\n", width, height);
  for (std::uint32_t p : pixels) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                  static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)};
    std::fwrite(rgb, 1, sizeof rgb, stdout);
  }
}
