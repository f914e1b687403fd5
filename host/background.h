// What the host puts in its buffer before the plug-in draws: the plug-in adds
// its particles onto whatever is there.
#pragma once

#include <string>

#include "host/frame_buffer.h"
#include "host/image.h"

namespace kmhost {

class Background {
 public:
  // "black" (every word 0), "checker" (grey squares, so what the plug-in
  // leaves alone is easy to see) or the path of a PNG file. Throws HostError.
  static Background Parse(const std::string& choice);

  // Fills the picture part of frame, leaving the row padding alone. An image
  // background is laid from the top-left corner and repeated as tiles when the
  // frame is larger than it.
  void Fill(FrameBuffer& frame) const;

  // The image's size, for a frame size taken from the background; 0 x 0 for
  // black and checker.
  int imageWidth() const { return image_.width; }
  int imageHeight() const { return image_.height; }

 private:
  enum class Kind { Black, Checker, Picture };
  Kind kind_ = Kind::Black;
  Image image_;
};

// The checker's two words and square size.
inline constexpr std::uint32_t CheckerDark = 0x00282828u;
inline constexpr std::uint32_t CheckerLight = 0x00404040u;
inline constexpr int CheckerSquare = 16;

}  // namespace kmhost
