// SPDX-License-Identifier: MIT
// Where the generator's state lives: one 32-bit word per calling thread, which
// reads 1 in a thread that never stored one. Private to the scene.
#pragma once

#include <cstdint>

namespace km::internal {

std::uint32_t LoadRandomState();
void StoreRandomState(std::uint32_t state);

// One step of the generator on a state held by the caller: the new state, and
// the draw (0 .. 32767) it gives. NextRandom is this step on the thread's
// state; a loop that draws many numbers may load the state once, step it in a
// local word and store it back once, with the same draws.
inline std::int32_t StepRandom(std::uint32_t* state) {
  *state = *state * 214013u + 2531011u;
  return static_cast<std::int32_t>((*state >> 16) & 0x7FFFu);
}

#if defined(_WIN32)
// Gives the thread-local slot back to the system. The DLL's entry point calls
// it when the library is unloaded, so that loading and unloading the plug-in
// any number of times uses no more than one slot at a time.
void ReleaseRandomStateSlot();
#endif

}  // namespace km::internal
