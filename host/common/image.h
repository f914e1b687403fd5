// SPDX-License-Identifier: MIT
// A picture the host keeps after a frame: packed rows (pitch = width) of the
// plug-in's 32-bit words. Red is bits 16-23, green 8-15, blue 0-7; the top
// byte is not opacity and no writer reads it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/common/frame_buffer.h"

namespace km::host {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  Image() = default;
  Image(int w, int h, std::uint32_t fill = 0)
      : width(w),
        height(h),
        pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

  std::uint32_t* row(int y) { return pixels.data() + static_cast<std::ptrdiff_t>(y) * width; }
  const std::uint32_t* row(int y) const {
    return pixels.data() + static_cast<std::ptrdiff_t>(y) * width;
  }
};

// The picture part of a frame buffer, without its row padding.
inline Image CopyPicture(const FrameBuffer& frame) {
  Image image;
  image.width = frame.width();
  image.height = frame.height();
  // Appended row by row rather than zero-filled and overwritten: at 1920x1080
  // the copy is on the render thread once a frame.
  image.pixels.reserve(static_cast<std::size_t>(frame.width()) *
                       static_cast<std::size_t>(frame.height()));
  for (int y = 0; y < frame.height(); ++y) {
    const std::uint32_t* src = frame.row(y);
    image.pixels.insert(image.pixels.end(), src, src + frame.width());
  }
  return image;
}

// Rows of the plug-in's words, owned elsewhere: an Image, or the picture of a
// frame buffer read in place (no copy of 8 MB a 1080p frame).
struct PictureView {
  int width = 0;
  int height = 0;
  const std::uint32_t* pixels = nullptr;
  std::ptrdiff_t pitch = 0;  // words from one row to the next

  PictureView(const Image& image)  // NOLINT(google-explicit-constructor): a view of it
      : width(image.width), height(image.height), pixels(image.pixels.data()), pitch(image.width) {}
  PictureView(const FrameBuffer& frame)  // NOLINT(google-explicit-constructor): a view of it
      : width(frame.width()),
        height(frame.height()),
        pixels(frame.pixels()),
        pitch(frame.pitch()) {}
  const std::uint32_t* row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * pitch; }
};

inline std::uint8_t Red(std::uint32_t w) { return static_cast<std::uint8_t>(w >> 16); }
inline std::uint8_t Green(std::uint32_t w) { return static_cast<std::uint8_t>(w >> 8); }
inline std::uint8_t Blue(std::uint32_t w) { return static_cast<std::uint8_t>(w); }

}  // namespace km::host
