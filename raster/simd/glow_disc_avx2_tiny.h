// SPDX-License-Identifier: MIT
// A tiny glow disc's box (four to twelve columns and at most twelve rows, a
// radius below about 5.5, as nearly every disc of the visual's frames is)
// eight pixels a step, with AVX2: the weights from the single-precision
// estimate, as DrawSpanEight takes them (glow_disc_avx2_steps.h), and
// GlowAddEight's colour step. Shared by the AVX2 row and the AVX-512 row.
// Included only by files compiled with -mavx2 or wider; internal linkage, as
// glow_disc_avx2_steps.h explains.
//
// Why it gives the literal form's pixels, bit for bit:
// - Which pixels are visited. The rows and columns left out are those whose
//   dy dy, or dx dx, is at or beyond the reach R (ReachOfGlowDisc): a pixel
//   there has s = fl(a + b) >= R, which GlowDiscSpan's argument (glow_disc.cpp)
//   shows is not drawn. Every other pixel of the box that can be drawn is in
//   a step.
// - The weights. Each lane holds one pixel: the dx dx of its column and the
//   dy dy of its row, both computed with the literal form's operations in its
//   order, and their floats as GlowDiscSquareAsFloat rounds them. The
//   estimate's eight lanes are the SSE2 row's four lanes twice over, so the
//   argument beside EstimateGlowDiscWeight holds lane by lane: a lane decided
//   drawn has the literal form's weight, one decided not drawn is not drawn.
//   A group of four with an undecided lane takes the literal form's double
//   operations (Avx2Steps::WeighFour) for all four, which give its weights
//   outright. A pixel worked on twice (below) gets the same weight both
//   times, from the same squares.
// - The colour step is GlowAddEight's, ColorGlowAdd on each drawn lane, and
//   the lanes marked not drawn (weight -1) keep their pixels.
// - What is read and written. Only the box's own columns, in these shapes,
//   by how many of its columns can hold a drawn pixel (first <= i < end):
//   - at most four in a box of four to eight columns: those four columns (or
//     the four inside the box nearest them) of two rows a step, a last row
//     without a partner filling the upper half with a copy of itself, never
//     stored;
//   - five to eight in a box of five to eight columns: a row a step, two
//     groups of four, one at the box's left edge and one ending at its right
//     edge, the second's columns that the first already covers worked on
//     twice, from the same loaded pixels, and the second stored first, so
//     that the first has the last word on them;
//   - at most eight in a box of nine to twelve: those eight columns (or the
//     eight inside the box nearest them) of a row a step, one load and one
//     store;
//   - nine to twelve: of each row the eight columns from the first in a
//     step, and of two rows (a last row without a partner paired with a copy
//     of itself, never stored) the four ending at the last in a step of
//     their own. The four and the eight share 12 - (end - first) columns,
//     worked on twice from the same loaded pixels: every pixel of both rows
//     is loaded before either step of theirs is stored, and the four are
//     stored first, so that the eight have the last word.
// - Floating-point exceptions. The double operations are the literal form's,
//   on its own pixels (a row without a partner repeats itself, not the row
//   below, and the rows' lanes past the box repeat its last row), and the
//   estimate's raise nothing for the discs it is used for
//   (point 9 of its argument). The squares' conversion to float raises
//   nothing either: the minimum with the cap keeps every value at most 2^100,
//   and what lies below 2^-80 is cleared before it is rounded.
// Boxes narrower than four columns, and discs the estimate is not used for,
// are left to the caller.
#pragma once

#if !defined(__AVX2__)
#error "glow_disc_avx2_tiny.h needs -mavx2 or wider"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "raster/internal/glow_disc_paths.h"
#include "raster/internal/glow_disc_span.h"
#include "raster/simd/glow_disc_avx2_steps.h"

namespace km::internal {
namespace {

// The most rows and columns a tiny box has, as a small box (SmallRows,
// SmallColumns); a larger box is left to the caller.
constexpr std::int32_t TinyMostRows = 12;
constexpr std::int32_t TinyMostColumns = 12;

// What a tiny box reads: the double steps' constants (Avx2Steps::WeighFour)
// and the eight-pixel steps'.
struct TinyDisc {
  __m256d radius;
  __m256d intensity;
  SpanConstants span;
};

// dx dx of the four columns from px, as the literal form rounds them.
inline __m256d FourColumnSquares(double cx, std::int32_t px) {
  const __m256d x = _mm256_add_pd(_mm256_set1_pd(px), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
  const __m256d dx = _mm256_sub_pd(x, _mm256_set1_pd(cx));
  return _mm256_mul_pd(dx, dx);
}

// GlowDiscSquareAsFloat of four squares: the minimum with the cap
// takes anything at the cap or above to the cap (the squares here are never
// NaN), and what is then below 2^-80 is cleared before the conversion, which
// rounds the rest as the scalar conversion does.
inline __m128 FourSquaresAsFloat(__m256d a) {
  const __m256d capped = _mm256_min_pd(a, _mm256_set1_pd(GlowDiscSquareCap));
  const __m256d least = _mm256_set1_pd(static_cast<double>(GlowDiscLeast));
  return _mm256_cvtpd_ps(_mm256_and_pd(capped, _mm256_cmp_pd(capped, least, _CMP_GE_OQ)));
}
// The weights of a step from the estimate, the groups of four it leaves a
// lane of undecided worked out again with the double operations: the lower
// group's columns have dx dx lowSquares on a row with dy dy lowRow (in every
// lane), the upper group's highSquares and highRow.
inline __m256i TinyWeights(const TinyDisc& d, __m256 columns, __m256 rows, __m256d lowSquares,
                           __m256d lowRow, __m256d highSquares, __m256d highRow) {
  unsigned undecided = 0;
  __m256i w = EstimateEight(d.span, columns, rows, &undecided);
  if (undecided == 0) return w;
  __m256d drawn;
  if ((undecided & 0x0Fu) != 0)
    w = _mm256_inserti128_si256(w, Avx2Steps::WeighFour(d, lowSquares, lowRow, &drawn), 0);
  if ((undecided & 0xF0u) != 0)
    w = _mm256_inserti128_si256(w, Avx2Steps::WeighFour(d, highSquares, highRow, &drawn), 1);
  return w;
}

inline __m128i LoadFour(const std::uint32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void StoreFour(std::uint32_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// The rows of a tiny box, i = py - y0: their dy dy as the literal form
// rounds it and as the estimate reads it, and the first and the end of those
// that can hold a drawn pixel (dy dy below the reach).
struct TinyRows {
  alignas(32) double squares[TinyMostRows];
  alignas(16) float floats[TinyMostRows];
  std::int32_t top;
  std::int32_t bottom;
};

// Fills *rows for a box of at most TinyMostRows rows, four rows at a time (lanes past
// the box repeat its last row); false where no row can hold a drawn pixel.
inline bool FindTinyRows(const GlowDisc& disc, double reach, TinyRows* rows) {
  const std::int32_t height = disc.y1 - disc.y0;
  const __m256d last = _mm256_set1_pd(disc.y1 - 1);
  const __m256d cy = _mm256_set1_pd(disc.cy);
  const __m256d reachAll = _mm256_set1_pd(reach);
  unsigned inside = 0;
  for (std::int32_t g = 0; 4 * g < height; ++g) {
    const __m256d py = _mm256_min_pd(
        _mm256_add_pd(_mm256_set1_pd(disc.y0 + 4 * g), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0)), last);
    const __m256d dy = _mm256_sub_pd(py, cy);
    const __m256d dy2 = _mm256_mul_pd(dy, dy);
    _mm256_store_pd(rows->squares + 4 * g, dy2);
    _mm_store_ps(rows->floats + 4 * g, FourSquaresAsFloat(dy2));
    inside |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(dy2, reachAll, _CMP_LT_OQ)))
              << (4 * g);
  }
  inside &= (1u << height) - 1u;
  if (inside == 0) return false;
  rows->top = __builtin_ctz(inside);
  rows->bottom = 32 - __builtin_clz(inside);
  return true;
}

// The rows of four columns from `column` (a pointer into row y0), two rows a
// step: the lower half of a step is row i, the upper row i + 1.
inline void TinyFourColumns(const TinyDisc& d, const GlowDisc& disc, const TinyRows& rows,
                            std::uint32_t* column, std::int32_t first) {
  const __m256d squares = FourColumnSquares(disc.cx, first);
  const __m128 four = FourSquaresAsFloat(squares);
  const __m256 columns = _mm256_set_m128(four, four);
  const std::ptrdiff_t pitch = disc.pitch;
  column += rows.top * pitch;
  for (std::int32_t i = rows.top; i < rows.bottom; i += 2, column += 2 * pitch) {
    const bool pair = i + 1 < rows.bottom;
    const std::int32_t j = pair ? i + 1 : i;
    const __m256 rowFloats =
        _mm256_set_m128(_mm_broadcast_ss(rows.floats + j), _mm_broadcast_ss(rows.floats + i));
    const __m256i w =
        TinyWeights(d, columns, rowFloats, squares, _mm256_broadcast_sd(rows.squares + i),
                    squares, _mm256_broadcast_sd(rows.squares + j));
    std::uint32_t* below = pair ? column + pitch : column;
    const __m256i dst = _mm256_inserti128_si256(_mm256_castsi128_si256(LoadFour(column)),
                                                LoadFour(below), 1);
    const __m256i sum = GlowAddEight(d.span, dst, w);
    StoreFour(column, _mm256_castsi256_si128(sum));
    if (pair) StoreFour(below, _mm256_extracti128_si256(sum, 1));
  }
}

// The rows of a box of five to eight columns, one row a step: the lower half
// of a step is the box's first four columns, the upper half its last four, of
// which the first 8 - width are the lower half's too (and are worked on
// twice, the lower half's result kept).
inline void TinyEightColumns(const TinyDisc& d, const GlowDisc& disc, const TinyRows& rows,
                             __m256d lowSquares, __m256d highSquares) {
  const std::int32_t width = disc.x1 - disc.x0;
  const __m256 columns =
      _mm256_set_m128(FourSquaresAsFloat(highSquares), FourSquaresAsFloat(lowSquares));
  const std::ptrdiff_t pitch = disc.pitch;
  std::uint32_t* row = disc.pixels + (disc.y0 + rows.top) * pitch + disc.x0;
  for (std::int32_t i = rows.top; i < rows.bottom; ++i, row += pitch) {
    const __m256d rowSquare = _mm256_broadcast_sd(rows.squares + i);
    const __m256i w = TinyWeights(d, columns, _mm256_broadcast_ss(rows.floats + i), lowSquares,
                                  rowSquare, highSquares, rowSquare);
    std::uint32_t* high = row + (width - 4);
    const __m256i dst =
        _mm256_inserti128_si256(_mm256_castsi128_si256(LoadFour(row)), LoadFour(high), 1);
    const __m256i sum = GlowAddEight(d.span, dst, w);
    // The upper half first: the lower half's store then overwrites the
    // columns they share, each half having worked on the pixels as loaded.
    StoreFour(high, _mm256_extracti128_si256(sum, 1));
    StoreFour(row, _mm256_castsi256_si128(sum));
  }
}

inline __m256i LoadEight(const std::uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void StoreEight(std::uint32_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Eight adjacent columns of a box from the box's column `origin`: their dx dx
// as the literal form rounds them, four and four, and as the estimate reads
// them.
struct EightColumns {
  __m256d low;
  __m256d high;
  __m256 floats;
};

inline EightColumns EightColumnsFrom(const GlowDisc& disc, std::int32_t origin) {
  EightColumns c;
  c.low = FourColumnSquares(disc.cx, disc.x0 + origin);
  c.high = FourColumnSquares(disc.cx, disc.x0 + origin + 4);
  c.floats = _mm256_set_m128(FourSquaresAsFloat(c.high), FourSquaresAsFloat(c.low));
  return c;
}

// The weights of row i's eight columns c.
inline __m256i EightWeights(const TinyDisc& d, const EightColumns& c, const TinyRows& rows,
                            std::int32_t i) {
  const __m256d rowSquare = _mm256_broadcast_sd(rows.squares + i);
  return TinyWeights(d, c.floats, _mm256_broadcast_ss(rows.floats + i), c.low, rowSquare, c.high,
                     rowSquare);
}

// The rows of a box of nine to twelve columns whose columns that can hold a
// drawn pixel fit in eight: those eight columns (or the eight inside the box
// nearest them) of one row a step.
inline void TinyEightAcross(const TinyDisc& d, const GlowDisc& disc, const TinyRows& rows,
                            std::int32_t origin) {
  const EightColumns c = EightColumnsFrom(disc, origin);
  const std::ptrdiff_t pitch = disc.pitch;
  std::uint32_t* row = disc.pixels + (disc.y0 + rows.top) * pitch + disc.x0 + origin;
  for (std::int32_t i = rows.top; i < rows.bottom; ++i, row += pitch)
    StoreEight(row, GlowAddEight(d.span, LoadEight(row), EightWeights(d, c, rows, i)));
}

// The last four columns of the nine to twelve that TinyTwelveColumns works
// on, from `tail` columns past its first.
struct TailColumns {
  __m256d squares;
  __m256 floats;  // the four twice over
  std::ptrdiff_t tail;
};

// Rows i and j of TinyTwelveColumns (row points at row i's first column,
// below at row j's); where j == i (a last row without a partner) the tail's
// upper half is a copy of row i, never stored, and row i is drawn once. All
// the pixels a row's two steps work on are loaded before either is stored,
// and the tail is stored first, so that the eight columns' step has the last
// word on the columns they share.
template <bool Pair>
inline void TwelveColumnRows(const TinyDisc& d, const EightColumns& c, const TailColumns& t,
                             const TinyRows& rows, std::int32_t i, std::int32_t j,
                             std::uint32_t* row, std::uint32_t* below) {
  const __m256 tailRows =
      _mm256_set_m128(_mm_broadcast_ss(rows.floats + j), _mm_broadcast_ss(rows.floats + i));
  const __m256i tailWeights =
      TinyWeights(d, t.floats, tailRows, t.squares, _mm256_broadcast_sd(rows.squares + i),
                  t.squares, _mm256_broadcast_sd(rows.squares + j));
  const __m256i tailDst = _mm256_inserti128_si256(
      _mm256_castsi128_si256(LoadFour(row + t.tail)), LoadFour(below + t.tail), 1);
  const __m256i tailSum = GlowAddEight(d.span, tailDst, tailWeights);
  const __m256i sum = GlowAddEight(d.span, LoadEight(row), EightWeights(d, c, rows, i));
  if constexpr (Pair) {
    const __m256i belowSum = GlowAddEight(d.span, LoadEight(below), EightWeights(d, c, rows, j));
    StoreFour(below + t.tail, _mm256_extracti128_si256(tailSum, 1));
    StoreEight(below, belowSum);
  }
  StoreFour(row + t.tail, _mm256_castsi256_si128(tailSum));
  StoreEight(row, sum);
}

// The rows of a box of nine to twelve columns whose columns that can hold a
// drawn pixel are nine to twelve, first <= column < end: of each row, the
// eight columns from `first` in a step of their own, and the last four,
// ending at `end`, in a step shared with the next row. The first
// 12 - (end - first) of the four are the eight's last columns too.
inline void TinyTwelveColumns(const TinyDisc& d, const GlowDisc& disc, const TinyRows& rows,
                              std::int32_t first, std::int32_t end) {
  const EightColumns c = EightColumnsFrom(disc, first);
  TailColumns t;
  t.squares = FourColumnSquares(disc.cx, disc.x0 + end - 4);
  const __m128 four = FourSquaresAsFloat(t.squares);
  t.floats = _mm256_set_m128(four, four);
  t.tail = end - 4 - first;
  const std::ptrdiff_t pitch = disc.pitch;
  std::uint32_t* row = disc.pixels + (disc.y0 + rows.top) * pitch + disc.x0 + first;
  std::int32_t i = rows.top;
  for (; i + 1 < rows.bottom; i += 2, row += 2 * pitch)
    TwelveColumnRows<true>(d, c, t, rows, i, i + 1, row, row + pitch);
  if (i < rows.bottom) TwelveColumnRows<false>(d, c, t, rows, i, i, row, row);
}

// The bits of the four columns from the box's column `column` whose dx dx
// (squares) is below the reach, at bits column .. column + 3.
inline unsigned NearColumns(__m256d squares, __m256d reach, std::int32_t column) {
  return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(squares, reach, _CMP_LT_OQ)))
         << column;
}

// DrawTinyBox for a box of four to eight columns (Wide false) or of nine to
// TinyMostColumns (Wide true).
template <bool Wide>
inline bool DrawTinyBoxOf(const GlowDisc& disc) {
  const std::int32_t width = disc.x1 - disc.x0;
  // The reach before the estimate's constants, which would otherwise be
  // kept aside across the call.
  const double reach = ReachOfGlowDisc(disc);
  const GlowDiscEstimate e = SetUpGlowDiscEstimate(disc, GlowDiscMarginUnits);
  if (!e.usable) return false;
  TinyDisc d;
  d.radius = _mm256_set1_pd(disc.radius);
  d.intensity = _mm256_set1_pd(disc.intensity);
  d.span = LoadSpanConstants(disc.color, e);

  // The columns that can hold a drawn pixel: bit i for the box's column i,
  // from groups of four at the box's left edge, ending at its right edge
  // and, in a box of more than eight columns, from its fifth column.
  const __m256d reachAll = _mm256_set1_pd(reach);
  const __m256d lowSquares = FourColumnSquares(disc.cx, disc.x0);
  const __m256d highSquares = FourColumnSquares(disc.cx, disc.x1 - 4);
  unsigned near = NearColumns(lowSquares, reachAll, 0) |
                  NearColumns(highSquares, reachAll, width - 4);
  if constexpr (Wide) near |= NearColumns(FourColumnSquares(disc.cx, disc.x0 + 4), reachAll, 4);
  if (near == 0) return true;
  TinyRows rows;
  if (!FindTinyRows(disc, reach, &rows)) return true;

  const std::int32_t first = __builtin_ctz(near);
  const std::int32_t end = 32 - __builtin_clz(near);
  // (A box of nine or more columns has at least five that can be drawn
  // nearly always; where it has fewer, they take the eight-column step.)
  if (!Wide && end - first <= 4) {
    const std::int32_t origin = first < width - 4 ? first : width - 4;
    std::uint32_t* column =
        disc.pixels + static_cast<std::ptrdiff_t>(disc.y0) * disc.pitch + disc.x0 + origin;
    TinyFourColumns(d, disc, rows, column, disc.x0 + origin);
  } else if (!Wide) {
    TinyEightColumns(d, disc, rows, lowSquares, highSquares);
  } else if (end - first <= 8) {
    TinyEightAcross(d, disc, rows, first < width - 8 ? first : width - 8);
  } else {
    TinyTwelveColumns(d, disc, rows, first, end);
  }
  return true;
}

// The boxes of nine to twelve columns, a few in a hundred of a frame's, in a
// function of their own: their steps' registers and tables then stay out of
// the code of the narrower boxes, which take nearly all the rest.
[[gnu::noinline]] inline bool DrawWideTinyBox(const GlowDisc& disc) {
  return DrawTinyBoxOf<true>(disc);
}

// Draws a BlendGlow disc of intensity 0..256 whose box is at most
// TinyMostRows rows and four to TinyMostColumns columns; false, having drawn
// nothing, where it is not such a box or its estimate is not usable.
inline bool DrawTinyBox(const GlowDisc& disc) {
  const std::int32_t width = disc.x1 - disc.x0;
  if (width < 4 || width > TinyMostColumns || disc.y1 - disc.y0 > TinyMostRows) return false;
  if (width > 8) return DrawWideTinyBox(disc);
  return DrawTinyBoxOf<false>(disc);
}

}  // namespace
}  // namespace km::internal
