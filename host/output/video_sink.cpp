// SPDX-License-Identifier: MIT
// Encoded video and animations through libavformat and libavcodec: the codec
// and container come from the table of output formats, the pictures from
// yuv_convert. Colour is signalled in the stream and the container as it is
// converted: sRGB primaries (BT.709's) and BT.709 transfer, the BT.601
// matrix in limited range with chroma sited at the centre for 4:2:0, and
// RGB in full range for the RGB codecs.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include "host/common/host_error.h"
#include "host/output/atomic_file.h"
#include "host/output/frame_sinks.h"
#include "host/output/yuv_convert.h"
#include "host/pipeline/worker_pool.h"

namespace km::host {
namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = "";
  av_strerror(code, text, sizeof text);
  return text;
}

AVPixelFormat PixelFormatOf(PictureLayout layout) {
  switch (layout) {
    case PictureLayout::Yuv420:
      return AV_PIX_FMT_YUV420P;
    case PictureLayout::Bgr0:
      return AV_PIX_FMT_0RGB32;  // the words as they are, top byte unused
    case PictureLayout::Bgra:
      return AV_PIX_FMT_RGB32;  // the words, top byte opacity
    case PictureLayout::Rgb24:
      return AV_PIX_FMT_RGB24;
  }
  return AV_PIX_FMT_NONE;
}

class Dictionary {
 public:
  Dictionary() = default;
  ~Dictionary() { av_dict_free(&entries_); }
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;
  void Set(const char* key, const std::string& value) {
    av_dict_set(&entries_, key, value.c_str(), 0);
  }
  AVDictionary** get() { return &entries_; }
  // The first entry nobody took, or empty.
  std::string Left() const {
    const AVDictionaryEntry* e = av_dict_get(entries_, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    return e == nullptr ? std::string() : e->key;
  }

 private:
  AVDictionary* entries_ = nullptr;
};

// libavformat writes through these into the output's stream: the file that
// appears whole or not at all.
int WriteToStream(void* opaque, std::uint8_t* bytes, int size) {
  auto* stream = static_cast<std::FILE*>(opaque);
  if (std::fwrite(bytes, 1, static_cast<std::size_t>(size), stream) !=
      static_cast<std::size_t>(size)) {
    return AVERROR(errno != 0 ? errno : EIO);
  }
  return size;
}

std::int64_t SeekInStream(void* opaque, std::int64_t offset, int whence) {
  auto* stream = static_cast<std::FILE*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) {
    const off_t here = ftello(stream);
    if (here < 0 || fseeko(stream, 0, SEEK_END) != 0) return AVERROR(errno);
    const off_t size = ftello(stream);
    if (fseeko(stream, here, SEEK_SET) != 0) return AVERROR(errno);
    return size;
  }
  if (fseeko(stream, static_cast<off_t>(offset), whence) != 0) return AVERROR(errno);
  return ftello(stream);
}

// Frames reach the encoder thread at most this many at a time; the encoders
// keep their own look-ahead besides.
constexpr std::size_t QueuedFrames = 4;

class LibavEncoder {
 public:
  LibavEncoder(const SinkSettings& s, EncodedSize size, std::FILE* out)
      : name_(s.target.path), codecSpec_(*s.codec), width_(size.width), height_(size.height) {
    // The encoders' notes (x264's settings, libvpx's warnings) are not for
    // the user's terminal; errors still show.
    av_log_set_level(AV_LOG_ERROR);
    // SVT-AV1 prints its settings itself, through its own log, unless told
    // otherwise by SVT_LOG (1 is errors only); a value the user set stays.
    setenv("SVT_LOG", "1", 0);
    const OutputFormat& format = *s.target.format;
    Check(avformat_alloc_output_context2(&owned_.format, nullptr, format.muxer, name_.c_str()),
          "cannot set up the container");
    const AVCodec* codec = avcodec_find_encoder_by_name(codecSpec_.encoder);
    if (codec == nullptr) {
      throw HostError(name_ + ": this system's libavcodec has no " + codecSpec_.encoder +
                      " encoder (install a full FFmpeg build, or choose another --codec)");
    }
    owned_.codec = avcodec_alloc_context3(codec);
    owned_.packet = av_packet_alloc();
    owned_.frame = av_frame_alloc();
    if (owned_.codec == nullptr || owned_.packet == nullptr || owned_.frame == nullptr)
      throw HostError(name_ + ": out of memory");
    owned_.codec->width = width_;
    owned_.codec->height = height_;
    owned_.codec->pix_fmt = PixelFormatOf(codecSpec_.layout);
    owned_.codec->time_base = AVRational{s.rate.den, s.rate.num};
    owned_.codec->framerate = AVRational{s.rate.num, s.rate.den};
    owned_.codec->sample_aspect_ratio = AVRational{1, 1};
    owned_.codec->thread_count = static_cast<int>(s.jobs);
    owned_.codec->color_primaries = AVCOL_PRI_BT709;
    if (codecSpec_.layout == PictureLayout::Yuv420) {
      owned_.codec->color_trc = AVCOL_TRC_BT709;
      owned_.codec->colorspace = AVCOL_SPC_SMPTE170M;
      owned_.codec->color_range = AVCOL_RANGE_MPEG;
      owned_.codec->chroma_sample_location = AVCHROMA_LOC_CENTER;
    } else {
      owned_.codec->color_trc = AVCOL_TRC_IEC61966_2_1;
      owned_.codec->colorspace = AVCOL_SPC_RGB;
      owned_.codec->color_range = AVCOL_RANGE_JPEG;
    }
    if ((owned_.format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
      owned_.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    Dictionary options;
    SetCodecOptions(s, &options);
    Check(avcodec_open2(owned_.codec, codec, options.get()),
          std::string("cannot start ") + codecSpec_.encoder);
    if (!options.Left().empty()) {
      throw HostError(name_ + ": " + codecSpec_.encoder + " does not take the option " +
                      options.Left());
    }

    stream_ = avformat_new_stream(owned_.format, nullptr);
    if (stream_ == nullptr) throw HostError(name_ + ": out of memory");
    Check(avcodec_parameters_from_context(stream_->codecpar, owned_.codec),
          "cannot describe the stream");
    stream_->time_base = owned_.codec->time_base;
    stream_->avg_frame_rate = owned_.codec->framerate;
    stream_->r_frame_rate = owned_.codec->framerate;

    constexpr int IoBufferSize = 1 << 16;
    auto* ioBuffer = static_cast<std::uint8_t*>(av_malloc(IoBufferSize));
    owned_.io = ioBuffer == nullptr ? nullptr
                                    : avio_alloc_context(ioBuffer, IoBufferSize, 1, out, nullptr,
                                                         WriteToStream, SeekInStream);
    if (owned_.io == nullptr) {
      av_free(ioBuffer);
      throw HostError(name_ + ": out of memory");
    }
    owned_.format->pb = owned_.io;
    Dictionary muxing;
    if (std::strcmp(format.muxer, "mp4") == 0) muxing.Set("movflags", "+write_colr");
    if (std::strcmp(format.muxer, "webp") == 0) muxing.Set("loop", "0");  // loop forever, as GIF
    if (std::strcmp(format.muxer, "apng") == 0) muxing.Set("plays", "0");
    Check(avformat_write_header(owned_.format, muxing.get()), "cannot write the header");
  }

  LibavEncoder(const LibavEncoder&) = delete;
  LibavEncoder& operator=(const LibavEncoder&) = delete;

  // Converts the picture into the encoder's layout and encodes it.
  void Encode(const FrameBuffer& buffer) {
    PreparePicture();
    PlaneView planes;
    for (int i = 0; i < 3; ++i) {
      planes.data[i] = owned_.frame->data[i];
      planes.stride[i] = owned_.frame->linesize[i];
    }
    switch (codecSpec_.layout) {
      case PictureLayout::Yuv420:
        ConvertToI420(buffer, planes, width_, height_);
        break;
      case PictureLayout::Bgr0:
        CopyWords(buffer, planes.data[0], planes.stride[0]);
        break;
      case PictureLayout::Bgra:
        ConvertToOpaqueBgra(buffer, planes.data[0], planes.stride[0]);
        break;
      case PictureLayout::Rgb24:
        ConvertToRgb24(buffer, planes.data[0], planes.stride[0]);
        break;
    }
    owned_.frame->pts = next_++;
    Send(owned_.frame);
  }

  // Flushes the encoder and completes the container.
  void Finish() {
    Send(nullptr);
    Check(av_write_trailer(owned_.format), "cannot finish the file");
    avio_flush(owned_.io);
    if (owned_.io->error < 0) Check(owned_.io->error, "write failed");
  }

 private:
  void SetCodecOptions(const SinkSettings& s, Dictionary* options) const {
    const std::string encoder = codecSpec_.encoder;
    const bool lossy =
        codecSpec_.takesQuality() && (s.quality || !codecSpec_.losslessUnlessQuality);
    const std::string quality = std::to_string(s.quality.value_or(codecSpec_.qualityDefault));
    if (encoder == "libx264") {
      options->Set("crf", quality);
      // x264 keeps about 20 MB a thread and 8 MB a look-ahead frame of
      // 1080p pictures: its defaults (every core, 40 frames) took 790 MB at
      // 1080p on 15 cores. Eight threads and 15 frames took 450 MB, as fast
      // within the noise; larger pictures get fewer threads.
      constexpr double FullHdPixels = 1920.0 * 1080.0;
      const double pixels = static_cast<double>(width_) * height_;
      const int byMemory = static_cast<int>(std::max(1.0, 8.0 * FullHdPixels / pixels));
      owned_.codec->thread_count = std::min({owned_.codec->thread_count, 8, byMemory});
      options->Set("rc-lookahead", "15");
    } else if (encoder == "libvpx-vp9") {
      // Constant quality with no bitrate cap; "good" at speed 4 is libvpx's
      // own advice for files, row threading to use the cores at any width.
      owned_.codec->bit_rate = 0;
      options->Set("crf", quality);
      options->Set("deadline", "good");
      options->Set("cpu-used", "4");
      options->Set("row-mt", "1");
    } else if (encoder == "libsvtav1") {
      options->Set("crf", quality);
      options->Set("preset", "8");
      // SVT-AV1 sizes its picture buffers by the threads it plans for, all
      // the CPUs unless told: 1.6 GB at 1080p on 15 cores, 0.4 GB with one.
      // It gets the jobs the memory plan chose, as the other encoders do.
      options->Set("svtav1-params", "lp=" + std::to_string(std::max(1, owned_.codec->thread_count)));
    } else if (encoder == "ffv1") {
      // Version 3 with slices: threaded, and every frame checksummed.
      options->Set("level", "3");
      owned_.codec->gop_size = 1;
    } else if (encoder == "libwebp_anim") {
      options->Set("lossless", lossy ? "0" : "1");
      if (lossy) options->Set("quality", quality);
    }
  }

  // The picture's planes, reused from frame to frame unless the encoder still
  // holds them (an encoder that keeps a reference makes them read-only).
  void PreparePicture() {
    if (owned_.frame->data[0] != nullptr && av_frame_is_writable(owned_.frame) != 0) return;
    av_frame_unref(owned_.frame);
    owned_.frame->format = PixelFormatOf(codecSpec_.layout);
    owned_.frame->width = width_;
    owned_.frame->height = height_;
    Check(av_frame_get_buffer(owned_.frame, 0), "out of memory");
    owned_.frame->color_primaries = owned_.codec->color_primaries;
    owned_.frame->color_trc = owned_.codec->color_trc;
    owned_.frame->colorspace = owned_.codec->colorspace;
    owned_.frame->color_range = owned_.codec->color_range;
    owned_.frame->chroma_location = owned_.codec->chroma_sample_location;
  }

  void Send(const AVFrame* frame) {
    Check(avcodec_send_frame(owned_.codec, frame), "encoding failed");
    for (;;) {
      const int got = avcodec_receive_packet(owned_.codec, owned_.packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      Check(got, "encoding failed");
      if (owned_.packet->duration == 0) owned_.packet->duration = 1;
      // Durations rescaled one by one would each round the same way (APNG's
      // 1/100000 s for 1/30 s gives 3333 every frame, a drift); taken from
      // the rescaled start and end they add up exactly.
      const std::int64_t end = av_rescale_q(owned_.packet->pts + owned_.packet->duration,
                                            owned_.codec->time_base, stream_->time_base);
      av_packet_rescale_ts(owned_.packet, owned_.codec->time_base, stream_->time_base);
      owned_.packet->duration = end - owned_.packet->pts;
      owned_.packet->stream_index = stream_->index;
      Check(av_interleaved_write_frame(owned_.format, owned_.packet), "write failed");
    }
  }

  void Check(int result, const std::string& what) const {
    if (result < 0) throw HostError(name_ + ": " + what + ": " + AvError(result));
  }

  std::string name_;
  const Codec& codecSpec_;
  int width_;
  int height_;
  std::int64_t next_ = 0;
  // The libav objects, in a member of their own so that they are freed also
  // when the constructor fails half way.
  struct Owned {
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
      av_frame_free(&frame);
      av_packet_free(&packet);
      avcodec_free_context(&codec);
      if (io != nullptr) {
        av_freep(&io->buffer);
        avio_context_free(&io);
      }
      if (format != nullptr) format->pb = nullptr;
      avformat_free_context(format);
    }
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVIOContext* io = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
  };
  Owned owned_;
  AVStream* stream_ = nullptr;  // belongs to the format context
};

// Frames are converted and encoded in order on one thread of their own (the
// encoders thread themselves: x264's frame threads, libvpx's rows, FFV1's
// slices), so the render thread goes on drawing. With --jobs 1 everything runs
// on the render thread.
class VideoSink : public FrameSink {
 public:
  explicit VideoSink(const SinkSettings& s)
      : file_(s.target.path),
        encoder_(s, VideoSize(s), file_.stream()),
        stage_(s.jobs > 1 ? 1 : 0, QueuedFrames, true) {}

  void Add(int, const std::shared_ptr<const FrameBuffer>& buffer) override {
    pending_.Add(stage_.Submit([this, buffer] { encoder_.Encode(*buffer); }));
  }

  void Finish(const FrameBuffer&) override {
    pending_.Wait();
    encoder_.Finish();
    file_.Commit();
  }

 private:
  AtomicFile file_;
  LibavEncoder encoder_;
  WorkerPool stage_;
  PendingTasks pending_;
};

}  // namespace

std::unique_ptr<FrameSink> MakeVideoSink(const SinkSettings& settings) {
  return std::make_unique<VideoSink>(settings);
}

}  // namespace km::host
