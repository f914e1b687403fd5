// SPDX-License-Identifier: MIT
#include "scene/internal/random_state.h"
#include "scene/scene.h"

namespace km {

// One state per thread, like the C runtime's rand() but never shared with it:
// a host that calls srand() or rand() between frames changes no frame. A
// thread that never seeds starts from 1.
void SeedRandom(std::uint32_t seed) { internal::StoreRandomState(seed); }

std::int32_t NextRandom() {
  std::uint32_t state = internal::LoadRandomState();
  const std::int32_t draw = internal::StepRandom(&state);
  internal::StoreRandomState(state);
  return draw;
}

}  // namespace km
