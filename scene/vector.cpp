// SPDX-License-Identifier: MIT
#include <cmath>

#include "scene/state.h"

namespace km {
namespace {

// (ax bx + ay by) + az bz: the x and y products are added first.
double Dot(const Vec3& a, const Vec3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

}  // namespace

double VectorCosine(Vec3 a, Vec3 b) {
  // One square root of the product of the squared lengths, not two lengths.
  const double d = std::sqrt(Dot(a, a) * Dot(b, b));
  // A zero vector gives d = 0 (and NaN input gives NaN): return d itself, so
  // no division by zero ever takes place.
  if (d == 0.0 || std::isnan(d)) return d;
  return Dot(a, b) / d;
}

double VectorLength(double x, double y, double z) { return std::sqrt((x * x + y * y) + z * z); }

}  // namespace km
