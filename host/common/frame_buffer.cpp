// SPDX-License-Identifier: MIT
#include "host/common/frame_buffer.h"

#include <algorithm>

namespace km::host {

// Lays the picture out in one block as guard words, height rows of pitch words and guard words
// again, so width 3, pitch 4 and height 2 take 2 * 4 + 2 * 64 = 136 words.
FrameBuffer::FrameBuffer(int width, int height, int pitch)
    : width_(width),
      height_(height),
      pitch_(pitch),
      storage_(static_cast<std::size_t>(height) * static_cast<std::size_t>(pitch) +
               2 * static_cast<std::size_t>(GuardWords)) {
  // The memory starts as zeros, the black picture.
  RestoreGuards();
}

bool FrameBuffer::GuardsIntact() const {
  const auto isGuard = [](std::uint32_t w) { return w == GuardWord; };
  const std::uint32_t* begin = storage_.data();
  const std::uint32_t* end = begin + storage_.size();
  if (!std::all_of(begin, pixels(), isGuard)) return false;
  // row(height_) is one past the last row, which is where the trailing guard words begin.
  if (!std::all_of(row(height_), end, isGuard)) return false;
  for (int y = 0; y < height_; ++y) {
    if (!std::all_of(row(y) + width_, row(y) + pitch_, isGuard)) return false;
  }
  return true;
}

void FrameBuffer::RestoreGuards() {
  std::uint32_t* begin = storage_.data();
  std::fill(begin, pixels(), GuardWord);
  std::fill(row(height_), begin + storage_.size(), GuardWord);
  for (int y = 0; y < height_; ++y) std::fill(row(y) + width_, row(y) + pitch_, GuardWord);
}

// Each buffer steps by its own pitch, so the pitches may differ, but other needs at least this
// buffer's width and height.
void FrameBuffer::CopyPictureFrom(const FrameBuffer& other) {
  for (int y = 0; y < height_; ++y) {
    std::copy(other.row(y), other.row(y) + width_, row(y));
  }
}

}  // namespace km::host
