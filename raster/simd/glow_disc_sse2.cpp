// The glow disc with SSE2: two pixels' square roots and divisions per
// instruction, and ColorGlowAdd on four pixels' channels at once. SSE2 is the
// baseline of every x86 build (x86-64, and the 32-bit build's -msse2), so this
// file needs no flags of its own. Laid out as the AVX2 path is (see there).
#include "raster/internal/glow_disc_paths.h"

#if KM_GLOW_DISC_X86

#include <emmintrin.h>

namespace km::internal {
namespace {

// dx dx for the two columns x: px - cx and its square, each rounded as the
// literal form rounds them.
inline __m128d ColumnSquares(__m128d x, __m128d cx) {
  const __m128d dx = _mm_sub_pd(x, cx);
  return _mm_mul_pd(dx, dx);
}

// f = 1 - sqrt(dx dx + dy dy) / radius from dx dx: the literal form's
// operations in its order, each one rounded as it rounds.
inline __m128d Falloff(__m128d dx2, __m128d dy2, __m128d radius) {
  const __m128d d = _mm_sqrt_pd(_mm_add_pd(dx2, dy2));
  return _mm_sub_pd(_mm_set1_pd(1.0), _mm_div_pd(d, radius));
}

// trunc(f * intensity) for two pixels where f > 0, a negative number
// elsewhere: the lanes that are not drawn (f <= 0 or NaN) are made NaN by
// setting every bit, and NaN converts to INT_MIN.
inline __m128i Weights(__m128d f, __m128d intensity) {
  const __m128d notDrawn = _mm_cmpngt_pd(f, _mm_setzero_pd());
  return _mm_cvttpd_epi32(_mm_or_pd(_mm_mul_pd(f, intensity), notDrawn));
}

// ColorGlowAdd on two pixels whose channels are unpacked to 16-bit lanes
// (blue, green, red, top byte), with each pixel's weight 0..256 in all four of
// its lanes and src the added colour's channels times 256 (top byte lane 0).
inline __m128i GlowAddChannels(__m128i dst, __m128i w, __m128i src) {
  // T = dst + src * w / 256, as (src * 256) * w / 65536: src * 256 fits 16
  // bits unsigned, and the high half of the product is the quotient.
  __m128i t = _mm_add_epi16(dst, _mm_mulhi_epu16(src, w));
  // Excess over 255, at most 255; the top byte lane has none (its T is dst's
  // top byte).
  const __m128i e = _mm_subs_epu16(t, _mm_set1_epi16(255));
  // Each pixel's summed excess: its four 16-bit lanes hold bytes e, 0, so the
  // sum of the eight bytes of its 64-bit lane is the sum of its excesses,
  // which lands in the lane's lowest 16 bits. Each lane then gets a quarter
  // of the sum less its own excess.
  const __m128i total = _mm_sad_epu8(e, _mm_setzero_si128());
  const __m128i sum = _mm_shufflehi_epi16(_mm_shufflelo_epi16(total, 0), 0);
  return _mm_add_epi16(t, _mm_srli_epi16(_mm_sub_epi16(sum, e), 2));
}

// ColorGlowAdd(dst_i, color, w_i) for four pixels with weights 0..256 (lanes
// with other weights come out as garbage, to be masked off).
inline __m128i GlowAdd(__m128i dst, __m128i w, __m128i src) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i w16 = _mm_packs_epi32(w, w);        // w0 w1 w2 w3 w0 w1 w2 w3
  const __m128i w2 = _mm_unpacklo_epi16(w16, w16);  // w0 w0 w1 w1 w2 w2 w3 w3
  const __m128i lo = GlowAddChannels(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi32(w2, w2), src);
  const __m128i hi = GlowAddChannels(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi32(w2, w2), src);
  // The pack saturates each lane at 255, which is the cap.
  return _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// A box of up to this many columns keeps its columns' dx dx in a table (the
// slack lets a row's last group of four read past the box).
constexpr std::int32_t TableColumns = 500;

// The packed colour step for BlendGlow with an intensity of 0..256, its
// groups of four pixels flowing through a ring across the rows of the disc as
// in the AVX2 path: a group's colour step comes Ahead groups after its square
// roots and divisions. The weights are trunc(f * intensity) where f > 0 and
// negative elsewhere (a drawn pixel's weight is never negative here).
struct Pipeline {
  static constexpr std::int32_t Ahead = 4;  // a power of two
  std::int32_t weights[Ahead][4];
  std::uint32_t* pixels[Ahead];
  std::int32_t counts[Ahead];
  std::int32_t pushed;  // groups entered so far
  std::int32_t src[4];  // the colour's channels for GlowAdd, as __m128i
  bool table;
  std::int32_t tableX0;
  double squares[TableColumns + 4];
};

// The colour step of the group in ring slot `slot`.
inline void Blend(const Pipeline& pipe, std::int32_t slot, __m128i src) {
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pipe.weights[slot]));
  const __m128i skip = _mm_srai_epi32(w, 31);  // the lanes not drawn
  if (_mm_movemask_epi8(skip) == 0xFFFF) return;
  std::uint32_t* p = pipe.pixels[slot];
  const std::int32_t count = pipe.counts[slot];
  std::uint32_t tail[4] = {0, 0, 0, 0};
  // A group cut short by a narrow box is worked on in a copy, so that
  // nothing beyond it is read or written.
  std::uint32_t* v = p;
  if (count < 4) {
    for (std::int32_t i = 0; i < count; ++i) tail[i] = p[i];
    v = tail;
  }
  __m128i* q = reinterpret_cast<__m128i*>(v);
  const __m128i dst = _mm_loadu_si128(q);
  const __m128i sum = GlowAdd(dst, w, src);
  _mm_storeu_si128(q, _mm_or_si128(_mm_andnot_si128(skip, sum), _mm_and_si128(skip, dst)));
  if (count < 4) {
    for (std::int32_t i = 0; i < count; ++i) p[i] = tail[i];
  }
}

void PackedRow(const GlowDisc& disc, void* context, std::uint32_t* row, double dy,
               std::int32_t begin, std::int32_t end) {
  Pipeline& pipe = *static_cast<Pipeline*>(context);
  // The row's groups of four cover the span; where the box has room they are
  // moved left so that the last group ends inside the box, and every group is
  // then read and written whole. Their columns outside the span are box
  // pixels like the rest: each gets the exact test, which leaves it as it is.
  const std::int32_t groups = (end - begin + 3) / 4;
  std::int32_t start = begin;
  if (start + 4 * groups > disc.x1)
    start = disc.x1 - 4 * groups > disc.x0 ? disc.x1 - 4 * groups : disc.x0;
  const std::int32_t stop = start + 4 * groups < disc.x1 ? start + 4 * groups : disc.x1;

  const __m128d cx = _mm_set1_pd(disc.cx);
  const __m128d dy2 = _mm_set1_pd(dy * dy);
  const __m128d radius = _mm_set1_pd(disc.radius);
  const __m128d intensity = _mm_set1_pd(disc.intensity);
  const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pipe.src));
  // Columns as doubles, advanced by exact additions of 4.
  __m128d x01 = _mm_setr_pd(start, start + 1.0);
  __m128d x23 = _mm_setr_pd(start + 2.0, start + 3.0);
  std::int32_t n = pipe.pushed;
  for (std::int32_t px = start; px < stop; px += 4) {
    const std::int32_t slot = n & (Pipeline::Ahead - 1);
    if (n >= Pipeline::Ahead) Blend(pipe, slot, src);  // the group Ahead before this one
    __m128d dx01;
    __m128d dx23;
    if (pipe.table) {
      dx01 = _mm_loadu_pd(pipe.squares + (px - pipe.tableX0));
      dx23 = _mm_loadu_pd(pipe.squares + (px - pipe.tableX0 + 2));
    } else {
      dx01 = ColumnSquares(x01, cx);
      dx23 = ColumnSquares(x23, cx);
    }
    const __m128i w = _mm_unpacklo_epi64(Weights(Falloff(dx01, dy2, radius), intensity),
                                         Weights(Falloff(dx23, dy2, radius), intensity));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pipe.weights[slot]), w);
    pipe.pixels[slot] = row + px;
    pipe.counts[slot] = stop - px < 4 ? stop - px : 4;
    x01 = _mm_add_pd(x01, _mm_set1_pd(4.0));
    x23 = _mm_add_pd(x23, _mm_set1_pd(4.0));
    ++n;
  }
  pipe.pushed = n;
}

// The groups still in the ring once every row has been entered.
void Drain(const Pipeline& pipe) {
  const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pipe.src));
  const std::int32_t first = pipe.pushed > Pipeline::Ahead ? pipe.pushed - Pipeline::Ahead : 0;
  for (std::int32_t n = first; n < pipe.pushed; ++n) Blend(pipe, n & (Pipeline::Ahead - 1), src);
}

// The other modes, and BlendGlow with an intensity outside 0..256: the
// weights four at a time, each drawn pixel blended by the scalar colour step.
void ScalarBlendRow(const GlowDisc& disc, void*, std::uint32_t* row, double dy, std::int32_t begin,
                    std::int32_t end) {
  const __m128d cx = _mm_set1_pd(disc.cx);
  const __m128d dy2 = _mm_set1_pd(dy * dy);
  const __m128d radius = _mm_set1_pd(disc.radius);
  const __m128d intensity = _mm_set1_pd(disc.intensity);
  __m128d x01 = _mm_setr_pd(begin, begin + 1.0);
  __m128d x23 = _mm_setr_pd(begin + 2.0, begin + 3.0);
  for (std::int32_t px = begin; px < end; px += 4) {
    const __m128d f01 = Falloff(ColumnSquares(x01, cx), dy2, radius);
    const __m128d f23 = Falloff(ColumnSquares(x23, cx), dy2, radius);
    x01 = _mm_add_pd(x01, _mm_set1_pd(4.0));
    x23 = _mm_add_pd(x23, _mm_set1_pd(4.0));
    const std::int32_t count = end - px < 4 ? end - px : 4;
    // Drawn where f > 0; the ordered comparison is false for NaN.
    const unsigned drawn =
        static_cast<unsigned>(_mm_movemask_pd(_mm_cmpgt_pd(f01, _mm_setzero_pd())) |
                              (_mm_movemask_pd(_mm_cmpgt_pd(f23, _mm_setzero_pd())) << 2)) &
        ((1u << count) - 1u);
    if (drawn == 0) continue;
    // Truncated weights; lanes that are not drawn may hold anything.
    std::int32_t weights[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(weights),
                     _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_mul_pd(f01, intensity)),
                                        _mm_cvttpd_epi32(_mm_mul_pd(f23, intensity))));
    BlendGlowDiscPixels(disc, row + px, weights, drawn, count);
  }
}

}  // namespace

void FillGlowDiscSse2(double cx, double cy, double radius, BlendMode mode, Color color,
                      std::int32_t intensity, Surface* s) {
  GlowDisc disc;
  if (!SetUpGlowDisc(cx, cy, radius, mode, color, intensity, s, &disc)) return;
  if (mode != BlendGlow || intensity < 0 || intensity > 256) {
    DrawGlowDiscRows(disc, ScalarBlendRow, nullptr, GlowDiscRows::Spans);
    return;
  }
  Pipeline pipe;
  pipe.pushed = 0;
  pipe.src[0] = static_cast<std::int32_t>((color & 0xFFu) << 8 | (color & 0xFF00u) << 16);
  pipe.src[1] = static_cast<std::int32_t>((color >> 16 & 0xFFu) << 8);
  pipe.src[2] = pipe.src[0];
  pipe.src[3] = pipe.src[1];
  pipe.table = disc.x1 - disc.x0 <= TableColumns;
  pipe.tableX0 = disc.x0;
  if (pipe.table) {
    const __m128d centre = _mm_set1_pd(cx);
    __m128d x = _mm_setr_pd(disc.x0, disc.x0 + 1.0);
    // Three columns past the box too, read by a row's last group of four.
    for (std::int32_t i = 0; i < disc.x1 - disc.x0 + 3; i += 2) {
      _mm_storeu_pd(pipe.squares + i, ColumnSquares(x, centre));
      x = _mm_add_pd(x, _mm_set1_pd(2.0));
    }
  }
  DrawGlowDiscRows(disc, PackedRow, &pipe, GlowDiscRows::Spans);
  Drain(pipe);
}

}  // namespace km::internal

#endif  // KM_GLOW_DISC_X86
