// SPDX-License-Identifier: MIT
// A canary for fused multiply-add. The frames are defined with every product
// and every sum rounded on its own; a compiler allowed to contract a * b + c
// into one fused operation (-ffp-contract=fast, -ffast-math, GCC's default on
// AArch64 without -ffp-contract=off) rounds once instead of twice, and the
// results move by an ulp here and there: too rarely for the recorded frames
// to notice, but enough to break bit-identical frames between builds.
//
// Each case runs library code on inputs where the fused result differs from
// the separately rounded one, and checks the library's bits against a
// reference whose every operation is forced to round on its own (through a
// volatile), whatever this file's own contraction setting. Each case also
// checks that it can tell: the reference with the products fused, computed
// with std::fma, must differ from the separate one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "raster/raster.h"
#include "scene/scene.h"

namespace {

using km::Vec3;

// One rounding per operation, never fused with the next.
double Mul(double a, double b) {
  volatile double r = a * b;
  return r;
}
double Add(double a, double b) {
  volatile double r = a + b;
  return r;
}
double Sub(double a, double b) {
  volatile double r = a - b;
  return r;
}

// How a product-sum p * q + r is formed: each step rounded, or fused.
enum class Form { Separate, Fused };

double ProductSum(Form form, double p, double q, double r) {
  return form == Form::Separate ? Add(Mul(p, q), r) : std::fma(p, q, r);
}

// (x x + y y) + z z, as VectorLength forms it under sqrt; fused, each sum
// takes the product on its left into one operation.
double SumOfSquares(Form form, double x, double y, double z) {
  return ProductSum(form, z, z, ProductSum(form, x, x, Mul(y, y)));
}

TEST(ContractionCanary, VectorLength) {
  // Found by search: for each, the length differs whichever product-sums a
  // compiler would fuse (x x, y y or z z into its sum).
  const double cases[][3] = {
      {-0x1.009974c02553bp+4, -0x1.34c468f730958p+4, -0x1.2bf1b98b6a36p+1},
      {-0x1.2590ea0ce0546p+4, 0x1.2c656341c8fb2p+4, 0x1.1721c28377ab4p+4},
      {-0x1.3951c44ee3f93p+4, -0x1.23c2ae995ecd7p+4, -0x1.04d227023e8cep+2},
      {-0x1.8e370fe3eaa4cp+3, -0x1.b38ec2f910bep+3, -0x1.02b639f74a13ep+3}};
  bool fusionShows = false;
  for (const auto& v : cases) {
    const double separate = std::sqrt(SumOfSquares(Form::Separate, v[0], v[1], v[2]));
    const double fused = std::sqrt(SumOfSquares(Form::Fused, v[0], v[1], v[2]));
    fusionShows = fusionShows || separate != fused;
    EXPECT_EQ(km::VectorLength(v[0], v[1], v[2]), separate) << v[0] << " " << v[1] << " " << v[2];
  }
  EXPECT_TRUE(fusionShows) << "no case tells a fused product-sum from a separate one";
}

// The library's cosines and sines: a turn about one axis of a unit vector
// yields them exactly, fused or not (the other products are by 0 and 1).
struct Turn {
  double cosA, sinA, cosB, sinB, cosC, sinC;
};

Turn LibraryTurn(double a, double b, double c) {
  Vec3 x = {0.0, 1.0, 0.0};
  km::RotateVector(&x, a, 0.0, 0.0);  // (0, cos a, sin a)
  Vec3 y = {1.0, 0.0, 0.0};
  km::RotateVector(&y, 0.0, b, 0.0);  // (cos b, 0, -sin b)
  Vec3 z = {1.0, 0.0, 0.0};
  km::RotateVector(&z, 0.0, 0.0, c);  // (cos c, sin c, 0)
  return {x.y, x.z, y.x, -y.z, z.x, z.y};
}

// RotateVector's turn: about x, then y, then z; each line one difference or
// sum of two products, fused by taking the first product into the operation.
Vec3 Rotated(Form form, const Turn& t, Vec3 v) {
  const auto Diff = [&](double p, double q, double r, double s) {
    return form == Form::Separate ? Sub(Mul(p, q), Mul(r, s)) : std::fma(p, q, -Mul(r, s));
  };
  const auto Sum = [&](double p, double q, double r, double s) {
    return ProductSum(form, p, q, Mul(r, s));
  };
  const double y1 = Diff(t.cosA, v.y, t.sinA, v.z);
  const double z1 = Sum(t.cosA, v.z, t.sinA, v.y);
  const double z2 = Diff(t.cosB, z1, t.sinB, v.x);
  const double x2 = Sum(t.cosB, v.x, t.sinB, z1);
  const double x3 = Diff(t.cosC, x2, t.sinC, y1);
  const double y3 = Sum(t.cosC, y1, t.sinC, x2);
  return {x3, y3, z2};
}

TEST(ContractionCanary, RotateVector) {
  const double a = 0.7, b = -1.3, c = 2.1;
  const Turn t = LibraryTurn(a, b, c);
  const Vec3 cases[] = {{3.25, -7.5, 11.0}, {0.1, 0.2, 0.3}, {-55.5, 12.125, 0.001}, {1.0, 1.0, 1.0}};
  bool fusionShows = false;
  for (const Vec3& v : cases) {
    const Vec3 separate = Rotated(Form::Separate, t, v);
    const Vec3 fused = Rotated(Form::Fused, t, v);
    fusionShows = fusionShows || separate.x != fused.x || separate.y != fused.y ||
                  separate.z != fused.z;
    Vec3 got = v;
    km::RotateVector(&got, a, b, c);
    EXPECT_EQ(got.x, separate.x) << v.x << " " << v.y << " " << v.z;
    EXPECT_EQ(got.y, separate.y) << v.x << " " << v.y << " " << v.z;
    EXPECT_EQ(got.z, separate.z) << v.x << " " << v.y << " " << v.z;
  }
  EXPECT_TRUE(fusionShows) << "no case tells a fused rotation from a separate one";
}

// The glow disc's weight: trunc((1 - sqrt(dx dx + dy dy) / radius) *
// intensity). With the largest intensity one ulp of the sum of squares can
// move a weight by one; this disc (found by search) has such a pixel at
// (16, 16) whichever of the two products a compiler would fuse, and BlendMix
// on black shows the weight in every channel.
TEST(ContractionCanary, GlowDiscWeights) {
  const double cx = 0x1.f6bf444aa0a1cp+9 - 1237.0;  // exact: the disc's pixel (1253, 655)
  const double cy = 0x1.f5945f5eda31ep+9 - 639.0;   // lands on (16, 16)
  const double radius = 1000.3;
  const std::int32_t intensity = 2147483647;
  const km::Color color = 0x00FFFFFFu;
  constexpr std::int32_t size = 32;

  const auto Reference = [&](bool fuseX, bool fuseY) {
    std::vector<std::uint32_t> pixels(size * size, 0u);
    for (std::int32_t py = 0; py < size - 1; ++py) {
      for (std::int32_t px = 0; px < size - 1; ++px) {
        const double dx = Sub(px, cx);
        const double dy = Sub(py, cy);
        const double squares = fuseX   ? std::fma(dx, dx, Mul(dy, dy))
                               : fuseY ? std::fma(dy, dy, Mul(dx, dx))
                                       : Add(Mul(dx, dx), Mul(dy, dy));
        const double f = Sub(1.0, std::sqrt(squares) / radius);
        if (!(f > 0.0)) continue;
        pixels[static_cast<std::size_t>(py * size + px)] =
            km::ColorLerp(color, 0u, static_cast<std::int32_t>(Mul(f, intensity)));
      }
    }
    return pixels;
  };
  const std::vector<std::uint32_t> separate = Reference(false, false);
  ASSERT_NE(Reference(true, false), separate) << "the case does not tell fma(dx, dx, dy dy)";
  ASSERT_NE(Reference(false, true), separate) << "the case does not tell fma(dy, dy, dx dx)";

  std::vector<std::uint32_t> pixels(size * size, 0u);
  km::Surface s = {pixels.data(), size, size, size};
  km::FillGlowDisc(cx, cy, radius, km::BlendMix, color, intensity, &s);
  for (std::int32_t i = 0; i < size * size; ++i) {
    ASSERT_EQ(pixels[static_cast<std::size_t>(i)], separate[static_cast<std::size_t>(i)])
        << "pixel (" << i % size << ", " << i / size << ")";
  }
}

}  // namespace
