#include "host/frame_sinks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <deque>
#include <future>
#include <chrono>

#include "host/atomic_file.h"
#include "host/contact_sheet.h"
#include "host/gif_writer.h"
#include "host/host_error.h"
#include "host/image.h"
#include "host/png_io.h"
#include "host/worker_pool.h"
#include "host/y4m_writer.h"

namespace kmhost {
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
  explicit LastFramePng(const std::string& path) : file_(path) {}
  void Add(int, const std::shared_ptr<const FrameBuffer>&) override {}
  void Finish(const FrameBuffer& buffer) override {
    WritePng(file_.stream(), CopyPicture(buffer), file_.path());
    file_.Commit();
  }

 private:
  AtomicFile file_;
};

class SheetPng : public FrameSink {
 public:
  SheetPng(const std::string& path, int width, int height, int frames)
      : file_(path), sheet_(width, height, frames) {}
  void Add(int frame, const std::shared_ptr<const FrameBuffer>& buffer) override {
    sheet_.Add(frame, *buffer);
  }
  void Finish(const FrameBuffer&) override {
    WritePng(file_.stream(), sheet_.sheet(), file_.path());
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
  PngSequence(std::string pattern, unsigned jobs)
      : pattern_(std::move(pattern)), pool_(EncoderThreads(jobs), QueuedPerWorker * EncoderThreads(jobs)) {
    PrepareSequenceDirectory(FramePath(pattern_, 1));
  }

  void Add(int frame, const std::shared_ptr<const FrameBuffer>& buffer) override {
    // Once a frame has failed (a full disk), the later ones are not written.
    pending_.push_back(pool_.Submit([path = FramePath(pattern_, frame), buffer, failed = failed_] {
      if (failed->load()) return;
      try {
        WritePngFile(path, CopyPicture(*buffer));
      } catch (...) {
        failed->store(true);
        throw;
      }
    }));
    // Reports a failed frame (a missing directory, a full disk) promptly.
    while (!pending_.empty() &&
           pending_.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      pending_.front().get();
      pending_.pop_front();
    }
  }

  void Finish(const FrameBuffer&) override {
    while (!pending_.empty()) {
      pending_.front().get();
      pending_.pop_front();
    }
  }

 private:
  std::string pattern_;
  std::shared_ptr<std::atomic<bool>> failed_ = std::make_shared<std::atomic<bool>>(false);
  WorkerPool pool_;
  std::deque<std::future<void>> pending_;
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
  AnimatedGif(const std::string& path, int width, int height, int fps, unsigned jobs)
      : file_(path),
        writer_(file_.stream(), width, height, DelayFor(fps), path),
        encoder_(jobs) {}

  // GIF counts time in hundredths of a second, and many viewers slow down
  // anything under 2 to 10: 60 fps is shown at 50.
  static int DelayFor(int fps) {
    const int delay = (100 + fps / 2) / fps;
    return delay < 2 ? 2 : delay;
  }

  void Add(int, const std::shared_ptr<const FrameBuffer>& buffer) override {
    encoder_.Add(
        buffer, [](const FrameBuffer& frame) { return QuantiseFrame(CopyPicture(frame)); },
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

// The colour conversion, the slow part, runs on the encoder threads; frames
// are written on the render thread in order.
class Y4mStdout : public FrameSink {
 public:
  Y4mStdout(int width, int height, int fps, unsigned jobs)
      : writer_(Prepare(), width, height, fps), encoder_(jobs) {}

  void Add(int, const std::shared_ptr<const FrameBuffer>& buffer) override {
    encoder_.Add(buffer, ConvertToYuv420,
                 [this](const std::vector<std::uint8_t>& planes) { Write(planes); });
  }

  void Finish(const FrameBuffer&) override {
    encoder_.Drain([this](const std::vector<std::uint8_t>& planes) { Write(planes); });
    writer_.Finish();
  }

 private:
  void Write(const std::vector<std::uint8_t>& planes) { writer_.AddFrame(planes); }

  static std::FILE* Prepare() {
    if (isatty(STDOUT_FILENO) == 1) {
      throw HostError(
          "-o -: standard output is a terminal; pipe the video into a program, for example "
          "| ffmpeg -i - out.mp4");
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

  Y4mWriter writer_;
  OrderedEncoder<std::vector<std::uint8_t>> encoder_;
};

}  // namespace

// Measured peaks (GNU time's maximum resident size) over the jobs: a GIF
// job holds about nine frames' worth (the copy, libimagequant's histogram
// and remapping, the frames queued for it), a PNG job three and a half, a
// video job three. A single PNG holds the frame, its copy and the RGB rows;
// a sheet the frame and the small sheet.
MemoryCost SinkMemoryCost(const SinkSettings& s) {
  switch (s.target.kind) {
    case OutputKind::Png:
      return s.sheet ? MemoryCost{1.5, 0.0} : MemoryCost{3.0, 0.0};
    case OutputKind::PngSequence:
      return {1.0, 3.5};
    case OutputKind::Gif:
      return {2.0, 9.0};
    case OutputKind::Y4mStdout:
      return {1.0, 3.0};
  }
  return {4.0, 9.0};
}

std::unique_ptr<FrameSink> MakeSink(const SinkSettings& settings) {
  const SinkSettings& s = settings;
  switch (s.target.kind) {
    case OutputKind::Png:
      if (s.sheet) return std::make_unique<SheetPng>(s.target.path, s.width, s.height, s.frames);
      return std::make_unique<LastFramePng>(s.target.path);
    case OutputKind::PngSequence:
      return std::make_unique<PngSequence>(s.target.path, s.jobs);
    case OutputKind::Gif:
      return std::make_unique<AnimatedGif>(s.target.path, s.width, s.height, s.fps, s.jobs);
    case OutputKind::Y4mStdout:
      return std::make_unique<Y4mStdout>(s.width, s.height, s.fps, s.jobs);
  }
  throw HostError("unknown output kind");
}

}  // namespace kmhost
