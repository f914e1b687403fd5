// SPDX-License-Identifier: MIT
// The WebAssembly build's benchmark, run under Node.js: the render call as the
// page makes it (the buffer filled with black, then VisualRender) at the
// page's sizes, and FillGlowDisc at the benchmark radii, with every glow disc
// path of the build side by side in one run. Google Benchmark has no
// WebAssembly build, so this is a plain program: each repeat times every path
// in turn, the order turned round from one repeat to the next, and the table
// gives each path's median and minimum over the repeats and the median of its
// per-repeat ratios to the literal form.
//
//   node bin/km_wasm_bench.js [--repeats N] [--frames N] [--filter TEXT]
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "raster/internal/glow_disc_paths.h"
#include "raster/raster.h"
#include "scene/scene.h"

namespace km::bench {
namespace {

using km::internal::GlowDiscPath;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t Seed = 20240601u;
constexpr std::int32_t WarmUpFrames = 200;
// The render call's target against the literal form, for the vector path.
constexpr double RenderTarget = 0.6;
constexpr char FrameBesidesDiscs[] = "VisualRender/1x1";

struct Settings {
  std::int32_t repeats = 15;
  std::int32_t frames = 100;  // timed render calls per path and repeat
  // Only the measurements whose name contains this; one ending in $ must end
  // the name too.
  std::string filter;
};

bool Selected(const Settings& settings, const std::string& name) {
  const std::string& f = settings.filter;
  if (!f.empty() && f.back() == '$') {
    const std::string tail = f.substr(0, f.size() - 1);
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
  }
  return name.find(f) != std::string::npos;
}

std::vector<GlowDiscPath> Paths() {
  const km::internal::GlowDiscPaths available = km::internal::AvailableGlowDiscPaths();
  return {available.paths, available.paths + available.count};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// What one path measured in every repeat, in µs.
struct Samples {
  std::vector<double> us;
};

// Runs measure(path) for every path in every repeat, alternating the order,
// and prints one line per path.
// The measurements made so far (none: the filter matched no name).
std::int32_t measured = 0;

template <typename Measure>
void Compare(const char* label, const Settings& settings, const std::vector<GlowDiscPath>& paths,
             Measure measure) {
  if (!Selected(settings, label)) return;
  ++measured;
  std::vector<Samples> samples(paths.size());
  // Repeat -1 is not kept: the engine compiles a module's hot functions
  // again, optimised, only after they have run a while.
  for (std::int32_t r = -1; r < settings.repeats; ++r) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::size_t p = r % 2 == 0 ? i : paths.size() - 1 - i;
      if (!km::internal::SetGlowDiscPath(paths[p])) {
        std::fprintf(stderr, "wasm_bench: the %s path is not available\n",
                     km::internal::GlowDiscPathName(paths[p]));
        std::exit(1);
      }
      const double us = measure();
      if (r >= 0) samples[p].us.push_back(us);
    }
  }
  km::internal::ResetGlowDiscPath();
  for (std::size_t p = 0; p < paths.size(); ++p) {
    std::vector<double> ratios;
    for (std::size_t r = 0; r < samples[p].us.size(); ++r)
      ratios.push_back(samples[p].us[r] / samples[0].us[r]);
    const double median = Median(samples[p].us);
    const double least = *std::min_element(samples[p].us.begin(), samples[p].us.end());
    std::printf("%-22s %-8s %10.2f %10.2f %10.3f", label, km::internal::GlowDiscPathName(paths[p]),
                median, least, Median(ratios));
    if (p > 0 && std::strncmp(label, "VisualRender", 12) == 0 && std::strcmp(label, FrameBesidesDiscs) != 0) {
      std::printf("   target <= %.2f: %s", RenderTarget,
                  Median(ratios) <= RenderTarget ? "met" : "NOT MET");
    }
    std::printf("\n");
  }
}

// The render call at width x height, as the page makes it: after the
// warm-up from a fresh start with the seed, `frames` calls, each on a buffer
// just filled with black (the page's backdrop). Only the calls are timed;
// returns µs per call.
double RenderCall(std::int32_t width, std::int32_t height, std::int32_t frames,
                  std::vector<std::uint32_t>& pixels) {
  km::VisualRestartWithSeed(Seed);
  for (std::int32_t i = 0; i < WarmUpFrames; ++i)
    km::VisualRender(pixels.data(), width, height, width);
  Clock::duration spent{};
  for (std::int32_t i = 0; i < frames; ++i) {
    std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
    const Clock::time_point start = Clock::now();
    km::VisualRender(pixels.data(), width, height, width);
    spent += Clock::now() - start;
  }
  return std::chrono::duration<double, std::micro>(spent).count() / frames;
}

// FillGlowDisc in BlendGlow, intensity 256, at `radius` around 64 centres
// spread over a 1920 x 1080 surface, each drawn `rounds` times; returns µs
// per disc. The surface starts on black and the colour is dim, so that the
// glow does not saturate.
double Discs(double radius, std::int32_t rounds, std::vector<std::uint32_t>& pixels) {
  constexpr std::int32_t Width = 1920;
  constexpr std::int32_t Height = 1080;
  constexpr std::int32_t Centres = 64;
  std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
  km::Surface s = {pixels.data(), Width, Height, Width};
  Random rng{static_cast<std::uint64_t>(radius * 1000.0)};
  double x[Centres];
  double y[Centres];
  for (std::int32_t i = 0; i < Centres; ++i) {
    x[i] = rng.Uniform(radius + 1.0, Width - radius - 3.0);
    y[i] = rng.Uniform(radius + 1.0, Height - radius - 3.0);
  }
  const Clock::time_point start = Clock::now();
  for (std::int32_t n = 0; n < rounds; ++n) {
    for (std::int32_t i = 0; i < Centres; ++i)
      km::FillGlowDisc(x[i], y[i], radius, km::BlendGlow, 0x00060402u, 256, &s);
  }
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  return us / (static_cast<double>(rounds) * Centres);
}

std::int32_t ParseCount(const char* flag, const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 100000) {
    std::fprintf(stderr, "wasm_bench: %s %s: expected a whole number from 1 to 100000\n", flag,
                 text);
    std::exit(2);
  }
  return static_cast<std::int32_t>(value);
}

Settings ParseArguments(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "usage: node km_wasm_bench.js [--repeats N] [--frames N] [--filter TEXT]\n"
          "  --repeats N    times each path is measured, alternating (default 15)\n"
          "  --frames N     render calls timed per path and repeat (default 100)\n"
          "  --filter TEXT  only the measurements whose name contains TEXT, or ends\n"
          "                 with it when it ends in $: VisualRender, FillGlowDisc/r2$\n");
      std::exit(0);
    }
    if ((arg == "--repeats" || arg == "--frames") && i + 1 < argc) {
      const std::int32_t value = ParseCount(argv[i], argv[i + 1]);
      (arg == "--repeats" ? settings.repeats : settings.frames) = value;
      ++i;
      continue;
    }
    if (arg == "--filter" && i + 1 < argc) {
      settings.filter = argv[++i];
      continue;
    }
    std::fprintf(stderr, "wasm_bench: unknown argument %s (try --help)\n", argv[i]);
    std::exit(2);
  }
  return settings;
}

}  // namespace
}  // namespace km::bench

int main(int argc, char** argv) {
  using namespace km::bench;
  const Settings settings = ParseArguments(argc, argv);
  const std::vector<GlowDiscPath> paths = Paths();
  std::printf("glow disc paths:");
  for (GlowDiscPath path : paths) std::printf(" %s", km::internal::GlowDiscPathName(path));
  std::printf(" (automatic: %s); %" PRId32 " repeats\n\n",
              km::internal::GlowDiscPathName(km::internal::WidestGlowDiscPath()),
              settings.repeats);
  std::printf("%-22s %-8s %10s %10s %10s\n", "", "path", "median us", "min us", "x literal");

  std::vector<std::uint32_t> pixels(1, 0u);
  // What a frame costs besides the discs: a surface too small to draw on (the
  // same for every path, within the noise).
  Compare(FrameBesidesDiscs, settings, paths,
          [&] { return RenderCall(1, 1, settings.frames, pixels); });
  for (FrameSize size : FrameSizes) {
    pixels.assign(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height), 0u);
    char label[64];
    std::snprintf(label, sizeof label, "VisualRender/%" PRId32 "x%" PRId32, size.width,
                  size.height);
    Compare(label, settings, paths, [&] {
      return RenderCall(size.width, size.height, settings.frames, pixels);
    });
  }
  pixels.assign(static_cast<std::size_t>(1920) * 1080, 0u);
  for (std::int32_t r : GlowDiscRadii) {
    char label[64];
    std::snprintf(label, sizeof label, "FillGlowDisc/r%" PRId32, r);
    // About the same work per sample at every radius.
    const std::int32_t rounds = std::max<std::int32_t>(1, 4000 / (r * r));
    Compare(label, settings, paths, [&] { return Discs(r, rounds, pixels); });
  }
  if (measured == 0) {
    std::fprintf(stderr, "wasm_bench: no measurement's name matches --filter %s\n",
                 settings.filter.c_str());
    return 1;
  }
  return 0;
}
