// SPDX-License-Identifier: MIT
// A contact sheet: evenly spaced frames of a run as labelled thumbnails on one
// picture.
//
// Layout: up to 16 thumbnails, 4 to a row (fewer columns when there are fewer
// frames), in the order rendered. Thumbnail k of K shows frame
// ceil((k + 1) * N / K) of N, so the last thumbnail is the last frame. A
// thumbnail is the frame shrunk by the smallest whole factor that makes it at
// most 320 pixels wide, each thumbnail pixel the average of a factor x factor
// block. Thumbnails sit 8 pixels apart on a dark grey ground, each with its
// frame number drawn beneath it.
#pragma once

#include <string>
#include <vector>

#include "host/common/image.h"

namespace km::host {

class ContactSheet {
 public:
  ContactSheet(int frameWidth, int frameHeight, int frameCount);

  // True when frame (numbered from 1) is one the sheet shows.
  bool Wants(int frame) const;
  // Shrinks the frame into its place; frames the sheet does not show are
  // ignored.
  void Add(int frame, const FrameBuffer& buffer);
  const Image& sheet() const { return sheet_; }
  // The frames shown, in order: "6, 12, 18".
  std::string FrameList() const;

  static constexpr int MaxThumbnails = 16;
  static constexpr int MaxColumns = 4;
  static constexpr int MaxThumbnailWidth = 320;
  static constexpr int Gap = 8;
  static constexpr int DigitSize = 2;  // the label's stroke unit
  static constexpr int LabelHeight = 4 * DigitSize + Gap / 2;
  static constexpr std::uint32_t Ground = 0x00202020u;
  static constexpr std::uint32_t LabelColour = 0x00C0C0C0u;

 private:
  int factor_;
  int thumbWidth_;
  int thumbHeight_;
  int columns_;
  std::vector<int> frames_;  // the frame number of each thumbnail
  Image sheet_;
};

}  // namespace km::host
