// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "scene/scene.h"
#include "tests/support/limits.h"
#include "tests/support/opaque.h"

namespace km {
namespace {

using test::Opaque;

// Rotations go through cos and sin, whose last bit may differ between runtime
// libraries, so their results are compared within a few units in the last
// place rather than exactly. A residue such as cos(pi / 2), about 6.1e-17, is
// the exception: it is the rounding error of pi / 2 itself, and runtimes
// differ there by much more than an ulp of the residue (one Windows runtime
// gives 6.1230317691118863e-17) though by only about 2e-21 in absolute terms,
// so residues are compared with an absolute tolerance.
bool Close(double actual, double expected, int ulps) {
  if (std::fabs(expected) < 1e-15) return std::fabs(actual - expected) <= 1e-20;
  double lo = expected;
  double hi = expected;
  for (int i = 0; i < ulps; ++i) {
    lo = std::nextafter(lo, -test::Inf);
    hi = std::nextafter(hi, test::Inf);
  }
  return actual >= lo && actual <= hi;
}

const double HalfPi = Opaque(1.5707963267948966);  // the double nearest pi / 2

struct RotationCase {
  const char* what;
  Vec3 in;
  double a, b, c;
  Vec3 out;
  int ulps;  // allowed distance of each component
};

// cos(pi / 2) is about 6.123233995736766e-17 for the double nearest pi / 2.
const RotationCase RotationCases[] = {
    {"about x", {0, 1, 0}, HalfPi, 0, 0, {0, 6.123233995736766e-17, 1}, 1},
    {"about y", {1, 0, 0}, 0, HalfPi, 0, {6.123233995736766e-17, 0, -1}, 1},
    {"about z", {1, 0, 0}, 0, 0, HalfPi, {6.123233995736766e-17, 1, 0}, 1},
    // x first, then z: (0, 1, 0) -> (0, 0, 1) -> stays; z first would give (-1, 0, 0).
    {"x then z", {0, 1, 0}, HalfPi, 0, HalfPi, {-6.123233995736766e-17, 3.749399456654644e-33, 1},
     1},
    // Each component passes through several products of cos and sin values.
    {"general", {1, 2, 3}, Opaque(0.3), Opaque(-0.2), Opaque(0.1),
     {0.18955109329995379, 1.0482728896406404, 3.5868083767986905}, 4},
};

TEST(RotateVector, WorkedTurns) {
  for (const RotationCase& t : RotationCases) {
    Vec3 v = t.in;
    RotateVector(&v, t.a, t.b, t.c);
    EXPECT_TRUE(Close(v.x, t.out.x, t.ulps)) << t.what << " x " << v.x;
    EXPECT_TRUE(Close(v.y, t.out.y, t.ulps)) << t.what << " y " << v.y;
    EXPECT_TRUE(Close(v.z, t.out.z, t.ulps)) << t.what << " z " << v.z;
  }
  // The general case as the rounded figures read, and its length kept.
  Vec3 v = {1, 2, 3};
  RotateVector(&v, Opaque(0.3), Opaque(-0.2), Opaque(0.1));
  EXPECT_NEAR(v.x, 0.18955, 5e-6);
  EXPECT_NEAR(v.y, 1.04827, 5e-6);
  EXPECT_NEAR(v.z, 3.58681, 5e-6);
  EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), std::sqrt(14.0), 1e-14);
}

TEST(RotateVector, ZeroAnglesAndZeroVector) {
  // Angles of 0 give cos 1 and sin 0 exactly: every vector is kept bit for bit.
  const Vec3 samples[] = {{1, 2, 3}, {-0.1, 1e300, -7.5}, {173.2, -99.9, 0.000123}};
  for (const Vec3& s : samples) {
    Vec3 v = s;
    RotateVector(&v, Opaque(0.0), Opaque(0.0), Opaque(0.0));
    EXPECT_EQ(v.x, s.x);
    EXPECT_EQ(v.y, s.y);
    EXPECT_EQ(v.z, s.z);
  }
  // The zero vector stays zero under any turn (a sign of zero may flip).
  Vec3 zero = {0, 0, 0};
  RotateVector(&zero, Opaque(0.7), Opaque(-2.1), Opaque(5.3));
  EXPECT_EQ(zero.x, 0.0);
  EXPECT_EQ(zero.y, 0.0);
  EXPECT_EQ(zero.z, 0.0);
}

TEST(RotateScene, TurnsPositionAndNormalOfEveryRecordAsRotateVectorDoes) {
  Particle items[4] = {
      {{1, 2, 3}, {0, 0, -1}, 0x00112233u},
      {{-50, 25, 80}, {0.5, 0.5, 0.5}, 0x00445566u},
      {{0, 0, 0}, {0, 0, 0}, 0xFF778899u},
      {{9, 9, 9}, {1, 0, 0}, 0x00ABCDEFu},  // beyond the count: untouched
  };
  Particle before[4];
  std::memcpy(before, items, sizeof items);
  const double a = Opaque(0.4), b = Opaque(-1.3), c = Opaque(2.2);

  RotateScene(items, 3, a, b, c);
  for (int i = 0; i < 3; ++i) {
    Vec3 p = before[i].position;
    Vec3 n = before[i].normal;
    RotateVector(&p, a, b, c);
    RotateVector(&n, a, b, c);
    EXPECT_EQ(std::memcmp(&items[i].position, &p, sizeof p), 0) << "record " << i;
    EXPECT_EQ(std::memcmp(&items[i].normal, &n, sizeof n), 0) << "record " << i;
    EXPECT_EQ(items[i].color, before[i].color);
  }
  EXPECT_EQ(std::memcmp(&items[3], &before[3], sizeof items[3]), 0);

  // A count of 0 or less changes nothing.
  std::memcpy(items, before, sizeof items);
  RotateScene(items, 0, a, b, c);
  RotateScene(items, -5, a, b, c);
  EXPECT_EQ(std::memcmp(items, before, sizeof items), 0);
}

// Positions turned two records at a time, and the last alone for an odd
// count: each as RotateScene turns it, and nothing else of any record
// touched.
TEST(RotatePositions, TurnsEachPositionAsRotateSceneDoesAndNothingElse) {
  Particle items[6];
  for (int i = 0; i < 6; ++i) {
    items[i] = {{1.5 * i - 4, 20.0 - 3 * i, 0.25 * i * i}, {0.1 * i, -1, 0.5}, 0x00102030u * i};
  }
  const double a = Opaque(0.4), b = Opaque(-1.3), c = Opaque(2.2);
  for (const int count : {-1, 0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE("count " + std::to_string(count));
    Particle turned[6];
    Particle want[6];
    std::memcpy(turned, items, sizeof items);
    std::memcpy(want, items, sizeof items);
    RotatePositions(turned, count, a, b, c);
    RotateScene(want, count, a, b, c);
    for (int i = 0; i < 6; ++i) {
      const Vec3 position = i < count ? want[i].position : items[i].position;
      EXPECT_EQ(std::memcmp(&turned[i].position, &position, sizeof position), 0) << "record " << i;
      EXPECT_EQ(std::memcmp(&turned[i].normal, &items[i].normal, sizeof(Vec3)), 0) << "record " << i;
      EXPECT_EQ(turned[i].color, items[i].color);
    }
  }
}

// Each product and each sum rounded on its own, as the turn is written: the
// volatile stores keep the compiler from fusing or reordering them, whatever
// the target (GCC's vectoriser fuses such pairs into fmaddsub on FMA
// processors even with contraction off).
double Round(double v) {
  volatile double r = v;
  return r;
}
double ProductDifference(double a, double b, double c, double d) {
  return Round(Round(a * b) - Round(c * d));
}
double ProductSum(double a, double b, double c, double d) {
  return Round(Round(a * b) + Round(c * d));
}

// Random records and angles: every component as the written order of
// operations gives it, bit for bit, with cos and sin from this process's own
// runtime, so no tolerance is needed.
TEST(RotateScene, EveryOperationRoundedInTheWrittenOrder) {
  std::uint64_t state = 0x7A11u;
  const auto uniform = [&state](double lo, double hi) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return lo + (hi - lo) * static_cast<double>(state >> 11) * 0x1p-53;
  };
  for (int round = 0; round < 20; ++round) {
    const double a = Opaque(uniform(-7.0, 7.0)), b = Opaque(uniform(-7.0, 7.0)),
                 c = Opaque(uniform(-7.0, 7.0));
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b),
                 cc = std::cos(c), sc = std::sin(c);
    Particle items[64];
    for (Particle& p : items) {
      p.position = {uniform(-100.0, 100.0), uniform(-100.0, 100.0), uniform(-100.0, 100.0)};
      p.normal = {uniform(-1.0, 1.0), uniform(-1.0, 1.0), uniform(-1.0, 1.0)};
      p.color = 0;
    }
    Particle before[64];
    std::memcpy(before, items, sizeof items);
    RotateScene(items, 64, a, b, c);
    for (int i = 0; i < 64; ++i) {
      for (int which = 0; which < 2; ++which) {
        const Vec3 v = which == 0 ? before[i].position : before[i].normal;
        const double y1 = ProductDifference(ca, v.y, sa, v.z);
        const double z1 = ProductSum(ca, v.z, sa, v.y);
        const double z2 = ProductDifference(cb, z1, sb, v.x);
        const double x2 = ProductSum(cb, v.x, sb, z1);
        const Vec3 want = {ProductDifference(cc, x2, sc, y1), ProductSum(cc, y1, sc, x2), z2};
        const Vec3 got = which == 0 ? items[i].position : items[i].normal;
        ASSERT_EQ(std::memcmp(&got, &want, sizeof want), 0)
            << "record " << i << (which == 0 ? " position" : " normal") << ", angles " << a
            << ", " << b << ", " << c;
        Vec3 single = v;
        RotateVector(&single, a, b, c);
        ASSERT_EQ(std::memcmp(&single, &want, sizeof want), 0) << "RotateVector, record " << i;
      }
    }
  }
}

}  // namespace
}  // namespace km
