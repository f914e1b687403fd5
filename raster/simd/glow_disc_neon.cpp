// SPDX-License-Identifier: MIT
// The glow disc with Advanced SIMD (NEON) on aarch64: two pixels' square
// roots and divisions per instruction, and ColorGlowAdd on four pixels'
// channels at once. Every aarch64 processor has Advanced SIMD, so this file
// needs no flags of its own and the path is always available there. The rows
// are glow_disc_rows.h's.
#include "raster/internal/glow_disc_paths.h"

#if KM_GLOW_DISC_NEON

#include <arm_neon.h>

#include "raster/simd/glow_disc_rows.h"

namespace km::internal {
namespace {

// Byte indices for vqtbl1q_u8: each pixel's 16-bit weight (the low half of
// its 32-bit lane) into its four 16-bit lanes, for pixels 0 and 1, and for
// pixels 2 and 3.
constexpr std::uint8_t SpreadLow[16] = {0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5};
constexpr std::uint8_t SpreadHigh[16] = {8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13};

// ColorGlowAdd on two pixels whose channels are widened to 16-bit lanes
// (blue, green, red, top byte), with each pixel's weight 0..256 in all four
// of its lanes and src the added colour's channels (top byte lane 0).
inline uint16x8_t GlowAddChannels(uint16x8_t dst, uint16x8_t w, uint16x8_t src) {
  // T = (dst * 256 + src * w) >> 8 = dst + (src * w >> 8): src * w is at
  // most 255 * 256, which fits 16 bits.
  const uint16x8_t t = vaddq_u16(dst, vshrq_n_u16(vmulq_u16(src, w), 8));
  // Excess over 255, at most 255; the top byte lane has none.
  const uint16x8_t e = vqsubq_u16(t, vdupq_n_u16(255));
  // Each pixel's summed excess in all four of its lanes: neighbours added,
  // then the two pairs of its 64 bits.
  const uint16x8_t pairs = vaddq_u16(e, vrev32q_u16(e));
  const uint16x8_t total =
      vaddq_u16(pairs, vreinterpretq_u16_u32(vrev64q_u32(vreinterpretq_u32_u16(pairs))));
  // Each lane gets a quarter of the sum less its own excess.
  return vaddq_u16(t, vshrq_n_u16(vsubq_u16(total, e), 2));
}

struct Neon {
  struct Disc {
    float64x2_t cx;
    float64x2_t radius;
    float64x2_t intensity;
    uint16x8_t src;  // the colour's channels in 16-bit lanes, top byte lane 0
    bool estimate;
    float32x4_t scale;  // the estimate's constants (GlowDiscEstimate)
    float32x4_t intensityFloat;
    float32x4_t high;
    float32x4_t low;
  };

  // The estimate of four pixels, in four float lanes. The conversions
  // truncate toward zero as on x86; the sums they convert lie between -1 and
  // the intensity plus 2.
  static constexpr bool Estimates = true;
  static constexpr std::int32_t Batch = 1;
  static unsigned Estimate(const Disc& d, const Groups& g) {
    const float32x4_t t = vaddq_f32(vld1q_f32(g.squaresFloat[0]), vdupq_n_f32(g.dy2Float[0]));
    const float32x4_t v = vsubq_f32(d.intensityFloat, vmulq_f32(vsqrtq_f32(t), d.scale));
    const float32x4_t z = vmaxq_f32(v, vdupq_n_f32(-1.0f));
    const int32x4_t n = vcvtq_s32_f32(vaddq_f32(z, d.high));
    const uint32x4_t decided = vceqq_s32(n, vcvtq_s32_f32(vaddq_f32(z, d.low)));
    const int32x4_t w = vsubq_s32(n, vdupq_n_s32(1));
    vst1q_s32(g.weights[0], w);
    const std::uint32_t bits[4] = {1, 2, 4, 8};
    const uint32x4_t lanes = vld1q_u32(bits);
    g.drawn[0] = vaddvq_u32(vandq_u32(vcgezq_s32(w), lanes));
    return vaddvq_u32(vbicq_u32(lanes, decided));
  }

  static Disc Load(const GlowDisc& disc) {
    const Color c = disc.color;
    const std::uint16_t b = static_cast<std::uint16_t>(c & 0xFFu);
    const std::uint16_t g = static_cast<std::uint16_t>(c >> 8 & 0xFFu);
    const std::uint16_t r = static_cast<std::uint16_t>(c >> 16 & 0xFFu);
    const std::uint16_t lanes[8] = {b, g, r, 0, b, g, r, 0};
    const GlowDiscEstimate& e = disc.estimate;
    return {vdupq_n_f64(disc.cx),      vdupq_n_f64(disc.radius),
            vdupq_n_f64(disc.intensity), vld1q_u16(lanes),
            e.usable,                  vdupq_n_f32(e.scale),
            vdupq_n_f32(e.intensity),  vdupq_n_f32(e.high),
            vdupq_n_f32(e.low)};
  }

  static void ColumnSquares(const Disc& d, std::int32_t px, double* out) {
    const double x = px;
    const double columns[4] = {x, x + 1.0, x + 2.0, x + 3.0};
    const float64x2_t dx01 = vsubq_f64(vld1q_f64(columns), d.cx);
    const float64x2_t dx23 = vsubq_f64(vld1q_f64(columns + 2), d.cx);
    vst1q_f64(out, vmulq_f64(dx01, dx01));
    vst1q_f64(out + 2, vmulq_f64(dx23, dx23));
  }

  // f = 1 - sqrt(dx dx + dy dy) / radius in the literal form's order. Drawn
  // where f > 0 (false for NaN). Unlike x86, the truncating conversion turns
  // NaN into 0 rather than into a value that marks the lane, so the lanes not
  // drawn are marked by the comparison: multiplied as 0 and converted as
  // -1.0, so neither the product nor the conversion can raise an exception.
  static int64x2_t TwoWeights(const Disc& d, float64x2_t dx2, float64x2_t dy2, uint64x2_t* drawn) {
    const float64x2_t f =
        vsubq_f64(vdupq_n_f64(1.0), vdivq_f64(vsqrtq_f64(vaddq_f64(dx2, dy2)), d.radius));
    *drawn = vcgtq_f64(f, vdupq_n_f64(0.0));
    const float64x2_t masked = vreinterpretq_f64_u64(vandq_u64(*drawn, vreinterpretq_u64_f64(f)));
    const float64x2_t product = vmulq_f64(masked, d.intensity);
    return vcvtq_s64_f64(vbslq_f64(*drawn, product, vdupq_n_f64(-1.0)));
  }

  static unsigned Weights(const Disc& d, const double* dx2, double dy2, std::int32_t* w) {
    const float64x2_t b = vdupq_n_f64(dy2);
    uint64x2_t drawn01;
    uint64x2_t drawn23;
    const int64x2_t w01 = TwoWeights(d, vld1q_f64(dx2), b, &drawn01);
    const int64x2_t w23 = TwoWeights(d, vld1q_f64(dx2 + 2), b, &drawn23);
    // Every weight fits 32 bits: a drawn one lies between 0 and the intensity.
    vst1q_s32(w, vcombine_s32(vmovn_s64(w01), vmovn_s64(w23)));
    const uint32x4_t drawn = vcombine_u32(vmovn_u64(drawn01), vmovn_u64(drawn23));
    const std::uint32_t bits[4] = {1, 2, 4, 8};
    return vaddvq_u32(vandq_u32(drawn, vld1q_u32(bits)));
  }

  using Pixels = uint8x16_t;
  static Pixels Load(const std::uint32_t* p) {
    return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
  }
  static void Store(std::uint32_t* p, Pixels v) { vst1q_u8(reinterpret_cast<std::uint8_t*>(p), v); }

  static Pixels GlowAdd(const Disc& d, Pixels dst, const std::int32_t* weights) {
    const int32x4_t w = vld1q_s32(weights);
    const uint32x4_t skip = vcltzq_s32(w);  // the lanes not drawn
    const uint8x16_t wbytes = vreinterpretq_u8_s32(w);
    const uint16x8_t w01 = vreinterpretq_u16_u8(vqtbl1q_u8(wbytes, vld1q_u8(SpreadLow)));
    const uint16x8_t w23 = vreinterpretq_u16_u8(vqtbl1q_u8(wbytes, vld1q_u8(SpreadHigh)));
    const uint16x8_t lo = GlowAddChannels(vmovl_u8(vget_low_u8(dst)), w01, d.src);
    const uint16x8_t hi = GlowAddChannels(vmovl_u8(vget_high_u8(dst)), w23, d.src);
    // The saturating narrowing caps each lane at 255, which is the cap.
    const uint32x4_t sum =
        vorrq_u32(vreinterpretq_u32_u8(vcombine_u8(vqmovn_u16(lo), vqmovn_u16(hi))),
                  vdupq_n_u32(0xFF000000u));
    return vreinterpretq_u8_u32(vbslq_u32(skip, vreinterpretq_u32_u8(dst), sum));
  }
};

}  // namespace

void FillGlowDiscNeon(double cx, double cy, double radius, BlendMode mode, Color color,
                      std::int32_t intensity, Surface* s) {
  FillGlowDiscVector<Neon>(cx, cy, radius, mode, color, intensity, s);
}

}  // namespace km::internal

#endif  // KM_GLOW_DISC_NEON
