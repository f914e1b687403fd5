// SPDX-License-Identifier: MIT
#include <cmath>
#include <cstddef>

#include "raster/internal/convert.h"
#include "raster/internal/glow_disc_paths.h"
#include "raster/internal/glow_disc_span.h"
#include "raster/internal/surface_check.h"
#include "raster/raster.h"

namespace km::internal {
namespace {

// One pixel's colour step: the value the mode's table gives for weight w.
inline void BlendPixel(const GlowDisc& disc, std::uint32_t& p, std::int32_t w) {
  switch (disc.mode) {
    case BlendGlow:
      p = ColorGlowAdd(p, disc.color, w);
      break;
    case BlendCarry:
      p = ColorCarryAdd(ColorLerp(disc.color, 0, w), p);
      break;
    case BlendMix:
      p = ColorLerp(disc.color, p, w);
      break;
    default:  // BlendAdd: the flat intensity, no falloff
      p = ColorSaturateAdd(disc.flat, p);
      break;
  }
}

// The reference row: one square root and one division for every pixel of the
// box row, in the order written, so that the faster rows can be checked
// against it.
void LiteralRow(const GlowDisc& disc, void*, std::uint32_t* row, double dy, std::int32_t begin,
                std::int32_t end) {
  for (std::int32_t px = begin; px < end; ++px) {
    const double dx = px - disc.cx;
    const double d = std::sqrt(dx * dx + dy * dy);
    const double f = 1.0 - d / disc.radius;
    // At the radius or beyond, or NaN: not drawn. Otherwise 0 < f <= 1, so
    // the weight lies between 0 and intensity.
    if (!(f > 0.0)) continue;
    BlendPixel(disc, row[px], static_cast<std::int32_t>(f * disc.intensity));
  }
}

// The box's first column (or row): floor(v), raised to 0 where it is
// negative; NaN stays NaN. Most discs lie well inside the surface, and there
// truncation is the floor (v >= 1 is positive), which costs a conversion
// where std::floor without SSE4.1 costs a dozen operations. -0 comes out as
// +0, which the box treats the same.
inline double ClippedFloor(double v) {
  if (!(v >= 1.0)) return v < 1.0 ? 0.0 : v;
  if (v < 0x1p31) return static_cast<double>(static_cast<std::int32_t>(v));
  return std::floor(v);
}

// The box's end: ceil(w) + 1, lowered to `most` (an integer from 0 up, the
// surface's last column or row) where it is above. Any end of 0 or less
// (w <= -1, and NaN) empties the box, as does 0 itself, since the box's
// start is never below 0. In between, -1 < w <= most - 1, the ceiling comes
// from w truncated toward zero, plus 1 where that lies below w.
inline double ClippedCeilPlusOne(double w, double most) {
  if (w > most - 1.0) return most;
  if (!(w > -1.0)) return 0.0;
  const std::int32_t t = static_cast<std::int32_t>(w);
  const double truncated = static_cast<double>(t);
  const double ceiling = truncated < w ? truncated + 1.0 : truncated;
  return ceiling + 1.0;
}

}  // namespace

// Why a pixel the estimate decides gets exactly the literal form's result.
// Write e = 2^-23: in every rounding mode a float operation's result lies
// within a relative e of the exact value (one unit in the last place) and a
// double operation's within 2^-52, as long as the result is a normal number;
// the estimate keeps every float it computes normal or zero, and what lies
// below 2^-80 it absorbs in an absolute term. I is the intensity
// (1 .. 65536, exact in float), r the radius (2^-4 .. 2^40), a and b the
// pixel's dx dx and dy dy and s = fl(a + b) its sum, all as the literal form
// rounds them. The literal form computes
//   d = fl(sqrt s), q = fl(d / r), f = fl(1 - q), p = fl(f I), W = trunc(p),
// and draws the pixel only when f > 0, that is when p > 0 (a positive f is at
// least 2^-53, and f I does not underflow). Let q' = sqrt(s) / r and
// V = I (1 - q'), exact real numbers. The estimate computes, in float,
//   A, B = a, b rounded (0 below 2^-80, at most the cap 2^100),
//   t = fl(A + B), D = fl(sqrt t), c = fl(I / r) (the double
//   quotient rounded to float, once per disc), M = fl(D c), v = fl(I - M).
//
// 1. Where q' <= 1 the literal form is close to V: q = q' (1 + x) with
//    |x| <= 2^-51, f lies within 2^-52 |1 - q| of 1 - q, and p within
//    2^-52 p of f I, so |p - V| <= I 2^-50.
// 2. For a and b below the cap, A and B lie within a relative e and an
//    absolute 2^-80 of them, their sum within another e, and s within 2^-52
//    of a + b, so |t - s| <= 2.0001 e s + 3.01 2^-80 (t = 0 where A and B
//    are 0, and is otherwise at least 2^-80, a normal float), and
//    |sqrt t - sqrt s| <= 1.0001 e sqrt s + sqrt(3.01 2^-80).
// 3. D, c and M are three roundings (c's two come to e + 2^-52), so
//    |M - I sqrt(t) / r| <= 3.0001 e I sqrt(t) / r, and with 2.
//    |M - I q'| <= 4.0002 e I q' + I K, K = 1.0001 sqrt(3.01 2^-80) / r,
//    which is below 2^-35 (r >= 2^-4), that is below 0.0003 e.
// 4. v lies within e |I - M| of I - M, and |I - M| <= I |1 - q'| + |M - I q'|.
//    For q' <= 1 this gives |v - V| <= I e (1 + 3.0002 q') + 1.0001 I K
//    <= 4.0006 e I, and with 1. |v - p| <= 4.0007 e I = 8.002 I 2^-24, so
//    |v - p| < E = 9 I 2^-24.
// 5. For q' >= 1, v < E: between 1 and 2 the same steps give
//    v <= I ((1 - q') (1 - e) + 4.0002 e q') + 1.0001 I K, which falls with q'
//    and is 4.0005 e I < E at q' = 1; above 2, M > 1.99 I and v < 0; and for
//    a or b beyond the cap, t >= 2^100, D >= 2^50 (1 - e) and
//    M >= 2^50 I / r (1 - 3 e) > I, as r <= 2^40, so v < 0.
// 6. The decision. With z = max(v, -1), h = fl(z + H) and l = fl(z + L),
//    where H >= 1 + G and L <= 1 - G are floats and the margin G is at least
//    E + e (I + 1) = (11 I + 2) 2^-24 (GlowDiscMarginUnits), the pixel is
//    decided when trunc(h) = trunc(l) = n, and gets the weight n - 1.
//    Rounding is monotonic and whole numbers up to 2^24 are floats, so
//    h < n + 1 means z + H < n + 1, with nothing rounded away; and as
//    |z + L| <= I + 1 (v <= I, since M >= 0), l >= n means
//    z + L >= n - e (I + 1) (where the sum is small it is exact). As z >= -1,
//    h >= 0 and n >= 0.
// 7. Decided drawn, n >= 1: l >= n >= 1, so z > -1 (z = -1 gives l = -G)
//    and z = v, and by 6.
//      n - 1 + E <= n - 1 + G - e (I + 1) <= v < n - G <= n - E.
//    So v >= E, by 5. q' < 1, and by 4. p lies strictly between n - 1 and n:
//    p > 0, the pixel is drawn, and W = trunc(p) = n - 1.
// 8. Decided not drawn, n = 0: h < 1, so v <= z < 1 - H <= -G < -E. Were
//    q' <= 1, V >= 0 and 4. would give v > -E; so q' > 1, that is
//    sqrt(s) > r, so d >= r (r is a double and rounding is monotonic),
//    d / r >= 1, q >= 1 and f <= 0: not drawn, which the weight -1 says.
// 9. Every other pixel is undecided and takes the literal computation. No
//    operation of the estimate raises invalid, divide-by-zero or overflow, in
//    a lane drawn or not: A and B lie in [0, 2^100], t is 0 or in
//    [2^-80, 2^101] and D 0 or in [2^-40, 2^51] (the square root of +0 is
//    +0), c in [2^-40, 2^20], M and |v| below 2^72, z in [-1, I],
//    and h and l in (-1, I + 2), which convert without overflow. Flush-to-zero
//    and denormals-are-zero change only values below 2^-126, which the
//    absolute term already covers.
// About 2 G of the drawn pixels (22 I 2^-24: 0.034 % at intensity 256) are
// left undecided, plus those within about G / I of the rim in f.
//
// For the proved margin, G = m 2^-23 with m = ceil((11 I + 2) / 2), the
// least multiple of 2^-23 at or above (11 I + 2) 2^-24: then 1 + G and
// 1 - G are floats themselves (m is below 2^22), and the float operations
// give them exactly, whatever the rounding mode.
static_assert(GlowDiscMarginUnits == 11.0f &&
                  (11 * GlowDiscEstimateMaxIntensity + 3) / 2 < (1 << 22),
              "the proved bound's constants are exact in float for every intensity");
GlowDiscEstimate SetUpGlowDiscEstimate(const GlowDisc& disc, float units) {
  GlowDiscEstimate e = {false, 0.0f, 0.0f, 0.0f, 0.0f};
  const std::int32_t intensity = disc.intensity;
  const double radius = disc.radius;
  if (intensity < 1 || intensity > GlowDiscEstimateMaxIntensity) return e;
  if (!(radius >= GlowDiscEstimateMinRadius && radius <= GlowDiscEstimateMaxRadius)) return e;
  const double i = intensity;
  float high = 0.0f;
  float low = 0.0f;
  if (units == GlowDiscMarginUnits) {
    const float margin = static_cast<float>((11 * intensity + 3) / 2) * 0x1p-23f;
    high = 1.0f + margin;
    low = 1.0f - margin;
  } else {
    // Any other margin: in double, where it and 1 +- it are exact, and the
    // two ends rounded outwards to float.
    const double margin = (i * static_cast<double>(units) + 2.0) * 0x1p-24;
    high = static_cast<float>(1.0 + margin);
    if (static_cast<double>(high) < 1.0 + margin) high = std::nextafter(high, 2.0f);
    low = static_cast<float>(1.0 - margin);
    if (static_cast<double>(low) > 1.0 - margin) low = std::nextafter(low, 0.0f);
  }
  e.usable = true;
  // The quotient of a radius clamped to the range again: a compiler may work
  // out the division before the test above (see ReachOfGlowDisc), and for a
  // radius of 5e-324 it would overflow.
  const double r = radius < GlowDiscEstimateMinRadius   ? GlowDiscEstimateMinRadius
                   : radius > GlowDiscEstimateMaxRadius ? GlowDiscEstimateMaxRadius
                                                        : radius;
  e.scale = static_cast<float>(i / r);
  e.intensity = static_cast<float>(intensity);
  e.high = high;
  e.low = low;
  return e;
}

// A pixel decided with n = 0 gets n - 1, the mark of one not drawn.
static_assert(GlowDiscNotDrawn == -1, "the decided weight n - 1 marks n = 0 as not drawn");
std::int32_t EstimateGlowDiscWeight(const GlowDiscEstimate& e, double a, double b) {
  if (!e.usable) return GlowDiscUndecided;
  const float t = GlowDiscSquareAsFloat(a) + GlowDiscSquareAsFloat(b);
  const float v = e.intensity - std::sqrt(t) * e.scale;
  const float z = v > -1.0f ? v : -1.0f;
  const std::int32_t n = static_cast<std::int32_t>(z + e.high);
  if (n != static_cast<std::int32_t>(z + e.low)) return GlowDiscUndecided;
  return n - 1;
}

bool SetUpGlowDisc(double cx, double cy, double radius, BlendMode mode, Color color,
                   std::int32_t intensity, const Surface* s, GlowDisc* disc) {
  if (!SetUpGlowDiscBox(cx, cy, radius, mode, color, intensity, s, disc)) return false;
  disc->estimate = SetUpGlowDiscEstimate(*disc, GlowDiscMarginUnits);
  return true;
}

bool SetUpGlowDiscBox(double cx, double cy, double radius, BlendMode mode, Color color,
                      std::int32_t intensity, const Surface* s, GlowDisc* disc) {
  if (mode != BlendGlow && mode != BlendCarry && mode != BlendMix && mode != BlendAdd) return false;
  if (!DrawableSurface(s)) return false;
  // A radius of 0 gives every pixel f = -inf or NaN, and a radius of -1 or less
  // an empty box, so neither draws anything. A radius between -1 and 0 (and -0)
  // would give weights above intensity, without bound as it nears 0; it draws
  // nothing too, as does a NaN radius.
  if (!(radius > 0.0)) return false;

  // The box x0 <= px < x1, y0 <= py < y1, clipped so that the last column and
  // row are never touched. The bounds are clipped in double before they are
  // converted, so huge or infinite bounds never reach a conversion; for a
  // finite centre and radius this is exactly the box clipped after conversion.
  // A NaN bound (NaN centre, or inf - inf) fails the emptiness test below, as
  // every pixel's f would be NaN anyway.
  const double maxRight = static_cast<double>(s->width - 1);
  const double maxBottom = static_cast<double>(s->height - 1);
  const double left = ClippedFloor(cx - radius);
  const double top = ClippedFloor(cy - radius);
  const double right = ClippedCeilPlusOne(cx + radius, maxRight);
  const double bottom = ClippedCeilPlusOne(cy + radius, maxBottom);
  if (!(left < right) || !(top < bottom)) return false;  // all four now in 0 .. size - 1

  // Only BlendAdd reads the flat colour: the other modes skip its work.
  const Color flat = mode == BlendAdd ? ColorLerp(color, 0, intensity) : 0u;
  *disc = {cx, cy, radius, mode, color, intensity, flat, s->pixels, s->pitch,
           TruncToInt32(left), TruncToInt32(top), TruncToInt32(right), TruncToInt32(bottom),
           {false, 0.0f, 0.0f, 0.0f, 0.0f}};
  return true;
}

void DrawGlowDiscRows(const GlowDisc& disc, GlowDiscRowFn row, void* context, GlowDiscRows rows) {
  for (std::int32_t py = disc.y0; py < disc.y1; ++py) {
    const double dy = py - disc.cy;
    std::int32_t begin = disc.x0;
    std::int32_t end = disc.x1;
    if (rows == GlowDiscRows::Spans && !GlowDiscSpan(disc, dy, &begin, &end)) continue;
    row(disc, context, disc.pixels + static_cast<std::ptrdiff_t>(py) * disc.pitch, dy, begin, end);
  }
}

bool GlowDiscSpan(const GlowDisc& disc, double dy, std::int32_t* begin, std::int32_t* end) {
  return SpanOfGlowDiscRow(disc, dy, begin, end);
}

void BlendGlowDiscPixels(const GlowDisc& disc, std::uint32_t* p, const std::int32_t* w,
                         unsigned drawn, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    if ((drawn >> i) & 1u) BlendPixel(disc, p[i], w[i]);
  }
}

void FillGlowDiscLiteral(double cx, double cy, double radius, BlendMode mode, Color color,
                         std::int32_t intensity, Surface* s) {
  GlowDisc disc;
  if (SetUpGlowDisc(cx, cy, radius, mode, color, intensity, s, &disc))
    DrawGlowDiscRows(disc, LiteralRow, nullptr, GlowDiscRows::WholeBox);
}

}  // namespace km::internal
