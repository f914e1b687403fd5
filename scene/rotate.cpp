// SPDX-License-Identifier: MIT
#include "scene/internal/state.h"
#include "scene/internal/turn.h"

namespace km {

void RotateVector(Vec3* v, double a, double b, double c) {
  internal::ApplyTurn(v, internal::MakeTurn(a, b, c));
}

void RotateScene(Particle* items, std::int32_t count, double a, double b, double c) {
  if (count <= 0) return;
  const internal::Turn t = internal::MakeTurn(a, b, c);
  for (std::int32_t i = 0; i < count; ++i) {
    internal::ApplyTurnToBoth(&items[i], t);
  }
}

}  // namespace km
