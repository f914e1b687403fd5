// SPDX-License-Identifier: MIT
// The generator's per-thread state on Windows: the 32-bit word itself is the
// value of one TLS slot, stored exclusive-or 1, so that the zero a fresh slot
// reads in every thread means the state 1 of a thread that never seeded.
//
// The compiler's thread_local is not used here: mingw-w64 emulates it through
// winpthreads, which allocates a TLS index per library load and never frees
// it, so a player that loads and unloads the plug-in runs out of indexes
// after about a thousand cycles. The slot here is allocated when the
// generator is first used and freed by the DLL's entry point at unload.
//
// Should the process have no TLS index left, the state falls back to one word
// shared by every thread: the plug-in keeps drawing (the frames of a single
// render thread are unchanged) instead of failing inside the player.
#include <windows.h>

#include <atomic>

#include "scene/internal/random_state.h"

namespace km::internal {
namespace {

// The slot's index + 1; 0 while none is allocated. Constant-initialised, so no
// code runs at load.
constinit std::atomic<std::uint32_t> slotPlusOne{0};
constinit std::uint32_t sharedState = 1;  // only without a slot

constexpr std::uint32_t NoSlot = 0xFFFFFFFFu;

std::uint32_t Slot() {
  std::uint32_t current = slotPlusOne.load(std::memory_order_acquire);
  if (current != 0) return current - 1;
  const DWORD fresh = TlsAlloc();
  if (fresh == TLS_OUT_OF_INDEXES) return NoSlot;
  // Two threads drawing their first numbers at once: one slot is kept.
  if (slotPlusOne.compare_exchange_strong(current, fresh + 1, std::memory_order_acq_rel)) {
    return fresh;
  }
  TlsFree(fresh);
  return current - 1;
}

}  // namespace

std::uint32_t LoadRandomState() {
  const std::uint32_t slot = Slot();
  if (slot == NoSlot) return sharedState;
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(TlsGetValue(slot))) ^ 1u;
}

void StoreRandomState(std::uint32_t state) {
  const std::uint32_t slot = Slot();
  if (slot == NoSlot) {
    sharedState = state;
    return;
  }
  TlsSetValue(slot, reinterpret_cast<void*>(static_cast<std::uintptr_t>(state ^ 1u)));
}

void ReleaseRandomStateSlot() {
  const std::uint32_t current = slotPlusOne.exchange(0, std::memory_order_acq_rel);
  if (current != 0) TlsFree(current - 1);
}

}  // namespace km::internal
