// Shared pieces of the benchmark program.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/internal/glow_disc_paths.h"
#include "tests/support/splitmix.h"

namespace km::bench {

using km::test::Random;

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
