// SPDX-License-Identifier: MIT
// A BlendGlow disc's clipped box, its edges two at a time in SSE2 registers,
// where SetUpGlowDiscBox (glow_disc.cpp) works them out one at a time: nearly
// every disc of a frame is tiny, and its set-up was a fifth of its work.
// Shared by the SSE2, AVX2 and AVX-512 rows, each compiling it with its own
// flags; internal linkage, as glow_disc_rows.h explains.
//
// Why it gives SetUpGlowDiscBox's box, bit for bit. The edges are
// l = fl(cx - radius), t = fl(cy - radius), w = fl(cx + radius) and
// h = fl(cy + radius), the same operations in the caller's rounding mode.
// - A NaN edge: SetUpGlowDiscBox draws nothing (its emptiness test fails on
//   NaN, or on the 0 a NaN end becomes), and neither does this.
// - SetUpGlowDiscBox's start is 0 for l < 1 and floor(l) above, that is
//   max(floor(l), 0) for every l that is not NaN, infinities included. Its
//   end is the last column `most` for w > most - 1, 0 for w <= -1 and
//   ceil(w) + 1 in between, that is min(max(min(ceil(w), most), -1) + 1,
//   most): ceil(w) is at least `most` exactly when w > most - 1, and at most
//   -1 exactly when w <= -1. The same for the rows; the emptiness test is
//   start < end on both axes.
// - With SSE4.1 (the AVX2 and AVX-512 rows), roundpd gives floor and ceil
//   outright and the clipping is done in doubles: the one sum is of a whole
//   number between -1 and `most`, so exact, and an infinite or huge edge
//   overflows nothing in any rounding mode. The four are converted once the
//   box is known not to be empty, all whole numbers from 0 to the size.
// - Without it (the SSE2 row), an edge 2^30 or more from 0 (a disc far off
//   the surface, or huge) is left to SetUpGlowDiscBox, which works the box
//   out again. Otherwise the truncation T of an edge v fits an int32,
//   ceil(v) is T + 1 where T < v, and max(floor(l), 0) is max(T, 0) (T and
//   floor(l) differ only between -1 and 0); the clipping is done in int32.
// Floating-point exceptions: only inexact is raised, as SetUpGlowDiscBox
// raises it (roundpd is told to raise none); the NaN test is quiet, and the
// other comparisons see no NaN.
#pragma once

#include <emmintrin.h>
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

#include <cstdint>

#include "raster/internal/glow_disc_paths.h"

namespace km::internal {
namespace {

// SetUpGlowDiscBox's result for any disc, the edges worked out two at a time
// for a BlendGlow disc (without SSE4.1, one whose edges lie within 2^30 of 0,
// as a frame's discs do). The other discs and modes (BlendAdd's flat colour
// among them) are left to SetUpGlowDiscBox.
inline bool SetUpGlowDiscBoxPaired(double cx, double cy, double radius, BlendMode mode,
                                   Color color, std::int32_t intensity, const Surface* s,
                                   GlowDisc* disc) {
  if (mode != BlendGlow) return SetUpGlowDiscBox(cx, cy, radius, mode, color, intensity, s, disc);
  // DrawableSurface's tests, written out again: the SIMD files call no inline
  // function of the shared headers.
  if (s->width <= 0 || s->height <= 0 || s->pixels == nullptr) return false;
  if (s->height != 1 && s->pitch < s->width) return false;
  if (!(radius > 0.0)) return false;
  const __m128d centre = _mm_setr_pd(cx, cy);
  const __m128d r = _mm_set1_pd(radius);
  const __m128d lower = _mm_sub_pd(centre, r);  // l, t
  const __m128d upper = _mm_add_pd(centre, r);  // w, h
  if (_mm_movemask_pd(_mm_cmpunord_pd(lower, upper)) != 0) return false;
#if defined(__SSE4_1__)
  // Rounded to whole numbers and clipped in doubles, as the argument above
  // writes it, then converted: all four lie between 0 and the surface's size
  // once the box is known not to be empty.
  const __m128d most = _mm_setr_pd(static_cast<double>(s->width - 1),
                                   static_cast<double>(s->height - 1));
  const __m128d starts =
      _mm_max_pd(_mm_round_pd(lower, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), _mm_setzero_pd());
  const __m128d ceilings = _mm_round_pd(upper, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
  const __m128d inside = _mm_max_pd(_mm_min_pd(ceilings, most), _mm_set1_pd(-1.0));
  const __m128d ends = _mm_min_pd(_mm_add_pd(inside, _mm_set1_pd(1.0)), most);
  if (_mm_movemask_pd(_mm_cmplt_pd(starts, ends)) != 3) return false;
  const __m128i first = _mm_cvttpd_epi32(starts);
  const __m128i last = _mm_cvttpd_epi32(ends);
  const std::int32_t x0 = _mm_cvtsi128_si32(first);
  const std::int32_t y0 = _mm_cvtsi128_si32(_mm_shuffle_epi32(first, 0x55));
  const std::int32_t x1 = _mm_cvtsi128_si32(last);
  const std::int32_t y1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(last, 0x55));
#else
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m128d limit = _mm_set1_pd(0x1p30);
  if (_mm_movemask_pd(_mm_and_pd(_mm_cmplt_pd(_mm_and_pd(lower, magnitude), limit),
                                 _mm_cmplt_pd(_mm_and_pd(upper, magnitude), limit))) != 3)
    return SetUpGlowDiscBox(cx, cy, radius, mode, color, intensity, s, disc);
  // The upper edges' truncations raised by 1 where below the edge: the
  // compare's all-ones lanes are -1 in the low 32 bits of each 64.
  const __m128i starts = _mm_cvttpd_epi32(lower);
  const __m128i truncated = _mm_cvttpd_epi32(upper);
  const __m128i below = _mm_castpd_si128(_mm_cmplt_pd(_mm_cvtepi32_pd(truncated), upper));
  const __m128i ceilings = _mm_sub_epi32(truncated, _mm_shuffle_epi32(below, 0x08));
  const auto start = [](std::int32_t t) { return t > 0 ? t : 0; };
  const auto end = [](std::int32_t ceiling, std::int32_t most) {
    const std::int32_t inside = ceiling < most ? (ceiling > -1 ? ceiling : -1) : most;
    return inside + 1 < most ? inside + 1 : most;
  };
  const std::int32_t x0 = start(_mm_cvtsi128_si32(starts));
  const std::int32_t y0 = start(_mm_cvtsi128_si32(_mm_shuffle_epi32(starts, 0x55)));
  const std::int32_t x1 = end(_mm_cvtsi128_si32(ceilings), s->width - 1);
  const std::int32_t y1 = end(_mm_cvtsi128_si32(_mm_shuffle_epi32(ceilings, 0x55)), s->height - 1);
#endif
  if (x0 >= x1 || y0 >= y1) return false;
  // The flat colour is read by BlendAdd alone.
  *disc = {cx, cy, radius, mode, color, intensity, 0u, s->pixels, s->pitch, x0, y0, x1, y1,
           {false, 0.0f, 0.0f, 0.0f, 0.0f}};
  return true;
}

}  // namespace
}  // namespace km::internal
