// SPDX-License-Identifier: MIT
// The AVX2 disc row's double-precision steps and colour steps, shared by the
// AVX2 row and the AVX-512 row (which takes them for small boxes, the other
// modes and the groups its estimate leaves undecided), and the AVX2 row's
// eight-pixel steps for a large disc's rows. Included only by files compiled with -mavx2 or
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

#include "raster/internal/glow_disc_paths.h"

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

// Fills the members the steps read (cx, radius, intensity, src) of a path's
// Disc record, and leaves its estimate off.
template <typename Disc>
inline void LoadStepConstants(const GlowDisc& disc, Disc* d) {
  d->cx = _mm256_set1_pd(disc.cx);
  d->radius = _mm256_set1_pd(disc.radius);
  d->intensity = _mm256_set1_pd(disc.intensity);
  d->src = SpreadSource(disc.color);
  d->estimate = false;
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
    __m256d drawn;
    const __m128i weights = WeighFour(d, _mm256_loadu_pd(dx2), _mm256_set1_pd(dy2), &drawn);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), weights);
    return static_cast<unsigned>(_mm256_movemask_pd(drawn));
  }

  // The same in registers: the weights of the four pixels whose dx dx are
  // dx2's lanes on a row whose dy dy is in every lane of dy2 (-1 where not
  // drawn), and the drawn lanes' mask in *drawn.
  template <typename Disc>
  static __m128i WeighFour(const Disc& d, __m256d dx2, __m256d dy2, __m256d* drawn) {
    const __m256d s = _mm256_add_pd(dx2, dy2);
    const __m256d f =
        _mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_div_pd(_mm256_sqrt_pd(s), d.radius));
    *drawn = _mm256_cmp_pd(f, _mm256_setzero_pd(), _CMP_GT_OQ);
    const __m256d product = _mm256_mul_pd(_mm256_and_pd(*drawn, f), d.intensity);
    const __m256d marked = _mm256_blendv_pd(_mm256_set1_pd(-1.0), product, *drawn);
    return _mm256_cvttpd_epi32(marked);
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


// --- Eight pixels a step, for the rows of a large disc ---
//
// A row's span is drawn eight pixels (two groups of four) at a time, each
// pixel in a 32-bit lane of one register from its weight to its colour: the
// weights from the single-precision estimate (the SSE2 row's four lanes,
// twice over: the argument beside EstimateGlowDiscWeight holds lane by lane),
// a group with a pixel it leaves undecided worked out again with the literal
// form's double operations, and then ColorGlowAdd on the eight pixels' bytes
// in place, without unpacking them to 16-bit channels.

// A disc's constants for the eight-pixel steps.
struct SpanConstants {
  __m256i productRB;  // each lane: blue * 256 in its low 16 bits, red * 256 in its high 16
  __m256i productG;   // each lane: green in its low 16 bits
  __m256 scale;       // the estimate's constants (GlowDiscEstimate)
  __m256 intensity;
  __m256 high;
  __m256 low;
  bool estimate;  // the estimate is usable
};

inline SpanConstants LoadSpanConstants(std::uint32_t color, const GlowDiscEstimate& e) {
  const int red = static_cast<int>(color >> 16 & 0xFFu);
  const int green = static_cast<int>(color >> 8 & 0xFFu);
  const int blue = static_cast<int>(color & 0xFFu);
  return {_mm256_set1_epi32(red << 24 | blue << 8),
          _mm256_set1_epi32(green),
          _mm256_set1_ps(e.scale),
          _mm256_set1_ps(e.intensity),
          _mm256_set1_ps(e.high),
          _mm256_set1_ps(e.low),
          e.usable};
}

// ColorGlowAdd(dst_i, color, w_i) for eight pixels whose weights w_i are
// 0..256, and dst_i unchanged where w_i is -1. Per channel K, with
// a_K = floor(color_K w / 256) (at most 255, so the three fit the bytes of a
// word) and T_K = dst_K + a_K:
//   - min(T_K, 255) is the saturating byte sum of dst and a;
//   - the excess E_K = max(T_K - 255, 0) is the saturating byte difference of
//     a and 255 - dst_K, that is of a and the bits of dst inverted;
//   - a channel with an excess ends at 255 whatever it is given; one without
//     (T_K <= 255) gets a quarter of the other two's excess, which is then a
//     quarter of all three's, E = E_R + E_G + E_B. So every channel is
//     min(min(T_K, 255) + floor(E / 4), 255), one more saturating byte sum.
// E is at most 765, and floor(E / 4) at most 191 fits a byte. The top byte
// of a is 0xFF, so the first saturating sum sets the result's top byte to
// 0xFF, and the quarter adds 0 to it; that byte's excess is left out of E.
inline __m256i GlowAddEight(const SpanConstants& c, __m256i dst, __m256i w) {
  // w's low 16 bits (all of it, or 0xFFFF for -1) in both 16-bit halves of
  // its lane: red and blue's products (times 256, whose high halves are the
  // quotients) in one multiplication, green's low half, whose bits 8..15 are
  // its quotient, in another.
  const __m256i both = _mm256_shuffle_epi8(
      w, _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13,  //
                          0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13));
  const __m256i redBlue = _mm256_mulhi_epu16(both, c.productRB);
  // Green's quotient (bits 8..15 of its product) with 0xFF in the top byte,
  // 0 elsewhere: the saturating sum below then gives the top byte 255,
  // whatever dst has there.
  const __m256i green = _mm256_blendv_epi8(_mm256_set1_epi32(static_cast<int>(0xFF000000u)),
                                           _mm256_mullo_epi16(both, c.productG),
                                           _mm256_set1_epi32(0x8000));
  const __m256i add = _mm256_or_si256(redBlue, green);
  const __m256i capped = _mm256_adds_epu8(dst, add);
  // Its top byte is dst's, and is left out of the sum.
  const __m256i excess = _mm256_subs_epu8(add, _mm256_xor_si256(dst, _mm256_set1_epi32(-1)));
  // Each lane's three excesses summed, times 64: bytes in pairs, then the
  // pairs. 64 E is at most 48960, so bits 8..15 of it are floor(E / 4).
  const __m256i pairs = _mm256_maddubs_epi16(excess, _mm256_set1_epi32(0x00010101));
  const __m256i total = _mm256_madd_epi16(pairs, _mm256_set1_epi16(64));
  // The quarter into the lane's three colour bytes, 0 into its top byte.
  const __m256i spread = _mm256_setr_epi8(1, 1, 1, -128, 5, 5, 5, -128, 9, 9, 9, -128, 13, 13, 13,
                                          -128, 1, 1, 1, -128, 5, 5, 5, -128, 9, 9, 9, -128, 13,
                                          13, 13, -128);
  const __m256i sum = _mm256_adds_epu8(capped, _mm256_shuffle_epi8(total, spread));
  // The lanes not drawn (weight -1, the sign bit set) keep their pixels.
  return _mm256_castps_si256(
      _mm256_blendv_ps(_mm256_castsi256_ps(sum), _mm256_castsi256_ps(dst), _mm256_castsi256_ps(w)));
}

// The estimate's square roots of eight pixels, from their squared distances
// as floats (the columns' and the row's, GlowDiscSquareAsFloat's).
inline __m256 RootEight(__m256 columns, __m256 row) {
  return _mm256_sqrt_ps(_mm256_add_ps(columns, row));
}

// The rest of the estimate from those roots: each pixel's weight where it is
// decided (-1 where decided not drawn), anything where it is not, and the
// bits of the pixels left undecided in *undecided.
inline __m256i FinishEight(const SpanConstants& c, __m256 root, unsigned* undecided) {
  const __m256 v = _mm256_sub_ps(c.intensity, _mm256_mul_ps(root, c.scale));
  const __m256 z = _mm256_max_ps(v, _mm256_set1_ps(-1.0f));
  const __m256i n = _mm256_cvttps_epi32(_mm256_add_ps(z, c.high));
  // The lower sum never truncates above the higher one (both sums and the
  // truncation are monotonic), so the two differ exactly where the lower is
  // the smaller.
  const __m256i split = _mm256_cmpgt_epi32(n, _mm256_cvttps_epi32(_mm256_add_ps(z, c.low)));
  *undecided = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(split)));
  return _mm256_add_epi32(n, _mm256_set1_epi32(-1));
}

// The whole estimate of eight pixels, as FinishEight gives it.
inline __m256i EstimateEight(const SpanConstants& c, __m256 columns, __m256 row,
                             unsigned* undecided) {
  return FinishEight(c, RootEight(columns, row), undecided);
}

// The weights of the two groups of four from `squares` whose bits are set
// in `groups` (1: the first, 2: the second) worked out with the literal
// form's operations (Avx2Steps::Weights), the other group's kept from w.
template <typename Steps, typename Disc>
inline __m256i ExactGroups(const Disc& d, const double* squares, double dy2, __m256i w,
                           unsigned groups) {
  alignas(32) std::int32_t weights[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(weights), w);
  if (groups & 1u) Steps::Weights(d, squares, dy2, weights);
  if (groups & 2u) Steps::Weights(d, squares + 4, dy2, weights + 4);
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(weights));
}

// Which groups of four hold a pixel whose bit is set in the eight bits `bits`.
inline unsigned GroupsOf(unsigned bits) {
  return ((bits & 0x0Fu) != 0 ? 1u : 0u) | ((bits & 0xF0u) != 0 ? 2u : 0u);
}

// The weights of eight pixels whose columns' dx dx are squares[0 .. 7] (and
// as floats squaresFloat[0 .. 7]) on a row with dy dy dy2 (row, as floats):
// from the estimate where the disc's is usable (Estimated), else with the
// literal form's operations.
template <bool Estimated, typename Steps, typename Disc>
inline __m256i WeighEight(const Disc& d, const double* squares, const float* squaresFloat,
                          double dy2, __m256 row) {
  if constexpr (!Estimated) {
    return ExactGroups<Steps>(d, squares, dy2, _mm256_setzero_si256(), 3u);
  } else {
    unsigned undecided = 0;
    const __m256i w = EstimateEight(d.span, _mm256_loadu_ps(squaresFloat), row, &undecided);
    if (undecided == 0) return w;
    return ExactGroups<Steps>(d, squares, dy2, w, GroupsOf(undecided));
  }
}

// `steps` (at least one) steps of eight pixels from p, as DrawSpanEight
// draws them, so that the colour step's operations never wait on the square
// roots of their own pixels and the two overlap: with the estimate and four
// steps or more, each step's square roots are taken two steps ahead of its
// colour step and the rest of its estimate one step ahead; otherwise its
// weights are worked out two steps ahead (the three stages for every row,
// short ones included, measured about 6 % slower at radius 20).
template <bool Estimated, typename Steps, typename Disc>
[[gnu::always_inline]] inline void DrawStepsEight(const Disc& d, const double* squares,
                                                  const float* squaresFloat, double dy2,
                                                  __m256 row, std::uint32_t* p,
                                                  std::int32_t steps) {
  const SpanConstants& c = d.span;
  const auto weigh = [&](std::int32_t k) {
    return WeighEight<Estimated, Steps>(d, squares + 8 * k, squaresFloat + 8 * k, dy2, row);
  };
  const auto draw = [&](std::int32_t k, __m256i w) {
    __m256i* at = reinterpret_cast<__m256i*>(p + 8 * k);
    _mm256_storeu_si256(at, GlowAddEight(c, _mm256_loadu_si256(at), w));
  };
  if constexpr (Estimated) {
    if (steps >= 4) {
      const auto root = [&](std::int32_t k) {
        return RootEight(_mm256_loadu_ps(squaresFloat + 8 * k), row);
      };
      const auto finish = [&](std::int32_t k, __m256 r) {
        unsigned undecided = 0;
        const __m256i w = FinishEight(c, r, &undecided);
        if (undecided == 0) return w;
        return ExactGroups<Steps>(d, squares + 8 * k, dy2, w, GroupsOf(undecided));
      };
      __m256 r1 = root(1);
      __m256 r2 = root(2);
      __m256i w0 = finish(0, root(0));
      std::int32_t k = 0;
      for (; k + 3 < steps; ++k) {
        const __m256 r3 = root(k + 3);
        const __m256i w1 = finish(k + 1, r1);
        draw(k, w0);
        w0 = w1;
        r1 = r2;
        r2 = r3;
      }
      // k = steps - 3: its weights in w0, the next two's roots in r1, r2.
      const __m256i w1 = finish(k + 1, r1);
      draw(k, w0);
      const __m256i w2 = finish(k + 2, r2);
      draw(k + 1, w1);
      draw(k + 2, w2);
      return;
    }
  }
  __m256i w0 = weigh(0);
  if (steps == 1) {
    draw(0, w0);
    return;
  }
  __m256i w1 = weigh(1);
  std::int32_t k = 0;
  for (; k + 2 < steps; ++k) {
    const __m256i w2 = weigh(k + 2);
    draw(k, w0);
    w0 = w1;
    w1 = w2;
  }
  draw(k, w0);
  draw(k + 1, w1);
}

// One row's span in `groups` whole groups of four from p: squares[i] and
// squaresFloat[i] are the dx dx of p[i]'s column (the literal form's, and the
// estimate's float), dy2 and dy2Float the row's dy dy. Pairs of groups are
// drawn as steps of eight (DrawStepsEight), the estimate's use chosen once
// for the row. An odd last group is drawn as its four pixels twice over in
// one register, the upper copy thrown away, so no lane reads anything but
// the group's own columns.
template <typename Steps, typename Disc>
[[gnu::always_inline]] inline void DrawSpanEight(const Disc& d, const double* squares,
                                                 const float* squaresFloat, double dy2,
                                                 float dy2Float, std::uint32_t* p,
                                                 std::int32_t groups) {
  const SpanConstants& c = d.span;
  const __m256 row = _mm256_set1_ps(dy2Float);
  const std::int32_t steps = groups / 2;
  if (steps > 0) {
    if (c.estimate) {
      DrawStepsEight<true, Steps>(d, squares, squaresFloat, dy2, row, p, steps);
    } else {
      DrawStepsEight<false, Steps>(d, squares, squaresFloat, dy2, row, p, steps);
    }
  }
  if (groups % 2 != 0) {
    const std::int32_t i = 8 * steps;
    const __m128 half = _mm_loadu_ps(squaresFloat + i);
    alignas(32) std::int32_t weights[8];
    __m256i w;
    unsigned undecided = 0;
    if (c.estimate) w = EstimateEight(c, _mm256_set_m128(half, half), row, &undecided);
    if (!c.estimate || (undecided & 0x0Fu) != 0) {
      Steps::Weights(d, squares + i, dy2, weights);
      const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights));
      w = _mm256_set_m128i(four, four);
    }
    __m128i* at = reinterpret_cast<__m128i*>(p + i);
    const __m128i dst = _mm_loadu_si128(at);
    _mm_storeu_si128(at, _mm256_castsi256_si128(GlowAddEight(c, _mm256_set_m128i(dst, dst), w)));
  }
}

}  // namespace
}  // namespace km::internal
