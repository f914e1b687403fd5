// SPDX-License-Identifier: MIT
// A small Win32 player stand-in: loads kaleidomist.dll with LoadLibrary, finds
// QueryModule with GetProcAddress, reads the descriptor word by word as a
// player does, calls the callbacks with the cdecl convention and renders
// frames. The clock the DLL seeds its generator from is replaced through the
// DLL's import address table, so the recorded scenarios (the same checksums
// the unit tests check on the static library) replay through the DLL, under
// each floating-point state a player may leave.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/descriptor_expectation.h"
#include "tests/support/frame_goldens.h"
#include "tests/support/guarded_surface.h"
#include "tests/support/golden_pictures.h"
#include "tests/win32/loaded_plugin.h"

namespace {

using km::test::GuardedSurface;
constexpr const km::test::DescriptorExpectation& Expected = km::test::ExpectedDescriptor;

constexpr std::uint32_t DescriptorBytes = 28;

using namespace km::win32;

class Win32Host : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(plugin_.Module(), nullptr)
        << "LoadLibrary(" << PluginPath() << ") failed, error " << GetLastError();
    ASSERT_NE(plugin_.Query(), nullptr) << "no QueryModule export";
  }
  LoadedPlugin plugin_;
};

// --- The descriptor -----------------------------------------------------------

TEST_F(Win32Host, DescriptorWordByWord) {
  const std::uint32_t* words = plugin_.Words();
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(plugin_.Query()(), words) << "QueryModule returns the same address every time";
  const auto address = reinterpret_cast<std::uintptr_t>(words);
  EXPECT_EQ(words[VersionWord], Expected.version);
  EXPECT_EQ(words[NameWord], address + DescriptorBytes) << "the name follows the descriptor";
  EXPECT_EQ(words[KindWord], Expected.kind);

  const auto* name = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(words[NameWord]));
  EXPECT_EQ(std::memcmp(name, Expected.name, Expected.nameBytes), 0);

  // Descriptor and name: initialised, writable data in the .data section.
  const IMAGE_SECTION_HEADER* data = SectionOf(plugin_.Module(), address);
  EXPECT_EQ(SectionName(data), ".data");
  EXPECT_EQ(SectionOf(plugin_.Module(), address + DescriptorBytes + Expected.nameBytes - 1), data);
  ASSERT_NE(data, nullptr);
  constexpr DWORD writableData =
      IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE;
  EXPECT_EQ(data->Characteristics & writableData, writableData);
  EXPECT_EQ(data->Characteristics & IMAGE_SCN_MEM_EXECUTE, 0u);

  // The four callbacks lie in the DLL's own code.
  for (int word : {InitWord, RenderWord, HookAWord, HookBWord}) {
    const IMAGE_SECTION_HEADER* code =
        SectionOf(plugin_.Module(), static_cast<std::uintptr_t>(words[word]));
    ASSERT_NE(code, nullptr) << "callback word " << word << " points outside the DLL";
    EXPECT_NE(code->Characteristics & IMAGE_SCN_MEM_EXECUTE, 0u)
        << "callback word " << word << " points into " << SectionName(code);
  }
}

// The descriptor's words and the name are in the file as they are in memory
// (pointers moved only by the relocation to the load address): nothing
// computes them at load.
TEST_F(Win32Host, DescriptorIsInitialisedInTheFile) {
  std::ifstream file(PluginPath(), std::ios::binary);
  ASSERT_TRUE(file) << PluginPath();
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
  const auto base = reinterpret_cast<std::uintptr_t>(plugin_.Module());
  const auto address = reinterpret_cast<std::uintptr_t>(plugin_.Words());
  const IMAGE_SECTION_HEADER* data = SectionOf(plugin_.Module(), address);
  ASSERT_NE(data, nullptr);
  const std::uintptr_t offset = address - base - data->VirtualAddress + data->PointerToRawData;
  ASSERT_LE(offset + DescriptorBytes + Expected.nameBytes, bytes.size());

  std::uint32_t fileWords[7];
  std::memcpy(fileWords, bytes.data() + offset, sizeof fileWords);
  const std::uint32_t shift =
      static_cast<std::uint32_t>(base) - NtHeaders(plugin_.Module())->OptionalHeader.ImageBase;
  EXPECT_EQ(fileWords[VersionWord], Expected.version);
  EXPECT_EQ(fileWords[KindWord], Expected.kind);
  for (int word : {NameWord, InitWord, RenderWord, HookAWord, HookBWord}) {
    EXPECT_EQ(fileWords[word] + shift, plugin_.Words()[word]) << "word " << word;
  }
  EXPECT_EQ(
      std::memcmp(bytes.data() + offset + DescriptorBytes, Expected.name, Expected.nameBytes), 0);
}

// --- The callbacks, called as a player calls them -----------------------------

TEST_F(Win32Host, CallbacksAreCdeclAndIgnoreExtraArguments) {
  EXPECT_EQ(Call(plugin_.Callback(HookAWord), Junk), 1u);
  EXPECT_EQ(Call(plugin_.Callback(HookBWord), Junk), 1u);
  EXPECT_EQ(Call(plugin_.Callback(InitWord), Junk), 500u);
  EXPECT_EQ(Call(plugin_.Callback(InitWord), Junk), 500u);

  // The first frame after VisualInit has no live particle: nothing is drawn.
  GuardedSurface surface(64, 48, 70, 0x00204060u);
  EXPECT_EQ(Render(plugin_, surface.Get()), 1u);
  EXPECT_EQ(surface.GuardDamage(), "");
  for (std::uint32_t pixel : surface.Pixels()) ASSERT_EQ(pixel, 0x00204060u);
  for (int frame = 0; frame < 60; ++frame) ASSERT_EQ(Render(plugin_, surface.Get()), 1u);
  EXPECT_EQ(surface.GuardDamage(), "");
  EXPECT_EQ(Call(plugin_.Callback(HookAWord), Junk), 1u);
  EXPECT_EQ(Call(plugin_.Callback(HookBWord), Junk), 1u);
}

// --- Frames -------------------------------------------------------------------

// The checksums of one replay of every recorded scenario, in table order.
struct Replay {
  std::vector<std::uint64_t> hashes;
  std::string failure;   // empty when the run itself went right
  std::string pictures;  // where the pictures of each mismatching frame went
};

// Loads the DLL afresh and replays the recorded scenarios through its own
// descriptor, in table order, every callback called with the player's
// floating-point state loaded. Each scenario starts with VisualInit reading
// the clock at the scenario's seed. Between frames the player uses the C
// runtime's generator (srand, rand), which must not touch the plug-in's. The
// palette cursor cannot be set from outside: a fresh load starts it at 0 and
// each scenario leaves it where the next one starts.
Replay ReplayScenarios(const FloatState& state) {
  Replay replay;
  LoadedPlugin plugin;
  if (plugin.Query() == nullptr) {
    replay.failure = "cannot load " + PluginPath();
    return replay;
  }
  ClockOverride clock(plugin.Module());
  if (!clock.Active()) {
    replay.failure = "the DLL imports no clock (time, _time32, _time64) from msvcrt.dll";
    return replay;
  }

  const auto call = [&](const char* what, const void* callback, const std::uint32_t(&args)[4]) {
    const GuestCall c = CallUnder(state, callback, args);
    if (!c.call.CalleeKeptTheStack() || !c.call.CalleeKeptItsRegisters())
      replay.failure = std::string(what) + " broke the cdecl convention";
    if (!c.damage.empty()) replay.failure = std::string(what) + ": " + c.damage;
    return c.call.result;
  };

  const void* init = plugin.Callback(InitWord);
  const void* render = plugin.Callback(RenderWord);
  std::int32_t cursor = 0;
  for (const km::golden::FrameScenario& sc : km::golden::FrameScenarios) {
    if (sc.paletteCursor != cursor) {
      replay.failure = std::string(sc.name) + " starts at palette cursor " +
                       std::to_string(sc.paletteCursor) + ", the runs before it leave " +
                       std::to_string(cursor);
      return replay;
    }
    fixedSecond = sc.seed;
    std::srand(sc.seed);
    if (call("VisualInit", init, Junk) != 500u)
      replay.failure = std::string(sc.name) + ": VisualInit did not answer 500";
    const km::golden::FrameRunResult result = km::golden::RunFrameScenario(
        sc,
        [&](std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch) {
          static_cast<void>(std::rand());
          const std::uint32_t args[4] = {
              static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pixels)),
              static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
              static_cast<std::uint32_t>(pitch)};
          return call("VisualRender", render, args);
        },
        [&](std::size_t index, std::uint64_t hash, const std::uint32_t* pixels) {
          replay.hashes.push_back(hash);
          if (hash == sc.checks[index].hash) return;
          replay.pictures += "\n" + std::string(sc.name) + " frame " +
                             std::to_string(sc.checks[index].frame) + ": " +
                             km::test::WriteMismatchPictures(sc, index, pixels,
                                                             std::string("win32_") + state.name);
        });
    if (!result.everyCallReturnedOne)
      replay.failure = std::string(sc.name) + ": VisualRender did not answer 1";
    if (!result.paddingIntact)
      replay.failure = std::string(sc.name) + ": a word outside the frame was written";
    if (!replay.failure.empty()) return replay;
    cursor = sc.paletteCursorAfter;
  }
  return replay;
}

// The DLL draws the recorded frames bit for bit whatever floating-point state
// the player calls it in (x87 precision, SSE rounding, unmasked exceptions),
// never traps, and gives the player's state back exactly after every call. A
// frame that does not match is written as a PNG, with the expected frame and
// the pixels that differ where the run keeps pictures (golden_pictures.h).
TEST(Win32Frames, RecordedScenariosUnderEveryPlayerFloatState) {
  for (const FloatState& state : PlayerFloatStates) {
    const Replay replay = ReplayScenarios(state);
    ASSERT_EQ(replay.failure, "") << state.name;
    std::size_t i = 0;
    for (const km::golden::FrameScenario& sc : km::golden::FrameScenarios) {
      for (std::size_t k = 0; k < sc.checkCount; ++k, ++i) {
        ASSERT_LT(i, replay.hashes.size());
        EXPECT_EQ(replay.hashes[i], sc.checks[k].hash)
            << sc.name << " frame " << sc.checks[k].frame << " under " << state.name
            << ": checksum 0x" << std::hex << replay.hashes[i];
      }
    }
    EXPECT_EQ(i, replay.hashes.size());
    EXPECT_EQ(replay.pictures, "") << state.name;
  }
}

}  // namespace
