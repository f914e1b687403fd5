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
//   Ops::FourSquaresAsFloat(l, h)         GlowDiscSquareAsFloat of them
//   Ops::SquareAsFloatAll(dy2)            and of one, in every lane
//   Ops::EstimateSum(d, sum, &undecided)  the estimate of four lanes
//   Ops::ExactFour(disc, l, h, dy2)       the literal form's operations
//   Ops::GlowAddFour(d, dst, w)           ColorGlowAdd on four pixels
// Internal linkage, as glow_disc_rows.h explains.
//
// Why it gives the literal form's pixels, bit for bit:
// - Which pixels are visited. The rows and columns left out are those whose
//   dy dy, or dx dx, is at or beyond the reach R (ReachOfGlowDisc): a pixel
//   there has s = fl(a + b) >= R, which GlowDiscSpan's argument
//   (glow_disc.cpp) shows is not drawn. The columns below the reach are
//   found from the box's first four and its last four, which together are
//   all of its columns; they run from `first` to `end` without a gap (dx dx
//   does not decrease away from the centre). Every one of them is in a step
//   of every row below the reach: where they span at most four, the step is
//   the four columns inside the box nearest them, which include them; where
//   they span five to eight, a step from `first` and one ending at `end`.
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
//   drawn (weight -1) keep their pixels (a step with no drawn lane stores
//   its pixels as it loaded them: a branch on it, taken only at the end of
//   the weights' long chain, cost more than the step).
// - What is read and written. Only the box's own columns: every step's four
//   columns lie inside the box (it has at least four, `first` + 4 <= `end`
//   wherever a step starts at `first`, and `end` - 4 >= 0). Where the
//   columns span five to seven, the second step's first columns are the
//   first step's too, and it works on them too: both of a row's steps
//   are loaded before any is stored, so each works on the pixels as the row
//   held them (the literal form blends each pixel once), and the second is
//   stored first, so that the first has the last word on the columns they
//   share (the same weight on the same pixel either way: a column's lanes
//   are worked out alike in both).
// - Floating-point exceptions. Every lane is a pixel of the box that the
//   literal form works on too (no lane past the box, no row outside it), so
//   the double operations raise only what the literal form raises; the
//   estimate's raise nothing for the discs it is used for (point 9 of its
//   argument). The squares' conversion to float raises nothing either: the
//   minimum with the cap keeps every value at most 2^100, and what lies
//   below 2^-80 is cleared before it is rounded.
// Boxes narrower than four columns, wider than eight or taller than twelve
// rows, and discs the estimate is not used for, are left to the caller (a
// box of nine to twelve columns drawn here in three steps a row took fewer
// instructions but measured slower at radius 5 than the small-box path).
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "raster/internal/glow_disc_paths.h"
#include "raster/internal/glow_disc_span.h"

namespace km::internal {
namespace {

// The widest and tallest box drawn here (a small box is at most SmallRows
// rows): a larger box is left to the caller.
constexpr std::int32_t Sse2TinyColumns = 8;
constexpr std::int32_t Sse2TinyRows = 12;

// Bits i where dx dx of column i (low: 0 and 1, high: 2 and 3) is below the
// reach.
inline unsigned BelowReach(__m128d low, __m128d high, __m128d reach) {
  return static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(low, reach)) |
                               _mm_movemask_pd(_mm_cmplt_pd(high, reach)) << 2);
}

inline __m128i TinyLoad(const std::uint32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void TinyStore(std::uint32_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// A step's columns, the same on every row: its first column (from the box's
// first), their dx dx as the literal form rounds them (columns 0 and 1 in
// low, 2 and 3 in high) and as the estimate reads them.
struct TinyStep {
  std::int32_t start;
  __m128d low;
  __m128d high;
  __m128 floats;
};

template <typename Ops>
inline TinyStep MakeTinyStep(const GlowDisc& disc, const typename Ops::Disc& d,
                             std::int32_t start) {
  TinyStep step;
  step.start = start;
  Ops::SquaresOfColumns(d, disc.x0 + start, &step.low, &step.high);
  step.floats = Ops::FourSquaresAsFloat(step.low, step.high);
  return step;
}

// One step's weights on a row with dy dy dy2 (rowFloat as the estimate reads
// it, in every lane): the estimate, and where it leaves a lane undecided the
// literal form's operations for all four. -1 where not drawn.
template <typename Ops>
inline __m128i TinyWeights(const GlowDisc& disc, const typename Ops::Disc& d,
                           const TinyStep& step, __m128 rowFloat, double dy2) {
  unsigned undecided = 0;
  const __m128i w = Ops::EstimateSum(d, _mm_add_ps(step.floats, rowFloat), &undecided);
  if (undecided == 0) return w;
  return Ops::ExactFour(disc, step.low, step.high, dy2);
}

// The rows of the box that can hold a drawn pixel (dy dy below the reach),
// Steps steps a row. A row's steps are all weighed and loaded before any is
// stored, the last stored first.
template <typename Ops, std::int32_t Steps>
inline void TinyRows(const GlowDisc& disc, const typename Ops::Disc& d, const TinyStep* steps,
                     double reach) {
  const std::ptrdiff_t pitch = disc.pitch;
  std::uint32_t* row = disc.pixels + disc.y0 * pitch + disc.x0;
  // py as a double, counted in doubles: whole numbers, exact.
  const double bottom = disc.y1;
  const double cy = disc.cy;
  for (double py = disc.y0; py < bottom; py += 1.0, row += pitch) {
    const double dy = py - cy;
    const double dy2 = dy * dy;
    if (!(dy2 < reach)) continue;
    const __m128 rowFloat = Ops::SquareAsFloatAll(dy2);
    __m128i w[Steps];
    __m128i pixels[Steps];
    for (std::int32_t k = 0; k < Steps; ++k)
      w[k] = TinyWeights<Ops>(disc, d, steps[k], rowFloat, dy2);
    for (std::int32_t k = 0; k < Steps; ++k) pixels[k] = TinyLoad(row + steps[k].start);
    for (std::int32_t k = Steps - 1; k >= 0; --k) {
      TinyStore(row + steps[k].start, Ops::GlowAddFour(d, pixels[k], w[k]));
    }
  }
}

// Draws a BlendGlow disc of intensity 0..256 whose box is four to
// Sse2TinyColumns columns and at most Sse2TinyRows rows; false, having drawn
// nothing, where it is not such a box or its estimate is not usable.
template <typename Ops>
inline bool DrawSse2TinyBox(const GlowDisc& disc) {
  const std::int32_t width = disc.x1 - disc.x0;
  if (width < 4 || width > Sse2TinyColumns || disc.y1 - disc.y0 > Sse2TinyRows) return false;
  if (!disc.estimate.usable) return false;
  // The box's rows are asked for first (each row's first and last word): a
  // frame's discs lie anywhere on a surface larger than the caches, and the
  // set-up below then overlaps the fetches instead of waiting on them at
  // the first load (without it a 3840x2160 frame took about a fifth longer).
  // Not the box's first and last rows, which hold no drawn pixel unless the
  // box is clipped there or cy - r or cy + r is a whole number: the box
  // starts at floor(cy - r) and ends at ceil(cy + r), where dy dy >= r r.
  {
    const std::uint32_t* ahead =
        disc.pixels + (disc.y0 + 1) * static_cast<std::ptrdiff_t>(disc.pitch);
    for (std::int32_t py = disc.y0 + 1; py < disc.y1 - 1; ++py, ahead += disc.pitch) {
      __builtin_prefetch(ahead + disc.x0, 1, 3);
      __builtin_prefetch(ahead + disc.x1 - 1, 1, 3);
    }
  }
  const double reach = ReachOfGlowDisc(disc);
  const typename Ops::Disc d = Ops::Load(disc);
  const __m128d reachAll = _mm_set1_pd(reach);

  // The columns that can hold a drawn pixel, bit i for the box's column i:
  // its first four and its last four (together every column of the box).
  __m128d s0;
  __m128d s2;
  Ops::SquaresOfColumns(d, disc.x0, &s0, &s2);
  unsigned near = BelowReach(s0, s2, reachAll);
  Ops::SquaresOfColumns(d, disc.x1 - 4, &s0, &s2);
  near |= BelowReach(s0, s2, reachAll) << (width - 4);
  if (near == 0) return true;
  const std::int32_t first = __builtin_ctz(near);
  const std::int32_t end = 32 - __builtin_clz(near);
  const std::int32_t span = end - first;

  // The steps cover columns first .. end - 1: one step where they are at
  // most four (the four inside the box nearest them), else one from the
  // first and one ending at `end` (its first columns the first step's too
  // where they span fewer than eight).
  TinyStep steps[2];
  if (span <= 4) {
    steps[0] = MakeTinyStep<Ops>(disc, d, first < width - 4 ? first : width - 4);
    TinyRows<Ops, 1>(disc, d, steps, reach);
  } else {
    steps[0] = MakeTinyStep<Ops>(disc, d, first);
    steps[1] = MakeTinyStep<Ops>(disc, d, end - 4);
    TinyRows<Ops, 2>(disc, d, steps, reach);
  }
  return true;
}

}  // namespace
}  // namespace km::internal
