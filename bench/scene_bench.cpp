// SPDX-License-Identifier: MIT
// The visual: its stages on their own, and whole frames in the fountain's
// steady state at three sizes with every glow disc path.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/bench.h"
#include "scene/internal/float_environment.h"
#include "scene/scene.h"
#include "scene/internal/state.h"
#include "tests/support/live_count.h"

namespace km::bench {
namespace {

using km::internal::GlowDiscPath;
using km::test::LiveCount;

constexpr std::uint32_t Seed = 20240601u;
constexpr std::int32_t WarmUpFrames = 200;

std::vector<km::Particle> RandomParticles(std::int32_t count) {
  Random rng{7};
  std::vector<km::Particle> particles(static_cast<std::size_t>(count));
  for (km::Particle& p : particles) {
    p.position = {rng.Uniform(-100.0, 100.0), rng.Uniform(-100.0, 100.0), rng.Uniform(-90.0, 90.0)};
    p.normal = {0.0, 0.0, 0.0};
    p.color = rng.Word() & 0x00FFFFFFu;
  }
  return particles;
}

km::LightRig Rig(std::int32_t lights) {
  km::LightRig rig{};
  rig.ambientColor = 0xFFFFFFu;
  rig.ambientIntensity = 1.0;
  for (std::int32_t i = 0; i < km::MaxLights; ++i) {
    km::Light& l = rig.lights[i];
    l.position = {40.0 * (i - 5), 30.0 * (i % 3) - 30.0, -50.0 - 10.0 * i};
    l.color = 0x00FFFFFFu - static_cast<km::Color>(i) * 0x00101010u;
    l.intensity = 0.5 + 0.05 * i;
    l.kind = i % 2 == 0 ? km::PointLight : km::DirectionalLight;
  }
  rig.lightCount = lights;
  return rig;
}

void BM_ProjectAndLight(benchmark::State& state, std::int32_t lights) {
  const std::vector<km::Particle> in = RandomParticles(km::MaxParticles);
  std::vector<km::ScreenPoint> out(in.size());
  const km::LightRig rig = Rig(lights);
  const km::Camera cam = {100.0, 100.0, 1.0};
  for (auto _ : state) {
    km::ProjectAndLight(out.data(), in.data(), km::MaxParticles, rig, cam);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * km::MaxParticles);
}

void BM_RotateScene(benchmark::State& state) {
  std::vector<km::Particle> items = RandomParticles(km::MaxParticles);
  for (auto _ : state) {
    km::RotateScene(items.data(), km::MaxParticles, 0.001, -0.002, 0.0015);
    benchmark::DoNotOptimize(items.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * km::MaxParticles);
}

// What VisualInit and VisualRender pay to switch to the frames' floating-point
// environment and back: with the caller already in it (only reads), and with a
// caller that traps invalid operations and rounds upwards (every register
// written twice).
void BM_FloatEnvironment(benchmark::State& state, bool hostileCaller) {
  std::fenv_t saved;
  std::fegetenv(&saved);
  if (hostileCaller) {
    std::fesetround(FE_UPWARD);
#if defined(__GLIBC__)
    feenableexcept(FE_INVALID | FE_DIVBYZERO);
#endif
  }
  for (auto _ : state) {
    const km::internal::FloatEnvironment host = km::internal::EnterFrameFloatEnvironment();
    benchmark::DoNotOptimize(host);
    km::internal::LeaveFrameFloatEnvironment(host);
  }
  std::fesetenv(&saved);
}

// Puts black back wherever the last frame's `count` discs could have drawn
// (their boxes, a pixel wider on every side), or on the whole surface when a
// disc's box is not a plain finite one. Cheaper than refilling the whole
// buffer, with the same result.
void ClearDiscs(std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                std::int32_t count) {
  const double hw = width / 2.0;
  const double hh = height / 2.0;
  for (std::int32_t j = 0; j < count; ++j) {
    const km::ScreenPoint& p = km::screenPoints[j];
    if (p.hidden != 0) continue;
    const double cx = p.x * hw + hw;
    const double cy = p.y * hw + hh;
    const double r = 2.0 * p.scale + 2.0;
    if (!(std::fabs(cx) < 1e6 && std::fabs(cy) < 1e6 && r < 1e6)) {
      std::fill(pixels.begin(), pixels.end(), 0u);
      return;
    }
    const auto x0 = static_cast<std::int32_t>(std::max(0.0, cx - r));
    const auto x1 = static_cast<std::int32_t>(std::min<double>(width, cx + r + 1.0));
    const auto y0 = static_cast<std::int32_t>(std::max(0.0, cy - r));
    const auto y1 = static_cast<std::int32_t>(std::min<double>(height, cy + r + 1.0));
    for (std::int32_t y = y0; y < y1; ++y) {
      std::uint32_t* row =
          pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      for (std::int32_t x = x0; x < x1; ++x) row[x] = 0u;
    }
  }
}

// How the estimate decides the pixels of the frame just drawn (the first
// `count` screen points): drawn pixels, and those it leaves undecided, which
// take the double operations (each in a group of four).
struct EstimateTally {
  double drawn = 0.0;
  double undecided = 0.0;
};

void TallyEstimate(EstimateTally* tally, std::int32_t width, std::int32_t height,
                   std::int32_t count) {
  std::uint32_t dummy = 0;
  const km::Surface s = {&dummy, width, height, width};
  const double hw = width / 2.0;
  const double hh = height / 2.0;
  for (std::int32_t j = 0; j < count; ++j) {
    const km::ScreenPoint& p = km::screenPoints[j];
    if (p.hidden == 1) continue;
    const double cx = p.x * hw + hw;
    const double cy = p.y * hw + hh;
    const double radius = 2.0 * p.scale;
    km::internal::GlowDisc disc;
    if (!km::internal::SetUpGlowDisc(cx, cy, radius, km::BlendGlow, 0, 256, &s, &disc)) continue;
    for (std::int32_t py = disc.y0; py < disc.y1; ++py) {
      const double dy = py - cy;
      for (std::int32_t px = disc.x0; px < disc.x1; ++px) {
        const double dx = px - cx;
        if (!(1.0 - std::sqrt(dx * dx + dy * dy) / radius > 0.0)) continue;
        tally->drawn += 1.0;
        if (km::internal::EstimateGlowDiscWeight(disc.estimate, dx * dx, dy * dy) ==
            km::internal::GlowDiscUndecided)
          tally->undecided += 1.0;
      }
    }
  }
}

// One render call per iteration, after the warm-up, timed alone: every frame
// starts on black, as when a host refills its buffer, and only the render
// call is measured.
void BM_VisualRender(benchmark::State& state, GlowDiscPath path, std::int32_t width,
                     std::int32_t height) {
  const std::size_t words = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint32_t> pixels(std::max<std::size_t>(1, words));
  if (!km::internal::SetGlowDiscPath(path)) {
    state.SkipWithError("path not available");
    return;
  }
  km::VisualInitWithSeed(Seed);
  for (std::int32_t i = 0; i < WarmUpFrames; ++i) {
    std::fill(pixels.begin(), pixels.end(), 0u);
    km::VisualRender(pixels.data(), width, height, width);
  }
  std::fill(pixels.begin(), pixels.end(), 0u);
  double live = 0.0;
  EstimateTally tally;
  std::int32_t tallied = 0;  // frames (the first 64, outside the timing)
  for (auto _ : state) {
    const std::int32_t count = LiveCount();  // the discs this frame draws, at most
    const auto start = std::chrono::steady_clock::now();
    km::VisualRender(pixels.data(), width, height, width);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    live += count;
    if (tallied < 64) {
      TallyEstimate(&tally, width, height, count);
      ++tallied;
    }
    ClearDiscs(pixels, width, height, count);
  }
  km::internal::ResetGlowDiscPath();
  state.counters["live"] = live / static_cast<double>(state.iterations());
  if (tallied > 0) {
    state.counters["drawn_px"] = tally.drawn / tallied;
    state.counters["undecided_px"] = tally.undecided / tallied;
  }
}

// The fountain's steady state on a 64 x 48 surface after the warm-up: per
// frame, the live particles, the discs drawn (in front of the near limit) and
// how many fall in each band of radius, and the largest radius seen. Births
// balance deaths at about 276 live particles (each slot spends 101 frames
// live and on average 81.92 frames free).
void BM_SteadyState(benchmark::State& state) {
  constexpr std::int32_t Width = 64, Height = 48;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(Width) * Height, 0xFF000000u);
  km::VisualInitWithSeed(1766400000u);
  for (std::int32_t i = 0; i < WarmUpFrames; ++i)
    km::VisualRender(pixels.data(), Width, Height, Width);
  struct Band {
    const char* counter;
    double below;  // radius in pixels
    double count;
  };
  Band bands[] = {{"r0-1", 1, 0},   {"r1-2", 2, 0},    {"r2-3", 3, 0},    {"r3-5", 5, 0},
                  {"r5-10", 10, 0}, {"r10-50", 50, 0}, {"r50+", 1e300, 0}};
  double live = 0, drawn = 0, largest = 0;
  for (auto _ : state) {
    const std::int32_t n = LiveCount();
    live += n;
    km::VisualRender(pixels.data(), Width, Height, Width);
    for (std::int32_t j = 0; j < n; ++j) {
      if (km::screenPoints[j].hidden) continue;
      ++drawn;
      const double radius = 2 * km::screenPoints[j].scale;
      largest = std::max(largest, radius);
      for (Band& b : bands) {
        if (radius < b.below) {
          ++b.count;
          break;
        }
      }
    }
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["live"] = live / frames;
  state.counters["drawn"] = drawn / frames;
  state.counters["largest_radius"] = largest;
  for (const Band& b : bands) state.counters[b.counter] = b.count / frames;
}

}  // namespace

void RegisterSceneBenchmarks() {
  benchmark::RegisterBenchmark("SteadyState/64x48", BM_SteadyState)->Iterations(2000);
  benchmark::RegisterBenchmark("ProjectAndLight/500/lights:0", BM_ProjectAndLight, 0);
  benchmark::RegisterBenchmark("ProjectAndLight/500/lights:10", BM_ProjectAndLight, 10);
  benchmark::RegisterBenchmark("RotateScene/500", BM_RotateScene);
  benchmark::RegisterBenchmark("FloatEnvironment/caller:default", BM_FloatEnvironment, false);
  benchmark::RegisterBenchmark("FloatEnvironment/caller:trapping,upward", BM_FloatEnvironment,
                               true);

  // What a frame costs besides the discs: gather, rotation, fade, projection,
  // lighting, the draw list's walk and the update, with a surface too small
  // to draw on.
  for (std::int32_t side : {0, 1}) {
    char name[64];
    std::snprintf(name, sizeof name, "VisualRender/%dx%d", side, side);
    benchmark::RegisterBenchmark(name, BM_VisualRender, km::internal::WidestGlowDiscPath(), side,
                                 side)
        ->UseManualTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
  for (FrameSize size : FrameSizes) {
    for (GlowDiscPath path : GlowDiscPaths()) {
      char name[64];
      std::snprintf(name, sizeof name, "VisualRender/%dx%d/%s", size.width, size.height,
                    km::internal::GlowDiscPathName(path));
      benchmark::RegisterBenchmark(name, BM_VisualRender, path, size.width, size.height)
          ->UseManualTime()
          ->Repetitions(5)
          ->ReportAggregatesOnly(true)
          ->MinTime(0.2);
    }
  }
}

}  // namespace km::bench
