// SPDX-License-Identifier: MIT
// Square root and division throughput: the floor under a glow disc's cost per
// box pixel. SSE2 (two lanes) and AVX2 (four lanes) loops on x86, a NEON
// (two lanes) loop on aarch64, over the same values, in seconds per value.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench.h"

#if KM_GLOW_DISC_X86
#include <emmintrin.h>
#endif
#if KM_GLOW_DISC_NEON
#include <arm_neon.h>
#endif

namespace km::bench {
namespace {

using km::internal::GlowDiscPath;

constexpr std::int32_t Count = 4096;  // 64 KiB in and out: both in L2

#if KM_GLOW_DISC_X86
void SqrtDivSse2(const double* in, double* out, std::int32_t count, double divisor) {
  const __m128d r = _mm_set1_pd(divisor);
  for (std::int32_t i = 0; i < count; i += 8) {
    const __m128d a = _mm_div_pd(_mm_sqrt_pd(_mm_loadu_pd(in + i)), r);
    const __m128d b = _mm_div_pd(_mm_sqrt_pd(_mm_loadu_pd(in + i + 2)), r);
    const __m128d c = _mm_div_pd(_mm_sqrt_pd(_mm_loadu_pd(in + i + 4)), r);
    const __m128d d = _mm_div_pd(_mm_sqrt_pd(_mm_loadu_pd(in + i + 6)), r);
    _mm_storeu_pd(out + i, a);
    _mm_storeu_pd(out + i + 2, b);
    _mm_storeu_pd(out + i + 4, c);
    _mm_storeu_pd(out + i + 6, d);
  }
}
#endif

#if KM_GLOW_DISC_NEON
void SqrtDivNeon(const double* in, double* out, std::int32_t count, double divisor) {
  const float64x2_t r = vdupq_n_f64(divisor);
  for (std::int32_t i = 0; i < count; i += 8) {
    const float64x2_t a = vdivq_f64(vsqrtq_f64(vld1q_f64(in + i)), r);
    const float64x2_t b = vdivq_f64(vsqrtq_f64(vld1q_f64(in + i + 2)), r);
    const float64x2_t c = vdivq_f64(vsqrtq_f64(vld1q_f64(in + i + 4)), r);
    const float64x2_t d = vdivq_f64(vsqrtq_f64(vld1q_f64(in + i + 6)), r);
    vst1q_f64(out + i, a);
    vst1q_f64(out + i + 2, b);
    vst1q_f64(out + i + 4, c);
    vst1q_f64(out + i + 6, d);
  }
}
#endif

using Loop = void (*)(const double*, double*, std::int32_t, double);

void BM_SqrtDiv(benchmark::State& state, Loop loop) {
  std::vector<double> in(Count);
  std::vector<double> out(Count);
  Random rng{42};
  // Values like a disc's squared distances.
  for (double& v : in) v = rng.Uniform(0.0, 40000.0);
  for (auto _ : state) {
    loop(in.data(), out.data(), Count, 100.5);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_value"] = benchmark::Counter(
      Count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

void RegisterSqrtDivBenchmarks() {
  const auto add = [](const char* name, Loop loop) {
    benchmark::RegisterBenchmark(name, BM_SqrtDiv, loop)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  };
#if KM_GLOW_DISC_X86
  add("SqrtDiv/sse2", SqrtDivSse2);
  for (GlowDiscPath path : GlowDiscPaths()) {
    if (path == GlowDiscPath::Avx2) add("SqrtDiv/avx2", SqrtDivAvx2);
  }
#endif
#if KM_GLOW_DISC_NEON
  add("SqrtDiv/neon", SqrtDivNeon);
#endif
}

}  // namespace km::bench
