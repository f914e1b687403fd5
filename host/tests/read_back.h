// Readers for what the program writes, so tests check the files themselves,
// and a PNG writer for the pictures tests hand to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kmhost::test {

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

}  // namespace kmhost::test
