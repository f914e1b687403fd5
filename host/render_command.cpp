// SPDX-License-Identifier: MIT
// kaleidomist render [options] -o OUT: init once, render once per frame into
// a host-owned buffer, and write the frames out.
#include <atomic>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "host/common_options.h"
#include "host/commands.h"
#include "host/frame_rate.h"
#include "host/frame_sinks.h"
#include "host/gif_writer.h"
#include "host/host_error.h"
#include "host/interrupt.h"
#include "host/memory_budget.h"
#include "host/progress.h"
#include "host/visual.h"
#include "host/worker_pool.h"

namespace km::host {
namespace {

// Two seconds at 60 frames a second: particles live 100 frames, so the
// fountain is full by the last one.
constexpr int DefaultFrames = 120;
constexpr int MaxFrames = 1000000;

struct RenderOptions {
  std::string output;
  std::string size = "640x480";
  int pitch = 0;
  int frames = DefaultFrames;
  std::string duration;
  std::string fps = "60";
  std::string codec;
  int quality = 0;
  bool pad = false;
  long long startNumber = 1;
  std::string jobs = "auto";
  bool sheet = false;
  std::string memory;
  std::string progress = "auto";
  bool quiet = false;
  bool verbose = false;
  bool noOverwrite = false;
  SourceOptions source;
  FillOptions fill;
  CLI::Option* sizeOption = nullptr;
  CLI::Option* pitchOption = nullptr;
  CLI::Option* qualityOption = nullptr;
  CLI::Option* startNumberOption = nullptr;
};

// Checks what the format's table entry says it takes: the sheet, the codec,
// the quality and the start number.
void CheckAgainstFormat(const RenderOptions& o, SinkSettings* settings) {
  const OutputFormat& format = *settings->target.format;
  if (o.sheet && !format.takesSheet) {
    throw UsageError("--sheet writes one PNG: give -o a file ending in .png");
  }
  if (o.startNumberOption->count() > 0 && format.kind != OutputKind::PngSequence) {
    throw UsageError("--start-number numbers the files of a %d pattern such as frames/f%05d.png");
  }
  if (format.codecs.empty()) {
    if (!o.codec.empty()) settings->codec = &format.ChooseCodec(o.codec);  // throws
    if (o.qualityOption->count() > 0) {
      throw UsageError(std::string("--quality applies to encoded video and animations; ") +
                       format.form + " takes none");
    }
    return;
  }
  const Codec& codec = format.ChooseCodec(o.codec);
  settings->codec = &codec;
  if (o.qualityOption->count() > 0) {
    if (!codec.takesQuality()) {
      throw UsageError("--quality: " + std::string(codec.name) + " is lossless and takes none");
    }
    if (o.quality < codec.qualityLow || o.quality > codec.qualityHigh) {
      throw UsageError("--quality " + std::to_string(o.quality) + ": " + codec.name + " takes " +
                       codec.qualitySetting + " from " + std::to_string(codec.qualityLow) +
                       " to " + std::to_string(codec.qualityHigh));
    }
    settings->quality = o.quality;
  }
}

// With --no-overwrite: the first file of the run that exists already, or
// empty. A sequence checks the name of every frame it would write.
std::string ExistingOutput(const SinkSettings& s) {
  std::error_code error;
  if (s.target.format->toStdout) return {};
  if (s.target.kind() != OutputKind::PngSequence) {
    return std::filesystem::symlink_status(s.target.path, error).type() !=
                   std::filesystem::file_type::not_found
               ? s.target.path
               : std::string();
  }
  for (long long i = 0; i < s.frames; ++i) {
    const std::string path = FramePath(s.target.path, s.startNumber + i);
    if (std::filesystem::symlink_status(path, error).type() !=
        std::filesystem::file_type::not_found) {
      return path;
    }
  }
  return {};
}

unsigned ParseJobs(const std::string& text) {
  if (text == "auto") return AutoJobs();
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > 256) {
    throw UsageError("--jobs " + text + ": expected auto or a whole number from 1 to 256");
  }
  return static_cast<unsigned>(value);
}

int Render(const RenderOptions& o) {
  SinkSettings settings;
  try {
    settings.target = ParseOutputTarget(o.output);
  } catch (const UsageError&) {
    throw;
  } catch (const HostError& e) {
    throw UsageError(e.what());
  }
  const bool toStdout = settings.target.format->toStdout;
  const bool showProgress = !o.quiet && ProgressWanted(ParseProgressMode(o.progress), toStdout);
  const std::uint64_t budget = o.memory.empty() ? 0 : ParseMemorySize(o.memory);
  CheckAgainstFormat(o, &settings);
  settings.rate = ParseFrameRate(o.fps, "--fps");
  const int frames = o.duration.empty()
                         ? o.frames
                         : static_cast<int>(std::min<long long>(
                               FramesForDuration(o.duration, settings.rate), MaxFrames + 1LL));
  if (frames > MaxFrames) {
    throw UsageError("--duration " + o.duration + ": more than " + std::to_string(MaxFrames) +
                     " frames at " + settings.rate.text() + " frames a second");
  }
  Background background = OpenBackground(o.fill);
  // Without --size, a picture background sets the size.
  SurfaceSize size;
  if (o.sizeOption->count() > 0) {
    size = ParseSize(o.size, "--size");
  } else if (background.imageWidth() > 0) {
    size = {background.imageWidth(), background.imageHeight()};
  }
  const int pitch = o.pitchOption->count() > 0 ? o.pitch : size.width;
  if (pitch < size.width) {
    throw UsageError("--pitch " + std::to_string(pitch) + ": must be at least the width, " +
                    std::to_string(size.width));
  }
  CheckBufferSize(pitch, size.height);
  settings.width = size.width;
  settings.height = size.height;
  settings.frames = frames;
  settings.sheet = o.sheet;
  settings.pad = o.pad;
  settings.startNumber = o.startNumber;
  // Refuses an odd size for 4:2:0 before anything is rendered.
  (void)VideoSize(settings);
  if (o.noOverwrite) {
    const std::string existing = ExistingOutput(settings);
    if (!existing.empty()) {
      throw HostError(existing + ": exists, and --no-overwrite keeps it; remove it or leave out -n");
    }
  }
  if (toStdout && (size.width % 2 != 0 || size.height % 2 != 0) && !o.quiet) {
    std::cerr << "kaleidomist: warning: " << size.width << "x" << size.height
              << " has an odd side; most video encoders need an even width and height (such as "
              << (size.width + 1) / 2 * 2 << "x" << (size.height + 1) / 2 * 2 << ")\n";
  }
  // The jobs: as many as asked for (or CPUs), as far as the memory budget
  // goes; a frame that cannot fit the budget at all is refused now.
  MemoryCost cost = SinkMemoryCost(settings);
  cost.AddFixed(background.LoadBytes(size.width, size.height));
  CountTheProgram(&cost);
  const unsigned asked = ParseJobs(o.jobs);
  const unsigned wanted = cost.dependsOnJobs() ? asked : 1;
  const MemoryPlan plan =
      PlanMemory(cost, 4ull * static_cast<std::uint64_t>(pitch) * static_cast<std::uint64_t>(size.height),
                 wanted, budget, SystemMemoryLimit(),
                 std::to_string(size.width) + "x" + std::to_string(size.height) + " " +
                     (o.output == "-" ? std::string("video") : "-o " + o.output));
  settings.jobs = plan.jobs;
  if (o.verbose) std::cerr << DescribePlan(plan, wanted) << '\n';
  // Only once the plan has found room for it: a picture too large for the
  // budget is refused from its header alone.
  background.Load(size.width, size.height);
  WorkerPool::ReportThreadShortfall(o.verbose);

  CatchInterrupts();
  const ModuleSource source = OpenSource(o.source);
  Visual visual(source);
  // Sinks that encode on other threads keep the buffers of the frames they
  // have not finished with, so each frame is drawn into a buffer nobody else
  // holds: a free one from the ring, or a new one while all are in use (the
  // sinks' bounded queues bound how many that can be).
  std::vector<std::shared_ptr<FrameBuffer>> ring;
  auto acquire = [&]() -> std::shared_ptr<FrameBuffer> {
    for (const std::shared_ptr<FrameBuffer>& buffer : ring) {
      if (buffer.use_count() == 1) {
        // Pairs with the release in the encoder's last reference drop, so its
        // reads of the buffer happen before the next frame is drawn there.
        std::atomic_thread_fence(std::memory_order_acquire);
        return buffer;
      }
    }
    ring.push_back(std::make_shared<FrameBuffer>(size.width, size.height, pitch));
    return ring.back();
  };
  std::shared_ptr<FrameBuffer> current = acquire();
  std::unique_ptr<FrameSink> sink = MakeSink(settings);

  background.Fill(*current);
  const SeedReport seed = visual.Init();
  sink->SetSeed(std::to_string(seed.seed));
  if (!o.quiet) std::cerr << SeedLine(seed) << std::endl;
  Progress progress(frames, showProgress);
  for (int i = 1; i <= frames; ++i) {
    CheckInterrupted();
    if (i > 1) {
      // Without trails, the last frame's buffer is drawn over again when no
      // sink kept it (the ring and `current` are its only holders).
      const bool reuse = !o.fill.keep && current.use_count() == 2;
      if (reuse) std::atomic_thread_fence(std::memory_order_acquire);
      std::shared_ptr<FrameBuffer> next = reuse ? current : acquire();
      if (o.fill.keep) {
        // Trails: the next frame starts from the last one.
        if (next != current) next->CopyPictureFrom(*current);
      } else {
        background.Fill(*next);
      }
      current = std::move(next);
    }
    FrameBuffer& frame = *current;
    visual.Render(frame);
    if (const std::string warning = visual.StrayWriteWarning(frame, i); !warning.empty()) {
      progress.Finish();
      std::cerr << warning << '\n';
    }
    sink->Add(i, current);
    progress.Update(i);
  }
  CheckInterrupted();
  sink->Finish(*current);
  progress.Finish();
  // An interrupt during the final encode: files are not committed, and a
  // stream that was cut short says so.
  CheckInterrupted();
  if (!toStdout && !o.quiet) {
    std::cerr << "wrote " << o.output << " (" << frames << (frames == 1 ? " frame, " : " frames, ")
              << size.width << "x" << size.height << (o.sheet ? ", contact sheet" : "")
              << (settings.codec != nullptr ? std::string(", ") + settings.codec->name : "")
              << ")\n";
  }
  return 0;
}

}  // namespace

Command AddRenderCommand(CLI::App& program) {
  auto o = std::make_shared<RenderOptions>();
  CLI::App* app = program.add_subcommand(
      "render",
      "Drive the plug-in for a number of frames and write them out; OUT decides the format:" +
          OutputFormatsHelp());
  app->add_option("-o,--output", o->output, "Where the frames go (see above)")->required();
  o->sizeOption = app->add_option("--size", o->size,
                                  "Surface size WIDTHxHEIGHT (default 640x480, or the size of a "
                                  "--background picture)");
  o->pitchOption = app->add_option("--pitch", o->pitch,
                                   "Words from one row to the next (default: the width; at least "
                                   "the width)")
                       ->check(WholeRange(1, 2 * MaxDimension));
  CLI::Option* framesOption =
      app->add_option("--frames", o->frames, "Render calls (default 120)")
          ->check(WholeRange(1, MaxFrames));
  app->add_option("--duration", o->duration,
                  "Instead of --frames: how long the output lasts at --fps, such as 10s, 1.5s, "
                  "500ms or 2m")
      ->excludes(framesOption);
  app->add_flag("--sheet", o->sheet,
                "With FILE.png: a contact sheet of up to 16 evenly spaced frames, 4 a row, "
                "each at most 320 pixels wide and labelled with its frame number");
  app->add_option("--fps", o->fps,
                  "Frame rate of the animation or video: 60 (the default), 29.97 or 30000/1001. "
                  "GIF counts time in hundredths of a second and plays at most 50 frames a "
                  "second; below that its delays keep the average rate exact");
  app->add_option("--codec", o->codec,
                  "The video codec, where the format offers more than one:" + CodecHelp());
  o->qualityOption = app->add_option(
      "--quality", o->quality,
      "Constant quality for lossy codecs (lower is better except for WebP):" + QualityHelp());
  app->add_flag("--pad", o->pad,
                "For 4:2:0 video (H.264, VP9, AV1), which needs an even width and height: pad "
                "an odd size with a copy of the last column or row instead of refusing it");
  o->startNumberOption =
      app->add_option("--start-number", o->startNumber,
                      "The number in the first file name of a %d pattern (default 1)")
          ->check(WholeRange(0, 2147483647));
  app->add_option("--jobs", o->jobs,
                  "Threads in all, the render thread included: auto (every CPU this process "
                  "may use, after its affinity mask and CPU quota; the default) or N; 1 encodes "
                  "on the render thread. Fewer run when the memory budget needs it. GIF colours "
                  "are chosen by libimagequant at speed " +
                      std::to_string(QuantiserSpeed) + " of 10");
  app->add_option("--memory", o->memory,
                  "Memory budget for the frames in flight and the encoders, such as 512M or 2G "
                  "(default 512M, or what one frame in flight needs when that is more); it "
                  "decides the jobs, and a size that cannot fit at all is refused before any "
                  "work");
  app->add_option("--progress", o->progress,
                  "Progress bar on standard error: auto (when it is a terminal and the frames do "
                  "not go to standard output, whose reader shows its own), always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  app->add_flag("-n,--no-overwrite", o->noOverwrite,
                "Refuse, before any work, to replace an existing output (for a pattern, any of "
                "the frames' files); without it, outputs are replaced, each in one step");
  app->add_flag("-q,--quiet", o->quiet, "Print only warnings and errors: no seed line, no "
                                        "progress bar, no summary");
  app->add_flag("-v,--verbose", o->verbose,
                "Also say what the run chose: the memory budget and the jobs");
  AddFillOptions(app, o->fill);
  AddSourceOptions(app, o->source);
  return {app, [o] { return Render(*o); }};
}

}  // namespace km::host
