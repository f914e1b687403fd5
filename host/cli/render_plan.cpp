// SPDX-License-Identifier: MIT
#include "host/cli/render_plan.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "host/common/host_error.h"
#include "host/pipeline/frame_rate.h"
#include "host/pipeline/progress.h"
#include "host/pipeline/worker_pool.h"

namespace km::host {
namespace {

// Checks what the format's table entry says it takes: the sheet, the codec,
// the quality and the start number.
void CheckAgainstFormat(const RenderOptions& o, SinkSettings* settings) {
  // The target must have been parsed before this runs, since its format is dereferenced here.
  const OutputFormat& format = *settings->target.format;
  if (o.sheet && !format.takesSheet) {
    throw UsageError("--sheet writes one PNG: give -o a file ending in .png");
  }
  // Tests whether the option was typed, not its value: an explicit --start-number 1 equals the
  // default and must still be refused for other outputs.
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
    // Stored only when typed, so an empty quality means the codec's own default, and Describe can
    // tell the two apart.
    settings->quality = o.quality;
  }
}

unsigned ParseJobs(const std::string& text) {
  if (text == "auto") return AutoJobs();
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text: "8x" parses as 8 but stops at the x and is refused.
  // "-4" parses and fails the lower bound, and a number too large for int sets the error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > 256) {
    throw UsageError("--jobs " + text + ": expected auto or a whole number from 1 to 256");
  }
  return static_cast<unsigned>(value);
}

std::string SizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// With --no-overwrite: the first file of the run that exists already, or
// empty. A sequence checks the name of every frame it would write.
std::string ExistingOutput(const SinkSettings& s) {
  std::error_code error;
  // Links are not followed, so a dangling link counts as an existing output. So does a path whose
  // status cannot be read: only a clear "not found" lets the run go on, and the error code keeps
  // such failures from throwing.
  const auto exists = [&error](const std::string& path) {
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
  };
  if (s.target.format->toStdout) return {};
  if (s.target.kind() != OutputKind::PngSequence) return exists(s.target.path) ? s.target.path : "";
  // Walks the same numbers the run will use: 120 frames from 1 check 1 to 120, stopping at the
  // first file found.
  for (long long i = 0; i < s.frames; ++i) {
    const std::string path = FramePath(s.target.path, s.startNumber + i);
    if (exists(path)) return path;
  }
  return {};
}

}  // namespace

// Turns the parsed options into a complete plan or throws. The order of steps matters: the rate
// comes before the duration that needs it, the background before the size it may set, the size
// before the pitch, and the memory plan before the picture is loaded.
RenderPlan PlanRender(const RenderOptions& o) {
  RenderPlan plan;
  SinkSettings& settings = plan.sink;
  try {
    settings.target = ParseOutputTarget(o.output);
  } catch (const UsageError&) {
    // Passed on as it is, so that the handler below does not wrap it again; other host errors
    // raised for -o become usage errors.
    throw;
  } catch (const HostError& e) {
    throw UsageError(e.what());
  }
  const bool toStdout = plan.toStdout();
  plan.quiet = o.quiet;
  plan.showProgress = !o.quiet && ProgressWanted(ParseProgressMode(o.progress), toStdout);
  // Zero stands for no --memory given.
  const std::uint64_t budget = o.memory.empty() ? 0 : ParseMemorySize(o.memory);
  CheckAgainstFormat(o, &settings);
  settings.rate = ParseFrameRate(o.fps, "--fps");
  // The count is capped at one above the maximum while still a long long. A huge duration thus
  // cannot wrap in the cast to int, yet still fails the check below. A typed --frames was already
  // limited by its option.
  const int frames = o.duration.empty()
                         ? o.frames
                         : static_cast<int>(std::min<long long>(
                               FramesForDuration(o.duration, settings.rate), MaxRenderFrames + 1LL));
  if (frames > MaxRenderFrames) {
    throw UsageError("--duration " + o.duration + ": more than " + std::to_string(MaxRenderFrames) +
                     " frames at " + settings.rate.text() + " frames a second");
  }
  plan.background = OpenBackground(o.fill);
  plan.keep = o.fill.keep;
  // Without --size, a picture background sets the size.
  SurfaceSize size;
  if (o.sizeOption->count() > 0) {
    size = ParseSize(o.size, "--size");
  } else if (plan.background.imageWidth() > 0) {
    size = {plan.background.imageWidth(), plan.background.imageHeight()};
  }
  // Counted in words, not bytes. Without --pitch the rows are packed, so a width of 640 gives a
  // pitch of 640.
  plan.pitch = o.pitchOption->count() > 0 ? o.pitch : size.width;
  if (plan.pitch < size.width) {
    throw UsageError("--pitch " + std::to_string(plan.pitch) + ": must be at least the width, " +
                    std::to_string(size.width));
  }
  CheckBufferSize(plan.pitch, size.height);
  settings.width = size.width;
  settings.height = size.height;
  settings.frames = frames;
  settings.sheet = o.sheet;
  settings.pad = o.pad;
  settings.startNumber = o.startNumber;
  // Refuses an odd size for 4:2:0 before anything is rendered.
  (void)VideoSize(settings);
  // Must come after the frame count and start number are set, as the names of a sequence are made
  // from them.
  if (o.noOverwrite) {
    const std::string existing = ExistingOutput(settings);
    if (!existing.empty()) {
      throw HostError(existing + ": exists, and --no-overwrite keeps it; remove it or leave out -n");
    }
  }
  // Only a warning, since the program reading the stream decides what it accepts. The suggestion
  // rounds each side up to even: 641x479 becomes 642x480, and an even side stays as it is.
  if (toStdout && (size.width % 2 != 0 || size.height % 2 != 0) && !o.quiet) {
    plan.oddSizeWarning = SizeText(size.width, size.height) +
                          " has an odd side; most video encoders need an even width and height "
                          "(such as " +
                          SizeText((size.width + 1) / 2 * 2, (size.height + 1) / 2 * 2) + ")";
  }
  // The jobs: as many as asked for (or CPUs), as far as the memory budget
  // goes; a frame that cannot fit the budget at all is refused now.
  MemoryCost cost = SinkMemoryCost(settings);
  // The picture's memory is counted before the picture is loaded, so the plan can refuse it first.
  cost.AddFixed(plan.background.LoadBytes(size.width, size.height));
  CountTheProgram(&cost);
  // Parsed even when the output cannot use several jobs, so that a malformed --jobs is still
  // refused.
  const unsigned asked = ParseJobs(o.jobs);
  plan.wantedJobs = cost.dependsOnJobs() ? asked : 1;
  // A word is four bytes, so 640x480 with a pitch of 640 takes 1228800 bytes a frame. The product
  // is computed in 64 bits, and the pitch is used because padding takes memory too.
  plan.memory = PlanMemory(
      cost, 4ull * static_cast<std::uint64_t>(plan.pitch) * static_cast<std::uint64_t>(size.height),
      plan.wantedJobs, budget, SystemMemoryLimit(),
      SizeText(size.width, size.height) + " " +
          (o.output == "-" ? std::string("video") : "-o " + o.output));
  // May be fewer than wantedJobs when memory is short; Describe prints both.
  settings.jobs = plan.memory.jobs;
  // Only once the plan has found room for it: a picture too large for the
  // budget is refused from its header alone.
  plan.background.Load(size.width, size.height);
  plan.source = PlanSource(o.source);
  return plan;
}

// Reads a finished plan, one line per topic; render prints them with --verbose before the run
// starts.
std::vector<std::string> RenderPlan::Describe() const {
  const OutputFormat& format = *sink.target.format;
  std::string output = "output: " + (toStdout() ? std::string("standard output") : sink.target.path) +
                       ", " + format.writes;
  if (sink.codec != nullptr) {
    output += ": " + std::string(sink.codec->writes) + ", --codec " + sink.codec->name;
    // A typed quality is shown first. The default is named only for codecs that are lossy without
    // --quality; one that is lossless until a quality is given shows none.
    if (sink.quality) {
      output += ", quality " + std::to_string(*sink.quality);
    } else if (sink.codec->takesQuality() && !sink.codec->losslessUnlessQuality) {
      output += ", quality " + std::to_string(sink.codec->qualityDefault) + " (its default)";
    }
  }
  if (sink.sheet) output += "; a contact sheet";
  if (format.kind == OutputKind::PngSequence) {
    output += "; files numbered from " + std::to_string(sink.startNumber);
  }
  std::string size = "size: " + SizeText(sink.width, sink.height) + ", rows of " +
                     std::to_string(pitch) + " words";
  // A pitch of 700 for a width of 640 reports 60 words of padding.
  if (pitch > sink.width) size += " (" + std::to_string(pitch - sink.width) + " of padding)";
  const EncodedSize encoded = VideoSize(sink);
  // The sizes differ when padding applies: 641x480 is then encoded as 642x480.
  if (encoded.width != sink.width || encoded.height != sink.height) {
    size += "; encoded as " + SizeText(encoded.width, encoded.height) +
            ", the last column or row repeated";
  }
  std::string frames = "frames: " + std::to_string(sink.frames) + " at " + sink.rate.text() +
                       " frames a second";
  std::string fill = "background: " + background.Describe();
  if (keep) fill += ", kept from frame to frame (--keep)";
  return {output,
          size,
          frames,
          fill,
          "visual: " + source.Describe(),
          "jobs: " + std::to_string(sink.jobs) + " (" + std::to_string(wantedJobs) + " wanted)",
          DescribePlan(memory, wantedJobs)};
}

}  // namespace km::host
