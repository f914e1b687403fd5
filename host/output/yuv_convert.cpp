// SPDX-License-Identifier: MIT
#include "host/output/yuv_convert.h"

#include <libyuv/convert_from_argb.h>

#include <cstring>

#include "host/common/host_error.h"

namespace km::host {

void ConvertToI420(const FrameBuffer& frame, const PlaneView& planes, int width, int height) {
  const int w = frame.width();
  const int h = frame.height();
  // libyuv's "ARGB" is the byte order B, G, R, A: the frame's 0x??RRGGBB
  // words on a little-endian machine. The top byte is not read for YUV.
  const int failed = libyuv::ARGBToI420(
      reinterpret_cast<const std::uint8_t*>(frame.pixels()), frame.pitch() * 4, planes.data[0],
      planes.stride[0], planes.data[1], planes.stride[1], planes.data[2], planes.stride[2], w, h);
  if (failed != 0) throw HostError("cannot convert the frame to YUV");
  // An odd size padded: libyuv already wrote the chroma of the last, single
  // column and row; the luma gets the last column and row repeated.
  if (width > w) {
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = planes.data[0] + static_cast<std::ptrdiff_t>(y) * planes.stride[0];
      row[w] = row[w - 1];
    }
  }
  if (height > h) {
    std::memcpy(planes.data[0] + static_cast<std::ptrdiff_t>(h) * planes.stride[0],
                planes.data[0] + static_cast<std::ptrdiff_t>(h - 1) * planes.stride[0],
                static_cast<std::size_t>(width));
  }
}

void ConvertToRgb24(const FrameBuffer& frame, std::uint8_t* out, int stride) {
  // libyuv's "RAW" is R, G, B in memory.
  libyuv::ARGBToRAW(reinterpret_cast<const std::uint8_t*>(frame.pixels()), frame.pitch() * 4, out,
                    stride, frame.width(), frame.height());
}

void ConvertToOpaqueBgra(const FrameBuffer& frame, std::uint8_t* out, int stride) {
  for (int y = 0; y < frame.height(); ++y) {
    const std::uint32_t* in = frame.row(y);
    auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < frame.width(); ++x) row[x] = in[x] | 0xFF000000u;
  }
}

void CopyWords(const FrameBuffer& frame, std::uint8_t* out, int stride) {
  for (int y = 0; y < frame.height(); ++y) {
    std::memcpy(out + static_cast<std::ptrdiff_t>(y) * stride, frame.row(y),
                static_cast<std::size_t>(frame.width()) * 4);
  }
}

void ConvertToPackedYuv420(const FrameBuffer& frame, PackedYuv420* out) {
  const int w = frame.width();
  const int h = frame.height();
  const std::size_t luma = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const int cw = (w + 1) / 2;
  const int ch = (h + 1) / 2;
  const std::size_t chroma = static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch);
  if (out->width != w || out->height != h) {
    out->width = w;
    out->height = h;
    out->bytes.resize(luma + 2 * chroma);
  }
  PlaneView planes;
  planes.data[0] = out->bytes.data();
  planes.data[1] = out->bytes.data() + luma;
  planes.data[2] = out->bytes.data() + luma + chroma;
  planes.stride[0] = w;
  planes.stride[1] = cw;
  planes.stride[2] = cw;
  ConvertToI420(frame, planes, w, h);
}

}  // namespace km::host
