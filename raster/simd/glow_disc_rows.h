// SPDX-License-Identifier: MIT
// The glow disc's vector paths, written once for any instruction set whose
// file supplies four operations on groups of four pixels (see Isa below). Each
// of raster/simd/glow_disc_*.cpp includes this header and instantiates
// FillGlowDiscVector with its own operations.
//
// Everything here is in an unnamed namespace, so each including file gets
// its own copy, compiled with that file's flags, with internal linkage: the
// linker can never pick the AVX2 file's copy for the SSE2 path (the hazard
// described in glow_disc_paths.h). For the same reason this header calls no
// inline function of the shared headers.
//
// On a path that uses it (Estimates below), each pixel's weight is first
// estimated in single precision (GlowDiscEstimate, glow_disc_paths.h, whose
// proof is in glow_disc.cpp): a pixel the estimate decides gets exactly the
// literal form's weight, and a group of four with any pixel it leaves
// undecided is worked out again with the literal form's double operations.
// The other paths use those operations for every group.
//
// What an instruction set's file provides, as a struct Isa with static
// members:
//   struct Disc;  the disc's constants, as that file keeps them in registers,
//       with a member `bool estimate` (the disc's estimate is usable)
//   static Disc Load(const GlowDisc& disc);
//   static void ColumnSquares(const Disc&, std::int32_t px, double* out);
//       out[i] = dx dx of column px + i, i < 4, rounded as the literal form
//       rounds it: dx = px + i - cx, then dx * dx.
//   static unsigned Weights(const Disc&, const double* dx2, double dy2, std::int32_t* w);
//       f_i = 1 - sqrt(dx2[i] + dy2) / radius in the literal form's order,
//       and for i < 4: w[i] = trunc(f_i * intensity) where f_i > 0, -1
//       elsewhere; returns the bits i where f_i > 0. A lane that is not drawn
//       is masked before the multiplication and the conversion, so it raises
//       no floating-point exception the literal form does not.
//   static constexpr bool Estimates;  whether the path uses the estimate at
//       all (where the double operations measure cheaper, it does not, and
//       needs no Estimate)
//   static constexpr std::int32_t Batch;  groups of four per Estimate
//   static unsigned Estimate(const Disc&, const Group* groups);
//       the estimate for the pixels of groups[0 .. Batch - 1]: for each
//       group, weights[i] the weights of the pixels decided (-1 for those
//       decided not drawn) and *drawn the bits of those decided drawn;
//       returns the bits 4 g + i of the pixels left undecided, whose group's
//       weights and bits must be worked out again (until then they may hold
//       anything).
//   using Pixels = ...;  four pixels in a register
//   static Pixels Load(const std::uint32_t* p);
//   static void Store(std::uint32_t* p, Pixels v);
//   static Pixels GlowAdd(const Disc&, Pixels dst, const std::int32_t* w);
//       pixel i: ColorGlowAdd(dst_i, color, w[i]) where w[i] is 0..256,
//       dst_i unchanged where w[i] is -1.
// and, if it draws a large disc's rows in wider steps of its own, DrawSpan
// (see DrawsSpans below).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "raster/internal/glow_disc_paths.h"
#include "raster/internal/glow_disc_span.h"

namespace km::internal {
namespace {

// A box of up to this many columns keeps its columns' dx dx in a table (the
// slack lets a row's last group of four read past the box).
constexpr std::int32_t TableColumns = 500;

// Groups of four pixels, as the estimate and the literal form's operations
// read them and where their weights go, in arrays side by side: group g has
// the dx dx of its columns at squares[g] (and as the estimate reads them at
// squaresFloat[g]), its row's dy dy in dy2[g] (dy2Float[g]), its weights in
// weights[g] (-1 where not drawn) and the bits of its drawn pixels in drawn[g].
struct Groups {
  const double* const* squares;
  const float* const* squaresFloat;
  const double* dy2;
  const float* dy2Float;
  std::int32_t (*weights)[4];
  unsigned* drawn;
};

// GlowDiscSquareAsFloat again: this header calls no inline function of the
// shared ones.
inline float SquareAsFloat(double a) {
  if (!(a < GlowDiscSquareCap)) return static_cast<float>(GlowDiscSquareCap);
  return a < static_cast<double>(GlowDiscLeast) ? 0.0f : static_cast<float>(a);
}

// An instruction set may convert four squares at a time, as SquareAsFloat
// does each of them:
//   static void SquaresAsFloat4(const double* squares, float* out);
template <typename Isa>
concept ConvertsFourSquares =
    requires(const double* squares, float* out) { Isa::SquaresAsFloat4(squares, out); };

// The floats of `count` squares (a multiple of four where the path converts
// four at a time).
template <typename Isa>
inline void ConvertSquares(const double* squares, float* out, std::int32_t count) {
  if constexpr (ConvertsFourSquares<Isa>) {
    for (std::int32_t i = 0; i < count; i += 4) Isa::SquaresAsFloat4(squares + i, out + i);
  } else {
    for (std::int32_t i = 0; i < count; ++i) out[i] = SquareAsFloat(squares[i]);
  }
}

// The estimate's floats of `count` squares (a multiple of four), for a path
// that uses it.
template <typename Isa>
inline void SquaresAsFloat(const double* squares, float* out, std::int32_t count) {
  if constexpr (Isa::Estimates) ConvertSquares<Isa>(squares, out, count);
}

// The weights of groups 0 .. count - 1 (count at most Batch): the estimate
// first, then the literal form's operations for every group it leaves a
// pixel of undecided.
template <typename Isa>
inline void WeighFullBatch(const typename Isa::Disc& regs, const Groups& g, std::int32_t count) {
  if constexpr (Isa::Estimates) {
    if (regs.estimate) {
      unsigned undecided = Isa::Estimate(regs, g);
      while (undecided != 0) {
        const std::int32_t k = __builtin_ctz(undecided) / 4;
        undecided &= ~(15u << (4 * k));
        if (k < count) g.drawn[k] = Isa::Weights(regs, g.squares[k], g.dy2[k], g.weights[k]);
      }
      return;
    }
  }
  for (std::int32_t k = 0; k < count; ++k)
    g.drawn[k] = Isa::Weights(regs, g.squares[k], g.dy2[k], g.weights[k]);
}

// The same for a batch that may not be full: the missing groups are copies
// of the first, worked on in spare room and thrown away.
template <typename Isa>
inline void WeighGroups(const typename Isa::Disc& regs, const Groups& g, std::int32_t count) {
  if (count == Isa::Batch) {
    WeighFullBatch<Isa>(regs, g, count);
    return;
  }
  const double* squares[Isa::Batch];
  const float* squaresFloat[Isa::Batch];
  double dy2[Isa::Batch];
  float dy2Float[Isa::Batch];
  std::int32_t weights[Isa::Batch][4];
  unsigned drawn[Isa::Batch];
  for (std::int32_t k = 0; k < Isa::Batch; ++k) {
    const std::int32_t from = k < count ? k : 0;
    squares[k] = g.squares[from];
    squaresFloat[k] = g.squaresFloat[from];
    dy2[k] = g.dy2[from];
    dy2Float[k] = g.dy2Float[from];
  }
  WeighFullBatch<Isa>(regs, {squares, squaresFloat, dy2, dy2Float, weights, drawn}, count);
  for (std::int32_t k = 0; k < count; ++k) {
    g.drawn[k] = drawn[k];
    for (std::int32_t i = 0; i < 4; ++i) g.weights[k][i] = weights[k][i];
  }
}

// Boxes of at most this many columns and rows take the small box path.
constexpr std::int32_t SmallColumns = 12;
constexpr std::int32_t SmallRows = 12;
constexpr std::int32_t SmallGroups = SmallColumns / 4;

inline std::int32_t AtMostFour(std::int32_t n) { return n < 4 ? n : 4; }

// Lanes past the box's last column (a group cut short, a table's slack) get
// that column's dx dx: work on them is thrown away, and this way it is the
// work of a pixel the literal form works on too, so it raises no
// floating-point exception the literal form does not (a column one pixel
// further out may overflow d / radius where the box's own do not).
inline void RepeatLastColumn(double* squares, std::int32_t columns, std::int32_t lanes) {
  for (std::int32_t i = columns; i < lanes; ++i) squares[i] = squares[columns - 1];
}

// The colour step of one group of `count` (at most four) pixels from p, whose
// weights are w and drawn bits `drawn`. A group cut short by a narrow box is
// worked on in a copy, so that nothing beyond it is read or written.
template <typename Isa>
inline void BlendGroup(const typename Isa::Disc& regs, std::uint32_t* p, const std::int32_t* w,
                       unsigned drawn, std::int32_t count) {
  if (drawn == 0) return;
  if (count == 4) {
    Isa::Store(p, Isa::GlowAdd(regs, Isa::Load(p), w));
    return;
  }
  // Fixed counts again: no call to memcpy for a few words.
  std::uint32_t tail[4];
  for (std::int32_t i = 0; i < 4; ++i) tail[i] = i < count ? p[i] : 0u;
  Isa::Store(tail, Isa::GlowAdd(regs, Isa::Load(tail), w));
  for (std::int32_t i = 0; i < 4; ++i) {
    if (i < count) p[i] = tail[i];
  }
}

// An instruction set may also draw a whole row's span itself, in steps wider
// than a group of four, once the box's columns are in the table:
//   static void LoadSpan(const GlowDisc& disc, Disc* regs);
//       the wide steps' own constants into *regs, which Load leaves out:
//       only a disc drawn in wide steps pays for them, once its estimate
//       is worked out;
//   static void DrawSpan(const Disc&, const double* squares,
//                        const float* squaresFloat, double dy2, float dy2Float,
//                        std::uint32_t* p, std::int32_t groups);
//       BlendGlow's colour step for `groups` whole groups of four pixels from
//       p, squares[i] and squaresFloat[i] being the dx dx of p[i]'s column
//       (as the literal form and as the estimate read it), dy2 and dy2Float
//       the row's dy dy.
template <typename Isa>
concept DrawsSpans = requires(const typename Isa::Disc& d, typename Isa::Disc* regs,
                              const GlowDisc& disc, const double* squares,
                              const float* squaresFloat, std::uint32_t* p) {
  Isa::LoadSpan(disc, regs);
  Isa::DrawSpan(d, squares, squaresFloat, 0.0, 0.0f, p, std::int32_t{0});
};

// The column table's floats (`count` a multiple of four), for a path that
// reads them.
template <typename Isa>
inline void TableAsFloat(const double* squares, float* out, std::int32_t count) {
  if constexpr (Isa::Estimates || DrawsSpans<Isa>) ConvertSquares<Isa>(squares, out, count);
}

// How many rows ahead PackedRow asks for a row's pixels.
constexpr std::int32_t PrefetchRows = 3;

// The packed colour step for BlendGlow with an intensity of 0..256, its groups
// of four pixels flowing through a small ring across the rows of the disc: the
// square roots and divisions of a group are worked out, its weights stored in
// the ring, and its colour step done only Ahead groups later, so that the
// colour step never waits on the long divisions of its own group and the two
// kinds of work overlap, at the end of a row as much as in its middle.
template <typename Isa>
struct Pipeline {
  // A power of two and a multiple of the batch: a group's weights are worked
  // out once its batch is full, before its colour step.
  // With batches, two of them: a batch's weights are then read a whole batch
  // after they were stored, never straight from the wide store just made
  // (which a narrower load cannot take forwarded).
  static constexpr std::int32_t Ahead = Isa::Batch > 1 ? 2 * Isa::Batch : 4;
  typename Isa::Disc regs;
  std::int32_t weights[Ahead][4];
  unsigned drawn[Ahead];
  std::uint32_t* pixels[Ahead];
  std::int32_t counts[Ahead];
  const double* squaresAt[Ahead];
  const float* squaresFloatAt[Ahead];
  double dy2[Ahead];
  float dy2Float[Ahead];
  double localSquares[Ahead][4];  // a group's dx dx when there is no table
  float localFloat[Ahead][4];
  std::int32_t pushed;  // groups entered so far
  const std::uint32_t* prefetchUntil;  // the last row whose rows below are fetched early, or null
  bool table;
  std::int32_t tableX0;
  double squares[TableColumns + 4];
  float squaresFloat[TableColumns + 4];
};

// Works out the weights of the groups entered since the last full batch;
// their slots are consecutive.
template <typename Isa>
inline void WeighPending(Pipeline<Isa>& pipe) {
  const std::int32_t rest = pipe.pushed % Isa::Batch;
  const std::int32_t count = rest == 0 ? Isa::Batch : rest;
  const std::int32_t first = (pipe.pushed - count) & (Pipeline<Isa>::Ahead - 1);
  WeighGroups<Isa>(pipe.regs,
                   {pipe.squaresAt + first, pipe.squaresFloatAt + first, pipe.dy2 + first,
                    pipe.dy2Float + first, pipe.weights + first, pipe.drawn + first},
                   count);
}

template <typename Isa>
inline void BlendSlot(const Pipeline<Isa>& pipe, std::int32_t slot) {
  BlendGroup<Isa>(pipe.regs, pipe.pixels[slot], pipe.weights[slot], pipe.drawn[slot],
                  pipe.counts[slot]);
}

// One row's span through the pipeline, compiled into its caller.
template <typename Isa>
[[gnu::always_inline]] inline void DrawPackedRow(const GlowDisc& disc, Pipeline<Isa>& pipe,
                                                 std::uint32_t* row, double dy,
                                                 std::int32_t begin, std::int32_t end) {
  // The row's groups of four cover the span; where the box has room they are
  // moved left so that the last group ends inside the box, and every group is
  // then read and written whole. Their columns outside the span are box
  // pixels like the rest: each gets the exact test, which leaves it as it is.
  // Where the box is too narrow, the last group is cut short at the box's end.
  const std::int32_t groups = (end - begin + 3) / 4;
  std::int32_t start = begin;
  if (start + 4 * groups > disc.x1)
    start = disc.x1 - 4 * groups > disc.x0 ? disc.x1 - 4 * groups : disc.x0;
  const std::int32_t stop = start + 4 * groups < disc.x1 ? start + 4 * groups : disc.x1;
  const double dy2 = dy * dy;
  const float dy2Float = SquareAsFloat(dy2);
  // The same columns PrefetchRows rows further down are asked for now: a
  // large disc's rows lie far apart in memory, each too short for the
  // processor to see a stream in it, and wherever the surface is not in the
  // caches (other work evicted it) every row's pixels were otherwise waited
  // for, at up to twice the disc's time.
  if (pipe.prefetchUntil != nullptr && row <= pipe.prefetchUntil) {
    const std::uint32_t* ahead = row + static_cast<std::ptrdiff_t>(PrefetchRows) * disc.pitch;
    for (std::int32_t px = start & ~15; px < stop; px += 16) __builtin_prefetch(ahead + px, 1, 3);
  }
  if constexpr (DrawsSpans<Isa>) {
    // Whole groups: the path draws the row in one go, and the groups still
    // in the ring wait for the next row or the drain. Without a table (a box
    // wider than it) the row's columns are worked out into the table's room,
    // as many at a time as it holds; they all lie inside the box.
    if (stop - start == 4 * groups) {
      if (pipe.table) {
        const std::int32_t column = start - pipe.tableX0;
        Isa::DrawSpan(pipe.regs, pipe.squares + column, pipe.squaresFloat + column, dy2,
                      dy2Float, row + start, groups);
        return;
      }
      for (std::int32_t first = start; first < stop; first += TableColumns) {
        const std::int32_t count = stop - first < TableColumns ? stop - first : TableColumns;
        for (std::int32_t i = 0; i < count; i += 4)
          Isa::ColumnSquares(pipe.regs, first + i, pipe.squares + i);
        TableAsFloat<Isa>(pipe.squares, pipe.squaresFloat, count);
        Isa::DrawSpan(pipe.regs, pipe.squares, pipe.squaresFloat, dy2, dy2Float, row + first,
                      count / 4);
      }
      return;
    }
  }
  for (std::int32_t px = start; px < stop; px += 4) {
    const std::int32_t n = pipe.pushed;
    const std::int32_t slot = n & (Pipeline<Isa>::Ahead - 1);
    if (n >= Pipeline<Isa>::Ahead) BlendSlot(pipe, slot);  // the group Ahead before this one
    const std::int32_t count = AtMostFour(stop - px);
    if (pipe.table) {
      pipe.squaresAt[slot] = pipe.squares + (px - pipe.tableX0);
      pipe.squaresFloatAt[slot] = pipe.squaresFloat + (px - pipe.tableX0);
    } else {
      double* local = pipe.localSquares[slot];
      Isa::ColumnSquares(pipe.regs, px, local);
      RepeatLastColumn(local, count, 4);
      SquaresAsFloat<Isa>(local, pipe.localFloat[slot], 4);
      pipe.squaresAt[slot] = local;
      pipe.squaresFloatAt[slot] = pipe.localFloat[slot];
    }
    pipe.dy2[slot] = dy2;
    pipe.dy2Float[slot] = dy2Float;
    pipe.pixels[slot] = row + px;
    pipe.counts[slot] = count;
    pipe.pushed = n + 1;
    if (pipe.pushed % Isa::Batch == 0) WeighPending(pipe);
  }
}

// The same as a row function for DrawGlowDiscRows.
template <typename Isa>
void PackedRow(const GlowDisc& disc, void* context, std::uint32_t* row, double dy,
               std::int32_t begin, std::int32_t end) {
  DrawPackedRow<Isa>(disc, *static_cast<Pipeline<Isa>*>(context), row, dy, begin, end);
}

// The groups still in the ring once every row has been entered.
template <typename Isa>
void Drain(Pipeline<Isa>& pipe) {
  if (pipe.pushed % Isa::Batch != 0) WeighPending(pipe);
  const std::int32_t first =
      pipe.pushed > Pipeline<Isa>::Ahead ? pipe.pushed - Pipeline<Isa>::Ahead : 0;
  for (std::int32_t n = first; n < pipe.pushed; ++n)
    BlendSlot(pipe, n & (Pipeline<Isa>::Ahead - 1));
}

// A box of at most SmallColumns x SmallRows, as a steady-state frame's discs
// nearly all are (radius 2 px gives 6 x 6): no span search, no table, no
// ring. Every row of the box is one to three groups of four, the last one
// moved left to end at the box's edge, its columns that the group before it
// already covers marked as not drawn. The rows that cannot hold a drawn
// pixel (dy dy at or beyond the reach) are left out; the weights of all the
// others are worked out first and the colour steps done after, so the
// divisions of every row overlap. A row's groups are all loaded before any
// is stored (the last one first, so the group before it has the last word on
// the columns they share): a load that overlaps a store just made would wait
// for it.
//
// The box's rows are asked for first (a prefetch of each row's first and last
// word): a frame's discs lie anywhere on a surface larger than the caches,
// and the weights' work then overlaps the fetches instead of waiting on them
// at the first load.
template <typename Isa>
void SmallBox(const GlowDisc& disc, const typename Isa::Disc& regs) {
  const std::int32_t boxWidth = disc.x1 - disc.x0;
  const std::uint32_t* ahead = disc.pixels + static_cast<std::ptrdiff_t>(disc.y0) * disc.pitch;
  for (std::int32_t py = disc.y0; py < disc.y1; ++py, ahead += disc.pitch) {
    __builtin_prefetch(ahead + disc.x0, 1, 3);
    __builtin_prefetch(ahead + disc.x1 - 1, 1, 3);
  }
  const std::int32_t boxGroups = (boxWidth + 3) / 4;
  double squares[SmallColumns];
  float squaresFloat[SmallColumns];
  for (std::int32_t g = 0; g < boxGroups; ++g)
    Isa::ColumnSquares(regs, disc.x0 + 4 * g, squares + 4 * g);
  RepeatLastColumn(squares, boxWidth, 4 * boxGroups);
  SquaresAsFloat<Isa>(squares, squaresFloat, 4 * boxGroups);

  // The columns that can hold a drawn pixel in any row: those whose dx dx is
  // below the reach R. A pixel of any other column has a = dx dx >= R, so its
  // s = fl(a + b) >= a >= R (b >= 0, and rounding is monotonic), which
  // GlowDiscSpan's argument shows is not drawn. The groups then cover only
  // these columns (and, where they are fewer than four, the four-column
  // group inside the box that starts nearest them): a disc of radius below 2
  // has at most four such columns in its box of five or six, and so one group
  // a row instead of two. The columns left out are never read or
  // written, as the literal form leaves them as they are.
  // The search is made only where it can save a group: a box of five to
  // eight columns has two groups a row, and one where at most four of its
  // columns can be drawn. A wider box (a radius from about 3.5 up) keeps its
  // three, and pays nothing for the search.
  const double reach = ReachOfGlowDisc(disc);
  std::int32_t origin = 0;
  std::int32_t width = boxWidth;
  if (boxWidth > 4 && boxWidth <= 8) {
    std::int32_t nearFirst = boxWidth;
    std::int32_t nearEnd = 0;
    for (std::int32_t i = 0; i < 8; ++i) {
      const bool inside = i < boxWidth && squares[i] < reach;
      nearFirst = inside && i < nearFirst ? i : nearFirst;
      nearEnd = inside ? i + 1 : nearEnd;
    }
    if (nearEnd == 0) return;  // no pixel of the box can be drawn
    // The groups' columns, origin <= column < origin + width of the box's.
    origin = nearFirst;
    width = nearEnd - nearFirst;
    if (width < 4) {
      origin = nearFirst < boxWidth - 4 ? nearFirst : boxWidth - 4;
      width = 4;
    }
  }
  const std::int32_t groups = (width + 3) / 4;
  // Where the groups start: every 4 columns from the origin, the last one at
  // origin + width - 4 when there are at least four columns (its first
  // `overlap` columns belong to the group before it), and at the origin, cut
  // short, when the box is narrower.
  const std::int32_t last = groups - 1;
  const std::int32_t lastStart = width >= 4 ? width - 4 : 0;
  const std::int32_t overlap = 4 * last - lastStart;
  const unsigned keep = ~((1u << overlap) - 1u);
  const std::int32_t lastCount = AtMostFour(width - lastStart);

  // Where each group's columns start: the same on every row.
  const double* columnSquares[SmallGroups];
  const float* columnFloat[SmallGroups];
  for (std::int32_t g = 0; g < SmallGroups; ++g) {
    const std::int32_t column = origin + (g < last ? 4 * g : lastStart);
    columnSquares[g] = squares + column;
    columnFloat[g] = squaresFloat + column;
  }
  // One group a row (a disc of radius below 2, nearly half a frame's), for a
  // path weighing a group at a time: each row straight through, from its
  // weights to its store. Nothing is gathered for later, and the rows are
  // independent of each other, so their work still overlaps.
  if constexpr (Isa::Batch == 1) {
    if (groups == 1 && width >= 4) {
      std::uint32_t* row =
          disc.pixels + static_cast<std::ptrdiff_t>(disc.y0) * disc.pitch + disc.x0 + origin;
      for (std::int32_t py = disc.y0; py < disc.y1; ++py, row += disc.pitch) {
        const double dy = py - disc.cy;
        const double dy2 = dy * dy;
        if (dy2 >= reach) continue;
        const float dy2Float = SquareAsFloat(dy2);
        std::int32_t rowWeights[4];
        unsigned rowDrawn = 0;
        WeighGroups<Isa>(
            regs, {columnSquares, columnFloat, &dy2, &dy2Float, &rowWeights, &rowDrawn}, 1);
        if (rowDrawn != 0) Isa::Store(row, Isa::GlowAdd(regs, Isa::Load(row), rowWeights));
      }
      return;
    }
  }
  // Every group of every row that can hold a drawn pixel, one after another
  // (group g of the r-th such row is r * groups + g). A path weighing one
  // group at a time weighs each row's at once, while its values are in
  // registers; one weighing several fills its batches across rows.
  constexpr std::int32_t MostGroups = SmallRows * SmallGroups;
  const double* groupSquares[MostGroups];
  const float* groupFloat[MostGroups];
  double groupDy2[MostGroups];
  float groupDy2Float[MostGroups];
  std::int32_t weights[MostGroups][4];
  unsigned drawn[MostGroups];
  std::int32_t rows = 0;
  std::int32_t rowY[SmallRows];
  for (std::int32_t py = disc.y0; py < disc.y1; ++py) {
    const double dy = py - disc.cy;
    const double dy2 = dy * dy;
    if (dy2 >= reach) continue;
    const float f = SquareAsFloat(dy2);
    const std::int32_t first = rows * groups;
    if constexpr (Isa::Batch == 1) {
      const double rowDy2[SmallGroups] = {dy2, dy2, dy2};
      const float rowDy2Float[SmallGroups] = {f, f, f};
      for (std::int32_t g = 0; g < groups; ++g) {
        WeighGroups<Isa>(regs,
                         {columnSquares + g, columnFloat + g, rowDy2 + g, rowDy2Float + g,
                          weights + first + g, drawn + first + g},
                         1);
      }
    } else {
      // A fixed count, so that this copy does not become a call to memcpy.
      for (std::int32_t g = 0; g < SmallGroups; ++g) {
        if (g >= groups) break;
        groupSquares[first + g] = columnSquares[g];
        groupFloat[first + g] = columnFloat[g];
        groupDy2[first + g] = dy2;
        groupDy2Float[first + g] = f;
      }
    }
    rowY[rows++] = py;
  }
  const std::int32_t total = rows * groups;
  for (std::int32_t k = 0; Isa::Batch > 1 && k < total; k += Isa::Batch) {
    WeighGroups<Isa>(regs,
                     {groupSquares + k, groupFloat + k, groupDy2 + k, groupDy2Float + k,
                      weights + k, drawn + k},
                     total - k < Isa::Batch ? total - k : Isa::Batch);
  }
  for (std::int32_t r = 0; r < rows; ++r) {
    std::int32_t* w = weights[r * groups + last];
    // A fixed count, so that this stays a few moves rather than a call to
    // memset for every row.
    for (std::int32_t i = 0; i < 4; ++i) w[i] = i < overlap ? -1 : w[i];
    drawn[r * groups + last] &= keep;
  }
  for (std::int32_t r = 0; r < rows; ++r) {
    std::uint32_t* row =
        disc.pixels + static_cast<std::ptrdiff_t>(rowY[r]) * disc.pitch + disc.x0 + origin;
    const std::int32_t(*rowWeights)[4] = weights + r * groups;
    const unsigned* rowDrawn = drawn + r * groups;
    if (width < 4) {
      BlendGroup<Isa>(regs, row, rowWeights[0], rowDrawn[0], lastCount);
      continue;
    }
    // Fixed counts, kept in registers (a loop to `last` would be a call to
    // memcpy).
    const typename Isa::Pixels tail = Isa::Load(row + lastStart);
    typename Isa::Pixels dst[SmallGroups - 1];
    for (std::int32_t g = 0; g < SmallGroups - 1; ++g) {
      dst[g] = tail;
      if (g < last) dst[g] = Isa::Load(row + 4 * g);
    }
    if (rowDrawn[last] != 0) Isa::Store(row + lastStart, Isa::GlowAdd(regs, tail, rowWeights[last]));
    for (std::int32_t g = 0; g < SmallGroups - 1; ++g) {
      if (g < last && rowDrawn[g] != 0)
        Isa::Store(row + 4 * g, Isa::GlowAdd(regs, dst[g], rowWeights[g]));
    }
  }
}

// SmallBox in a function of its own, for a path whose tiny boxes take most of
// a frame's discs: its tables and registers then stay out of the frame of
// FillGlowDiscVector, which the tiny boxes' code shares.
template <typename Isa>
[[gnu::noinline]] void SmallBoxApart(const GlowDisc& disc) {
  SmallBox<Isa>(disc, Isa::Load(disc));
}

// The other modes, and BlendGlow with an intensity outside 0..256: the
// weights four at a time, each drawn pixel blended by the scalar colour step.
template <typename Isa>
void ScalarBlendRow(const GlowDisc& disc, void*, std::uint32_t* row, double dy, std::int32_t begin,
                    std::int32_t end) {
  const typename Isa::Disc regs = Isa::Load(disc);
  const double dy2 = dy * dy;
  const float dy2Float = SquareAsFloat(dy2);
  for (std::int32_t px = begin; px < end; px += 4) {
    double squares[4];
    float squaresFloat[4];
    std::int32_t weights[4];
    unsigned drawn = 0;
    Isa::ColumnSquares(regs, px, squares);
    const std::int32_t count = AtMostFour(end - px);
    RepeatLastColumn(squares, count, 4);
    SquaresAsFloat<Isa>(squares, squaresFloat, 4);
    const double* squaresAt = squares;
    const float* squaresFloatAt = squaresFloat;
    std::int32_t(*weightsAt)[4] = &weights;
    WeighGroups<Isa>(regs, {&squaresAt, &squaresFloatAt, &dy2, &dy2Float, weightsAt, &drawn}, 1);
    drawn &= (1u << count) - 1u;
    if (drawn != 0) BlendGlowDiscPixels(disc, row + px, weights, drawn, count);
  }
}

// An instruction set may draw the smallest of the small boxes itself, in
// steps of its own:
//   static bool TinyBox(const GlowDisc& disc);
//       draws a BlendGlow disc of intensity 0..256 whose box is at most
//       SmallColumns x SmallRows, or returns false, having drawn nothing,
//       where it leaves the box to SmallBox.
template <typename Isa>
concept DrawsTinyBoxes = requires(const GlowDisc& disc) {
  { Isa::TinyBox(disc) } -> std::same_as<bool>;
};

// An instruction set may find the spans of four rows at once, as
// SpanOfGlowDiscRow finds each (for a radius of at most SpanLargestRadius,
// reach being ReachOfGlowDisc's):
//   static unsigned FourSpans(const GlowDisc& disc, double reach,
//                             std::int32_t py, std::int32_t last,
//                             std::int32_t* begin, std::int32_t* end);
//       rows py .. min(py + 3, last): bit i set where row py + i has a
//       span, begin[i] <= px < end[i].
template <typename Isa>
concept FindsFourSpans = requires(const GlowDisc& disc, std::int32_t* bounds) {
  {
    Isa::FourSpans(disc, 0.0, std::int32_t{0}, std::int32_t{0}, bounds, bounds)
  } -> std::same_as<unsigned>;
};

// The rows of a large box for a path that draws its spans itself: the walk
// of DrawGlowDiscRows (GlowDiscRows::Spans), written here so that the row's
// span, PackedRow and the path's steps are compiled into it, where calls for
// each row would set them up again (and a call clobbers every vector
// register the steps keep their constants in). A path that finds four rows'
// spans at once (FindsFourSpans) takes the rows four at a time.
template <typename Isa>
void SpanRows(const GlowDisc& disc, Pipeline<Isa>& pipe) {
  if constexpr (FindsFourSpans<Isa>) {
    if (disc.radius <= SpanLargestRadius) {
      const double reach = ReachOfGlowDisc(disc);
      for (std::int32_t py = disc.y0; py < disc.y1; py += 4) {
        std::int32_t begin[4];
        std::int32_t end[4];
        for (unsigned rows = Isa::FourSpans(disc, reach, py, disc.y1 - 1, begin, end); rows != 0;
             rows &= rows - 1) {
          const std::int32_t i = __builtin_ctz(rows);
          DrawPackedRow<Isa>(disc, pipe,
                             disc.pixels + static_cast<std::ptrdiff_t>(py + i) * disc.pitch,
                             (py + i) - disc.cy, begin[i], end[i]);
        }
      }
      return;
    }
  }
  for (std::int32_t py = disc.y0; py < disc.y1; ++py) {
    const double dy = py - disc.cy;
    std::int32_t begin = disc.x0;
    std::int32_t end = disc.x1;
    if (!SpanOfGlowDiscRow(disc, dy, &begin, &end)) continue;
    PackedRow<Isa>(disc, &pipe, disc.pixels + static_cast<std::ptrdiff_t>(py) * disc.pitch, dy,
                   begin, end);
  }
}

// A box larger than SmallBox takes: the ring of groups, or the wide steps of
// a path that has them, row by row. A function of its own, never inlined:
// the pipeline's tables take over 4 KB of stack, which on 32-bit Windows
// makes every call that reserves them probe the stack page by page, and
// nearly every disc of a frame is a small box that needs none of it.
template <typename Isa>
[[gnu::noinline]] void LargeBox(GlowDisc& disc) {
  Pipeline<Isa> pipe;
  if constexpr (DrawsSpans<Isa>) {
    if constexpr (!Isa::Estimates) disc.estimate = SetUpGlowDiscEstimate(disc, GlowDiscMarginUnits);
    pipe.regs = Isa::Load(disc);
    Isa::LoadSpan(disc, &pipe.regs);
  } else {
    pipe.regs = Isa::Load(disc);
  }
  pipe.pushed = 0;
  pipe.prefetchUntil =
      disc.y1 - 1 - PrefetchRows >= disc.y0
          ? disc.pixels + static_cast<std::ptrdiff_t>(disc.y1 - 1 - PrefetchRows) * disc.pitch
          : nullptr;
  pipe.table = disc.x1 - disc.x0 <= TableColumns;
  pipe.tableX0 = disc.x0;
  if (pipe.table) {
    // Up to three columns past the box too, read by a row's last group of
    // four where the box is narrower than the row's groups.
    const std::int32_t width = disc.x1 - disc.x0;
    for (std::int32_t i = 0; i < width; i += 4)
      Isa::ColumnSquares(pipe.regs, disc.x0 + i, pipe.squares + i);
    const std::int32_t columns = (width + 3) / 4 * 4;
    RepeatLastColumn(pipe.squares, width, columns);
    TableAsFloat<Isa>(pipe.squares, pipe.squaresFloat, columns);
  }
  if constexpr (DrawsSpans<Isa>) {
    SpanRows(disc, pipe);
  } else {
    DrawGlowDiscRows(disc, PackedRow<Isa>, &pipe, GlowDiscRows::Spans);
  }
  Drain(pipe);
}

// An instruction set may work out the clipped box itself, with the result
// SetUpGlowDiscBox gives:
//   static bool SetUpBox(double cx, double cy, double radius, BlendMode mode,
//                        Color color, std::int32_t intensity, const Surface* s,
//                        GlowDisc* disc);
template <typename Isa>
concept SetsUpBoxes = requires(const Surface* s, GlowDisc* disc) {
  {
    Isa::SetUpBox(0.0, 0.0, 0.0, BlendGlow, Color{0}, std::int32_t{0}, s, disc)
  } -> std::same_as<bool>;
};

template <typename Isa>
void FillGlowDiscVector(double cx, double cy, double radius, BlendMode mode, Color color,
                        std::int32_t intensity, Surface* s) {
  GlowDisc disc;
  if constexpr (SetsUpBoxes<Isa>) {
    if (!Isa::SetUpBox(cx, cy, radius, mode, color, intensity, s, &disc)) return;
  } else {
    if (!SetUpGlowDiscBox(cx, cy, radius, mode, color, intensity, s, &disc)) return;
  }
  // A path that uses the estimate for every group of four needs its
  // constants for every disc; one that uses it only in wide steps, in
  // LargeBox.
  if constexpr (Isa::Estimates) disc.estimate = SetUpGlowDiscEstimate(disc, GlowDiscMarginUnits);
  if (mode != BlendGlow || intensity < 0 || intensity > 256) {
    DrawGlowDiscRows(disc, ScalarBlendRow<Isa>, nullptr, GlowDiscRows::Spans);
    return;
  }
  if (disc.x1 - disc.x0 <= SmallColumns && disc.y1 - disc.y0 <= SmallRows) {
    if constexpr (DrawsTinyBoxes<Isa>) {
      if (Isa::TinyBox(disc)) return;
      SmallBoxApart<Isa>(disc);
    } else {
      SmallBox<Isa>(disc, Isa::Load(disc));
    }
    return;
  }
  LargeBox<Isa>(disc);
}

}  // namespace
}  // namespace km::internal
