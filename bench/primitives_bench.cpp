// SPDX-License-Identifier: MIT
// The toolkit's other primitives on a 1920 x 1080 surface (literal forms;
// none has a fast path).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/bench.h"
#include "raster/raster.h"

namespace km::bench {
namespace {

constexpr std::int32_t Width = 1920;
constexpr std::int32_t Height = 1080;
constexpr std::int32_t Shapes = 256;

struct Canvas {
  std::vector<std::uint32_t> pixels =
      std::vector<std::uint32_t>(static_cast<std::size_t>(Width) * Height, 0xFF000000u);
  km::Surface surface = {pixels.data(), Width, Height, Width};
};

// Cycles through a fixed set of shapes, one per iteration.
template <typename Shape, typename Draw>
void Loop(benchmark::State& state, const std::vector<Shape>& shapes, Draw draw) {
  std::size_t i = 0;
  for (auto _ : state) {
    draw(shapes[i]);
    i = (i + 1) % shapes.size();
  }
}

void BM_PlotSplat(benchmark::State& state) {
  Canvas c;
  Random rng{1};
  struct P {
    double x, y;
  };
  std::vector<P> points;
  for (std::int32_t i = 0; i < Shapes; ++i)
    points.push_back({rng.Uniform(1.0, Width - 2.0), rng.Uniform(1.0, Height - 2.0)});
  Loop(state, points,
       [&](const P& p) { km::PlotSplat(p.x, p.y, km::BlendGlow, 0x00402010u, 256, &c.surface); });
  benchmark::DoNotOptimize(c.pixels.data());
}

// Lines, triangles and smooth lines about 100 pixels across.
struct Segment {
  std::int32_t x0, y0, x1, y1, x2, y2;
};

std::vector<Segment> Segments() {
  Random rng{2};
  std::vector<Segment> segments;
  for (std::int32_t i = 0; i < Shapes; ++i) {
    const auto x = static_cast<std::int32_t>(rng.Uniform(100.0, Width - 100.0));
    const auto y = static_cast<std::int32_t>(rng.Uniform(100.0, Height - 100.0));
    const auto d = [&rng]() { return static_cast<std::int32_t>(rng.Uniform(-100.0, 100.0)); };
    segments.push_back({x, y, x + d(), y + d(), x + d(), y + d()});
  }
  return segments;
}

void BM_DrawGradientLine(benchmark::State& state) {
  Canvas c;
  Loop(state, Segments(), [&](const Segment& s) {
    km::DrawGradientLine(s.x0, s.y0, s.x1, s.y1, 0x00FF0000u, 0x000000FFu, &c.surface);
  });
  benchmark::DoNotOptimize(c.pixels.data());
}

void BM_FillTriangle(benchmark::State& state) {
  Canvas c;
  Loop(state, Segments(), [&](const Segment& s) {
    km::FillTriangle(s.x0, s.y0, s.x1, s.y1, s.x2, s.y2, 0x00FF0000u, 0x0000FF00u, 0x000000FFu,
                     &c.surface);
  });
  benchmark::DoNotOptimize(c.pixels.data());
}

void BM_DrawSmoothLine(benchmark::State& state) {
  Canvas c;
  Loop(state, Segments(), [&](const Segment& s) {
    km::DrawSmoothLine(s.x0 + 0.3, s.y0 + 0.6, s.x1 + 0.1, s.y1 + 0.7, km::BlendGlow, 0x00FF8040u,
                       0x004080FFu, 256, &c.surface);
  });
  benchmark::DoNotOptimize(c.pixels.data());
}

void BM_ClearSurface(benchmark::State& state) {
  Canvas c;
  for (auto _ : state) {
    km::ClearSurface(&c.surface, 0x00102030u);
    benchmark::DoNotOptimize(c.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * Width * Height * 4);
}

void BM_CompositeSurface(benchmark::State& state) {
  Canvas c;
  std::vector<std::uint32_t> source(640u * 480u);
  Random rng{3};
  for (std::uint32_t& p : source) p = rng.Word() & 0x00FFFFFFu;  // a few words are 0 (skipped)
  const km::Surface src = {source.data(), 640, 480, 640};
  for (auto _ : state) {
    km::CompositeSurface(&src, 640, 300, 128, 0, &c.surface);
    benchmark::DoNotOptimize(c.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 640 * 480);
}

// A circle outline of the given radius whose arc runs across the surface:
// the centre radius pixels to the left of a point inside the surface, so the
// visible part is about the surface's height in splats however large the
// circle. Items are the splats that land on the surface.
void BM_DrawSmoothCircleAcross(benchmark::State& state, double radius) {
  Canvas c;
  std::int64_t splats = 0;
  for (auto _ : state) {
    km::DrawSmoothCircle(Width / 2.0 + 0.3 - radius, Height / 2.0 + 0.6, radius, 0x00FF8040u, 200,
                         &c.surface);
    benchmark::DoNotOptimize(c.pixels.data());
    ++splats;
  }
  // The visible arc runs top to bottom: about Height splats.
  state.SetItemsProcessed(splats * Height);
}

// A whole circle inside the surface: every splat is visible.
void BM_DrawSmoothCircleInside(benchmark::State& state) {
  Canvas c;
  for (auto _ : state) {
    km::DrawSmoothCircle(Width / 2.0 + 0.3, Height / 2.0 + 0.6, 400.0, 0x00FF8040u, 200,
                         &c.surface);
    benchmark::DoNotOptimize(c.pixels.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2513);
}

// A huge circle that misses the surface altogether.
void BM_DrawSmoothCircleMissing(benchmark::State& state) {
  Canvas c;
  for (auto _ : state) {
    km::DrawSmoothCircle(-3e5, 500.0, 2e5, 0x00FF8040u, 200, &c.surface);
    benchmark::DoNotOptimize(c.pixels.data());
  }
}

}  // namespace

void RegisterPrimitiveBenchmarks() {
  benchmark::RegisterBenchmark("PlotSplat", BM_PlotSplat);
  benchmark::RegisterBenchmark("DrawGradientLine", BM_DrawGradientLine);
  benchmark::RegisterBenchmark("FillTriangle", BM_FillTriangle);
  benchmark::RegisterBenchmark("DrawSmoothLine", BM_DrawSmoothLine);
  benchmark::RegisterBenchmark("DrawSmoothCircle/inside/r400", BM_DrawSmoothCircleInside);
  benchmark::RegisterBenchmark("DrawSmoothCircle/missing/r2e5", BM_DrawSmoothCircleMissing);
  for (double radius : {1e4, 1e6, 1e9, 1e12, 2e15}) {
    char name[64];
    std::snprintf(name, sizeof name, "DrawSmoothCircle/across/r%.0e", radius);
    benchmark::RegisterBenchmark(name, BM_DrawSmoothCircleAcross, radius);
  }
  benchmark::RegisterBenchmark("ClearSurface/1920x1080", BM_ClearSurface);
  benchmark::RegisterBenchmark("CompositeSurface/640x480", BM_CompositeSurface);
}

}  // namespace km::bench
