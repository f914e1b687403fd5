// SPDX-License-Identifier: MIT
// Where the generator's state lives: one 32-bit word per calling thread, which
// reads 1 in a thread that never stored one. Private to the scene.
#pragma once

#include <cstdint>

namespace km::internal {

std::uint32_t LoadRandomState();
void StoreRandomState(std::uint32_t state);

#if defined(_WIN32)
// Gives the thread-local slot back to the system. The DLL's entry point calls
// it when the library is unloaded, so that loading and unloading the plug-in
// any number of times uses no more than one slot at a time.
void ReleaseRandomStateSlot();
#endif

}  // namespace km::internal
