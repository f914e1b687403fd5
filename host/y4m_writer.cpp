/*
 * Turns frames into planar 4:2:0 pictures and writes them to a C stream as YUV4MPEG2.
 * ConvertToYuv420 keeps one converter per thread and touches no stream, so conversion can run
 * apart from writing. Y4mWriter puts out the header on construction, then the frames in the order
 * of the AddFrame calls, and Finish comes last to flush what is still buffered.
 */
#include "host/y4m_writer.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "host/host_error.h"

namespace kmhost {

namespace {

// A libswscale context for one picture size; contexts are not shared between
// threads.
class Converter {
 public:
  Converter(int width, int height) : width_(width), height_(height) {
    // The picture's words are 0x??RRGGBB in native byte order; 0RGB32 is that
    // layout with the top byte ignored, which is what it is here.
    scaler_ = sws_getContext(width, height, AV_PIX_FMT_0RGB32, width, height, AV_PIX_FMT_YUV420P,
                             SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) throw HostError("YUV4MPEG2: libswscale cannot convert this size");
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    // Source full-range RGB, destination limited-range YUV.
    sws_setColorspaceDetails(scaler_, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
  }
  ~Converter() { sws_freeContext(scaler_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Fits(const FrameBuffer& frame) const {
    return frame.width() == width_ && frame.height() == height_;
  }

  std::vector<std::uint8_t> Convert(const FrameBuffer& frame) {
    const std::size_t lumaSize = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    // Odd sizes round up so the last column and row keep their chroma: 97x63 has 49x32 chroma
    // planes, and 6111 + 2 * 1568 = 9247 bytes in all.
    const int chromaWidth = (width_ + 1) / 2;
    const int chromaHeight = (height_ + 1) / 2;
    const std::size_t chromaSize =
        static_cast<std::size_t>(chromaWidth) * static_cast<std::size_t>(chromaHeight);
    std::vector<std::uint8_t> planes(lumaSize + 2 * chromaSize);
    const std::uint8_t* sourcePlanes[1] = {reinterpret_cast<const std::uint8_t*>(frame.pixels())};
    const int sourceStrides[1] = {frame.pitch() * 4};
    std::uint8_t* destPlanes[3] = {planes.data(), planes.data() + lumaSize,
                                   planes.data() + lumaSize + chromaSize};
    const int destStrides[3] = {width_, chromaWidth, chromaWidth};
    sws_scale(scaler_, sourcePlanes, sourceStrides, 0, height_, destPlanes, destStrides);
    return planes;
  }

 private:
  int width_;
  int height_;
  SwsContext* scaler_ = nullptr;
};

}  // namespace

std::vector<std::uint8_t> ConvertToYuv420(const FrameBuffer& frame) {
  thread_local std::unique_ptr<Converter> converter;
  // A context is tied to its size, so after the first frame only a change of size on this thread
  // builds a new one.
  if (!converter || !converter->Fits(frame)) {
    converter = std::make_unique<Converter>(frame.width(), frame.height());
  }
  return converter->Convert(frame);
}

Y4mWriter::Y4mWriter(std::FILE* stream, int width, int height, int fps) : stream_(stream) {
  // libswscale notes unaligned rows on the log; standard error is for the
  // user's messages.
  av_log_set_level(AV_LOG_ERROR);
  const std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" +
                             std::to_string(height) + " F" + std::to_string(fps) +
                             ":1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n";
  Write(header.data(), header.size());
}

void Y4mWriter::Write(const void* bytes, std::size_t size) {
  // A reader that has gone away shows as EPIPE and gets its own exception type, so callers can
  // tell it from other failures.
  if (std::fwrite(bytes, 1, size, stream_) != size) {
    if (errno == EPIPE) throw BrokenPipe();
    throw HostError(std::string("standard output: write failed: ") + std::strerror(errno));
  }
}

// A frame carries no length, so planes must have the size that the header's width and height
// imply.
void Y4mWriter::AddFrame(const std::vector<std::uint8_t>& planes) {
  static const char marker[] = "FRAME\n";
  // Leaves out the terminating null.
  Write(marker, sizeof marker - 1);
  Write(planes.data(), planes.size());
}

// fwrite may only have filled the buffer, so a failed write can first show here. The stream stays
// open.
void Y4mWriter::Finish() {
  if (std::fflush(stream_) != 0) {
    if (errno == EPIPE) throw BrokenPipe();
    throw HostError(std::string("standard output: write failed: ") + std::strerror(errno));
  }
}

}  // namespace kmhost
