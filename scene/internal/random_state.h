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
inline constexpr std::uint32_t RandomMultiplier = 214013u;
inline constexpr std::uint32_t RandomIncrement = 2531011u;

// The draw a state gives: bits 16 to 30.
constexpr std::int32_t DrawOf(std::uint32_t state) {
  return static_cast<std::int32_t>((state >> 16) & 0x7FFFu);
}

constexpr std::int32_t StepRandom(std::uint32_t* state) {
  *state = *state * RandomMultiplier + RandomIncrement;
  return DrawOf(*state);
}

// The state two steps on, formed in one step from the state itself: with A
// the multiplier and C the increment, (s A + C) A + C = s A^2 + (A C + C)
// modulo 2^32. A loop that may need the next two draws forms both from the
// current state, side by side, instead of one after the other.
inline constexpr std::uint32_t TwoStepMultiplier = RandomMultiplier * RandomMultiplier;
inline constexpr std::uint32_t TwoStepIncrement =
    RandomMultiplier * RandomIncrement + RandomIncrement;

constexpr std::uint32_t TwoStepsOn(std::uint32_t state) {
  return state * TwoStepMultiplier + TwoStepIncrement;
}

namespace checks {
constexpr bool TwoStepsAreTwoSteps(std::uint32_t state) {
  std::uint32_t stepped = state;
  StepRandom(&stepped);
  StepRandom(&stepped);
  return stepped == TwoStepsOn(state);
}
static_assert(TwoStepsAreTwoSteps(0u) && TwoStepsAreTwoSteps(1u) &&
              TwoStepsAreTwoSteps(0xFFFFFFFFu) && TwoStepsAreTwoSteps(0x9E3779B9u));
}  // namespace checks

#if defined(_WIN32)
// Gives the thread-local slot back to the system. The DLL's entry point calls
// it when the library is unloaded, so that loading and unloading the plug-in
// any number of times uses no more than one slot at a time.
void ReleaseRandomStateSlot();
#endif

}  // namespace km::internal
