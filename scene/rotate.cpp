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
// y uses X as read, since the turn about x leaves it unchanged. T is a double,
// or a Pair of them turned lane by lane.
template <typename T>
[[gnu::always_inline]] inline void Turn3(T* x, T* y, T* z, const Turn& t) {
  const T y1 = t.cosA * *y - t.sinA * *z;
  const T z1 = t.cosA * *z + t.sinA * *y;

  const T z2 = t.cosB * z1 - t.sinB * *x;
  const T x2 = t.cosB * *x + t.sinB * z1;

  const T x3 = t.cosC * x2 - t.sinC * y1;
  const T y3 = t.cosC * y1 + t.sinC * x2;

  *x = x3;
  *y = y3;
  *z = z2;
}

void ApplyTurn(Vec3* v, const Turn& t) { Turn3(&v->x, &v->y, &v->z, t); }

// Two doubles side by side: on x86 an SSE2 register, on AArch64 a NEON one;
// elsewhere the compiler does the two lanes one after the other. Each
// operation on a pair is the scalar operation on each lane, rounded as the
// scalar one is; none is fused with another (contraction is off throughout
// the library).
using Pair = double __attribute__((vector_size(16)));

// ApplyTurn on two vectors at once, the first in lane 0 and the second in
// lane 1: each lane goes through the very operations of ApplyTurn, in the
// same order, so each vector comes out bit for bit as ApplyTurn turns it, in
// half the arithmetic instructions. RotateScene pairs a record's position
// with its normal, RotatePositions two records' positions.
[[gnu::always_inline]] inline void ApplyTurnToTwo(Vec3* first, Vec3* second, const Turn& t) {
  Pair x = {first->x, second->x};
  Pair y = {first->y, second->y};
  Pair z = {first->z, second->z};
  Turn3(&x, &y, &z, t);
  *first = {x[0], y[0], z[0]};
  *second = {x[1], y[1], z[1]};
}

}  // namespace

void RotateVector(Vec3* v, double a, double b, double c) { ApplyTurn(v, MakeTurn(a, b, c)); }

void RotateScene(Particle* items, std::int32_t count, double a, double b, double c) {
  if (count <= 0) return;
  const Turn t = MakeTurn(a, b, c);
  for (std::int32_t i = 0; i < count; ++i) {
    ApplyTurnToTwo(&items[i].position, &items[i].normal, t);
  }
}

void RotatePositions(Particle* items, std::int32_t count, double a, double b, double c) {
  if (count <= 0) return;
  const Turn t = MakeTurn(a, b, c);
  std::int32_t i = 0;
  for (; i + 1 < count; i += 2) ApplyTurnToTwo(&items[i].position, &items[i + 1].position, t);
  if (i < count) ApplyTurn(&items[i].position, t);
}

}  // namespace km
