// SPDX-License-Identifier: MIT
// The glow disc with AVX-512: a large disc's rows sixteen pixels a step, from
// the single-precision estimate of their weights to ColorGlowAdd on their
// bytes, in one 512-bit register; a tiny disc's box with the AVX2 row's
// eight-pixel steps (glow_disc_avx2_tiny.h); everything else (the other small
// boxes, the other modes, the groups the estimate leaves undecided) with the
// AVX2 row's double operations and colour step. This file alone is compiled
// with -mavx512f and -mavx512bw (the byte and 16-bit operations);
// dispatch.cpp calls it only on a processor and system that run such code.
// The rows are glow_disc_rows.h's.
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
// beside EstimateGlowDiscWeight (glow_disc.cpp) holds lane by lane. Lanes
// past a row's span are masked off: their pixels are neither read nor
// written, and their estimate works on a copy of a real column, so it raises
// nothing a real lane does not.
#include "raster/internal/glow_disc_paths.h"

#if KM_GLOW_DISC_X86

#if !defined(__AVX512F__) || !defined(__AVX512BW__)
#error "glow_disc_avx512.cpp must be compiled with -mavx512f -mavx512bw"
#endif

#include <immintrin.h>

#include "raster/simd/glow_disc_avx2_spans.h"
#include "raster/simd/glow_disc_avx2_steps.h"
#include "raster/simd/glow_disc_avx2_tiny.h"
#include "raster/simd/glow_disc_box.h"
#include "raster/simd/glow_disc_rows.h"

namespace km::internal {
namespace {

struct Avx512 : Avx2Steps, Avx2Spans {
  using Avx2Steps::Load;

  struct Disc {
    __m256d cx;
    __m256d radius;
    __m256d intensity;
    __m256i src;  // the colour's channels times 256 in 16-bit lanes, top byte lane 0
    bool estimate;  // the estimate is usable (read by DrawSpan alone: see Estimates)
    __m512 scale;  // the estimate's constants (GlowDiscEstimate)
    __m512 intensityFloat;
    __m512 high;
    __m512 low;
    __m512i productRB;  // GlowAddEight's constants (SpanConstants) in sixteen lanes
    __m512i productG;
  };

  // The clipped box with the edges two at a time (glow_disc_box.h).
  static bool SetUpBox(double cx, double cy, double radius, BlendMode mode, Color color,
                       std::int32_t intensity, const Surface* s, GlowDisc* disc) {
    return SetUpGlowDiscBoxPaired(cx, cy, radius, mode, color, intensity, s, disc);
  }

  static Disc Load(const GlowDisc& disc) {
    Disc d{};
    LoadStepConstants(disc, &d);
    return d;
  }

  static void LoadSpan(const GlowDisc& disc, Disc* d) {
    const GlowDiscEstimate& e = disc.estimate;
    const SpanConstants span = LoadSpanConstants(disc.color, e);
    d->estimate = e.usable;
    d->scale = _mm512_set1_ps(e.scale);
    d->intensityFloat = _mm512_set1_ps(e.intensity);
    d->high = _mm512_set1_ps(e.high);
    d->low = _mm512_set1_ps(e.low);
    d->productRB = _mm512_maskz_broadcast_i64x4(0xFF, span.productRB);
    d->productG = _mm512_maskz_broadcast_i64x4(0xFF, span.productG);
  }

  // A small box's groups of four, and the other modes' rows, take the AVX2
  // row's steps, as they do there (a tiny box its eight-pixel steps, the
  // others its double operations): a sixteen-lane estimate of
  // four groups at a time, with its bookkeeping, measured slower on the
  // visual's frames (AMD Zen 5), which are nearly all small discs. A large
  // disc's rows are drawn sixteen pixels a step with the estimate (DrawSpan).
  static constexpr bool Estimates = false;
  static constexpr std::int32_t Batch = 1;

  // A box of four to twelve columns eight pixels a step, from the estimate
  // (glow_disc_avx2_tiny.h).
  static bool TinyBox(const GlowDisc& disc) { return DrawTinyBox(disc); }

  // ColorGlowAdd on sixteen pixels in their 32-bit lanes: GlowAddEight's
  // steps (glow_disc_avx2_steps.h, where the argument is), on twice the
  // lanes; dst unchanged where w is -1.
  static __m512i GlowAddSixteen(const Disc& d, __m512i dst, __m512i w) {
    const __m512i both = _mm512_shuffle_epi8(
        w, _mm512_set4_epi32(0x0D0C0D0C, 0x09080908, 0x05040504, 0x01000100));
    const __m512i redBlue = _mm512_mulhi_epu16(both, d.productRB);
    // Byte 1 of each lane from green's product, 0xFF in the top byte.
    const __m512i green = _mm512_mask_blend_epi8(
        static_cast<__mmask64>(0x2222222222222222u),
        _mm512_set1_epi32(static_cast<int>(0xFF000000u)), _mm512_mullo_epi16(both, d.productG));
    const __m512i add = _mm512_or_si512(redBlue, green);
    const __m512i capped = _mm512_adds_epu8(dst, add);
    const __m512i excess = _mm512_subs_epu8(add, _mm512_xor_si512(dst, _mm512_set1_epi32(-1)));
    const __m512i pairs = _mm512_maddubs_epi16(excess, _mm512_set1_epi32(0x00010101));
    const __m512i total = _mm512_madd_epi16(pairs, _mm512_set1_epi16(64));
    const __m512i spread = _mm512_set4_epi32(static_cast<int>(0x800D0D0Du),
                                             static_cast<int>(0x80090909u),
                                             static_cast<int>(0x80050505u),
                                             static_cast<int>(0x80010101u));
    const __m512i sum = _mm512_adds_epu8(capped, _mm512_shuffle_epi8(total, spread));
    return _mm512_mask_blend_epi32(_mm512_cmplt_epi32_mask(w, _mm512_setzero_si512()), sum, dst);
  }

  // The estimate of sixteen pixels: EstimateEight's operations on twice the
  // lanes. Weights where decided (-1 where decided not drawn), anything
  // elsewhere; the undecided pixels' bits in *undecided.
  static __m512i EstimateSixteen(const Disc& d, __m512 columns, __m512 row, unsigned* undecided) {
    const __mmask16 all = 0xFFFF;
    const __m512 t = _mm512_add_ps(columns, row);
    const __m512 v =
        _mm512_sub_ps(d.intensityFloat, _mm512_mul_ps(_mm512_maskz_sqrt_ps(all, t), d.scale));
    const __m512 z = _mm512_maskz_max_ps(all, v, _mm512_set1_ps(-1.0f));
    const __m512i n = _mm512_maskz_cvttps_epi32(all, _mm512_add_ps(z, d.high));
    const __m512i l = _mm512_maskz_cvttps_epi32(all, _mm512_add_ps(z, d.low));
    *undecided = static_cast<unsigned>(_mm512_cmpgt_epi32_mask(n, l));  // as EstimateEight
    return _mm512_add_epi32(n, _mm512_set1_epi32(-1));
  }

  // The lanes of the step of sixteen from pixel i of a span of `pixels`.
  static __mmask16 Lanes(std::int32_t i, std::int32_t pixels) {
    const std::int32_t left = pixels - i;
    return left >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << left) - 1u);
  }

  // The weights of the step of sixteen pixels from column i (its lanes
  // `lanes`): the estimate, and the literal form's operations for a group of
  // four with a pixel it leaves undecided.
  static __m512i WeighSixteen(const Disc& d, const double* squares, const float* squaresFloat,
                              double dy2, __m512 row, __m512 fill, __mmask16 lanes) {
    __m512i w = _mm512_set1_epi32(-1);
    unsigned undecided = lanes;
    if (d.estimate) {
      w = EstimateSixteen(d, _mm512_mask_loadu_ps(fill, lanes, squaresFloat), row, &undecided);
      undecided &= lanes;
    }
    if (undecided == 0) return w;
    alignas(64) std::int32_t weights[16];
    _mm512_store_si512(weights, w);
    for (std::int32_t g = 0; g < 4; ++g) {
      if ((undecided >> (4 * g) & 15u) != 0) Weights(d, squares + 4 * g, dy2, weights + 4 * g);
    }
    return _mm512_load_si512(weights);
  }

  // A row's span sixteen pixels a step, each step's weights worked out a
  // step ahead of its colour step (as DrawSpanEight does); the last one to
  // three groups of four with the lanes past them masked off (their loads and
  // stores touch nothing, and their estimate works on copies of the row's
  // first column).
  static void DrawSpan(const Disc& d, const double* squares, const float* squaresFloat,
                       double dy2, float dy2Float, std::uint32_t* p, std::int32_t groups) {
    const __m512 row = _mm512_set1_ps(dy2Float);
    const __m512 fill = _mm512_set1_ps(squaresFloat[0]);
    const std::int32_t pixels = 4 * groups;
    __m512i w = WeighSixteen(d, squares, squaresFloat, dy2, row, fill, Lanes(0, pixels));
    for (std::int32_t i = 0; i < pixels; i += 16) {
      const std::int32_t n = i + 16;
      __m512i next = w;
      if (n < pixels)
        next = WeighSixteen(d, squares + n, squaresFloat + n, dy2, row, fill, Lanes(n, pixels));
      const __mmask16 lanes = Lanes(i, pixels);
      const __m512i dst = _mm512_maskz_loadu_epi32(lanes, p + i);
      _mm512_mask_storeu_epi32(p + i, lanes, GlowAddSixteen(d, dst, w));
      w = next;
    }
  }
};

}  // namespace

void FillGlowDiscAvx512(double cx, double cy, double radius, BlendMode mode, Color color,
                        std::int32_t intensity, Surface* s) {
  FillGlowDiscVector<Avx512>(cx, cy, radius, mode, color, intensity, s);
}

}  // namespace km::internal

#endif  // KM_GLOW_DISC_X86
