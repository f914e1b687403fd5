// The glow disc with AVX2: four pixels' square roots and divisions per
// instruction, and ColorGlowAdd on four pixels' channels in one register.
// This file alone is compiled with -mavx2 (and never -mfma: a fused
// multiply-add would round dx dx + dy dy once instead of twice); dispatch.cpp
// calls it only on a processor and system that run AVX2 code.
#include "raster/internal/glow_disc_paths.h"

#if KM_GLOW_DISC_X86

#if !defined(__AVX2__)
#error "glow_disc_avx2.cpp must be compiled with -mavx2"
#endif
#if defined(__FMA__)
#error "glow_disc_avx2.cpp must be compiled without FMA"
#endif

#include <immintrin.h>

namespace km::internal {
namespace {

// dx dx for the four columns x: px - cx and its square, each rounded as the
// literal form rounds them. It is the same on every row of a disc, so it is
// worked out once per column where the box is narrow enough for the table.
inline __m256d ColumnSquares(__m256d x, __m256d cx) {
  const __m256d dx = _mm256_sub_pd(x, cx);
  return _mm256_mul_pd(dx, dx);
}

// f = 1 - sqrt(dx dx + dy dy) / radius from dx dx: the literal form's
// operations in its order, each one rounded as it rounds.
inline __m256d Falloff(__m256d dx2, __m256d dy2, __m256d radius) {
  const __m256d d = _mm256_sqrt_pd(_mm256_add_pd(dx2, dy2));
  return _mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_div_pd(d, radius));
}

// vpshufb controls, the same in both 128-bit halves. A pixel's weight (the
// lowest 16 bits of its 64-bit lane) into the lanes of its three channels, and
// the next 16 bits into its top byte lane.
inline __m256i WeightsControl() {
  return _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 2, 3, 8, 9, 8, 9, 8, 9, 10, 11,  //
                          0, 1, 0, 1, 0, 1, 2, 3, 8, 9, 8, 9, 8, 9, 10, 11);
}
// The lowest 16 bits of each 64-bit lane into its four 16-bit lanes.
inline __m256i SumControl() {
  return _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9,  //
                          0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9);
}

// ColorGlowAdd(dst_i, color, w_i) for the four pixels whose channels dst
// holds in 16-bit lanes (blue, green, red, top byte). Each pixel's 64-bit lane
// of w holds its weight (0..256) in its lowest 16 bits and 0xFFFF in the next
// 16 when the pixel is drawn, and 0 in both when it is not. src holds the
// colour's channels times 256, and 0x4000 in the top byte lane. A pixel that
// is not drawn comes out as it was: it adds nothing and has no excess.
inline __m256i GlowAdd(__m256i dst, __m256i w, __m256i src) {
  const __m256i weights = _mm256_shuffle_epi8(w, WeightsControl());
  // T = dst + src * w / 256, as (src * 256) * w / 65536: src * 256 fits 16
  // bits unsigned, and the high half of the product is the quotient. A drawn
  // pixel's top byte lane gets 0x3FFF more, which stays positive through the
  // spill below and saturates to 0xFF in the pack.
  __m256i t = _mm256_add_epi16(dst, _mm256_mulhi_epu16(src, weights));
  // Excess over 255, at most 255; none in the top byte lane, whose limit is
  // 0xFFFF.
  const __m256i limits = _mm256_set1_epi64x(static_cast<long long>(0xFFFF00FF00FF00FFull));
  const __m256i e = _mm256_subs_epu16(t, limits);
  // Each pixel's summed excess: its four 16-bit lanes hold bytes e, 0, so the
  // sum of the eight bytes of its 64-bit lane is the sum of its excesses.
  // Each lane then gets a quarter of the sum less its own excess.
  const __m256i sum = _mm256_shuffle_epi8(_mm256_sad_epu8(e, _mm256_setzero_si256()), SumControl());
  return _mm256_add_epi16(t, _mm256_srli_epi16(_mm256_sub_epi16(sum, e), 2));
}

// Four 16-bit lanes per pixel back to four packed pixels.
inline __m128i Pack(__m256i t) {
  return _mm_packus_epi16(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1));
}

// A box of up to this many columns keeps its columns' dx dx in a table (the
// slack lets a row's last group of four read past the box).
constexpr std::int32_t TableColumns = 500;

// The packed colour step for BlendGlow with an intensity of 0..256. Its groups
// of four pixels flow through a small ring across the rows of the disc: the
// square roots and divisions of a group are worked out, its weights stored in
// the ring, and its colour step done only Ahead groups later, so that the
// colour step never waits on the long divisions of its own group and the two
// kinds of work overlap, at the end of a row as much as in its middle.
//
// A drawn pixel's weight W = trunc(f * intensity) (0..256) goes into the ring
// as the double 1.5 * 2^52 + 0xFFFF0000 + W, a pixel not drawn as 1.5 * 2^52:
// between 2^52 and 2^53 doubles are the integers, so the low 32 bits of the
// double are 0xFFFF0000 + W or 0, which is what GlowAdd reads from the
// pixel's 64-bit lane.
struct Pipeline {
  static constexpr std::int32_t Ahead = 4;  // a power of two
  double weights[Ahead][4];
  std::uint32_t* pixels[Ahead];
  std::int32_t counts[Ahead];
  std::int32_t pushed;  // groups entered so far
  std::int32_t src[8];  // the colour's channels for GlowAdd, as __m256i
  bool table;
  std::int32_t tableX0;
  double squares[TableColumns + 4];
};

// The colour step of the group in ring slot `slot`.
inline void Blend(const Pipeline& pipe, std::int32_t slot, __m256i src) {
  const __m256i w = _mm256_castpd_si256(_mm256_loadu_pd(pipe.weights[slot]));
  std::uint32_t* p = pipe.pixels[slot];
  const std::int32_t count = pipe.counts[slot];
  if (count == 4) {
    __m128i* v = reinterpret_cast<__m128i*>(p);
    _mm_storeu_si128(v, Pack(GlowAdd(_mm256_cvtepu8_epi16(_mm_loadu_si128(v)), w, src)));
  } else {
    // A group cut short by a narrow box: masked loads and stores touch
    // nothing beyond it.
    const __m128i mask = _mm_cmpgt_epi32(_mm_set1_epi32(count), _mm_setr_epi32(0, 1, 2, 3));
    int* v = reinterpret_cast<int*>(p);
    _mm_maskstore_epi32(v, mask,
                        Pack(GlowAdd(_mm256_cvtepu8_epi16(_mm_maskload_epi32(v, mask)), w, src)));
  }
}

// Enters the group of `count` (at most four) columns from px into the ring,
// after the colour step of the group Ahead before it.
inline void Push(Pipeline& pipe, const GlowDisc& disc, std::uint32_t* row, std::int32_t px,
                 std::int32_t count, __m256d dy2, __m256d radius, __m256d intensity, __m256i src) {
  const std::int32_t n = pipe.pushed;
  const std::int32_t slot = n & (Pipeline::Ahead - 1);
  if (n >= Pipeline::Ahead) Blend(pipe, slot, src);
  const __m256d x = _mm256_setr_pd(px, px + 1.0, px + 2.0, px + 3.0);
  const __m256d dx2 = pipe.table ? _mm256_loadu_pd(pipe.squares + (px - pipe.tableX0))
                                 : ColumnSquares(x, _mm256_set1_pd(disc.cx));
  const __m256d f = Falloff(dx2, dy2, radius);
  // Drawn where f > 0; the ordered comparison is false for NaN.
  const __m256d drawn = _mm256_cmp_pd(f, _mm256_setzero_pd(), _CMP_GT_OQ);
  const __m256d w =
      _mm256_round_pd(_mm256_mul_pd(f, intensity), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d marked = _mm256_and_pd(drawn, _mm256_add_pd(w, _mm256_set1_pd(4294901760.0)));
  _mm256_storeu_pd(pipe.weights[slot], _mm256_add_pd(marked, _mm256_set1_pd(0x1.8p52)));
  pipe.pixels[slot] = row + px;
  pipe.counts[slot] = count;
  pipe.pushed = n + 1;
}

void PackedRow(const GlowDisc& disc, void* context, std::uint32_t* row, double dy,
               std::int32_t begin, std::int32_t end) {
  Pipeline& pipe = *static_cast<Pipeline*>(context);
  const __m256d dy2 = _mm256_set1_pd(dy * dy);
  const __m256d radius = _mm256_set1_pd(disc.radius);
  const __m256d intensity = _mm256_set1_pd(disc.intensity);
  const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pipe.src));
  // The row's groups of four cover begin .. end side by side, moved left
  // where the box has room so that the last one ends inside the box. Each
  // group inside the box is read and written whole: its columns outside
  // begin .. end are box pixels like the rest, which the exact test leaves as
  // they are. Where the box is too narrow, the last group is cut short at
  // the box's end.
  const std::int32_t groups = (end - begin + 3) / 4;
  std::int32_t px = begin;
  if (px + 4 * groups > disc.x1)
    px = disc.x1 - 4 * groups > disc.x0 ? disc.x1 - 4 * groups : disc.x0;
  for (std::int32_t k = 1; k < groups; ++k, px += 4)
    Push(pipe, disc, row, px, 4, dy2, radius, intensity, src);
  Push(pipe, disc, row, px, disc.x1 - px < 4 ? disc.x1 - px : 4, dy2, radius, intensity, src);
}

// The groups still in the ring once every row has been entered.
void Drain(const Pipeline& pipe) {
  const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pipe.src));
  const std::int32_t first = pipe.pushed > Pipeline::Ahead ? pipe.pushed - Pipeline::Ahead : 0;
  for (std::int32_t n = first; n < pipe.pushed; ++n) Blend(pipe, n & (Pipeline::Ahead - 1), src);
}

// The other modes, and BlendGlow with an intensity outside 0..256: the
// weights four at a time, each drawn pixel blended by the scalar colour step.
void ScalarBlendRow(const GlowDisc& disc, void*, std::uint32_t* row, double dy, std::int32_t begin,
                    std::int32_t end) {
  const __m256d cx = _mm256_set1_pd(disc.cx);
  const __m256d dy2 = _mm256_set1_pd(dy * dy);
  const __m256d radius = _mm256_set1_pd(disc.radius);
  const __m256d intensity = _mm256_set1_pd(disc.intensity);
  __m256d x = _mm256_setr_pd(begin, begin + 1.0, begin + 2.0, begin + 3.0);
  for (std::int32_t px = begin; px < end; px += 4) {
    const __m256d f = Falloff(ColumnSquares(x, cx), dy2, radius);
    x = _mm256_add_pd(x, _mm256_set1_pd(4.0));
    const std::int32_t count = end - px < 4 ? end - px : 4;
    const unsigned drawn = static_cast<unsigned>(_mm256_movemask_pd(
                               _mm256_cmp_pd(f, _mm256_setzero_pd(), _CMP_GT_OQ))) &
                           ((1u << count) - 1u);
    if (drawn == 0) continue;
    // Truncated weights; lanes that are not drawn may hold anything.
    std::int32_t weights[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(weights),
                     _mm256_cvttpd_epi32(_mm256_mul_pd(f, intensity)));
    BlendGlowDiscPixels(disc, row + px, weights, drawn, count);
  }
}

}  // namespace

void FillGlowDiscAvx2(double cx, double cy, double radius, BlendMode mode, Color color,
                      std::int32_t intensity, Surface* s) {
  GlowDisc disc;
  if (!SetUpGlowDisc(cx, cy, radius, mode, color, intensity, s, &disc)) return;
  if (mode != BlendGlow || intensity < 0 || intensity > 256) {
    DrawGlowDiscRows(disc, ScalarBlendRow, nullptr, GlowDiscRows::Spans);
    return;
  }
  Pipeline pipe;
  pipe.pushed = 0;
  for (std::int32_t half = 0; half < 8; half += 4) {
    pipe.src[half] = static_cast<std::int32_t>((color & 0xFFu) << 8 | (color & 0xFF00u) << 16);
    pipe.src[half + 1] = static_cast<std::int32_t>((color >> 16 & 0xFFu) << 8 | 0x40000000u);
    pipe.src[half + 2] = pipe.src[half];
    pipe.src[half + 3] = pipe.src[half + 1];
  }
  pipe.table = disc.x1 - disc.x0 <= TableColumns;
  pipe.tableX0 = disc.x0;
  if (pipe.table) {
    const __m256d centre = _mm256_set1_pd(cx);
    __m256d x = _mm256_setr_pd(disc.x0, disc.x0 + 1.0, disc.x0 + 2.0, disc.x0 + 3.0);
    // Three columns past the box too, read by a row's last group of four.
    for (std::int32_t i = 0; i < disc.x1 - disc.x0 + 3; i += 4) {
      _mm256_storeu_pd(pipe.squares + i, ColumnSquares(x, centre));
      x = _mm256_add_pd(x, _mm256_set1_pd(4.0));
    }
  }
  DrawGlowDiscRows(disc, PackedRow, &pipe, GlowDiscRows::Spans);
  Drain(pipe);
}

}  // namespace km::internal

#endif  // KM_GLOW_DISC_X86
