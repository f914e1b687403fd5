// SPDX-License-Identifier: MIT
// The AVX2 disc row's double-precision steps and colour step, shared by the
// AVX2 row and the AVX-512 row (which falls back to them for the groups its
// estimate leaves undecided). Included only by files compiled with -mavx2 or
// wider. Everything here has internal linkage, so each file keeps the copy
// compiled for its own instruction set: a shared inline definition could
// otherwise be taken from the AVX-512 file into the AVX2 path.
#pragma once

#if !defined(__AVX2__)
#error "glow_disc_avx2_steps.h needs -mavx2 or wider"
#endif
#if defined(__FMA__) && !defined(__AVX512F__)
#error "glow_disc_avx2_steps.h must be compiled without FMA"
#endif

#include <immintrin.h>

#include <cstdint>

namespace km::internal {
namespace {

// vpshufb control, the same in both 128-bit halves: each pixel's weight (the
// lowest 16 bits of its 64-bit lane) into all four of its 16-bit lanes.
inline __m256i SpreadControl() {
  return _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9,  //
                          0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9);
}

// The colour's channels times 256 in 16-bit lanes, top byte lane 0, for
// four pixels.
inline __m256i SpreadSource(std::uint32_t c) {
  const auto channel = [c](int shift) { return static_cast<short>((c >> shift & 0xFFu) << 8); };
  return _mm256_setr_epi16(channel(0), channel(8), channel(16), 0, channel(0), channel(8),
                           channel(16), 0, channel(0), channel(8), channel(16), 0, channel(0),
                           channel(8), channel(16), 0);
}

// The steps, on any Disc record with the members cx, radius and intensity
// (__m256d, each value in all four lanes) and src (SpreadSource's).
struct Avx2Steps {
  template <typename Disc>
  static void ColumnSquares(const Disc& d, std::int32_t px, double* out) {
    const __m256d dx = _mm256_sub_pd(_mm256_setr_pd(px, px + 1.0, px + 2.0, px + 3.0), d.cx);
    _mm256_storeu_pd(out, _mm256_mul_pd(dx, dx));
  }

  // f = 1 - sqrt(dx dx + dy dy) / radius in the literal form's order. Drawn
  // where f > 0 (the ordered, quiet comparison is false for NaN). A lane not
  // drawn is multiplied as 0 and converted as -1.0, so neither the product
  // nor the conversion can raise an exception.
  template <typename Disc>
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

  template <typename Disc>
  static Pixels GlowAdd(const Disc& d, Pixels dst, const std::int32_t* weights) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights));
    // T = dst + src * w / 256, as (src * 256) * w / 65536: src * 256 fits 16
    // bits unsigned, and the high half of the product is the quotient. The
    // top byte lane adds nothing (src 0), so it has no excess.
    const __m256i spread = _mm256_shuffle_epi8(_mm256_cvtepu32_epi64(w), SpreadControl());
    const __m256i t =
        _mm256_add_epi16(_mm256_cvtepu8_epi16(dst), _mm256_mulhi_epu16(d.src, spread));
    // Excess over 255, at most 255. Each pixel's summed excess: its four
    // 16-bit lanes hold bytes e, 0, so the sum of the eight bytes of its
    // 64-bit lane is the sum of its excesses. Each lane then gets a quarter of
    // the sum less its own excess.
    const __m256i e = _mm256_subs_epu16(t, _mm256_set1_epi16(255));
    const __m256i total =
        _mm256_shuffle_epi8(_mm256_sad_epu8(e, _mm256_setzero_si256()), SpreadControl());
    const __m256i sum = _mm256_add_epi16(t, _mm256_srli_epi16(_mm256_sub_epi16(total, e), 2));
    // The pack saturates each lane at 255, which is the cap.
    const __m128i packed = _mm_or_si128(
        _mm_packus_epi16(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1)),
        _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    // The lanes not drawn (weight -1) keep their pixels.
    return _mm_blendv_epi8(packed, dst, _mm_srai_epi32(w, 31));
  }
};

}  // namespace
}  // namespace km::internal
