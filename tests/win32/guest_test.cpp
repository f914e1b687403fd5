// SPDX-License-Identifier: MIT
// The DLL as a guest in a player's process: a player may load and unload
// visualisations many times an hour and may call them in whatever
// floating-point state it runs in. Loading, using and unloading the plug-in
// must leave nothing behind, and no state may make it trap.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/win32/loaded_plugin.h"

namespace {

using namespace km::win32;

// What the process holds that a leaking plug-in would make grow.
struct ProcessUse {
  DWORD firstFreeTlsIndex;  // the index TlsAlloc hands out next
  DWORD handles;
  SIZE_T privateBytes;
};

ProcessUse MeasureProcess() {
  ProcessUse use = {TlsAlloc(), 0, 0};
  if (use.firstFreeTlsIndex != TLS_OUT_OF_INDEXES) TlsFree(use.firstFreeTlsIndex);
  GetProcessHandleCount(GetCurrentProcess(), &use.handles);
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(),
                          reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  use.privateBytes = counters.PrivateUsage;
  return use;
}

// One player session: load, query, init, a few frames (the generator's
// per-thread slot is in use from init on), unload.
bool LoadRenderUnload(std::vector<std::uint32_t>& frame) {
  LoadedPlugin plugin;
  if (plugin.Query() == nullptr) return false;
  if (Call(plugin.Callback(InitWord), Junk) != 500u) return false;
  const std::uint32_t args[4] = {
      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(frame.data())), 32, 24, 32};
  for (int i = 0; i < 3; ++i) {
    if (Call(plugin.Callback(RenderWord), args) != 1u) return false;
  }
  return true;
}

// 10,000 load/init/render/unload cycles: the TLS index, the handle count and
// the private memory stay where they were after the first cycles. (A
// thread_local emulated through a thread library used to take one TLS index
// per load and never give it back; after about a thousand loads TlsAlloc
// failed and the runtime aborted the player.)
TEST(Win32Guest, LoadAndUnloadTenThousandTimesLeavesNothingBehind) {
  std::vector<std::uint32_t> frame(32 * 24, 0u);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(LoadRenderUnload(frame)) << "warm-up cycle " << i;
  const ProcessUse before = MeasureProcess();
  ASSERT_NE(before.firstFreeTlsIndex, TLS_OUT_OF_INDEXES);
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(LoadRenderUnload(frame)) << "cycle " << i;
  const ProcessUse after = MeasureProcess();
  EXPECT_EQ(after.firstFreeTlsIndex, before.firstFreeTlsIndex) << "a TLS index leaks per load";
  EXPECT_EQ(after.handles, before.handles) << "handles leak";
  EXPECT_LT(after.privateBytes, before.privateBytes + 1024 * 1024)
      << "private memory grew from " << before.privateBytes << " to " << after.privateBytes;
}

// Before VisualInit the camera is all zero, and the projection divides zero
// by zero. With the player's exceptions unmasked that must still not trap:
// the frames run with every exception masked. Nothing meaningful is drawn,
// but every call answers 1, keeps to the buffer and gives the state back.
TEST(Win32Guest, RenderBeforeInitDoesNotTrapWithExceptionsUnmasked) {
  for (const FloatState& state : PlayerFloatStates) {
    LoadedPlugin plugin;
    ASSERT_NE(plugin.Query(), nullptr);
    std::vector<std::uint32_t> words(64 * 40 + 2 * 64, 0xDEADBEEFu);
    std::uint32_t* pixels = words.data() + 64;
    for (int i = 0; i < 64 * 40; ++i) pixels[i] = 0u;
    const std::uint32_t args[4] = {
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pixels)), 64, 40, 64};
    for (int frame = 0; frame < 150; ++frame) {
      const GuestCall c = CallUnder(state, plugin.Callback(RenderWord), args);
      ASSERT_EQ(c.call.result, 1u) << state.name << " frame " << frame;
      ASSERT_EQ(c.damage, "") << state.name << " frame " << frame;
    }
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(words[static_cast<std::size_t>(i)], 0xDEADBEEFu) << state.name;
      ASSERT_EQ(words[words.size() - 1 - static_cast<std::size_t>(i)], 0xDEADBEEFu) << state.name;
    }
  }
}

}  // namespace
