// SPDX-License-Identifier: MIT
// A tiny glow disc's box (four to eight columns, at most twelve rows: a
// radius below about 3.5, as nearly every disc of the visual's frames is)
// with SSE2, one row's four columns a step: the weights from the
// single-precision estimate in four float lanes, and the four-pixel colour
// step. Straight through, row by row, with the disc's constants in registers:
// no column tables, no groups handed about by pointer. Included by
// glow_disc_sse2.cpp, whose operations (Ops, the Sse2 struct) it takes as a
// template argument: they are
//   Ops::Disc, Ops::Load(disc)            the disc's constants
//   Ops::SquaresOfColumns(d, px, &l, &h)  dx dx of columns px .. px + 3, in
//                                         two registers of two doubles
//   Ops::FourSquaresAsFloat(l, h)        GlowDiscSquareAsFloat of them
//   Ops::SquareAsFloatAll(dy2)            and of one, in every lane
//   Ops::EstimateSum(d, sum, &w, &undecided)  the estimate of four lanes
//   Ops::ExactFour(d, l, h, dy2, &w)     the literal form's operations
//   Ops::GlowAddFour(d, dst, w)           ColorGlowAdd on four pixels
// Internal linkage, as glow_disc_rows.h explains.
//
// Why it gives the literal form's pixels, bit for bit:
// - Which pixels are visited. The rows and columns left out are those whose
//   dy dy, or dx dx, is at or beyond the reach R (GlowDiscReach): a pixel
//   there has s = fl(a + b) >= R, which GlowDiscSpan's argument
//   (glow_disc.cpp) shows is not drawn. Every other pixel of the box is in a
//   step: where the columns below the reach span at most four, the step's
//   four columns are those (or the four inside the box nearest them, which
//   include them); otherwise a row is two steps, the box's first four
//   columns and its last four, which together cover all five to eight.
// - The weights. Each lane holds one pixel: the dx dx of its column and the
//   dy dy of its row, both with the literal form's operations in its order
//   (dx = px - cx, dy = py - cy, each squared), and their floats as
//   GlowDiscSquareAsFloat rounds them. A step's four lanes are the SSE2
//   row's Estimate, so the argument beside EstimateGlowDiscWeight holds lane
//   by lane: a lane decided drawn has the literal form's weight, one decided
//   not drawn is not drawn. A step with an undecided lane takes the literal
//   form's double operations (ExactFour) for all four lanes, which give its
//   weights outright.
// - The colour step is ColorGlowAdd on each drawn lane; the lanes marked not
//   drawn (weight -1) keep their pixels, and a step with no drawn lane
//   stores nothing.
// - What is read and written. Only the box's own columns: every step's four
//   columns lie inside the box (it has at least four). Of a row's two steps,
//   the second's first 8 - width columns are the first's too: both steps'
//   pixels are loaded before either is stored, so each works on the pixels
//   as the row held them (the literal form blends each pixel once), and the
//   second is stored first, so that the first has the last word on the
//   columns they share (the same weight on the same pixel either way: the
//   lanes of a column are worked out alike in both).
// - Floating-point exceptions. Every lane is a pixel of the box that the
//   literal form works on too (no lane past the box, no row outside it), so
//   the double operations raise only what the literal form raises; the
//   estimate's raise nothing for the discs it is used for (point 8 of its
//   argument). The squares' conversion to float raises nothing either: the
//   minimum with the cap keeps every value at most 2^100, and what lies
//   below 2^-80 is cleared before it is rounded.
// Boxes narrower than four columns or taller than twelve rows, and discs the
// estimate is not used for, are left to the caller.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "raster/internal/glow_disc_paths.h"

namespace km::internal {
namespace {

// The widest and tallest box drawn here, as a small box is at most
// (SmallRows): a taller box is left to the caller.
constexpr std::int32_t Sse2TinyColumns = 8;
constexpr std::int32_t Sse2TinyRows = 12;

// Bits i where dx dx of column i (low: 0 and 1, high: 2 and 3) is below the
// reach.
inline unsigned BelowReach(__m128d low, __m128d high, __m128d reach) {
  return static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(low, reach)) |
                               _mm_movemask_pd(_mm_cmplt_pd(high, reach)) << 2);
}

// One step's weights: the estimate, and where it leaves a lane undecided the
// literal form's operations for all four. Returns the bits of the drawn lanes.
template <typename Ops>
inline unsigned TinyWeigh(const typename Ops::Disc& d, __m128 columns, __m128 row,
                          __m128d low, __m128d high, double dy2, __m128i* w) {
  unsigned undecided = 0;
  const unsigned drawn = Ops::EstimateSum(d, _mm_add_ps(columns, row), w, &undecided);
  if (undecided == 0) return drawn;
  return Ops::ExactFour(d, low, high, dy2, w);
}

inline __m128i TinyLoad(const std::uint32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void TinyStore(std::uint32_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Draws a BlendGlow disc of intensity 0..256 whose box is four to eight
// columns and at most Sse2TinyRows rows; false, having drawn nothing, where
// it is not such a box or its estimate is not usable.
template <typename Ops>
inline bool DrawSse2TinyBox(const GlowDisc& disc) {
  const std::int32_t width = disc.x1 - disc.x0;
  if (width < 4 || width > Sse2TinyColumns || disc.y1 - disc.y0 > Sse2TinyRows) return false;
  if (!disc.estimate.usable) return false;
  const double reach = GlowDiscReach(disc);
  const typename Ops::Disc d = Ops::Load(disc);
  const __m128d reachAll = _mm_set1_pd(reach);

  // The columns that can hold a drawn pixel: bit i for the box's column i.
  __m128d low0;
  __m128d low2;
  __m128d high0;
  __m128d high2;
  Ops::SquaresOfColumns(d, disc.x0, &low0, &low2);
  Ops::SquaresOfColumns(d, disc.x1 - 4, &high0, &high2);
  const unsigned near =
      BelowReach(low0, low2, reachAll) | BelowReach(high0, high2, reachAll) << (width - 4);
  if (near == 0) return true;
  const std::int32_t first = __builtin_ctz(near);
  const std::int32_t end = 32 - __builtin_clz(near);

  const std::ptrdiff_t pitch = disc.pitch;
  std::uint32_t* row = disc.pixels + disc.y0 * pitch + disc.x0;
  // py as a double, counted in doubles: whole numbers, exact.
  double py = disc.y0;
  const double bottom = disc.y1;
  const double cy = disc.cy;
  if (end - first <= 4) {
    // One step a row: the four columns from `origin`.
    const std::int32_t origin = first < width - 4 ? first : width - 4;
    __m128d s0 = low0;
    __m128d s2 = low2;
    if (origin != 0) Ops::SquaresOfColumns(d, disc.x0 + origin, &s0, &s2);
    const __m128 columns = Ops::FourSquaresAsFloat(s0, s2);
    row += origin;
    for (; py < bottom; py += 1.0, row += pitch) {
      const double dy = py - cy;
      const double dy2 = dy * dy;
      if (!(dy2 < reach)) continue;
      const __m128 rowFloat = Ops::SquareAsFloatAll(dy2);
      __m128i w;
      if (TinyWeigh<Ops>(d, columns, rowFloat, s0, s2, dy2, &w) != 0)
        TinyStore(row, Ops::GlowAddFour(d, TinyLoad(row), w));
    }
    return true;
  }
  // Two steps a row: the box's first four columns, and its last four.
  const __m128 lowColumns = Ops::FourSquaresAsFloat(low0, low2);
  const __m128 highColumns = Ops::FourSquaresAsFloat(high0, high2);
  const std::int32_t lastStart = width - 4;
  for (; py < bottom; py += 1.0, row += pitch) {
    const double dy = py - cy;
    const double dy2 = dy * dy;
    if (!(dy2 < reach)) continue;
    const __m128 rowFloat = Ops::SquareAsFloatAll(dy2);
    __m128i lowWeights;
    __m128i highWeights;
    const unsigned lowDrawn = TinyWeigh<Ops>(d, lowColumns, rowFloat, low0, low2, dy2, &lowWeights);
    const unsigned highDrawn =
        TinyWeigh<Ops>(d, highColumns, rowFloat, high0, high2, dy2, &highWeights);
    std::uint32_t* high = row + lastStart;
    const __m128i lowPixels = TinyLoad(row);
    const __m128i highPixels = TinyLoad(high);
    // The last four first: the first four's store then overwrites the
    // columns they share, each having worked on the pixels as loaded.
    if (highDrawn != 0) TinyStore(high, Ops::GlowAddFour(d, highPixels, highWeights));
    if (lowDrawn != 0) TinyStore(row, Ops::GlowAddFour(d, lowPixels, lowWeights));
  }
  return true;
}

}  // namespace
}  // namespace km::internal
