// SPDX-License-Identifier: MIT
// A BlendGlow disc's clipped box with AVX: the edges two at a time, rounded
// by roundpd, clipped by minpd and maxpd and the four converted together,
// where SetUpGlowDiscBox (glow_disc.cpp) works them out one at a time with
// the baseline processor's operations. Nearly every disc of a frame is tiny,
// and its set-up was a fifth of its work. Shared by the AVX2 row and the
// AVX-512 row; included only by files compiled with -mavx2 or wider, with
// internal linkage, as glow_disc_avx2_steps.h explains.
//
// Why it gives SetUpGlowDiscBox's box, bit for bit. The edges are
// l = fl(cx - radius), t = fl(cy - radius), w = fl(cx + radius) and
// h = fl(cy + radius), the same operations in the caller's rounding mode.
// - A NaN edge: SetUpGlowDiscBox draws nothing (its emptiness test fails on
//   NaN, or on the 0 a NaN end becomes), and neither does this.
// - The start: SetUpGlowDiscBox takes 0 for l < 1 and floor(l) above (for l
//   below 2^31 as a truncation, which is the floor of a positive number),
//   that is max(floor(l), 0) for every l that is not NaN, infinities
//   included.
// - The end, with `most` the surface's last column (an integer from 0 up):
//   `most` for w > most - 1, 0 for w <= -1, ceil(w) + 1 in between. Here it
//   is min(max(min(ceil(w), most), -1) + 1, most): ceil(w) is at least
//   `most` exactly when w > most - 1, and at most -1 exactly when w <= -1,
//   so the three cases come out the same, and the one sum is of a whole
//   number between -1 and `most`, so exact: nothing is rounded, and an
//   infinite or huge w overflows nothing in any rounding mode.
// - The emptiness test is the same (start < end on both axes), and only
//   then are the four converted, all whole numbers from 0 to the surface's
//   size.
// Floating-point exceptions: roundpd is told to raise none (the truncation
// it replaces raised only inexact), the minimum and maximum see no NaN, and
// the NaN test is a quiet one. Nothing is raised that SetUpGlowDiscBox does
// not raise.
#pragma once

#if !defined(__AVX2__)
#error "glow_disc_avx2_box.h needs -mavx2 or wider"
#endif

#include <immintrin.h>

#include <cstdint>

#include "raster/internal/glow_disc_paths.h"

namespace km::internal {
namespace {

// SetUpGlowDiscBox's result for any disc, with the edges in vector registers
// for BlendGlow, the mode nearly every disc is drawn in (the others are left
// to SetUpGlowDiscBox, which also works out BlendAdd's flat colour).
inline bool SetUpGlowDiscBoxAvx2(double cx, double cy, double radius, BlendMode mode,
                                 Color color, std::int32_t intensity, const Surface* s,
                                 GlowDisc* disc) {
  if (mode != BlendGlow) return SetUpGlowDiscBox(cx, cy, radius, mode, color, intensity, s, disc);
  // DrawableSurface's tests, written out again: this file calls no inline
  // function of the shared headers.
  if (s->width <= 0 || s->height <= 0 || s->pixels == nullptr) return false;
  if (s->height != 1 && s->pitch < s->width) return false;
  if (!(radius > 0.0)) return false;

  const __m128d centre = _mm_setr_pd(cx, cy);
  const __m128d r = _mm_set1_pd(radius);
  const __m128d lower = _mm_sub_pd(centre, r);  // l, t
  const __m128d upper = _mm_add_pd(centre, r);  // w, h
  if (_mm_movemask_pd(_mm_cmpunord_pd(lower, upper)) != 0) return false;

  const __m128d most = _mm_setr_pd(static_cast<double>(s->width - 1),
                                   static_cast<double>(s->height - 1));
  const __m128d starts =
      _mm_max_pd(_mm_round_pd(lower, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), _mm_setzero_pd());
  const __m128d ceilings = _mm_round_pd(upper, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
  const __m128d inside = _mm_max_pd(_mm_min_pd(ceilings, most), _mm_set1_pd(-1.0));
  const __m128d ends = _mm_min_pd(_mm_add_pd(inside, _mm_set1_pd(1.0)), most);
  // Both axes non-empty: start < end for x and for y.
  if (_mm_movemask_pd(_mm_cmplt_pd(starts, ends)) != 3) return false;
  const __m128i box = _mm256_cvttpd_epi32(_mm256_set_m128d(ends, starts));

  disc->cx = cx;
  disc->cy = cy;
  disc->radius = radius;
  disc->mode = mode;
  disc->color = color;
  disc->intensity = intensity;
  disc->flat = 0u;  // read by BlendAdd alone
  disc->pixels = s->pixels;
  disc->pitch = s->pitch;
  disc->x0 = _mm_cvtsi128_si32(box);
  disc->y0 = _mm_extract_epi32(box, 1);
  disc->x1 = _mm_extract_epi32(box, 2);
  disc->y1 = _mm_extract_epi32(box, 3);
  disc->estimate = {false, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  return true;
}

}  // namespace
}  // namespace km::internal
