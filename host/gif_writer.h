// Animated GIF through giflib, each frame's colours chosen by libimagequant:
// the glows are smooth gradients that a plain median cut bands visibly.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/image.h"

struct GifFileType;

namespace kmhost {

// One frame reduced to at most 256 colours: a palette and an index a pixel.
struct PalettedFrame {
  int width = 0;
  int height = 0;
  std::array<std::uint8_t, 3 * 256> palette{};  // r, g, b per entry
  int colours = 0;
  std::vector<std::uint8_t> indices;
};

// Quantises one frame; safe to run on several threads at once. Throws
// HostError.
PalettedFrame QuantiseFrame(const Image& image);

class GifWriter {
 public:
  // Writes the header of a looping animation of width x height frames shown
  // delayCentiseconds each. Throws HostError naming `name`.
  GifWriter(std::FILE* stream, int width, int height, int delayCentiseconds, std::string name);
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // Appends one frame, with its own colour table.
  void AddFrame(const PalettedFrame& frame);
  // Writes the trailer; the stream is complete after this.
  void Finish();

 private:
  [[noreturn]] void Fail(const char* what, int code);
  GifFileType* gif_ = nullptr;
  int width_;
  int height_;
  int delay_;
  std::string name_;
};

}  // namespace kmhost
