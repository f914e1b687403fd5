// SPDX-License-Identifier: MIT
// The glow disc with SSE2: two pixels' square roots and divisions per
// instruction, and ColorGlowAdd on four pixels' bytes in place. SSE2 is the
// baseline of every x86 build (x86-64, and the 32-bit build's -msse2), so this
// file needs no flags of its own. The rows are glow_disc_rows.h's.
#include "raster/internal/glow_disc_paths.h"

#if KM_GLOW_DISC_X86

#include <emmintrin.h>

#include "raster/simd/glow_disc_box.h"
#include "raster/simd/glow_disc_rows.h"
#include "raster/simd/glow_disc_sse2_tiny.h"

namespace km::internal {
namespace {

// f = 1 - sqrt(dx dx + dy dy) / radius from dx dx: the literal form's
// operations in its order, each one rounded as it rounds.
inline __m128d Falloff(__m128d dx2, __m128d dy2, __m128d radius) {
  const __m128d d = _mm_sqrt_pd(_mm_add_pd(dx2, dy2));
  return _mm_sub_pd(_mm_set1_pd(1.0), _mm_div_pd(d, radius));
}

struct Sse2 {
  struct Disc {
    __m128d cx;
    __m128d radius;
    __m128d intensity;
    __m128i productRB;  // each lane: blue * 256 in its low 16 bits, red * 256 in its high 16
    __m128i productG;   // each lane: green in its low 16 bits
    bool estimate;
    __m128 scale;  // the estimate's constants (GlowDiscEstimate)
    __m128 intensityFloat;
    __m128 high;
    __m128 low;
  };

  // The clipped box with the edges two at a time (glow_disc_box.h).
  static bool SetUpBox(double cx, double cy, double radius, BlendMode mode, Color color,
                       std::int32_t intensity, const Surface* s, GlowDisc* disc) {
    return SetUpGlowDiscBoxPaired(cx, cy, radius, mode, color, intensity, s, disc);
  }

  static Disc Load(const GlowDisc& disc) {
    const Color c = disc.color;
    const int red = static_cast<int>(c >> 16 & 0xFFu);
    const int green = static_cast<int>(c >> 8 & 0xFFu);
    const int blue = static_cast<int>(c & 0xFFu);
    const GlowDiscEstimate& e = disc.estimate;
    return {_mm_set1_pd(disc.cx),
            _mm_set1_pd(disc.radius),
            _mm_set1_pd(disc.intensity),
            _mm_set1_epi32(red << 24 | blue << 8),
            _mm_set1_epi32(green),
            e.usable,
            _mm_set1_ps(e.scale),
            _mm_set1_ps(e.intensity),
            _mm_set1_ps(e.high),
            _mm_set1_ps(e.low)};
  }

  // The estimate of four pixels, in four float lanes.
  static constexpr bool Estimates = true;
  static constexpr std::int32_t Batch = 1;
  static unsigned Estimate(const Disc& d, const Groups& g) {
    unsigned undecided = 0;
    const __m128 sum = _mm_add_ps(_mm_loadu_ps(g.squaresFloat[0]), _mm_set1_ps(g.dy2Float[0]));
    const __m128i w = EstimateSum(d, sum, &undecided);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g.weights[0]), w);
    g.drawn[0] = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(w)) ^ 15);
    return undecided;
  }

  // The estimate from four lanes' sums A + B: the weights of the lanes
  // decided (-1 where decided not drawn), anything in the others; *undecided
  // = the bits of the lanes it leaves undecided.
  static __m128i EstimateSum(const Disc& d, __m128 t, unsigned* undecided) {
    const __m128 v = _mm_sub_ps(d.intensityFloat, _mm_mul_ps(_mm_sqrt_ps(t), d.scale));
    const __m128 z = _mm_max_ps(v, _mm_set1_ps(-1.0f));
    const __m128i n = _mm_cvttps_epi32(_mm_add_ps(z, d.high));
    const __m128i decided = _mm_cmpeq_epi32(n, _mm_cvttps_epi32(_mm_add_ps(z, d.low)));
    *undecided = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(decided))) ^ 15u;
    return _mm_add_epi32(n, _mm_set1_epi32(-1));
  }

  // SquareAsFloat on four squares: the minimum with the cap takes NaN and
  // anything at the cap or above to the cap (MINPD returns its second operand
  // when either is NaN), and what is then below 2^-80 is cleared before the
  // conversion, which rounds the rest as the scalar conversion does. On a NaN
  // square, MINPD raises invalid as the scalar comparison with the cap does.
  static __m128 TwoSquaresAsFloat(__m128d a) {
    const __m128d capped = _mm_min_pd(a, _mm_set1_pd(GlowDiscSquareCap));
    const __m128d kept =
        _mm_and_pd(capped, _mm_cmpge_pd(capped, _mm_set1_pd(static_cast<double>(GlowDiscLeast))));
    return _mm_cvtpd_ps(kept);
  }
  static __m128 FourSquaresAsFloat(__m128d low, __m128d high) {
    return _mm_movelh_ps(TwoSquaresAsFloat(low), TwoSquaresAsFloat(high));
  }
  static void SquaresAsFloat4(const double* squares, float* out) {
    _mm_storeu_ps(out, FourSquaresAsFloat(_mm_loadu_pd(squares), _mm_loadu_pd(squares + 2)));
  }
  // One square's float in every lane.
  static __m128 SquareAsFloatAll(double a) {
    const __m128 f = TwoSquaresAsFloat(_mm_set1_pd(a));
    return _mm_shuffle_ps(f, f, 0);
  }

  // dx dx of columns px .. px + 3, as the literal form rounds them: columns
  // px and px + 1 in *low, px + 2 and px + 3 in *high.
  static void SquaresOfColumns(const Disc& d, std::int32_t px, __m128d* low, __m128d* high) {
    const __m128d x01 = _mm_setr_pd(px, px + 1.0);
    const __m128d x23 = _mm_setr_pd(px + 2.0, px + 3.0);
    const __m128d dx01 = _mm_sub_pd(x01, d.cx);
    const __m128d dx23 = _mm_sub_pd(x23, d.cx);
    *low = _mm_mul_pd(dx01, dx01);
    *high = _mm_mul_pd(dx23, dx23);
  }
  static void ColumnSquares(const Disc& d, std::int32_t px, double* out) {
    __m128d low;
    __m128d high;
    SquaresOfColumns(d, px, &low, &high);
    _mm_storeu_pd(out, low);
    _mm_storeu_pd(out + 2, high);
  }

  // Drawn where f > 0 (false for NaN). A lane not drawn is multiplied as 0,
  // whatever its f (which may be NaN, infinite or huge), and converted as
  // -1.0 (0 or -0 with the bits of -1.0 set), so neither the product nor the
  // conversion can raise an exception: a drawn lane's product lies between 0
  // and the intensity.
  static __m128i TwoWeights(const Disc& d, __m128d dx2, __m128d dy2, int* bits) {
    const __m128d f = Falloff(dx2, dy2, d.radius);
    const __m128d drawn = _mm_cmpgt_pd(f, _mm_setzero_pd());
    *bits = _mm_movemask_pd(drawn);
    const __m128d w = _mm_mul_pd(_mm_and_pd(drawn, f), d.intensity);
    return _mm_cvttpd_epi32(_mm_or_pd(w, _mm_andnot_pd(drawn, _mm_set1_pd(-1.0))));
  }

  // The weights of four pixels whose dx dx are in low (two) and high (two)
  // on a row with dy dy dy2, in *w; returns the bits of the drawn ones.
  static unsigned WeighFour(const Disc& d, __m128d low, __m128d high, double dy2, __m128i* w) {
    const __m128d b = _mm_set1_pd(dy2);
    int lowBits = 0;
    int highBits = 0;
    const __m128i w01 = TwoWeights(d, low, b, &lowBits);
    const __m128i w23 = TwoWeights(d, high, b, &highBits);
    *w = _mm_unpacklo_epi64(w01, w23);
    return static_cast<unsigned>(lowBits | highBits << 2);
  }
  static unsigned Weights(const Disc& d, const double* dx2, double dy2, std::int32_t* w) {
    __m128i four;
    const unsigned drawn = WeighFour(d, _mm_loadu_pd(dx2), _mm_loadu_pd(dx2 + 2), dy2, &four);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), four);
    return drawn;
  }
  // WeighFour out of line, for the tiny boxes' steps the estimate leaves a
  // lane of undecided (a few in a hundred), with the disc's constants read
  // from the disc: the steps' loop keeps its own in registers. The weights,
  // -1 where not drawn.
  [[gnu::noinline]] static __m128i ExactFour(const GlowDisc& disc, __m128d low, __m128d high,
                                             double dy2) {
    Disc d{};
    d.radius = _mm_set1_pd(disc.radius);
    d.intensity = _mm_set1_pd(disc.intensity);
    __m128i w;
    WeighFour(d, low, high, dy2, &w);
    return w;
  }

  using Pixels = __m128i;
  static Pixels Load(const std::uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void Store(std::uint32_t* p, Pixels v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }

  // ColorGlowAdd on four pixels in their 32-bit lanes, on the bytes in
  // place: GlowAddEight's steps (glow_disc_avx2_steps.h, where the argument
  // is) in SSE2's operations. Per pixel, each channel's a = floor(color * w /
  // 256) comes from one multiplication for red and blue and one for green;
  // the capped sum is the saturating byte sum with dst, the excess the
  // saturating difference of a and dst's bits inverted, and the excesses'
  // sum E a quarter of which goes to every channel in one more saturating
  // sum. The lanes not drawn (weight -1) keep their pixels: they are worked
  // on with a weight of 0, which adds nothing to any byte and leaves no
  // excess, and only the drawn lanes get the opaque top byte.
  static Pixels GlowAdd(const Disc& d, Pixels dst, const std::int32_t* weights) {
    return GlowAddFour(d, dst, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights)));
  }
  static Pixels GlowAddFour(const Disc& d, Pixels dst, __m128i w) {
    const __m128i skip = _mm_srai_epi32(w, 31);  // the lanes not drawn
    const __m128i drawnWeight = _mm_andnot_si128(skip, w);
    const __m128i both = _mm_or_si128(drawnWeight, _mm_slli_epi32(drawnWeight, 16));
    const __m128i redBlue = _mm_mulhi_epu16(both, d.productRB);
    const __m128i green =
        _mm_and_si128(_mm_mullo_epi16(both, d.productG), _mm_set1_epi32(0xFF00));
    const __m128i add = _mm_or_si128(redBlue, green);
    const __m128i capped = _mm_adds_epu8(dst, add);
    const __m128i excess = _mm_subs_epu8(add, _mm_xor_si128(dst, _mm_set1_epi32(-1)));
    const __m128i opaque = _mm_andnot_si128(skip, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    __m128i sum = _mm_or_si128(capped, opaque);
    // Where a drawn channel goes over 255 (not in most frames' groups): the
    // quarter of each pixel's E into its three colour bytes. The bytes in
    // pairs, blue with green and red with the top byte (whose excess is 0),
    // summed as 16-bit lanes, then the pairs; E / 4 is at most 191.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(excess, _mm_setzero_si128())) != 0xFFFF) {
      const __m128i bytes = _mm_set1_epi32(0x00FF00FF);
      const __m128i pairs = _mm_add_epi16(_mm_and_si128(excess, bytes),
                                          _mm_and_si128(_mm_srli_epi32(excess, 8), bytes));
      const __m128i total = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010001));
      const __m128i quarter = _mm_srli_epi32(total, 2);
      const __m128i spread = _mm_or_si128(_mm_mullo_epi16(quarter, _mm_set1_epi32(0x0101)),
                                          _mm_slli_epi32(quarter, 16));
      sum = _mm_or_si128(_mm_adds_epu8(capped, spread), opaque);
    }
    return sum;
  }

  // Boxes of four to eight columns, one row's four columns a step
  // (glow_disc_sse2_tiny.h, where the argument is).
  static bool TinyBox(const GlowDisc& disc) { return DrawSse2TinyBox<Sse2>(disc); }
};

}  // namespace

void FillGlowDiscSse2(double cx, double cy, double radius, BlendMode mode, Color color,
                      std::int32_t intensity, Surface* s) {
  FillGlowDiscVector<Sse2>(cx, cy, radius, mode, color, intensity, s);
}

}  // namespace km::internal

#endif  // KM_GLOW_DISC_X86
