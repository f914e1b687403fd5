// SPDX-License-Identifier: MIT
// The glow disc with WebAssembly's 128-bit SIMD (simd128): the estimate of
// four pixels per instruction, two pixels' double square roots and divisions
// where it leaves one undecided, and ColorGlowAdd on four pixels' channels at
// once. The rows are glow_disc_rows.h's.
//
// Only this file is compiled with -msimd128. A WebAssembly module is
// validated whole before any of it runs, so a module with this file in it
// loads only where the engine runs SIMD at all, and the path then always
// runs: there is nothing to ask at run time. The page checks for SIMD before
// it loads its module, which needs it anyway.
//
// Why the estimate's argument (beside EstimateGlowDiscWeight) holds here as
// written: WebAssembly's f32x4 add, sub, mul and sqrt and its f64x2 add, sub,
// mul, div and sqrt are IEEE operations, correctly rounded to nearest, with
// no other rounding mode, no flush-to-zero and no fused multiply-add (the
// relaxed SIMD operations, which may fuse, are not used); every lane is its
// own operation rounded once. The argument covers any rounding mode, so to
// nearest is one case of it. The double operations are the literal form's,
// in its order, and give its values exactly.
//
// Conversions: the scalar i32.trunc_f64_s traps on NaN or out of range; this
// file converts no float to an integer with it. The double test converts
// with i32x4.trunc_sat_f64x2_s_zero, which never traps (NaN gives 0, out of
// range the nearest end), and no lane's result depends on that: a lane the
// test does not draw is set to -1.0 before its conversion, whatever its f
// (NaN, infinite or huge). The estimate's k = trunc(max(v, -1)) is an integer
// from -1 to the intensity (v is at most the intensity: M is positive), which
// f32x4.trunc gives exactly as a float and adding 1.5 * 2^23 turns into its
// bits (see Estimate). WebAssembly keeps no floating-point exception flags,
// so nothing here can raise one.
//
// The operations are chosen for what the engines make of them on x86: the
// estimate's two maxima are pmax (one maxps; the IEEE max, which must order
// -0 below +0 and pass NaNs on, is several instructions) and its conversion
// a rounding and an addition (i32x4.trunc_sat_f32x4_s is several too); with
// the IEEE forms a radius-2 disc took a quarter longer under Node.js.
// Neither maximum meets a NaN, nor tells -0 from +0 in a way that matters
// (t's operands are squares, at least +0; v is bounded, and trunc and the
// comparisons treat -0 as +0).
#include "raster/internal/glow_disc_paths.h"

#if KM_GLOW_DISC_SIMD128

#if !defined(__wasm_simd128__)
#error "glow_disc_simd128.cpp is compiled with -msimd128"
#endif

#include <wasm_simd128.h>

#include "raster/simd/glow_disc_rows.h"

namespace km::internal {
namespace {

// ColorGlowAdd on two pixels whose channels are widened to 16-bit lanes
// (blue, green, red, top byte), with each pixel's weight 0..256 in all four
// of its lanes and src the added colour's channels (top byte lane 0).
inline v128_t GlowAddChannels(v128_t dst, v128_t w, v128_t src) {
  // T = (dst * 256 + src * w) >> 8 = dst + (src * w >> 8): src * w is at
  // most 255 * 256, which fits 16 bits.
  const v128_t t = wasm_i16x8_add(dst, wasm_u16x8_shr(wasm_i16x8_mul(src, w), 8));
  // Excess over 255, at most 255; the top byte lane has none.
  const v128_t e = wasm_u16x8_sub_sat(t, wasm_u16x8_splat(255));
  // Each pixel's summed excess in all four of its lanes: neighbours added,
  // then the two pairs of its 64 bits.
  const v128_t pairs = wasm_i16x8_add(e, wasm_i16x8_shuffle(e, e, 1, 0, 3, 2, 5, 4, 7, 6));
  const v128_t total =
      wasm_i16x8_add(pairs, wasm_i16x8_shuffle(pairs, pairs, 2, 3, 0, 1, 6, 7, 4, 5));
  // Each lane gets a quarter of the sum less its own excess.
  return wasm_i16x8_add(t, wasm_u16x8_shr(wasm_i16x8_sub(total, e), 2));
}

struct Simd128 {
  struct Disc {
    v128_t cx;  // f64x2
    v128_t radius;
    v128_t intensity;
    v128_t src;  // u16x8: the colour's channels, top byte lane 0, twice
    bool estimate;
    v128_t scale;  // f32x4: the estimate's constants (GlowDiscEstimate)
    v128_t intensityFloat;
    v128_t high;
    v128_t low;
  };

  static Disc Load(const GlowDisc& disc) {
    const Color c = disc.color;
    const auto b = static_cast<std::uint16_t>(c & 0xFFu);
    const auto g = static_cast<std::uint16_t>(c >> 8 & 0xFFu);
    const auto r = static_cast<std::uint16_t>(c >> 16 & 0xFFu);
    const GlowDiscEstimate& e = disc.estimate;
    return {wasm_f64x2_splat(disc.cx),
            wasm_f64x2_splat(disc.radius),
            wasm_f64x2_splat(disc.intensity),
            wasm_u16x8_make(b, g, r, 0, b, g, r, 0),
            e.usable,
            wasm_f32x4_splat(e.scale),
            wasm_f32x4_splat(e.intensity),
            wasm_f32x4_splat(e.high),
            wasm_f32x4_splat(e.low)};
  }

  // The estimate of four pixels, in four float lanes: the SSE2 row's
  // operations, with the truncations worked out as floats, which the
  // comparison takes as they are (a truncation of -0 equals one of +0). The
  // weight n - 1 then comes from n as a float: n lies between 0 and the
  // intensity plus 2, at most 2^16 + 2, so n + 1.5 * 2^23 is exact, in the
  // binade [2^23, 2^24) whose unit is 1, and its bits are 0x4B400000 + n.
  static_assert(GlowDiscEstimateMaxIntensity < (1 << 22), "n + 1.5 * 2^23 is not exact");
  static constexpr bool Estimates = true;
  static constexpr std::int32_t Batch = 1;
  static unsigned Estimate(const Disc& d, const Groups& g) {
    const v128_t t =
        wasm_f32x4_add(wasm_v128_load(g.squaresFloat[0]), wasm_f32x4_splat(g.dy2Float[0]));
    const v128_t v =
        wasm_f32x4_sub(d.intensityFloat, wasm_f32x4_mul(wasm_f32x4_sqrt(t), d.scale));
    const v128_t z = wasm_f32x4_pmax(v, wasm_f32x4_splat(-1.0f));
    const v128_t n = wasm_f32x4_trunc(wasm_f32x4_add(z, d.high));
    const v128_t decided = wasm_f32x4_eq(n, wasm_f32x4_trunc(wasm_f32x4_add(z, d.low)));
    const v128_t w = wasm_i32x4_sub(wasm_f32x4_add(n, wasm_f32x4_splat(0x1.8p23f)),
                                    wasm_i32x4_splat(0x4B400001));
    wasm_v128_store(g.weights[0], w);
    g.drawn[0] = wasm_i32x4_bitmask(w) ^ 15u;
    return wasm_i32x4_bitmask(decided) ^ 15u;
  }

  static void ColumnSquares(const Disc& d, std::int32_t px, double* out) {
    const double x = px;
    const v128_t dx01 = wasm_f64x2_sub(wasm_f64x2_make(x, x + 1.0), d.cx);
    const v128_t dx23 = wasm_f64x2_sub(wasm_f64x2_make(x + 2.0, x + 3.0), d.cx);
    wasm_v128_store(out, wasm_f64x2_mul(dx01, dx01));
    wasm_v128_store(out + 2, wasm_f64x2_mul(dx23, dx23));
  }

  // f = 1 - sqrt(dx dx + dy dy) / radius in the literal form's order. Drawn
  // where f > 0 (false for NaN). A drawn lane's product lies between 0 and
  // the intensity (f is at most 1), so its conversion is the literal form's
  // truncation; a lane not drawn is converted as -1.0. The result's two
  // weights are its low lanes.
  static v128_t TwoWeights(const Disc& d, v128_t dx2, v128_t dy2, v128_t* drawn) {
    const v128_t f = wasm_f64x2_sub(
        wasm_f64x2_splat(1.0), wasm_f64x2_div(wasm_f64x2_sqrt(wasm_f64x2_add(dx2, dy2)), d.radius));
    *drawn = wasm_f64x2_gt(f, wasm_f64x2_splat(0.0));
    const v128_t product = wasm_f64x2_mul(f, d.intensity);
    return wasm_i32x4_trunc_sat_f64x2_zero(
        wasm_v128_bitselect(product, wasm_f64x2_splat(-1.0), *drawn));
  }

  static unsigned Weights(const Disc& d, const double* dx2, double dy2, std::int32_t* w) {
    const v128_t b = wasm_f64x2_splat(dy2);
    v128_t drawn01;
    v128_t drawn23;
    const v128_t w01 = TwoWeights(d, wasm_v128_load(dx2), b, &drawn01);
    const v128_t w23 = TwoWeights(d, wasm_v128_load(dx2 + 2), b, &drawn23);
    wasm_v128_store(w, wasm_i32x4_shuffle(w01, w23, 0, 1, 4, 5));
    return wasm_i64x2_bitmask(drawn01) | wasm_i64x2_bitmask(drawn23) << 2;
  }

  using Pixels = v128_t;
  static Pixels Load(const std::uint32_t* p) { return wasm_v128_load(p); }
  static void Store(std::uint32_t* p, Pixels v) { wasm_v128_store(p, v); }

  static Pixels GlowAdd(const Disc& d, Pixels dst, const std::int32_t* weights) {
    const v128_t w = wasm_v128_load(weights);
    const v128_t skip = wasm_i32x4_shr(w, 31);  // the lanes not drawn
    // Each pixel's weight (the low half of its 32-bit lane) into its four
    // 16-bit lanes, for pixels 0 and 1, and for pixels 2 and 3.
    const v128_t w16 = wasm_i16x8_narrow_i32x4(w, w);  // w0 w1 w2 w3 w0 w1 w2 w3
    const v128_t w01 = wasm_i16x8_shuffle(w16, w16, 0, 0, 0, 0, 5, 5, 5, 5);
    const v128_t w23 = wasm_i16x8_shuffle(w16, w16, 2, 2, 2, 2, 7, 7, 7, 7);
    const v128_t lo = GlowAddChannels(wasm_u16x8_extend_low_u8x16(dst), w01, d.src);
    const v128_t hi = GlowAddChannels(wasm_u16x8_extend_high_u8x16(dst), w23, d.src);
    // The saturating narrowing caps each lane at 255, which is the cap (every
    // lane is below 32768, so reading it as signed changes nothing).
    const v128_t sum = wasm_v128_or(wasm_u8x16_narrow_i16x8(lo, hi), wasm_u32x4_splat(0xFF000000u));
    return wasm_v128_bitselect(dst, sum, skip);
  }
};

}  // namespace

void FillGlowDiscSimd128(double cx, double cy, double radius, BlendMode mode, Color color,
                         std::int32_t intensity, Surface* s) {
  FillGlowDiscVector<Simd128>(cx, cy, radius, mode, color, intensity, s);
}

}  // namespace km::internal

#endif  // KM_GLOW_DISC_SIMD128
