// SPDX-License-Identifier: MIT
// The glow disc with SSE2: two pixels' square roots and divisions per
// instruction, and ColorGlowAdd on four pixels' channels at once. SSE2 is the
// baseline of every x86 build (x86-64, and the 32-bit build's -msse2), so this
// file needs no flags of its own. The rows are glow_disc_rows.h's.
#include "raster/internal/glow_disc_paths.h"

#if KM_GLOW_DISC_X86

#include <emmintrin.h>

#include "raster/simd/glow_disc_rows.h"

namespace km::internal {
namespace {

// f = 1 - sqrt(dx dx + dy dy) / radius from dx dx: the literal form's
// operations in its order, each one rounded as it rounds.
inline __m128d Falloff(__m128d dx2, __m128d dy2, __m128d radius) {
  const __m128d d = _mm_sqrt_pd(_mm_add_pd(dx2, dy2));
  return _mm_sub_pd(_mm_set1_pd(1.0), _mm_div_pd(d, radius));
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

struct Sse2 {
  struct Disc {
    __m128d cx;
    __m128d radius;
    __m128d intensity;
    __m128i src;  // the colour's channels times 256, for GlowAddChannels
    bool estimate;
    __m128 scale;  // the estimate's constants (GlowDiscEstimate)
    __m128 intensityFloat;
    __m128 bound;
    __m128 below;
    __m128 minusBound;
  };

  static Disc Load(const GlowDisc& disc) {
    const Color c = disc.color;
    const int low = static_cast<int>((c & 0xFFu) << 8 | (c & 0xFF00u) << 16);
    const int high = static_cast<int>((c >> 16 & 0xFFu) << 8);
    const GlowDiscEstimate& e = disc.estimate;
    return {_mm_set1_pd(disc.cx),        _mm_set1_pd(disc.radius),
            _mm_set1_pd(disc.intensity), _mm_setr_epi32(low, high, low, high),
            e.usable,                    _mm_set1_ps(e.scale),
            _mm_set1_ps(e.intensity),    _mm_set1_ps(e.bound),
            _mm_set1_ps(e.below),        _mm_set1_ps(e.minusBound)};
  }

  // The estimate of four pixels, in four float lanes.
  static constexpr bool Estimates = true;
  static constexpr std::int32_t Batch = 1;
  static unsigned Estimate(const Disc& d, const Groups& g) {
    const __m128 sum = _mm_add_ps(_mm_loadu_ps(g.squaresFloat[0]), _mm_set1_ps(g.dy2Float[0]));
    const __m128 t = _mm_max_ps(sum, _mm_set1_ps(GlowDiscLeast));
    const __m128 v = _mm_sub_ps(d.intensityFloat, _mm_mul_ps(_mm_sqrt_ps(t), d.scale));
    const __m128 clamped = _mm_max_ps(v, _mm_set1_ps(-1.0f));
    const __m128i k = _mm_cvttps_epi32(clamped);
    const __m128 fraction = _mm_sub_ps(clamped, _mm_cvtepi32_ps(k));
    const __m128 drawn =
        _mm_and_ps(_mm_cmpgt_ps(fraction, d.bound), _mm_cmplt_ps(fraction, d.below));
    const __m128i mark = _mm_castps_si128(drawn);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g.weights[0]),
                     _mm_or_si128(_mm_and_si128(mark, k), _mm_andnot_si128(mark, _mm_set1_epi32(-1))));
    const int drawnBits = _mm_movemask_ps(drawn);
    g.drawn[0] = static_cast<unsigned>(drawnBits);
    const int decided = drawnBits | _mm_movemask_ps(_mm_cmplt_ps(v, d.minusBound));
    return static_cast<unsigned>(decided ^ 15);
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
  static void SquaresAsFloat4(const double* squares, float* out) {
    const __m128 low = TwoSquaresAsFloat(_mm_loadu_pd(squares));
    const __m128 high = TwoSquaresAsFloat(_mm_loadu_pd(squares + 2));
    _mm_storeu_ps(out, _mm_movelh_ps(low, high));
  }

  static void ColumnSquares(const Disc& d, std::int32_t px, double* out) {
    const __m128d x01 = _mm_setr_pd(px, px + 1.0);
    const __m128d x23 = _mm_setr_pd(px + 2.0, px + 3.0);
    const __m128d dx01 = _mm_sub_pd(x01, d.cx);
    const __m128d dx23 = _mm_sub_pd(x23, d.cx);
    _mm_storeu_pd(out, _mm_mul_pd(dx01, dx01));
    _mm_storeu_pd(out + 2, _mm_mul_pd(dx23, dx23));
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

  static unsigned Weights(const Disc& d, const double* dx2, double dy2, std::int32_t* w) {
    const __m128d b = _mm_set1_pd(dy2);
    int low = 0;
    int high = 0;
    const __m128i w01 = TwoWeights(d, _mm_loadu_pd(dx2), b, &low);
    const __m128i w23 = TwoWeights(d, _mm_loadu_pd(dx2 + 2), b, &high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi64(w01, w23));
    return static_cast<unsigned>(low | high << 2);
  }

  using Pixels = __m128i;
  static Pixels Load(const std::uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void Store(std::uint32_t* p, Pixels v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }

  static Pixels GlowAdd(const Disc& d, Pixels dst, const std::int32_t* weights) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights));
    const __m128i skip = _mm_srai_epi32(w, 31);  // the lanes not drawn
    const __m128i zero = _mm_setzero_si128();
    const __m128i w16 = _mm_packs_epi32(w, w);        // w0 w1 w2 w3 w0 w1 w2 w3
    const __m128i w2 = _mm_unpacklo_epi16(w16, w16);  // w0 w0 w1 w1 w2 w2 w3 w3
    const __m128i lo =
        GlowAddChannels(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi32(w2, w2), d.src);
    const __m128i hi =
        GlowAddChannels(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi32(w2, w2), d.src);
    // The pack saturates each lane at 255, which is the cap.
    const __m128i sum =
        _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    return _mm_or_si128(_mm_andnot_si128(skip, sum), _mm_and_si128(skip, dst));
  }
};

}  // namespace

void FillGlowDiscSse2(double cx, double cy, double radius, BlendMode mode, Color color,
                      std::int32_t intensity, Surface* s) {
  FillGlowDiscVector<Sse2>(cx, cy, radius, mode, color, intensity, s);
}

}  // namespace km::internal

#endif  // KM_GLOW_DISC_X86
