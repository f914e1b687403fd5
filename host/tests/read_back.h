// SPDX-License-Identifier: MIT
// Readers for what the program writes, so tests check the files themselves,
// and a PNG writer for the pictures tests hand to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace km::host::test {

// A picture as words 0x00RRGGBB, rows packed.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

std::string ReadFile(const std::string& path);

// Decodes a PNG; throws std::runtime_error when it is not one.
Picture ReadPng(const std::string& path);

// Writes a picture as an RGB PNG, for backgrounds; throws std::runtime_error.
void WritePng(const std::string& path, const Picture& picture);

struct Animation {
  int width = 0;
  int height = 0;
  bool loops = false;           // has a NETSCAPE2.0 loop block
  std::vector<int> delays;      // hundredths of a second, per frame
  std::vector<Picture> frames;  // each frame's own colour table applied
};

// Decodes every frame of a GIF; throws std::runtime_error.
Animation ReadGif(const std::string& path);

struct Video {
  int width = 0;
  int height = 0;
  std::string header;               // the stream header line
  std::vector<std::string> frames;  // each frame's Y, U and V planes
};

// Parses a YUV4MPEG2 4:2:0 stream; throws std::runtime_error when it is
// malformed or a frame is short.
Video ParseY4m(const std::string& bytes);

}  // namespace km::host::test

namespace km::host::test {

// An encoded video or animation read back through libavformat and
// libavcodec, every frame converted to RGB with the matrix and range the
// stream declares.
struct DecodedVideo {
  std::string codec;        // "h264", "vp9", "ffv1", ...
  std::string pixelFormat;  // "yuv420p", "bgr0", ...
  int width = 0;
  int height = 0;
  int rateNum = 0;  // the stream's average frame rate
  int rateDen = 1;
  std::string primaries, transfer, matrix, range, chromaSite;  // as ffprobe names them
  std::vector<Picture> frames;
};

// Throws std::runtime_error when the file cannot be read.
DecodedVideo ReadVideo(const std::string& path);

// An animated WebP through libwebp's demuxer: frames composited in RGB and
// the time each ends, in milliseconds.
struct WebpAnimation {
  int width = 0;
  int height = 0;
  int loops = -1;  // 0: forever
  std::vector<Picture> frames;
  std::vector<int> endMs;
};
WebpAnimation ReadWebp(const std::string& path);

// Peak signal-to-noise ratio of b against a over the three channels, in dB;
// infinity when they are equal.
double Psnr(const Picture& a, const Picture& b);

// The tEXt chunks of a PNG as "key=value" lines, and whether it has sRGB.
struct PngChunks {
  std::vector<std::string> texts;
  bool srgb = false;
};
PngChunks ReadPngChunks(const std::string& path);

}  // namespace km::host::test
