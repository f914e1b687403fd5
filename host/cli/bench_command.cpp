// SPDX-License-Identifier: MIT
// kaleidomist bench: times the render call headless, after a warm-up that
// brings the fountain to its steady state.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <numeric>
#include <vector>

#include "host/cli/commands.h"
#include "host/common/messages.h"
#include "host/cli/common_options.h"
#include "host/common/host_error.h"
#include "host/common/interrupt.h"
#include "host/plugin_host/visual.h"

namespace km::host {
namespace {

// Runs a visual without a display and reports how long its render call takes. The subcommand's
// options are parsed into a shared struct, which Bench turns into a surface size and a source plan
// before anything is loaded. Bench then opens the source, calls Init once, and renders the warm-up
// frames and the timed frames into one buffer. The timings are kept per frame, so percentiles can
// be taken at the end.
struct BenchOptions {
  std::string size = "640x480";
  int frames = 1000;
  int warmup = 200;
  SourceOptions source;
};

int Bench(const BenchOptions& o) {
  const SurfaceSize size = ParseSize(o.size, "--size");
  const SourcePlan sourcePlan = PlanSource(o.source);
  CatchInterrupts();
  // Four bytes per word, widened before multiplying so that a large surface cannot overflow int.
  const ModuleSource source =
      OpenSource(sourcePlan, false, 4ull * static_cast<std::uint64_t>(size.width) * size.height);
  Visual visual(source);
  FrameBuffer frame(size.width, size.height, size.width);
  const Background black = Background::Parse("black");
  // The seed line goes to standard error, so standard output carries just the results.
  std::cerr << SeedLine(visual.Init()) << std::endl;

  // The guard words are checked after every call, outside the timing, as
  // render checks them.
  long long calls = 0;
  // The call count runs on from warm-up into the timed frames: after 200 warm-ups the first timed
  // frame is call 201.
  const auto checkGuards = [&] {
    const std::string warning = visual.StrayWriteWarning(frame, ++calls);
    if (!warning.empty()) PrintWarning(warning);
  };
  for (int i = 0; i < o.warmup; ++i) {
    CheckInterrupted();
    black.Fill(frame);
    visual.Render(frame);
    checkGuards();
  }
  // Only the render call is timed; the host's refill of its buffer is not the
  // plug-in's cost.
  std::vector<double> ms(static_cast<std::size_t>(o.frames));
  // The vector is sized beforehand, so storing a time never allocates between frames.
  for (double& m : ms) {
    CheckInterrupted();
    black.Fill(frame);
    const auto start = std::chrono::steady_clock::now();
    visual.Render(frame);
    const auto end = std::chrono::steady_clock::now();
    m = std::chrono::duration<double, std::milli>(end - start).count();
    checkGuards();
  }
  const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
  std::sort(ms.begin(), ms.end());
  const std::size_t n = ms.size();
  // Nearest-rank percentiles.
  const double median = ms[(n + 1) / 2 - 1];
  // Integer arithmetic rounds the rank up: 1000 frames give rank 950, index 949, and a single
  // frame gives index 0. --frames is at least 1, so ms is never empty.
  const double p95 = ms[(95 * n + 99) / 100 - 1];
  const double max = ms.back();
  std::printf("%s, %dx%d, %d frames after %d warm-up frames\n", visual.description().c_str(),
              size.width, size.height, o.frames, o.warmup);
  std::printf("median %.3f ms  p95 %.3f ms  max %.3f ms  fps %.1f (mean %.3f ms)\n", median, p95,
              max, 1000.0 / mean, mean);
  return ExitSuccess;
}

}  // namespace

Command AddBenchCommand(CLI::App& program) {
  // CLI11 keeps references to these fields, so the struct must outlive this function; the copy of
  // the pointer in the run lambda keeps it alive.
  auto o = std::make_shared<BenchOptions>();
  CLI::App* app = program.add_subcommand(
      "bench",
      "Time the render call headless after a warm-up: median, 95th percentile and maximum "
      "milliseconds per frame, and frames per second from the mean");
  app->add_option("--size", o->size, "Surface size WIDTHxHEIGHT" + DefaultIs(o->size));
  app->add_option("--frames", o->frames, "Timed render calls" + DefaultIs(o->frames))
      ->check(WholeRange(1, 10000000));
  app->add_option("--warmup", o->warmup,
                  "Untimed render calls first (default " + std::to_string(o->warmup) +
                      ": particles live 100 frames, so the fountain is in its steady state by "
                      "then)")
      ->check(WholeRange(0, 10000000));
  AddSourceOptions(app, o->source);
  return {app, [o] { return Bench(*o); }};
}

}  // namespace km::host
