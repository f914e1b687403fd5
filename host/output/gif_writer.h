// SPDX-License-Identifier: MIT
// Animated GIF through giflib, each frame's colours chosen by libimagequant:
// the glows are smooth gradients that a plain median cut bands visibly.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/common/image.h"
#include "host/pipeline/frame_rate.h"

struct GifFileType;

namespace km::host {

// One frame reduced to at most 256 colours: a palette and an index a pixel.
struct PalettedFrame {
  int width = 0;
  int height = 0;
  std::array<std::uint8_t, 3 * 256> palette{};  // r, g, b per entry
  int colours = 0;
  std::vector<std::uint8_t> indices;
};

// libimagequant's speed setting: 1 (slowest, best palettes) to 10. On 240
// fountain frames at 1080p, one thread: speed 4 (the library's default)
// 20.5 s for 71.9 dB PSNR, 6 15.2 s for 71.0 dB, 8 7.3 s for 69.9 dB, 10
// 7.5 s for 69.9 dB. Speed 8 gives the best quality for the time.
inline constexpr int QuantiserSpeed = 8;

// Quantises one frame; safe to run on several threads at once. The
// library's own OpenMP threads are turned off for the calling thread: the
// host's --jobs decides the threads (with --jobs 1 OpenMP's spinning threads
// took 9 times the CPU time of one thread at speed 4), and beside the host's
// encoder pool the two would only contend. Throws HostError.
PalettedFrame QuantiseFrame(const PictureView& image);

// GIF delays are whole hundredths of a second, and browsers show a delay
// below 2 as 10: each frame's delay is chosen so that the time shown after
// frame n is n frames' worth at the rate, rounded (3, 4, 3 hundredths at
// 30 frames a second), and never below 2. Above 50 frames a second every
// delay is 2: GIF plays at most 50.
class GifTiming {
 public:
  explicit GifTiming(FrameRate rate) : rate_(rate) {}
  int Next();

  static constexpr int MinDelay = 2;

 private:
  FrameRate rate_;
  long long frames_ = 0;
  long long shown_ = 0;  // hundredths of a second
};

class GifWriter {
 public:
  // Writes the header of a looping animation of width x height frames shown
  // at `rate` (as GifTiming times them). Throws HostError naming `name`.
  GifWriter(std::FILE* stream, int width, int height, FrameRate rate, std::string name);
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
  GifTiming timing_;
  std::string name_;
};

}  // namespace km::host
