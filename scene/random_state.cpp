// SPDX-License-Identifier: MIT
// The generator's per-thread state as a C++ thread_local word. Used wherever
// the toolchain gives a shared library native thread-local storage that the
// system releases with the library (ELF targets, WebAssembly). The 32-bit
// Windows DLL keeps it in a TLS slot instead (random_state_win32.cpp).
#include "scene/internal/random_state.h"

namespace km::internal {
namespace {

thread_local std::uint32_t randomState = 1;

}  // namespace

std::uint32_t LoadRandomState() { return randomState; }
void StoreRandomState(std::uint32_t state) { randomState = state; }

}  // namespace km::internal
