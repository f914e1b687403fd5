// SPDX-License-Identifier: MIT
// The host-owned frame buffer a plug-in draws into: height rows of pitch
// 32-bit words, of which the first width of each row are the picture.
//
// The host program keeps this buffer of its own rather than the tests'
// guarded surface (tests/support/guarded_surface.h): it is part of the
// shipped program, which must not depend on test code, it is resized and
// copied between the render thread and the writers, and a plug-in that
// writes outside its frame is reported to the user (GuardsIntact) and the
// guards restored, not turned into a test failure. Its words are shared
// memory, so that a plug-in in a sandboxed process draws into this very
// buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/common/shared_memory.h"

namespace km::host {

class FrameBuffer {
 public:
  // The word every padding and guard word holds, so that a plug-in that
  // writes outside its surface is noticed.
  static constexpr std::uint32_t GuardWord = 0xDEADBEEFu;

  // pitch must be at least width; both at least 1. The picture starts black.
  // Throws HostError when the system refuses the memory.
  FrameBuffer(int width, int height, int pitch);

  int width() const { return width_; }
  int height() const { return height_; }
  int pitch() const { return pitch_; }
  std::uint32_t* pixels() { return storage_.data() + GuardWords; }
  const std::uint32_t* pixels() const { return storage_.data() + GuardWords; }
  std::uint32_t* row(int y) { return pixels() + static_cast<std::ptrdiff_t>(y) * pitch_; }
  const std::uint32_t* row(int y) const {
    return pixels() + static_cast<std::ptrdiff_t>(y) * pitch_;
  }

  // True while every word outside the picture, the row padding and the guard
  // words before and after the buffer, still holds GuardWord.
  bool GuardsIntact() const;
  // Puts GuardWord back into every word outside the picture.
  void RestoreGuards();
  // Copies the picture (not the padding) of a buffer of the same size.
  void CopyPictureFrom(const FrameBuffer& other);

  // The whole buffer, guards included, as a memory file another process can
  // map; pixel (0, 0) is PixelOffset bytes into it.
  const SharedMemory& memory() const { return storage_; }
  static constexpr std::size_t PixelOffset = 64 * sizeof(std::uint32_t);

 private:
  static constexpr std::ptrdiff_t GuardWords = PixelOffset / sizeof(std::uint32_t);
  int width_;
  int height_;
  int pitch_;
  SharedMemory storage_;
};

}  // namespace km::host
