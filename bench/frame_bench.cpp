// SPDX-License-Identifier: MIT
// The visual's whole frames, timed without Google Benchmark, so that every
// build can time them, the 32-bit Windows one under Wine included: each glow
// disc path of the library linked in, side by side, and, given a plug-in,
// the plug-in's own frames through its descriptor, as a player calls them.
//
//   km_frame_bench [--frames N] [--repeats N] [--plugin FILE]
//
// Every frame starts on black, as when a player refills its buffer, and only
// the render call is timed. For the paths each repeat replays the same
// frames: the scene seeded alike, the same warm-up, then the timed frames.
// The plug-in seeds itself from the clock, so its frames are others of the
// same steady state: compare it with the path it picks (printed beside it).
// Repeats take turns between the paths, so that a change in the machine's
// load falls on all of them alike.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "plugin/kaleidomist_plugin.h"
#include "scene/scene.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using km::internal::GlowDiscPath;

constexpr std::uint32_t Seed = 20240601u;
constexpr std::int32_t WarmUpFrames = 200;

struct Options {
  std::int32_t frames = 200;  // timed frames per repeat
  std::int32_t repeats = 7;
  std::string plugin;  // empty: the paths only
};

void Usage() {
  std::fprintf(stderr,
               "usage: km_frame_bench [--frames N] [--repeats N] [--plugin FILE]\n"
               "  times the visual's frames at 640x480, 1920x1080 and 3840x2160 with every\n"
               "  glow disc path, and with --plugin the plug-in FILE's own render callback\n");
}

bool ParseCount(const char* text, std::int32_t* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 1000000) return false;
  *out = static_cast<std::int32_t>(value);
  return true;
}

bool Parse(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return false;
    if (i + 1 >= argc) {
      std::fprintf(stderr, "km_frame_bench: %s needs a value\n", arg.c_str());
      return false;
    }
    const char* value = argv[++i];
    if (arg == "--frames" || arg == "--repeats") {
      if (!ParseCount(value, arg == "--frames" ? &options->frames : &options->repeats)) {
        std::fprintf(stderr, "km_frame_bench: %s wants a whole number from 1, not '%s'\n",
                     arg.c_str(), value);
        return false;
      }
    } else if (arg == "--plugin") {
      options->plugin = value;
    } else {
      std::fprintf(stderr, "km_frame_bench: unknown option %s\n", arg.c_str());
      return false;
    }
  }
  return true;
}

// The render callback of a loaded plug-in, or null.
struct Plugin {
  KaleidomistInitFunction init = nullptr;
  KaleidomistRenderFunction render = nullptr;
};

Plugin Load(const std::string& file) {
  Plugin plugin;
#if defined(_WIN32)
  HMODULE module = LoadLibraryA(file.c_str());
  if (module == nullptr) {
    std::fprintf(stderr, "km_frame_bench: cannot load %s (error %lu)\n", file.c_str(),
                 GetLastError());
    return plugin;
  }
  auto query = reinterpret_cast<KaleidomistQueryFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, KALEIDOMIST_QUERY_NAME)));
#else
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "km_frame_bench: cannot load %s: %s\n", file.c_str(), dlerror());
    return plugin;
  }
  auto query = reinterpret_cast<KaleidomistQueryFunction>(dlsym(module, KALEIDOMIST_QUERY_NAME));
#endif
  if (query == nullptr) {
    std::fprintf(stderr, "km_frame_bench: %s has no %s\n", file.c_str(), KALEIDOMIST_QUERY_NAME);
    return plugin;
  }
  const KaleidomistModuleDescriptor* descriptor = query();
  plugin.init = descriptor->init;
  plugin.render = descriptor->render;
  return plugin;  // loaded until the program ends
}

// Milliseconds per frame, one repeat: warm-up, then `frames` render calls
// timed one by one, each on a black buffer.
template <typename Render>
double TimeFrames(std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                  std::int32_t frames, Render render) {
  for (std::int32_t i = 0; i < WarmUpFrames; ++i) {
    std::fill(pixels.begin(), pixels.end(), 0u);
    render(pixels.data(), width, height);
  }
  double seconds = 0.0;
  for (std::int32_t i = 0; i < frames; ++i) {
    std::fill(pixels.begin(), pixels.end(), 0u);
    const auto start = std::chrono::steady_clock::now();
    render(pixels.data(), width, height);
    const auto end = std::chrono::steady_clock::now();
    seconds += std::chrono::duration<double>(end - start).count();
  }
  return seconds * 1e3 / frames;
}

struct Series {
  std::string name;
  std::vector<double> ms;  // one mean per repeat

  double Median() const {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
  }
  double Min() const { return *std::min_element(ms.begin(), ms.end()); }
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, &options)) {
    Usage();
    return 2;
  }
  Plugin plugin;
  if (!options.plugin.empty()) {
    plugin = Load(options.plugin);
    if (plugin.render == nullptr) return 1;
  }
  const km::internal::GlowDiscPaths available = km::internal::AvailableGlowDiscPaths();
  const std::vector<GlowDiscPath> paths(available.paths, available.paths + available.count);
  const GlowDiscPath automatic = km::internal::WidestGlowDiscPath();

  std::printf("VisualRender, steady state: ms per frame, median (min) of %d repeats of %d frames,\n"
              "and literal / path from the medians. The automatic choice here: %s.\n",
              options.repeats, options.frames, km::internal::GlowDiscPathName(automatic));
  for (const km::bench::FrameSize size : km::bench::FrameSizes) {
    const std::size_t words =
        static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    std::vector<std::uint32_t> pixels(words);
    std::vector<Series> series;
    for (GlowDiscPath path : paths) series.push_back({km::internal::GlowDiscPathName(path), {}});
    if (plugin.render != nullptr) series.push_back({"plug-in", {}});

    for (std::int32_t r = 0; r < options.repeats; ++r) {
      for (std::size_t k = 0; k < paths.size(); ++k) {
        km::internal::SetGlowDiscPath(paths[k]);
        km::VisualInitWithSeed(Seed);
        series[k].ms.push_back(TimeFrames(
            pixels, size.width, size.height, options.frames,
            [](std::uint32_t* p, std::int32_t w, std::int32_t h) { km::VisualRender(p, w, h, w); }));
      }
      if (plugin.render != nullptr) {
        plugin.init();
        const KaleidomistRenderFunction render = plugin.render;
        series.back().ms.push_back(TimeFrames(
            pixels, size.width, size.height, options.frames,
            [render](std::uint32_t* p, std::int32_t w, std::int32_t h) { render(p, w, h, w); }));
      }
    }
    km::internal::ResetGlowDiscPath();

    std::printf("%dx%d\n", size.width, size.height);
    const double literal = series[0].Median();
    for (const Series& s : series) {
      std::printf("  %-8s %8.4f (%.4f)  %5.2fx\n", s.name.c_str(), s.Median(), s.Min(),
                  literal / s.Median());
    }
  }

  // What a frame costs besides the discs: a surface of one pixel, on which no
  // disc draws (gather, rotation, fade, projection, the draw list's walk and
  // the update).
  std::vector<std::uint32_t> pixel(1);
  Series rest = {"", {}};
  for (std::int32_t r = 0; r < options.repeats; ++r) {
    km::VisualInitWithSeed(Seed);
    rest.ms.push_back(TimeFrames(
        pixel, 1, 1, options.frames,
        [](std::uint32_t* p, std::int32_t w, std::int32_t h) { km::VisualRender(p, w, h, w); }));
  }
  std::printf("1x1 (everything but the discs) %8.4f (%.4f)\n", rest.Median(), rest.Min());
  return 0;
}
