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
void ApplyTurn(Vec3* v, const Turn& t) {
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

// Two doubles side by side: on x86 an SSE2 register, on AArch64 a NEON one;
// elsewhere the compiler does the two lanes one after the other. Each
// operation on a pair is the scalar operation on each lane, rounded as the
// scalar one is; none is fused with another (contraction is off throughout
// the library).
using Pair = double __attribute__((vector_size(16)));

// ApplyTurn on a record's position and its normal at once, the position in
// lane 0 and the normal in lane 1: every lane goes through the same products,
// sums and differences in the same order as ApplyTurn's, so each vector comes
// out bit for bit as ApplyTurn turns it, in half the arithmetic
// instructions.
[[gnu::always_inline]] inline void ApplyTurnToBoth(Particle* item, const Turn& t) {
  Vec3& p = item->position;
  Vec3& n = item->normal;
  const Pair x = {p.x, n.x};
  const Pair y = {p.y, n.y};
  const Pair z = {p.z, n.z};

  const Pair y1 = t.cosA * y - t.sinA * z;
  const Pair z1 = t.cosA * z + t.sinA * y;

  const Pair z2 = t.cosB * z1 - t.sinB * x;
  const Pair x2 = t.cosB * x + t.sinB * z1;

  const Pair x3 = t.cosC * x2 - t.sinC * y1;
  const Pair y3 = t.cosC * y1 + t.sinC * x2;

  p = {x3[0], y3[0], z2[0]};
  n = {x3[1], y3[1], z2[1]};
}

}  // namespace

void RotateVector(Vec3* v, double a, double b, double c) { ApplyTurn(v, MakeTurn(a, b, c)); }

void RotateScene(Particle* items, std::int32_t count, double a, double b, double c) {
  if (count <= 0) return;
  const Turn t = MakeTurn(a, b, c);
  for (std::int32_t i = 0; i < count; ++i) {
    ApplyTurnToBoth(&items[i], t);
  }
}

}  // namespace km
