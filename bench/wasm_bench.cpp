// SPDX-License-Identifier: MIT
// The WebAssembly build's benchmark, run under Node.js: the render call as
// the page makes it, at the benchmark frame sizes and on both kinds of
// backdrop the page has, and FillGlowDisc at the benchmark radii, every glow
// disc path of the build side by side in one run. Google Benchmark has no
// WebAssembly build, so this is a plain program: each repeat times every path
// in turn, the order turned round from one repeat to the next, and a line
// gives a path's median and minimum over the repeats and the median of its
// per-repeat ratios to the literal form (measured beside it, so that a slow
// spell of the machine lands on both).
//
//   node bin/km_wasm_bench.js [--repeats N] [--frames N] [--filter TEXT]
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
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
// What the vector path's render call is held to, against the literal form's.
constexpr double RenderTarget = 0.6;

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
    const std::size_t n = f.size() - 1;
    return name.size() >= n && name.compare(name.size() - n, n, f, 0, n) == 0;
  }
  return name.find(f) != std::string::npos;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

struct Comparison {
  const Settings& settings;
  std::vector<GlowDiscPath> paths;
  std::int32_t made = 0;  // measurements the filter let through

  // measure() under every path in every repeat; prints one line per path,
  // with the target where the measurement is held to it.
  template <typename Measure>
  void Run(const std::string& name, bool targeted, Measure measure) {
    if (!Selected(settings, name)) return;
    ++made;
    std::vector<std::vector<double>> us(paths.size());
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
        const double t = measure();
        if (r >= 0) us[p].push_back(t);
      }
    }
    km::internal::ResetGlowDiscPath();
    for (std::size_t p = 0; p < paths.size(); ++p) {
      std::vector<double> ratios;
      for (std::size_t r = 0; r < us[p].size(); ++r) ratios.push_back(us[p][r] / us[0][r]);
      const double ratio = Median(ratios);
      std::printf("%-30s %-8s %10.2f %10.2f %10.3f", name.c_str(),
                  km::internal::GlowDiscPathName(paths[p]), Median(us[p]),
                  *std::min_element(us[p].begin(), us[p].end()), ratio);
      if (targeted && p > 0) {
        std::printf("   target <= %.2f: %s", RenderTarget,
                    ratio <= RenderTarget ? "met" : "NOT MET");
      }
      std::printf("\n");
    }
  }
};

// The page's backdrops: the buffer filled with black before every render
// call (as for the checker too), or left as the last call drew it (trails).
enum class Backdrop { Black, Trails };

// The render call at width x height: after the warm-up from a fresh start
// with the seed, `frames` calls, each on the backdrop. Only the calls are
// timed; returns µs per call.
double RenderCall(std::int32_t width, std::int32_t height, Backdrop backdrop, std::int32_t frames,
                  std::vector<std::uint32_t>& pixels) {
  std::fill(pixels.begin(), pixels.end(), 0u);
  km::VisualRestartWithSeed(Seed);
  for (std::int32_t i = 0; i < WarmUpFrames; ++i)
    km::VisualRender(pixels.data(), width, height, width);
  Clock::duration spent{};
  for (std::int32_t i = 0; i < frames; ++i) {
    if (backdrop == Backdrop::Black) std::fill(pixels.begin(), pixels.end(), 0u);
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
  pixels.assign(static_cast<std::size_t>(Width) * Height, 0xFF000000u);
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
      (arg == "--repeats" ? settings.repeats : settings.frames) = ParseCount(argv[i], argv[i + 1]);
      ++i;
    } else if (arg == "--filter" && i + 1 < argc) {
      settings.filter = argv[++i];
    } else {
      std::fprintf(stderr, "wasm_bench: unknown argument %s (try --help)\n", argv[i]);
      std::exit(2);
    }
  }
  return settings;
}

}  // namespace
}  // namespace km::bench

int main(int argc, char** argv) {
  using namespace km::bench;
  const Settings settings = ParseArguments(argc, argv);
  const km::internal::GlowDiscPaths available = km::internal::AvailableGlowDiscPaths();
  Comparison compare{settings, {available.paths, available.paths + available.count}};
  std::printf("glow disc paths:");
  for (GlowDiscPath path : compare.paths) std::printf(" %s", km::internal::GlowDiscPathName(path));
  std::printf(" (automatic: %s); %" PRId32 " repeats\n\n",
              km::internal::GlowDiscPathName(km::internal::WidestGlowDiscPath()),
              settings.repeats);
  std::printf("%-30s %-8s %10s %10s %10s\n", "", "path", "median us", "min us", "x literal");

  std::vector<std::uint32_t> pixels(1, 0u);
  // What a frame costs besides the discs: a surface too small to draw on (the
  // same for every path, within the noise).
  compare.Run("VisualRender/1x1", false,
              [&] { return RenderCall(1, 1, Backdrop::Black, settings.frames, pixels); });
  for (const Backdrop backdrop : {Backdrop::Black, Backdrop::Trails}) {
    for (FrameSize size : FrameSizes) {
      pixels.assign(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height),
                    0u);
      char name[64];
      std::snprintf(name, sizeof name, "VisualRender/%" PRId32 "x%" PRId32 "%s", size.width,
                    size.height, backdrop == Backdrop::Trails ? "/trails" : "");
      compare.Run(name, true, [&] {
        return RenderCall(size.width, size.height, backdrop, settings.frames, pixels);
      });
    }
  }
  for (std::int32_t r : GlowDiscRadii) {
    char name[64];
    std::snprintf(name, sizeof name, "FillGlowDisc/r%" PRId32, r);
    // About the same work per sample at every radius.
    const std::int32_t rounds = std::max<std::int32_t>(1, 4000 / (r * r));
    compare.Run(name, false, [&] { return Discs(r, rounds, pixels); });
  }
  if (compare.made == 0) {
    std::fprintf(stderr, "wasm_bench: no measurement's name matches --filter %s\n",
                 settings.filter.c_str());
    return 1;
  }
  return 0;
}
