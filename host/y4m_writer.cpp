#include "host/y4m_writer.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstring>
#include <string>

#include "host/host_error.h"

namespace kmhost {

Y4mWriter::Y4mWriter(std::FILE* stream, int width, int height, int fps)
    : stream_(stream),
      width_(width),
      height_(height),
      chromaWidth_((width + 1) / 2),
      chromaHeight_((height + 1) / 2) {
  // The frame's words are 0x??RRGGBB in native byte order; 0RGB32 is that
  // layout with the top byte ignored, which is what it is here.
  // libswscale notes unaligned rows on the log; the speed is ample anyway and
  // standard error is for the user's messages.
  av_log_set_level(AV_LOG_ERROR);
  scaler_ = sws_getContext(width, height, AV_PIX_FMT_0RGB32, width, height, AV_PIX_FMT_YUV420P,
                           SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (scaler_ == nullptr) throw HostError("YUV4MPEG2: libswscale cannot convert this size");
  const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
  // Source full-range RGB, destination limited-range YUV.
  sws_setColorspaceDetails(scaler_, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
  planes_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) +
                 2 * static_cast<std::size_t>(chromaWidth_) *
                     static_cast<std::size_t>(chromaHeight_));
  const std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" +
                             std::to_string(height) + " F" + std::to_string(fps) +
                             ":1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n";
  Write(header.data(), header.size());
}

Y4mWriter::~Y4mWriter() { sws_freeContext(scaler_); }

void Y4mWriter::Write(const void* bytes, std::size_t size) {
  if (std::fwrite(bytes, 1, size, stream_) != size) {
    throw HostError(std::string("standard output: write failed: ") + std::strerror(errno));
  }
}

void Y4mWriter::AddFrame(const FrameBuffer& frame) {
  const auto* source = reinterpret_cast<const std::uint8_t*>(frame.pixels());
  const std::uint8_t* sourcePlanes[1] = {source};
  const int sourceStrides[1] = {frame.pitch() * 4};
  std::uint8_t* y = planes_.data();
  std::uint8_t* u = y + static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  std::uint8_t* v =
      u + static_cast<std::size_t>(chromaWidth_) * static_cast<std::size_t>(chromaHeight_);
  std::uint8_t* destPlanes[3] = {y, u, v};
  const int destStrides[3] = {width_, chromaWidth_, chromaWidth_};
  sws_scale(scaler_, sourcePlanes, sourceStrides, 0, height_, destPlanes, destStrides);
  static const char marker[] = "FRAME\n";
  Write(marker, sizeof marker - 1);
  Write(planes_.data(), planes_.size());
}

void Y4mWriter::Finish() {
  if (std::fflush(stream_) != 0) {
    throw HostError(std::string("standard output: write failed: ") + std::strerror(errno));
  }
}

}  // namespace kmhost
