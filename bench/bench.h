// SPDX-License-Identifier: MIT
// Shared pieces of the benchmark program.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/internal/glow_disc_paths.h"
#include "tests/support/splitmix.h"

namespace km::bench {

using km::test::Random;

// The glow disc radii (in pixels) that FillGlowDisc is measured at, and the
// frame sizes of the whole-frame benchmarks: registered by the bench files,
// summarised by main.cpp under the same names.
inline constexpr std::int32_t GlowDiscRadii[] = {2, 5, 20, 100, 200};
struct FrameSize {
  std::int32_t width;
  std::int32_t height;
};
inline constexpr FrameSize FrameSizes[] = {{640, 480}, {1920, 1080}, {3840, 2160}};

// The glow disc paths this processor runs, narrowest first.
std::vector<km::internal::GlowDiscPath> GlowDiscPaths();

// Each file's benchmarks, registered from main once the paths are known.
void RegisterGlowDiscBenchmarks();
void RegisterPrimitiveBenchmarks();
void RegisterSceneBenchmarks();
void RegisterSqrtDivBenchmarks();

// The vector square-root-and-division loop of sqrt_div_avx2.cpp:
// out[i] = sqrt(in[i]) / divisor for count doubles (a multiple of 16).
void SqrtDivAvx2(const double* in, double* out, std::int32_t count, double divisor);

}  // namespace km::bench
