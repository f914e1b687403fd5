// SPDX-License-Identifier: MIT
// The frame's words converted for video encoders: 4:2:0 planes (BT.601
// matrix, limited range, each chroma sample the average of a 2x2 block, so
// sited at the block's centre) through libyuv, and the RGB layouts of the
// lossless codecs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "host/common/frame_buffer.h"

namespace km::host {

struct PlaneView {
  std::uint8_t* data[3] = {nullptr, nullptr, nullptr};
  int stride[3] = {0, 0, 0};
};

// Fills Y, U and V planes of width x height from the frame's picture.
// width and height are the picture's or one more (padding an odd size to an
// even one); the extra column or row repeats the picture's last.
void ConvertToI420(const FrameBuffer& frame, const PlaneView& planes, int width, int height);

// Packed rows of the picture: three bytes a pixel, red first.
void ConvertToRgb24(const FrameBuffer& frame, std::uint8_t* out, int stride);
// The picture's words with the top byte set to 0xFF (opaque), as BGRA bytes.
void ConvertToOpaqueBgra(const FrameBuffer& frame, std::uint8_t* out, int stride);
// The picture's words as they are.
void CopyWords(const FrameBuffer& frame, std::uint8_t* out, int stride);

// One YUV4MPEG2 frame: Y, U and V planes packed one after the other.
struct PackedYuv420 {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;
};

// Objects handed out again once nobody else holds them, so a stream of
// frames reuses a few buffers instead of allocating (and zeroing) one a
// frame. Safe to use from several threads.
template <typename T>
class Recycler {
 public:
  std::shared_ptr<T> Acquire() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::shared_ptr<T>& item : items_) {
      if (item.use_count() == 1) {
        // Pairs with the release in the last other owner's reference drop.
        std::atomic_thread_fence(std::memory_order_acquire);
        return item;
      }
    }
    items_.push_back(std::make_shared<T>());
    return items_.back();
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<T>> items_;
};

// ConvertToI420 into packed planes, resized only when the size changes.
void ConvertToPackedYuv420(const FrameBuffer& frame, PackedYuv420* out);

}  // namespace km::host
