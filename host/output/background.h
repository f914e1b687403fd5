// SPDX-License-Identifier: MIT
// What the host puts in its buffer before the plug-in draws: the plug-in adds
// its particles onto whatever is there.
#pragma once

#include <cstdint>
#include <string>

#include "host/common/frame_buffer.h"
#include "host/common/image.h"
#include "raster/checker.h"
#include "raster/frame_side.h"

namespace km::host {

class Background {
 public:
  // "black" (every word 0), "checker" (grey squares, so what the plug-in
  // leaves alone is easy to see) or the path of a PNG file, of which only the
  // header is read here, and whose sides may be at most MaxFrameSide (only
  // the part the frames use is ever decoded). Throws HostError.
  static Background Parse(const std::string& choice);

  // Decodes the part of a picture that frames of at most width x height use:
  // its top-left corner, streamed row by row, so a large picture behind a
  // small frame costs only the rows and columns shown. Nothing for black and
  // checker. Throws HostError.
  void Load(int width, int height);
  // What Load(width, height) holds: the decoded part, and the rows libpng
  // reads it through (all the kept rows at the picture's full width for an
  // interlaced one, whose passes each revisit every row).
  std::uint64_t LoadBytes(int width, int height) const;

  // Fills the picture part of frame, leaving the row padding alone. An image
  // background is laid from the top-left corner and repeated as tiles when the
  // frame is larger than it.
  void Fill(FrameBuffer& frame) const;

  // The image's size from its header, for a frame size taken from the
  // background; 0 x 0 for black and checker.
  int imageWidth() const { return width_; }
  int imageHeight() const { return height_; }

  // "black", "checker", or "PATH (a WxH picture)", for the render plan.
  std::string Describe() const;

 private:
  enum class Kind { Black, Checker, Picture };
  Kind kind_ = Kind::Black;
  std::string path_;
  int width_ = 0;
  int height_ = 0;
  int channels_ = 3;
  bool interlaced_ = false;
  Image image_;  // the decoded top-left part
};

}  // namespace km::host
