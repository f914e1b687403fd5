// SPDX-License-Identifier: MIT
// The glow disc with AVX-512: the single-precision estimate of sixteen
// pixels (four groups of four) per instruction, with the AVX2 path's double
// operations for a group the estimate leaves undecided and its colour step on
// four pixels' channels in one 256-bit register. This file alone is compiled
// with -mavx512f; dispatch.cpp calls it only on a processor and system that
// run AVX-512 code. The rows are glow_disc_rows.h's.
//
// AVX-512F implies FMA, and the compiler cannot be told to leave FMA out
// while keeping AVX-512. The build forbids contraction (-ffp-contract=off)
// and, for this file, the vectoriser (which fuses even then, see
// cmake/Flags.cmake), and every operation here is a separate intrinsic: each
// multiplication and addition is rounded on its own, as the literal form and
// the estimate's argument require.
//
// The estimate's sixteen lanes are exactly the SSE2 path's four lanes four
// times over: the same float operations on the same inputs, so the argument
// beside EstimateGlowDiscWeight (glow_disc.cpp) holds lane by lane, and
// padded lanes (copies of a real group, see WeighGroups) raise nothing a
// real lane does not.
#include "raster/internal/glow_disc_paths.h"

#if KM_GLOW_DISC_X86

#if !defined(__AVX512F__)
#error "glow_disc_avx512.cpp must be compiled with -mavx512f"
#endif

#include <immintrin.h>

#include "raster/simd/glow_disc_avx2_steps.h"
#include "raster/simd/glow_disc_rows.h"

namespace km::internal {
namespace {

// The double steps for undecided groups and the colour step are the AVX2
// row's (glow_disc_avx2_steps.h); the estimate is this row's own.
struct Avx512 : Avx2Steps {
  using Avx2Steps::Load;

  struct Disc {
    __m256d cx;
    __m256d radius;
    __m256d intensity;
    __m256i src;  // the colour's channels times 256 in 16-bit lanes, top byte lane 0
    bool estimate;
    __m512 scale;  // the estimate's constants (GlowDiscEstimate)
    __m512 intensityFloat;
    __m512 bound;
    __m512 below;
    __m512 minusBound;
  };

  static Disc Load(const GlowDisc& disc) {
    const __m256i src = SpreadSource(disc.color);
    const GlowDiscEstimate& e = disc.estimate;
    return {_mm256_set1_pd(disc.cx),
            _mm256_set1_pd(disc.radius),
            _mm256_set1_pd(disc.intensity),
            src,
            e.usable,
            _mm512_set1_ps(e.scale),
            _mm512_set1_ps(e.intensity),
            _mm512_set1_ps(e.bound),
            _mm512_set1_ps(e.below),
            _mm512_set1_ps(e.minusBound)};
  }

  // The estimate of four groups of four pixels, in sixteen float lanes: the
  // SSE2 path's operations, lane for lane.
  static constexpr bool Estimates = true;
  static constexpr std::int32_t Batch = 4;
  static unsigned Estimate(const Disc& d, const Groups& g) {
    __m512 squares = _mm512_castps128_ps512(_mm_loadu_ps(g.squaresFloat[0]));
    squares = _mm512_insertf32x4(squares, _mm_loadu_ps(g.squaresFloat[1]), 1);
    squares = _mm512_insertf32x4(squares, _mm_loadu_ps(g.squaresFloat[2]), 2);
    squares = _mm512_insertf32x4(squares, _mm_loadu_ps(g.squaresFloat[3]), 3);
    __m512 rows = _mm512_castps128_ps512(_mm_set1_ps(g.dy2Float[0]));
    rows = _mm512_insertf32x4(rows, _mm_set1_ps(g.dy2Float[1]), 1);
    rows = _mm512_insertf32x4(rows, _mm_set1_ps(g.dy2Float[2]), 2);
    rows = _mm512_insertf32x4(rows, _mm_set1_ps(g.dy2Float[3]), 3);
    // Every lane in every operation: the forms with a mask of all sixteen
    // lanes, whose unmasked ones GCC 12's headers build from a value it then
    // warns is uninitialised.
    const __mmask16 all = 0xFFFF;
    const __m512 t =
        _mm512_maskz_max_ps(all, _mm512_add_ps(squares, rows), _mm512_set1_ps(GlowDiscLeast));
    const __m512 v =
        _mm512_sub_ps(d.intensityFloat, _mm512_mul_ps(_mm512_maskz_sqrt_ps(all, t), d.scale));
    const __m512 clamped = _mm512_maskz_max_ps(all, v, _mm512_set1_ps(-1.0f));
    const __m512i k = _mm512_maskz_cvttps_epi32(all, clamped);
    const __m512 fraction = _mm512_sub_ps(clamped, _mm512_maskz_cvtepi32_ps(all, k));
    const __mmask16 drawn = _mm512_cmp_ps_mask(fraction, d.bound, _CMP_GT_OQ) &
                            _mm512_cmp_ps_mask(fraction, d.below, _CMP_LT_OQ);
    const __mmask16 notDrawn = _mm512_cmp_ps_mask(v, d.minusBound, _CMP_LT_OQ);
    // The four groups' weights lie side by side.
    _mm512_storeu_si512(g.weights[0], _mm512_mask_blend_epi32(drawn, _mm512_set1_epi32(-1), k));
    const unsigned bits = static_cast<unsigned>(drawn);
    for (std::int32_t i = 0; i < 4; ++i) g.drawn[i] = bits >> (4 * i) & 15u;
    return ~(bits | static_cast<unsigned>(notDrawn)) & 0xFFFFu;
  }
};

}  // namespace

void FillGlowDiscAvx512(double cx, double cy, double radius, BlendMode mode, Color color,
                        std::int32_t intensity, Surface* s) {
  FillGlowDiscVector<Avx512>(cx, cy, radius, mode, color, intensity, s);
}

}  // namespace km::internal

#endif  // KM_GLOW_DISC_X86
