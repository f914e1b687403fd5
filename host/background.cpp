/*
 * Turns a background choice into pixels: Parse settles the kind and reads an image once, and Fill
 * then paints every visible row of a frame from it without going back to the file.
 */
#include "host/background.h"

#include <algorithm>

#include "host/png_io.h"

namespace kmhost {

Background Background::Parse(const std::string& choice) {
  Background background;
  if (choice == "black") {
    background.kind_ = Kind::Black;
  } else if (choice == "checker") {
    background.kind_ = Kind::Checker;
  } else {
    background.kind_ = Kind::Picture;
    background.image_ = ReadPngFile(choice);
  }
  return background;
}

void Background::Fill(FrameBuffer& frame) const {
  const int w = frame.width();
  for (int y = 0; y < frame.height(); ++y) {
    std::uint32_t* row = frame.row(y);
    switch (kind_) {
      case Kind::Black:
        std::fill(row, row + w, 0u);
        break;
      case Kind::Checker:
        for (int x = 0; x < w; ++x) {
          row[x] = ((x / CheckerSquare + y / CheckerSquare) % 2 == 0) ? CheckerDark : CheckerLight;
        }
        break;
      case Kind::Picture: {
        const std::uint32_t* src = image_.row(y % image_.height);
        for (int x = 0; x < w; x += image_.width) {
          // The last tile is cut at the frame's width so the copy stays out of the padding: with w
          // 100 and an image 40 wide, x runs 0, 40, 80 and n is 40, 40, 20.
          const int n = std::min(image_.width, w - x);
          std::copy(src, src + n, row + x);
        }
        break;
      }
    }
  }
}

}  // namespace kmhost
