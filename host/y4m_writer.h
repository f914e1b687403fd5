// YUV4MPEG2 video on a stream, for piping into a video encoder: 4:2:0 planes
// converted by libswscale (BT.601 matrix, limited range).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/frame_buffer.h"

struct SwsContext;

namespace kmhost {

class Y4mWriter {
 public:
  // Writes the stream header for width x height frames at fps frames a second.
  // Throws HostError.
  Y4mWriter(std::FILE* stream, int width, int height, int fps);
  ~Y4mWriter();
  Y4mWriter(const Y4mWriter&) = delete;
  Y4mWriter& operator=(const Y4mWriter&) = delete;

  // Converts the picture part of frame and writes it as one FRAME.
  void AddFrame(const FrameBuffer& frame);
  void Finish();

 private:
  void Write(const void* bytes, std::size_t size);
  std::FILE* stream_;
  int width_;
  int height_;
  int chromaWidth_;
  int chromaHeight_;
  SwsContext* scaler_ = nullptr;
  std::vector<std::uint8_t> planes_;
};

}  // namespace kmhost
