// SPDX-License-Identifier: MIT
#include <cmath>

#include "scene/internal/state.h"

namespace km {
namespace {

// The six cosines and sines of one set of angles. RotateScene computes them
// once for the whole table; the turn itself is the same as RotateVector's.
struct Turn {
  double cosA, sinA;
  double cosB, sinB;
  double cosC, sinC;
};

Turn MakeTurn(double a, double b, double c) {
  return {std::cos(a), std::sin(a), std::cos(b), std::sin(b), std::cos(c), std::sin(c)};
}

// About x by a, then about y by b, then about z by c. Each product and each
// sum or difference is rounded as it is formed, in this order; the turn about
// y uses X as read, since the turn about x leaves it unchanged.
// Inlined into RotateScene's loop: out of line, the 32-bit build passes the six
// values through memory for every vector.
[[gnu::always_inline]] inline void ApplyTurn(Vec3* v, const Turn& t) {
  const double x = v->x;
  const double y = v->y;
  const double z = v->z;

  const double y1 = t.cosA * y - t.sinA * z;
  const double z1 = t.cosA * z + t.sinA * y;

  const double z2 = t.cosB * z1 - t.sinB * x;
  const double x2 = t.cosB * x + t.sinB * z1;

  const double x3 = t.cosC * x2 - t.sinC * y1;
  const double y3 = t.cosC * y1 + t.sinC * x2;

  v->x = x3;
  v->y = y3;
  v->z = z2;
}

}  // namespace

void RotateVector(Vec3* v, double a, double b, double c) { ApplyTurn(v, MakeTurn(a, b, c)); }

void RotateScene(Particle* items, std::int32_t count, double a, double b, double c) {
  if (count <= 0) return;
  const Turn t = MakeTurn(a, b, c);
  for (std::int32_t i = 0; i < count; ++i) {
    ApplyTurn(&items[i].position, t);
    ApplyTurn(&items[i].normal, t);
  }
}

}  // namespace km
