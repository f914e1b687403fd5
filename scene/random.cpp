#include "scene/scene.h"

namespace km {
namespace {

// One state per thread, like the C runtime's rand(): a thread that never seeds
// starts from 1.
thread_local std::uint32_t randomState = 1;

}  // namespace

void SeedRandom(std::uint32_t seed) { randomState = seed; }

std::int32_t NextRandom() {
  randomState = randomState * 214013u + 2531011u;
  return static_cast<std::int32_t>((randomState >> 16) & 0x7FFFu);
}

}  // namespace km
