// SPDX-License-Identifier: MIT
// The glow disc with AVX2: four pixels' square roots and divisions per
// instruction, and ColorGlowAdd on four pixels' channels in one register.
// This file alone is compiled with -mavx2 (and never -mfma: a fused
// multiply-add would round dx dx + dy dy once instead of twice); dispatch.cpp
// calls it only on a processor and system that run AVX2 code. The rows are
// glow_disc_rows.h's.
#include "raster/internal/glow_disc_paths.h"

#if KM_GLOW_DISC_X86

#if !defined(__AVX2__)
#error "glow_disc_avx2.cpp must be compiled with -mavx2"
#endif
#if defined(__FMA__)
#error "glow_disc_avx2.cpp must be compiled without FMA"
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

struct Avx2 {
  struct Disc {
    __m256d cx;
    __m256d radius;
    __m256d intensity;
    __m256i src;  // the colour's channels times 256 in 16-bit lanes, top byte lane 0
    bool estimate;  // unused: see Estimates
  };

  // Measured on AMD Zen 4: four-lane double square roots and divisions,
  // which run beside the colour step's integer work, cost less here than the
  // estimate's single-precision operations, which compete with it. So this
  // path keeps the literal form's operations for every pixel.
  static constexpr bool Estimates = false;
  static constexpr std::int32_t Batch = 1;

  static Disc Load(const GlowDisc& disc) {
    const Color c = disc.color;
    const auto channel = [c](int shift) { return static_cast<short>((c >> shift & 0xFFu) << 8); };
    const __m256i src = _mm256_setr_epi16(channel(0), channel(8), channel(16), 0, channel(0),
                                          channel(8), channel(16), 0, channel(0), channel(8),
                                          channel(16), 0, channel(0), channel(8), channel(16), 0);
    return {_mm256_set1_pd(disc.cx), _mm256_set1_pd(disc.radius), _mm256_set1_pd(disc.intensity),
            src, false};
  }

  static void ColumnSquares(const Disc& d, std::int32_t px, double* out) {
    const __m256d dx = _mm256_sub_pd(_mm256_setr_pd(px, px + 1.0, px + 2.0, px + 3.0), d.cx);
    _mm256_storeu_pd(out, _mm256_mul_pd(dx, dx));
  }

  // f = 1 - sqrt(dx dx + dy dy) / radius in the literal form's order. Drawn
  // where f > 0 (the ordered, quiet comparison is false for NaN). A lane not
  // drawn is multiplied as 0 and converted as -1.0, so neither the product
  // nor the conversion can raise an exception.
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

void FillGlowDiscAvx2(double cx, double cy, double radius, BlendMode mode, Color color,
                      std::int32_t intensity, Surface* s) {
  FillGlowDiscVector<Avx2>(cx, cy, radius, mode, color, intensity, s);
}

}  // namespace km::internal

#endif  // KM_GLOW_DISC_X86
