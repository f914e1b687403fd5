// SPDX-License-Identifier: MIT
// The machine's own vector square-root-and-division throughput with AVX2
// doubles: the two operations a glow disc pays for every pixel, four lanes
// per instruction, with nothing else in the loop. Compiled with -mavx2 and
// called only where the processor runs AVX2.
#include "bench/bench.h"

#if KM_GLOW_DISC_X86

#include <immintrin.h>

namespace km::bench {

void SqrtDivAvx2(const double* in, double* out, std::int32_t count, double divisor) {
  const __m256d r = _mm256_set1_pd(divisor);
  for (std::int32_t i = 0; i < count; i += 16) {
    // Four independent chains per step, so that the loop is bound by the
    // units' throughput and not by one chain's latency.
    const __m256d a = _mm256_div_pd(_mm256_sqrt_pd(_mm256_loadu_pd(in + i)), r);
    const __m256d b = _mm256_div_pd(_mm256_sqrt_pd(_mm256_loadu_pd(in + i + 4)), r);
    const __m256d c = _mm256_div_pd(_mm256_sqrt_pd(_mm256_loadu_pd(in + i + 8)), r);
    const __m256d d = _mm256_div_pd(_mm256_sqrt_pd(_mm256_loadu_pd(in + i + 12)), r);
    _mm256_storeu_pd(out + i, a);
    _mm256_storeu_pd(out + i + 4, b);
    _mm256_storeu_pd(out + i + 8, c);
    _mm256_storeu_pd(out + i + 12, d);
  }
}

}  // namespace km::bench

#endif  // KM_GLOW_DISC_X86
