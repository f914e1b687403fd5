// YUV4MPEG2 video on a stream, for piping into a video encoder: 4:2:0 planes
// converted by libswscale (BT.601 matrix, limited range).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/frame_buffer.h"

namespace kmhost {

// One frame's Y, U and V planes, packed (no row padding), as a FRAME carries
// them. Safe to call from several threads at once: each thread keeps its own
// converter.
std::vector<std::uint8_t> ConvertToYuv420(const FrameBuffer& frame);

class Y4mWriter {
 public:
  // Writes the stream header for width x height frames at fps frames a second.
  // Throws HostError.
  Y4mWriter(std::FILE* stream, int width, int height, int fps);
  Y4mWriter(const Y4mWriter&) = delete;
  Y4mWriter& operator=(const Y4mWriter&) = delete;

  // Writes planes from ConvertToYuv420 as one FRAME.
  void AddFrame(const std::vector<std::uint8_t>& planes);
  void Finish();

 private:
  void Write(const void* bytes, std::size_t size);
  std::FILE* stream_;
};

}  // namespace kmhost
