// SPDX-License-Identifier: MIT
#include "host/output/y4m_writer.h"

#include <cerrno>
#include <cstring>

#include "host/common/host_error.h"

namespace km::host {

Y4mWriter::Y4mWriter(std::FILE* stream, int width, int height, FrameRate rate, std::string name)
    : stream_(stream), name_(std::move(name)) {
  // Ip declares progressive frames and A1:1 square pixels. The rate goes out as a fraction, so
  // 30000/1001 stays exact as F30000:1001.
  const std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
                             " F" + std::to_string(rate.num) + ":" + std::to_string(rate.den) +
                             " Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n";
  Write(header.data(), header.size());
}

void Y4mWriter::Write(const void* bytes, std::size_t size) {
  if (std::fwrite(bytes, 1, size, stream_) != size) {
    // A reader that closed its end of the pipe gets an exception type of its own, so callers can
    // tell it from a real write failure.
    if (errno == EPIPE) throw BrokenPipe();
    throw HostError(name_ + ": write failed: " + std::strerror(errno));
  }
}

void Y4mWriter::AddFrame(const PackedYuv420& planes) {
  static const char marker[] = "FRAME\n";
  // sizeof counts the terminating NUL, which must not reach the stream: 7 - 1 = 6 bytes.
  Write(marker, sizeof marker - 1);
  // No size is written per frame, so the planes must have the width and height given in the
  // header.
  Write(planes.bytes.data(), planes.bytes.size());
}

void Y4mWriter::Finish() {
  // fwrite may have left bytes in the stdio buffer, so a write error can show up only here. The
  // stream stays open.
  if (std::fflush(stream_) != 0) {
    if (errno == EPIPE) throw BrokenPipe();
    throw HostError(name_ + ": write failed: " + std::strerror(errno));
  }
}

}  // namespace km::host
