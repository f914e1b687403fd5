// SPDX-License-Identifier: MIT
// FillGlowDisc in BlendGlow on a 1920 x 1080 surface, every path side by
// side: discs wholly inside the surface, and discs whose centre lies just
// inside the left edge (about half of the box clipped away).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "raster/raster.h"

namespace km::bench {
namespace {

using km::internal::GlowDiscPath;

constexpr std::int32_t Width = 1920;
constexpr std::int32_t Height = 1080;
constexpr std::int32_t Centres = 64;
constexpr km::Color Glow = 0x00060402;  // dim, so that the surface fills up slowly

struct Centre {
  double x, y;
};

// One surface for every disc benchmark, so that each path draws into the
// same memory.
std::vector<std::uint32_t>& Pixels() {
  static std::vector<std::uint32_t> pixels(static_cast<std::size_t>(Width) * Height);
  return pixels;
}

void BM_FillGlowDisc(benchmark::State& state, GlowDiscPath path, double radius, bool clipped) {
  std::vector<std::uint32_t>& pixels = Pixels();
  std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
  km::Surface s = {pixels.data(), Width, Height, Width};

  // Centres with fractional parts, spread over the surface (or down its left
  // edge), and the mean number of box pixels they give.
  Random rng{static_cast<std::uint64_t>(radius * 1000.0) + (clipped ? 1u : 0u)};
  std::vector<Centre> centres;
  double boxPixels = 0.0;
  double drawnPixels = 0.0;
  double undecidedPixels = 0.0;  // left to the literal form's operations by the estimate
  for (std::int32_t i = 0; i < Centres; ++i) {
    const double x =
        clipped ? rng.Uniform(0.0, 1.0) : rng.Uniform(radius + 1.0, Width - radius - 3.0);
    const double y = rng.Uniform(radius + 1.0, Height - radius - 3.0);
    centres.push_back({x, y});
    km::internal::GlowDisc disc;
    if (!km::internal::SetUpGlowDisc(x, y, radius, km::BlendGlow, Glow, 256, &s, &disc)) continue;
    boxPixels += static_cast<double>(disc.x1 - disc.x0) * (disc.y1 - disc.y0);
    for (std::int32_t py = disc.y0; py < disc.y1; ++py) {
      for (std::int32_t px = disc.x0; px < disc.x1; ++px) {
        const double dx = px - x;
        const double dy = py - y;
        if (1.0 - std::sqrt(dx * dx + dy * dy) / radius > 0.0) drawnPixels += 1.0;
        if (km::internal::EstimateGlowDiscWeight(disc.estimate, dx * dx, dy * dy) ==
            km::internal::GlowDiscUndecided)
          undecidedPixels += 1.0;
      }
    }
  }
  boxPixels /= Centres;
  drawnPixels /= Centres;
  undecidedPixels /= Centres;

  if (!km::internal::SetGlowDiscPath(path)) {
    state.SkipWithError("path not available");
    return;
  }
  std::int32_t i = 0;
  for (auto _ : state) {
    const Centre& c = centres[static_cast<std::size_t>(i % Centres)];
    km::FillGlowDisc(c.x, c.y, radius, km::BlendGlow, Glow, 256, &s);
    if (++i == 8192) {
      // Start again on black before the glow saturates.
      state.PauseTiming();
      std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
      i = 0;
      state.ResumeTiming();
    }
  }
  km::internal::ResetGlowDiscPath();
  benchmark::DoNotOptimize(pixels.data());
  // Time per disc is the benchmark's own time column; per box pixel it is
  // this counter, in seconds (shown with its SI prefix, "2.5n" for 2.5 ns).
  using benchmark::Counter;
  state.counters["box_px"] = boxPixels;
  state.counters["drawn_px"] = drawnPixels;
  state.counters["undecided_px"] = undecidedPixels;
  state.counters["per_box_px"] =
      Counter(boxPixels, Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["per_drawn_px"] =
      Counter(drawnPixels, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

}  // namespace

void RegisterGlowDiscBenchmarks() {
  for (std::int32_t r : GlowDiscRadii) {
    const double radius = r;
    for (bool clipped : {false, true}) {
      for (GlowDiscPath path : GlowDiscPaths()) {
        char name[96];
        std::snprintf(name, sizeof name, "FillGlowDisc/r%d/%s/%s", static_cast<int>(r),
                      clipped ? "clipped" : "whole", km::internal::GlowDiscPathName(path));
        benchmark::RegisterBenchmark(name, BM_FillGlowDisc, path, radius, clipped)
            ->Repetitions(radius < 10.0 ? 15 : 7)
            ->ReportAggregatesOnly(true)
            ->MinTime(0.05);
      }
    }
  }
}

}  // namespace km::bench
