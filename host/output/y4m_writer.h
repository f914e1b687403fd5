// SPDX-License-Identifier: MIT
// YUV4MPEG2 video on a stream, for piping into a video encoder or keeping as
// a file: 4:2:0 planes from ConvertToPackedYuv420 (BT.601 matrix, limited
// range, chroma sited at the centre, which C420jpeg declares).
#pragma once

#include <cstdio>
#include <string>

#include "host/output/yuv_convert.h"
#include "host/pipeline/frame_rate.h"

namespace km::host {

class Y4mWriter {
 public:
  // Writes the stream header for width x height frames at `rate`. `name`
  // (the file, or "standard output") names the stream in errors. Throws
  // HostError.
  Y4mWriter(std::FILE* stream, int width, int height, FrameRate rate, std::string name);
  Y4mWriter(const Y4mWriter&) = delete;
  Y4mWriter& operator=(const Y4mWriter&) = delete;

  // Writes the planes as one FRAME.
  void AddFrame(const PackedYuv420& planes);
  void Finish();

 private:
  void Write(const void* bytes, std::size_t size);
  std::FILE* stream_;
  std::string name_;
};

}  // namespace km::host
