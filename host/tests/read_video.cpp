// SPDX-License-Identifier: MIT
// Readers for the encoded outputs: libavformat/libavcodec for video and
// APNG, libwebp's demuxer for animated WebP, and a PNG chunk lister.
#include <png.h>
#include <webp/demux.h>

#include <cmath>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "host/tests/read_back.h"
#include "tests/support/limits.h"

namespace km::host::test {
namespace {

// Decodes encoded files into RGB pictures with their stream properties, lists PNG chunks and
// scores how close two pictures are. ReadVideo pulls packets from the container, feeds them to the
// decoder and passes each frame that comes out to ToPicture; the small deleters release the FFmpeg
// objects on return or throw. ReadWebp and ReadPngChunks instead load the whole file first and
// work on those bytes.
std::string Name(const char* name) { return name != nullptr ? name : "unknown"; }

// FFmpeg's free functions take the address of a pointer so they can null it. In these deleters
// that is the by-value parameter, so only the local copy is nulled.
struct FormatClose {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Converts at the frame's own size, so only the pixel format changes, apart from the upsampling of
// any reduced chroma. The scaler is made and freed in each call, which lets frames differ in size
// or format.
Picture ToPicture(const AVFrame* frame) {
  const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
  SwsContext* scaler = sws_getContext(
      frame->width, frame->height, format, frame->width, frame->height, AV_PIX_FMT_RGB24,
      SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  if (scaler == nullptr) throw std::runtime_error("no conversion to RGB");
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  // RGB frames such as bgr0 have no YUV matrix to undo, so the scaler's defaults stand for them.
  if ((desc->flags & AV_PIX_FMT_FLAG_RGB) == 0) {
    // The matrix and range the stream declares.
    const int matrix = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    const int* coefficients = sws_getCoefficients(matrix);
    // The source range is 1 for full and 0 for limited or undeclared; the RGB side is always full.
    // Brightness 0 with contrast and saturation 1 << 16, which is 1.0 in 16.16 fixed point, leaves
    // the picture unadjusted.
    sws_setColorspaceDetails(scaler, coefficients, frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                             coefficients, 1, 0, 1 << 16, 1 << 16);
  }
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(frame->width) *
                                static_cast<std::size_t>(frame->height) * 3);
  std::uint8_t* out[1] = {rgb.data()};
  // Rows are packed without padding, which is what lets the loop below find pixel i at byte 3 * i.
  const int outStride[1] = {frame->width * 3};
  sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, out, outStride);
  sws_freeContext(scaler);
  Picture picture;
  picture.width = frame->width;
  picture.height = frame->height;
  picture.pixels.resize(rgb.size() / 3);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    picture.pixels[i] =
        (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
  }
  return picture;
}

}  // namespace

DecodedVideo ReadVideo(const std::string& path) {
  AVFormatContext* rawFormat = nullptr;
  if (avformat_open_input(&rawFormat, path.c_str(), nullptr, nullptr) < 0) {
    throw std::runtime_error(path + ": libavformat cannot open it");
  }
  // Ownership starts only after a successful open, since avformat_open_input frees the context
  // itself when it fails.
  std::unique_ptr<AVFormatContext, FormatClose> format(rawFormat);
  if (avformat_find_stream_info(format.get(), nullptr) < 0 || format->nb_streams != 1) {
    throw std::runtime_error(path + ": expected one stream");
  }
  const AVStream* stream = format->streams[0];
  const AVCodecParameters* par = stream->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
  if (decoder == nullptr) throw std::runtime_error(path + ": no decoder");
  std::unique_ptr<AVCodecContext, CodecFree> codec(avcodec_alloc_context3(decoder));
  // The stream's parameters must be in the context before it is opened, because they carry setup
  // data some decoders need.
  avcodec_parameters_to_context(codec.get(), par);
  if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
    throw std::runtime_error(path + ": decoder");

  DecodedVideo video;
  video.codec = Name(avcodec_get_name(par->codec_id));
  video.pixelFormat = Name(av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format)));
  video.width = par->width;
  video.height = par->height;
  video.rateNum = stream->avg_frame_rate.num;
  video.rateDen = stream->avg_frame_rate.den;
  video.primaries = Name(av_color_primaries_name(par->color_primaries));
  video.transfer = Name(av_color_transfer_name(par->color_trc));
  video.matrix = Name(av_color_space_name(par->color_space));
  video.range = Name(av_color_range_name(par->color_range));
  video.chromaSite = Name(av_chroma_location_name(par->chroma_location));

  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  // Takes every frame the decoder has ready. A packet may yield none or several, so the loop runs
  // until the decoder returns something other than success.
  auto drain = [&] {
    while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
      video.frames.push_back(ToPicture(frame.get()));
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    if (avcodec_send_packet(codec.get(), packet.get()) < 0) {
      throw std::runtime_error(path + ": a packet does not decode");
    }
    // The decoder keeps its own reference to the data, so the packet can be released for the next
    // read.
    av_packet_unref(packet.get());
    // Emptying the decoder after each packet keeps it ready to accept the next one.
    drain();
  }
  // A null packet marks the end of input and makes the decoder release frames it held back, for
  // example for reordering; without it the last frames could be missing.
  avcodec_send_packet(codec.get(), nullptr);
  drain();
  return video;
}

WebpAnimation ReadWebp(const std::string& path) {
  const std::string bytes = ReadFile(path);
  // The decoder reads straight from bytes without copying, so bytes must outlive it.
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (decoder == nullptr) throw std::runtime_error(path + ": not an animated WebP");
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  WebpAnimation animation;
  animation.width = static_cast<int>(info.canvas_width);
  animation.height = static_cast<int>(info.canvas_height);
  animation.loops = static_cast<int>(info.loop_count);
  while (WebPAnimDecoderHasMoreFrames(decoder) != 0) {
    // The canvas belongs to the decoder and is overwritten by the next call, so its pixels are
    // copied out in this iteration.
    std::uint8_t* rgba = nullptr;
    int timestamp = 0;
    if (WebPAnimDecoderGetNext(decoder, &rgba, &timestamp) == 0) {
      WebPAnimDecoderDelete(decoder);
      throw std::runtime_error(path + ": a frame does not decode");
    }
    Picture picture;
    picture.width = animation.width;
    picture.height = animation.height;
    picture.pixels.resize(static_cast<std::size_t>(animation.width) *
                          static_cast<std::size_t>(animation.height));
    // Four bytes a pixel come in, and the alpha byte is dropped without blending.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
      picture.pixels[i] = (std::uint32_t{rgba[4 * i]} << 16) |
                          (std::uint32_t{rgba[4 * i + 1]} << 8) | rgba[4 * i + 2];
    }
    animation.frames.push_back(std::move(picture));
    animation.endMs.push_back(timestamp);
  }
  WebPAnimDecoderDelete(decoder);
  return animation;
}

// Pictures of different size score 0 dB, the same as black against white, so a threshold test
// fails on them. If every channel is off by 1, the mean square is 1 and the result is 10 *
// log10(65025), about 48.1 dB.
double Psnr(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return 0.0;
  double squares = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    for (const int shift : {16, 8, 0}) {
      const double d = static_cast<double>((a.pixels[i] >> shift) & 0xFF) -
                       static_cast<double>((b.pixels[i] >> shift) & 0xFF);
      squares += d * d;
    }
  }
  // Returning here also avoids dividing by zero, both for equal pictures and for two empty ones.
  if (squares == 0) return km::test::Inf;
  const double mean = squares / (3.0 * static_cast<double>(a.pixels.size()));
  return 10.0 * std::log10(255.0 * 255.0 / mean);
}

PngChunks ReadPngChunks(const std::string& path) {
  const std::string bytes = ReadFile(path);
  PngChunks chunks;
  // Signature, then length, type, data and CRC for each chunk.
  std::size_t at = 8;
  // A chunk's length and type take eight bytes; anything shorter at the end is ignored.
  while (at + 8 <= bytes.size()) {
    const auto byte = [&](std::size_t i) {
      // Going through unsigned char keeps bytes above 0x7F from being sign-extended and spoiling
      // the length.
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    const std::size_t length =
        (byte(at) << 24) | (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
    const std::string type = bytes.substr(at + 4, 4);
    if (type == "tEXt") {
      std::string text = bytes.substr(at + 8, length);
      // The first zero byte separates keyword from text.
      const std::size_t zero = text.find('\0');
      if (zero != std::string::npos) text[zero] = '=';
      chunks.texts.push_back(text);
    }
    if (type == "sRGB") chunks.srgb = true;
    // The 12 covers length, type and CRC, and the CRC is not checked. An IHDR of 13 data bytes at
    // offset 8 moves on to 8 + 12 + 13 = 33.
    at += 12 + length;
  }
  return chunks;
}

}  // namespace km::host::test
