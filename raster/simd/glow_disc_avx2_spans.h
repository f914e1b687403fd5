// SPDX-License-Identifier: MIT
// The spans of four rows of a large glow disc at once, in the lanes of AVX2
// double registers: the same span, bit for bit, that SpanOfGlowDiscRow
// (glow_disc_span.h) gives each row. A large disc's rows are short beside the
// work of finding their spans one at a time (a square root and a chain of
// dependent steps for each), and the four rows' chains run side by side.
// Included only by files compiled with -mavx2 or wider; everything here has
// internal linkage (see glow_disc_rows.h).
#pragma once

#if !defined(__AVX2__)
#error "glow_disc_avx2_spans.h needs -mavx2 or wider"
#endif

#include <immintrin.h>

#include <cstdint>

#include "raster/internal/glow_disc_paths.h"
#include "raster/internal/glow_disc_span.h"

namespace km::internal {
namespace {

// The spans of rows py .. py + 3 of a disc whose radius is at most
// SpanLargestRadius, with reach = ReachOfGlowDisc(disc): where row py + i has
// one, bit i of the result is set and its span is begin[i] <= px < end[i],
// exactly as SpanOfGlowDiscRow gives it. Rows past `last` are worked on as
// copies of row `last` (so that they raise no floating-point exception that
// row does not), and their bits are left clear.
//
// Each lane does the operations SpanOfGlowDiscRow does for its row, in the
// same order and rounding, so each lane's bounds are that function's. What
// differs is only what is done where the scalar code stops early: a row that
// cannot hold a drawn pixel has its limit worked out from b = 0 (R K + A,
// which raises nothing: R lies between 2^-1000 and about 2^1000), the bounds
// are chosen between without converting a value outside the box, and the
// first test of each walk is made on a column clipped to the box (a column
// the literal form works out dx dx for). A row whose first tests do not
// settle both bounds is handed to SpanOfGlowDiscRow itself.
inline unsigned SpansOfFourRows(const GlowDisc& disc, double reach, std::int32_t py,
                                std::int32_t last, std::int32_t* begin, std::int32_t* end) {
  const __m128i rowsInt =
      _mm_min_epi32(_mm_add_epi32(_mm_set1_epi32(py), _mm_setr_epi32(0, 1, 2, 3)),
                    _mm_set1_epi32(last));
  const __m256d dy = _mm256_sub_pd(_mm256_cvtepi32_pd(rowsInt), _mm256_set1_pd(disc.cy));
  const __m256d b = _mm256_mul_pd(dy, dy);
  const __m256d r = _mm256_set1_pd(reach);
  const __m256d rowDrawn = _mm256_cmp_pd(b, r, _CMP_LT_OQ);
  const __m256d scale = _mm256_set1_pd(SpanScale);
  const __m256d least = _mm256_set1_pd(SpanFloor);
  const __m256d limit = _mm256_add_pd(
      _mm256_mul_pd(_mm256_sub_pd(r, _mm256_and_pd(b, rowDrawn)), scale), least);
  const __m256d halfWidth = _mm256_sqrt_pd(limit);
  const __m256d cx = _mm256_set1_pd(disc.cx);
  const __m256d lo = _mm256_sub_pd(cx, halfWidth);
  const __m256d hi = _mm256_add_pd(cx, halfWidth);
  const __m256d x0 = _mm256_set1_pd(disc.x0);
  const __m256d x1 = _mm256_set1_pd(disc.x1);
  const __m256d one = _mm256_set1_pd(1.0);
  // l = x1 where lo >= x1, trunc(lo) + 1 where x0 <= lo < x1, else x0; and
  // e = x0 where hi < x0, trunc(hi) + 1 where hi < x1, else x1. The
  // truncations are of values clipped into the box first, and raise nothing.
  const auto truncPlusOne = [x0, x1, one](__m256d v) {
    constexpr int Trunc = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    return _mm256_add_pd(_mm256_round_pd(_mm256_max_pd(_mm256_min_pd(v, x1), x0), Trunc), one);
  };
  const __m256d loInside =
      _mm256_blendv_pd(x0, truncPlusOne(lo), _mm256_cmp_pd(lo, x0, _CMP_GE_OQ));
  const __m256d l = _mm256_blendv_pd(loInside, x1, _mm256_cmp_pd(lo, x1, _CMP_GE_OQ));
  const __m256d hiInside =
      _mm256_blendv_pd(x1, truncPlusOne(hi), _mm256_cmp_pd(hi, x1, _CMP_LT_OQ));
  const __m256d e = _mm256_blendv_pd(hiInside, x0, _mm256_cmp_pd(hi, x0, _CMP_LT_OQ));
  // The walks' first tests, SpanOfGlowDiscRow's `outside` on a column of the
  // box (e clipped to x1 - 1, l - 1 to x0): e stays where e >= x1, or where
  // e >= cx and e is outside; l stays where l <= x0, or where l - 1 <= cx and
  // l - 1 is outside.
  const auto outside = [cx, limit](__m256d column) {
    const __m256d dx = _mm256_sub_pd(column, cx);
    return _mm256_cmp_pd(_mm256_mul_pd(dx, dx), limit, _CMP_GE_OQ);
  };
  const __m256d eStays = _mm256_or_pd(
      _mm256_cmp_pd(e, x1, _CMP_GE_OQ),
      _mm256_and_pd(_mm256_cmp_pd(e, cx, _CMP_GE_OQ),
                    outside(_mm256_min_pd(e, _mm256_sub_pd(x1, one)))));
  const __m256d left = _mm256_sub_pd(l, one);
  const __m256d lStays = _mm256_or_pd(
      _mm256_cmp_pd(l, x0, _CMP_LE_OQ),
      _mm256_and_pd(_mm256_cmp_pd(left, cx, _CMP_LE_OQ), outside(_mm256_max_pd(left, x0))));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(begin), _mm256_cvttpd_epi32(l));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(end), _mm256_cvttpd_epi32(e));
  const std::int32_t rows = last - py + 1;
  const unsigned real = rows >= 4 ? 15u : (1u << rows) - 1u;
  const unsigned drawn = static_cast<unsigned>(_mm256_movemask_pd(rowDrawn)) & real;
  const unsigned settled =
      static_cast<unsigned>(_mm256_movemask_pd(_mm256_and_pd(eStays, lStays)));
  unsigned spans = drawn;
  // A row whose first tests do not settle its bounds is worked out again on
  // its own, walks and all (rare: among 180 million rows of random discs,
  // the bounds from the square root were right in every one).
  for (unsigned redo = drawn & ~settled; redo != 0; redo &= redo - 1) {
    const std::int32_t i = __builtin_ctz(redo);
    begin[i] = disc.x0;
    end[i] = disc.x1;
    if (!SpanOfGlowDiscRow(disc, (py + i) - disc.cy, begin + i, end + i)) spans &= ~(1u << i);
  }
  for (unsigned check = spans & settled; check != 0; check &= check - 1) {
    const std::int32_t i = __builtin_ctz(check);
    if (begin[i] >= end[i]) spans &= ~(1u << i);  // the row lies left or right of the span
  }
  return spans;
}

// FourSpans (FindsFourSpans, glow_disc_rows.h) for a path that takes it by
// deriving from this.
struct Avx2Spans {
  static unsigned FourSpans(const GlowDisc& disc, double reach, std::int32_t py,
                            std::int32_t last, std::int32_t* begin, std::int32_t* end) {
    return SpansOfFourRows(disc, reach, py, last, begin, end);
  }
};

}  // namespace
}  // namespace km::internal
