// SPDX-License-Identifier: MIT
// The glow disc with AVX2: four pixels' square roots and divisions per
// instruction, and ColorGlowAdd on four pixels' channels in one register;
// a large disc's rows and a tiny disc's box eight pixels a step, their
// weights from the single-precision estimate (glow_disc_avx2_steps.h,
// glow_disc_avx2_tiny.h).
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

#include "raster/simd/glow_disc_avx2_spans.h"
#include "raster/simd/glow_disc_avx2_steps.h"
#include "raster/simd/glow_disc_avx2_tiny.h"
#include "raster/simd/glow_disc_box.h"
#include "raster/simd/glow_disc_rows.h"

namespace km::internal {
namespace {

struct Avx2 : Avx2Steps, Avx2Spans {
  using Avx2Steps::Load;

  struct Disc {
    __m256d cx;
    __m256d radius;
    __m256d intensity;
    __m256i src;  // the colour's channels times 256 in 16-bit lanes, top byte lane 0
    bool estimate;  // unused: see Estimates
    SpanConstants span;  // LoadSpan's
  };

  // Groups of four one at a time (a small box of fewer than four columns or
  // whose estimate is not usable, and the other modes' rows) take the
  // literal form's operations for every pixel: measured on AMD Zen 4, four-lane
  // double square roots and divisions, which run beside the colour step's
  // integer work, cost less there than a four-lane estimate with its
  // bookkeeping. A large disc's rows (DrawSpan) and a box of four to twelve
  // columns (TinyBox) are drawn eight pixels a step with the estimate.
  static constexpr bool Estimates = false;
  static constexpr std::int32_t Batch = 1;

  // A box of four to twelve columns eight pixels a step, from the estimate
  // (glow_disc_avx2_tiny.h).
  static bool TinyBox(const GlowDisc& disc) { return DrawTinyBox(disc); }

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
    d->span = LoadSpanConstants(disc.color, disc.estimate);
  }

  [[gnu::always_inline]] static void DrawSpan(const Disc& d, const double* squares,
                                              const float* squaresFloat, double dy2,
                                              float dy2Float, std::uint32_t* p,
                                              std::int32_t groups) {
    DrawSpanEight<Avx2Steps>(d, squares, squaresFloat, dy2, dy2Float, p, groups);
  }
};

}  // namespace

unsigned GlowDiscFourSpansAvx2(const GlowDisc& disc, std::int32_t py, std::int32_t* begin,
                               std::int32_t* end) {
  return SpansOfFourRows(disc, ReachOfGlowDisc(disc), py, disc.y1 - 1, begin, end);
}

void FillGlowDiscAvx2(double cx, double cy, double radius, BlendMode mode, Color color,
                      std::int32_t intensity, Surface* s) {
  FillGlowDiscVector<Avx2>(cx, cy, radius, mode, color, intensity, s);
}

}  // namespace km::internal

#endif  // KM_GLOW_DISC_X86
