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

#include "raster/simd/glow_disc_rows.h"

namespace km::internal {
namespace {

// vpshufb control, the same in both 128-bit halves: each pixel's weight (the
// lowest 16 bits of its 64-bit lane) into all four of its 16-bit lanes.
inline __m256i SpreadControl() {
  return _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9,  //
                          0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9);
}

struct Avx512 {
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
    const Color c = disc.color;
    const auto channel = [c](int shift) { return static_cast<short>((c >> shift & 0xFFu) << 8); };
    const __m256i src = _mm256_setr_epi16(channel(0), channel(8), channel(16), 0, channel(0),
                                          channel(8), channel(16), 0, channel(0), channel(8),
                                          channel(16), 0, channel(0), channel(8), channel(16), 0);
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

  static void ColumnSquares(const Disc& d, std::int32_t px, double* out) {
    const __m256d dx = _mm256_sub_pd(_mm256_setr_pd(px, px + 1.0, px + 2.0, px + 3.0), d.cx);
    _mm256_storeu_pd(out, _mm256_mul_pd(dx, dx));
  }

  // As the AVX2 path: f = 1 - sqrt(dx dx + dy dy) / radius in the literal
  // form's order, drawn where f > 0; a lane not drawn is multiplied as 0 and
  // converted as -1.0.
  static unsigned Weights(const Disc& d, const double* dx2, double dy2, std::int32_t* w) {
    const __m256d s = _mm256_add_pd(_mm256_loadu_pd(dx2), _mm256_set1_pd(dy2));
    const __m256d f =
        _mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_div_pd(_mm256_sqrt_pd(s), d.radius));
    const __m256d drawn = _mm256_cmp_pd(f, _mm256_setzero_pd(), _CMP_GT_OQ);
    const __m256d product = _mm256_mul_pd(_mm256_and_pd(drawn, f), d.intensity);
    const __m256d marked = _mm256_blendv_pd(_mm256_set1_pd(-1.0), product, drawn);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm256_cvttpd_epi32(marked));
    return static_cast<unsigned>(_mm256_movemask_pd(drawn));
  }

  using Pixels = __m128i;
  static Pixels Load(const std::uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void Store(std::uint32_t* p, Pixels v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }

  // The AVX2 path's colour step (see glow_disc_avx2.cpp).
  static Pixels GlowAdd(const Disc& d, Pixels dst, const std::int32_t* weights) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights));
    const __m256i spread = _mm256_shuffle_epi8(_mm256_cvtepu32_epi64(w), SpreadControl());
    const __m256i t =
        _mm256_add_epi16(_mm256_cvtepu8_epi16(dst), _mm256_mulhi_epu16(d.src, spread));
    const __m256i e = _mm256_subs_epu16(t, _mm256_set1_epi16(255));
    const __m256i total =
        _mm256_shuffle_epi8(_mm256_sad_epu8(e, _mm256_setzero_si256()), SpreadControl());
    const __m256i sum = _mm256_add_epi16(t, _mm256_srli_epi16(_mm256_sub_epi16(total, e), 2));
    const __m128i packed = _mm_or_si128(
        _mm_packus_epi16(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1)),
        _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    return _mm_blendv_epi8(packed, dst, _mm_srai_epi32(w, 31));
  }
};

}  // namespace

void FillGlowDiscAvx512(double cx, double cy, double radius, BlendMode mode, Color color,
                        std::int32_t intensity, Surface* s) {
  FillGlowDiscVector<Avx512>(cx, cy, radius, mode, color, intensity, s);
}

}  // namespace km::internal

#endif  // KM_GLOW_DISC_X86
