// SPDX-License-Identifier: MIT
#include "host/output/frame_sinks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <future>
#include <optional>

#include "host/common/host_error.h"
#include "host/common/image.h"
#include "host/output/atomic_file.h"
#include "host/output/contact_sheet.h"
#include "host/output/encoder_memory.h"
#include "host/output/gif_writer.h"
#include "host/output/png_io.h"
#include "host/output/stale_temporaries.h"
#include "host/output/y4m_writer.h"
#include "host/output/yuv_convert.h"
#include "host/pipeline/worker_pool.h"

namespace km::host {
namespace {

// Frames waiting for an encoder, per encoder thread: enough to keep every
// thread busy, few enough that memory stays a handful of frames.
constexpr std::size_t QueuedPerWorker = 2;

// --jobs counts the render thread too; the rest are encoder threads, and one
// job in all means encoding on the render thread itself.
unsigned EncoderThreads(unsigned jobs) { return jobs > 1 ? jobs - 1 : 0; }

// The file is opened before the first frame, so a bad path fails at once,
// and written when the run is over.
class LastFramePng : public FrameSink {
 public:
  LastFramePng(const std::string& path, int frames) : file_(path), frames_(frames) {}
  void Add(int, const std::shared_ptr<const FrameBuffer>&) override {}
  void Finish(const FrameBuffer& buffer) override {
    WritePng(file_.stream(), buffer, file_.path(), {seed_, std::to_string(frames_)});
    file_.Commit();
  }

 private:
  AtomicFile file_;
  int frames_;
};

class SheetPng : public FrameSink {
 public:
  SheetPng(const std::string& path, int width, int height, int frames)
      : file_(path), sheet_(width, height, frames) {}
  void Add(int frame, const std::shared_ptr<const FrameBuffer>& buffer) override {
    sheet_.Add(frame, *buffer);
  }
  void Finish(const FrameBuffer&) override {
    WritePng(file_.stream(), sheet_.sheet(), file_.path(), {seed_, sheet_.FrameList()});
    file_.Commit();
  }

 private:
  AtomicFile file_;
  ContactSheet sheet_;
};

// One PNG a frame, compressed on the encoder threads while the render thread
// goes on drawing.
class PngSequence : public FrameSink {
 public:
  PngSequence(std::string pattern, long long startNumber, unsigned jobs)
      : pattern_(std::move(pattern)),
        startNumber_(startNumber),
        pool_(EncoderThreads(jobs), QueuedPerWorker * EncoderThreads(jobs)) {
    PrepareSequenceDirectory(FramePath(pattern_, startNumber_));
    // What a killed run into the same directory left half done.
    RemoveStaleFrameFiles(pattern_);
  }

  void Add(int frame, const std::shared_ptr<const FrameBuffer>& buffer) override {
    const long long number = startNumber_ + frame - 1;
    // Once a frame has failed (a full disk), the later ones are not written.
    pending_.Add(pool_.Submit([path = FramePath(pattern_, number), buffer,
                               text = PngText{seed_, std::to_string(frame)}, failed = failed_] {
      if (failed->load()) return;
      try {
        WritePngFile(path, *buffer, text);
      } catch (...) {
        failed->store(true);
        throw;
      }
    }));
  }

  void Finish(const FrameBuffer&) override { pending_.Wait(); }

 private:
  std::string pattern_;
  long long startNumber_;
  std::shared_ptr<std::atomic<bool>> failed_ = std::make_shared<std::atomic<bool>>(false);
  WorkerPool pool_;
  PendingTasks pending_;
};

// Frames encoded on the encoder threads and handed back in frame order: the
// slow step (colour quantisation, colour conversion) runs in parallel while
// the file or stream is written on the render thread, one frame after the
// other. Encode and Emit are callables: Encode(FrameBuffer) -> Encoded on a worker,
// Emit(Encoded) on the render thread.
template <typename Encoded>
class OrderedEncoder {
 public:
  explicit OrderedEncoder(unsigned jobs)
      : pool_(EncoderThreads(jobs), QueuedPerWorker * EncoderThreads(jobs)),
        window_(QueuedPerWorker * EncoderThreads(jobs) + jobs) {}

  template <typename Encode, typename Emit>
  void Add(const std::shared_ptr<const FrameBuffer>& buffer, Encode encode, Emit emit) {
    pending_.push_back(pool_.Submit([buffer, encode] { return encode(*buffer); }));
    while (!pending_.empty() &&
           (pending_.size() > window_ ||
            pending_.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
      EmitFront(emit);
    }
  }

  template <typename Emit>
  void Drain(Emit emit) {
    while (!pending_.empty()) EmitFront(emit);
  }

 private:
  template <typename Emit>
  void EmitFront(Emit emit) {
    const Encoded encoded = pending_.front().get();
    pending_.pop_front();
    emit(encoded);
  }

  WorkerPool pool_;
  std::size_t window_;
  std::deque<std::future<Encoded>> pending_;
};

// Colour quantisation, the slow part, runs on the encoder threads; the file
// is written on the render thread in frame order.
class AnimatedGif : public FrameSink {
 public:
  AnimatedGif(const std::string& path, int width, int height, FrameRate rate, unsigned jobs)
      : file_(path),
        writer_(file_.stream(), width, height, rate, path),
        encoder_(jobs) {}

  void Add(int, const std::shared_ptr<const FrameBuffer>& buffer) override {
    encoder_.Add(
        buffer, [](const FrameBuffer& frame) { return QuantiseFrame(frame); },
        [this](const PalettedFrame& f) { Write(f); });
  }

  void Finish(const FrameBuffer&) override {
    encoder_.Drain([this](const PalettedFrame& f) { Write(f); });
    writer_.Finish();
    file_.Commit();
  }

 private:
  void Write(const PalettedFrame& frame) { writer_.AddFrame(frame); }

  AtomicFile file_;
  GifWriter writer_;
  OrderedEncoder<PalettedFrame> encoder_;
};

// YUV4MPEG2 to a file or standard output. The colour conversion runs on the
// encoder threads into planes that are reused once written; frames are
// written on the render thread in order.
class Y4mSink : public FrameSink {
 public:
  using Planes = std::shared_ptr<PackedYuv420>;

  // path empty: standard output.
  Y4mSink(const std::string& path, int width, int height, FrameRate rate, unsigned jobs)
      : file_(path.empty() ? std::nullopt : std::make_optional<AtomicFile>(path)),
        writer_(file_ ? file_->stream() : PrepareStdout(), width, height, rate,
                path.empty() ? "standard output" : path),
        encoder_(jobs) {}

  void Add(int, const std::shared_ptr<const FrameBuffer>& buffer) override {
    encoder_.Add(
        buffer,
        [this](const FrameBuffer& frame) {
          Planes planes = recycler_.Acquire();
          ConvertToPackedYuv420(frame, planes.get());
          return planes;
        },
        [this](const Planes& planes) { writer_.AddFrame(*planes); });
  }

  void Finish(const FrameBuffer&) override {
    encoder_.Drain([this](const Planes& planes) { writer_.AddFrame(*planes); });
    writer_.Finish();
    if (file_) file_->Commit();
  }

 private:
  static std::FILE* PrepareStdout() {
    if (isatty(STDOUT_FILENO) == 1) {
      throw HostError(
          "-o -: standard output is a terminal; pipe the video into a program, for example "
          "| ffmpeg -i - out.mp4, or write a file such as -o out.mp4");
    }
    // A reader that goes away early gets a write error reported, not a
    // silent SIGPIPE death.
    std::signal(SIGPIPE, SIG_IGN);
#if defined(F_SETPIPE_SZ)
    // A frame is megabytes; a larger pipe lets the reader take it in fewer
    // wake-ups. Best effort: the default size works, only slower.
    (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
#endif
    static char buffer[1 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    return stdout;
  }

  Recycler<PackedYuv420> recycler_;
  std::optional<AtomicFile> file_;
  Y4mWriter writer_;
  OrderedEncoder<Planes> encoder_;
};

}  // namespace

MemoryCost SinkMemoryCost(const SinkSettings& s) {
  const char* name = "png";
  switch (s.target.kind()) {
    case OutputKind::Png: name = "png"; break;
    case OutputKind::PngSequence: name = "png sequence"; break;
    case OutputKind::Gif: name = "gif"; break;
    case OutputKind::Y4m: name = "y4m"; break;
    case OutputKind::Video: name = s.codec != nullptr ? s.codec->encoder : ""; break;
  }
  return EncoderMemoryCost(name, s.width, s.height, s.frames);
}

EncodedSize VideoSize(const SinkSettings& s) {
  EncodedSize size{s.width, s.height};
  if (s.codec == nullptr || !s.codec->needsEvenSize()) return size;
  if (s.width % 2 == 0 && s.height % 2 == 0) return size;
  if (!s.pad) {
    throw UsageError(
        "-o " + s.target.path + ": " + s.codec->writes + " takes even sizes only, and " +
        std::to_string(s.width) + "x" + std::to_string(s.height) + " is odd; use --size " +
        std::to_string((s.width + 1) & ~1) + "x" + std::to_string((s.height + 1) & ~1) +
        ", or --pad to add a copy of the last column or row");
  }
  size.width += s.width % 2;
  size.height += s.height % 2;
  return size;
}

std::unique_ptr<FrameSink> MakeSink(const SinkSettings& settings) {
  (void)VideoSize(settings);
  return settings.target.format->make(settings);
}

std::unique_ptr<FrameSink> MakeStillPngSink(const SinkSettings& s) {
  if (s.sheet) return std::make_unique<SheetPng>(s.target.path, s.width, s.height, s.frames);
  return std::make_unique<LastFramePng>(s.target.path, s.frames);
}

std::unique_ptr<FrameSink> MakePngSequenceSink(const SinkSettings& s) {
  return std::make_unique<PngSequence>(s.target.path, s.startNumber, s.jobs);
}

std::unique_ptr<FrameSink> MakeGifSink(const SinkSettings& s) {
  return std::make_unique<AnimatedGif>(s.target.path, s.width, s.height, s.rate, s.jobs);
}

std::unique_ptr<FrameSink> MakeY4mSink(const SinkSettings& s) {
  return std::make_unique<Y4mSink>(s.target.format->toStdout ? std::string() : s.target.path,
                                   s.width, s.height, s.rate, s.jobs);
}

}  // namespace km::host
