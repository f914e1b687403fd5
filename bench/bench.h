// Shared pieces of the benchmark program.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/internal/glow_disc_paths.h"

namespace kmbench {

// A fixed, portable random sequence (splitmix64), so every run draws the same
// shapes.
struct Random {
  std::uint64_t state;

  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint32_t Word() { return static_cast<std::uint32_t>(Next() >> 32); }
  double Uniform(double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(Next() >> 11) * 0x1p-53);
  }
};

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

}  // namespace kmbench
