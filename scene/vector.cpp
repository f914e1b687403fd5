// SPDX-License-Identifier: MIT
#include <cmath>

#include "scene/internal/dot.h"
#include "scene/internal/state.h"

namespace km {

using internal::Dot;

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
