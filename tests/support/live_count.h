// SPDX-License-Identifier: MIT
// The number of live particles in the visual's state: the particles the next
// frame draws, at most. Read by the tests and the benchmarks.
#pragma once

#include <cstdint>

#include "scene/internal/state.h"

namespace km::test {

inline std::int32_t LiveCount() {
  std::int32_t n = 0;
  for (std::int32_t alive : particleAlive) n += alive != 0 ? 1 : 0;
  return n;
}

}  // namespace km::test
