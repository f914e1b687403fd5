// SPDX-License-Identifier: MIT
#include "host/output/contact_sheet.h"

#include <algorithm>
#include <string>

#include "raster/raster.h"

namespace km::host {

// Averages selected frames down into cells of a single picture. The constructor fixes the shrink
// factor, the grid and the ascending list of frame numbers, and allocates the whole sheet up
// front. Add looks a frame up in that list, and its index there decides its cell, so frames may
// arrive in any order.
ContactSheet::ContactSheet(int frameWidth, int frameHeight, int frameCount) {
  const int count = std::min(MaxThumbnails, frameCount);
  columns_ = std::min(MaxColumns, count);
  const int rows = (count + columns_ - 1) / columns_;
  // Rounded up: 1920 wide gives 6 and thumbnails of 320, 1000 gives 4 and 250.
  factor_ = (frameWidth + MaxThumbnailWidth - 1) / MaxThumbnailWidth;
  thumbWidth_ = frameWidth / factor_;
  thumbHeight_ = std::max(1, frameHeight / factor_);
  for (int k = 0; k < count; ++k) {
    // Widened because sixteen times a large frame count can overflow int.
    const long long n = static_cast<long long>(k + 1) * frameCount;
    frames_.push_back(static_cast<int>((n + count - 1) / count));
  }
  sheet_ = Image(Gap + columns_ * (thumbWidth_ + Gap),
                 Gap + rows * (thumbHeight_ + LabelHeight + Gap), Ground);
}

bool ContactSheet::Wants(int frame) const {
  return std::binary_search(frames_.begin(), frames_.end(), frame);
}

void ContactSheet::Add(int frame, const FrameBuffer& buffer) {
  const auto at = std::lower_bound(frames_.begin(), frames_.end(), frame);
  if (at == frames_.end() || *at != frame) return;
  const int k = static_cast<int>(at - frames_.begin());
  const int left = Gap + (k % columns_) * (thumbWidth_ + Gap);
  const int top = Gap + (k / columns_) * (thumbHeight_ + LabelHeight + Gap);

  for (int ty = 0; ty < thumbHeight_; ++ty) {
    const int y0 = ty * factor_;
    // Only a frame shorter than factor_ needs this clamp, its one thumbnail row being forced by
    // the constructor. Columns need none, since thumbWidth_ * factor_ never exceeds the frame
    // width.
    const int y1 = std::min(y0 + factor_, buffer.height());
    std::uint32_t* out = sheet_.row(top + ty) + left;
    for (int tx = 0; tx < thumbWidth_; ++tx) {
      const int x0 = tx * factor_;
      const int x1 = x0 + factor_;
      std::uint32_t r = 0, g = 0, b = 0, n = 0;
      for (int y = y0; y < y1; ++y) {
        const std::uint32_t* in = buffer.row(y);
        for (int x = x0; x < x1; ++x) {
          r += Red(in[x]);
          g += Green(in[x]);
          b += Blue(in[x]);
          ++n;
        }
      }
      // Rounded averages; n is at least 1 because every block starts inside.
      out[tx] = (((r + n / 2) / n) << 16) | (((g + n / 2) / n) << 8) | ((b + n / 2) / n);
    }
  }

  const std::string label = std::to_string(frame);
  km::Surface surface{sheet_.pixels.data(), sheet_.width, sheet_.height, sheet_.width};
  // The label starts Gap / 4 = 2 pixels below the thumbnail, inside the LabelHeight strip each row
  // reserves.
  km::DrawDigits(label.c_str(), left, top + thumbHeight_ + Gap / 4, DigitSize, LabelColour,
                 &surface);
}

std::string ContactSheet::FrameList() const {
  std::string list;
  for (const int frame : frames_) list += (list.empty() ? "" : ", ") + std::to_string(frame);
  return list;
}

}  // namespace km::host
