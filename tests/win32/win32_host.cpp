// A small Win32 player stand-in: loads kaleidomist.dll with LoadLibrary, finds
// QueryModule with GetProcAddress, reads the descriptor word by word as a
// player does, calls the callbacks with the cdecl convention and renders
// frames. The clock the DLL seeds its generator from is replaced through the
// DLL's import address table, so the recorded scenarios (the same checksums
// the unit tests check on the static library) replay through the DLL; they
// are rendered once with the x87 unit at 53-bit precision (how a Windows
// process starts) and once at 64-bit (how a mingw program starts).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/frame_goldens.h"
#include "tests/support/guarded_surface.h"
#include "tests/support/png_dump.h"
#include "tests/win32/cdecl_call.h"

namespace {

using km::test::GuardedSurface;

constexpr char ModuleName[] = "Kaleidomist v0.2";
constexpr std::uint32_t DescriptorBytes = 28;

// --- The loaded image ---------------------------------------------------------

const IMAGE_NT_HEADERS32* NtHeaders(HMODULE module) {
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
}

// The section of the loaded image that holds address, or null.
const IMAGE_SECTION_HEADER* SectionOf(HMODULE module, std::uintptr_t address) {
  const IMAGE_NT_HEADERS32* nt = NtHeaders(module);
  const auto base = reinterpret_cast<std::uintptr_t>(module);
  // The section table follows the optional header.
  const auto* section = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
      reinterpret_cast<const unsigned char*>(&nt->OptionalHeader) +
      nt->FileHeader.SizeOfOptionalHeader);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    const std::uintptr_t start = base + section->VirtualAddress;
    const std::uintptr_t size = section->Misc.VirtualSize;
    if (address >= start && address - start < size) return section;
  }
  return nullptr;
}

std::string SectionName(const IMAGE_SECTION_HEADER* section) {
  if (section == nullptr) return "(outside the image)";
  const auto* name = reinterpret_cast<const char*>(section->Name);
  return std::string(name, strnlen(name, IMAGE_SIZEOF_SHORT_NAME));
}

// kaleidomist.dll beside this program, as a full Windows path.
std::string PluginPath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, length);
  dir.erase(dir.find_last_of("\\/") + 1);
  return dir + "kaleidomist.dll";
}

// --- The x87 control word -----------------------------------------------------

std::uint16_t X87ControlWord() {
  std::uint16_t word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

// Sets the precision-control field (bits 8-9): 2 is 53 bits, 3 is 64 bits.
void SetX87Precision(int bits) {
  std::uint16_t word = X87ControlWord();
  word = static_cast<std::uint16_t>((word & ~0x0300u) | (bits == 53 ? 0x0200u : 0x0300u));
  __asm__ volatile("fldcw %0" : : "m"(word));
}

int X87Precision() {
  switch ((X87ControlWord() >> 8) & 3u) {
    case 0:
      return 24;
    case 2:
      return 53;
    case 3:
      return 64;
    default:
      return 0;
  }
}

// Restores the caller's control word when a scope ends.
class ScopedX87Precision {
 public:
  explicit ScopedX87Precision(int bits) : saved_(X87ControlWord()) { SetX87Precision(bits); }
  ~ScopedX87Precision() { __asm__ volatile("fldcw %0" : : "m"(saved_)); }
  ScopedX87Precision(const ScopedX87Precision&) = delete;
  ScopedX87Precision& operator=(const ScopedX87Precision&) = delete;

 private:
  std::uint16_t saved_;
};

// --- The clock, replaced in the DLL's import address table --------------------

// msvcrt exports the clock as time (32-bit time_t on i386), _time32 and
// _time64; whichever the DLL imports is replaced by one of these.
std::int64_t fixedSecond = 0;

std::int32_t __cdecl FixedTime32(std::int32_t* out) {
  const auto second = static_cast<std::int32_t>(fixedSecond);
  if (out != nullptr) *out = second;
  return second;
}

std::int64_t __cdecl FixedTime64(std::int64_t* out) {
  if (out != nullptr) *out = fixedSecond;
  return fixedSecond;
}

// While alive, the DLL's import of the clock from msvcrt.dll returns
// fixedSecond. Walks the loaded module's import directory, finds the thunk by
// name, and swaps the address in the import address table (made writable for
// the write, then given its old protection back); the destructor puts the
// original address back.
class ClockOverride {
 public:
  explicit ClockOverride(HMODULE module) {
    auto* base = reinterpret_cast<unsigned char*>(module);
    const IMAGE_DATA_DIRECTORY& directory =
        NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return;
    for (auto* entry =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         entry->Name != 0; ++entry) {
      if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), "msvcrt.dll") != 0) continue;
      const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(
          base + (entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk));
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + entry->FirstThunk);
      for (; names->u1.AddressOfData != 0; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) continue;
        const auto* byName =
            reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        const auto* name = reinterpret_cast<const char*>(byName->Name);
        void* replacement = nullptr;
        if (std::strcmp(name, "time") == 0 || std::strcmp(name, "_time32") == 0) {
          replacement = reinterpret_cast<void*>(&FixedTime32);
        } else if (std::strcmp(name, "_time64") == 0) {
          replacement = reinterpret_cast<void*>(&FixedTime64);
        } else {
          continue;
        }
        slot_ = reinterpret_cast<std::uintptr_t*>(&slots->u1.Function);
        original_ = *slot_;
        Write(reinterpret_cast<std::uintptr_t>(replacement));
        return;
      }
    }
  }
  ~ClockOverride() {
    if (slot_ != nullptr) Write(original_);
  }
  ClockOverride(const ClockOverride&) = delete;
  ClockOverride& operator=(const ClockOverride&) = delete;

  bool Active() const { return slot_ != nullptr; }

 private:
  void Write(std::uintptr_t value) {
    DWORD old = 0;
    VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &old);
    *slot_ = value;
    VirtualProtect(slot_, sizeof *slot_, old, &old);
  }

  std::uintptr_t* slot_ = nullptr;
  std::uintptr_t original_ = 0;
};

// --- The plug-in, loaded ------------------------------------------------------

using QueryFn = void*(__cdecl*)();

// One load of the DLL: a fresh image whose static state is as the loader left
// it, unloaded again at the end of the scope.
class LoadedPlugin {
 public:
  LoadedPlugin() : module_(LoadLibraryA(PluginPath().c_str())) {
    if (module_ != nullptr) {
      query_ = reinterpret_cast<QueryFn>(
          reinterpret_cast<void*>(GetProcAddress(module_, "QueryModule")));
    }
  }
  ~LoadedPlugin() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  HMODULE Module() const { return module_; }
  QueryFn Query() const { return query_; }
  // The descriptor's seven words.
  const std::uint32_t* Words() const { return static_cast<const std::uint32_t*>(query_()); }
  const void* Callback(int word) const {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(Words()[word]));
  }

 private:
  HMODULE module_;
  QueryFn query_ = nullptr;
};

enum Word {
  VersionWord = 0,
  NameWord = 1,
  KindWord = 2,
  InitWord = 3,
  RenderWord = 4,
  HookAWord = 5,
  HookBWord = 6
};

// Junk a player might leave in argument slots a callback does not read.
constexpr std::uint32_t Junk[4] = {0xDEADBEEFu, 0x12345678u, 0xFFFFFFFFu, 0x00000000u};

std::uint32_t Call(const void* callback, const std::uint32_t (&args)[4]) {
  km::test::CdeclCall call = km::test::CallCdecl4(callback, args);
  EXPECT_TRUE(call.CalleeKeptTheStack()) << "the callee removed arguments or unbalanced the stack";
  EXPECT_TRUE(call.CalleeKeptItsRegisters()) << "ebx, esi, edi or ebp not preserved";
  return call.result;
}

std::uint32_t Render(const LoadedPlugin& plugin, km::Surface* s) {
  const std::uint32_t args[4] = {
      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(s->pixels)),
      static_cast<std::uint32_t>(s->width), static_cast<std::uint32_t>(s->height),
      static_cast<std::uint32_t>(s->pitch)};
  return Call(plugin.Callback(RenderWord), args);
}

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
  EXPECT_EQ(words[VersionWord], 0u);
  EXPECT_EQ(words[NameWord], address + DescriptorBytes) << "the name follows the descriptor";
  EXPECT_EQ(words[KindWord], 6u);

  const auto* name = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(words[NameWord]));
  EXPECT_EQ(std::memcmp(name, ModuleName, sizeof ModuleName), 0);  // 16 characters and the zero
  EXPECT_EQ(name[16], '\0');

  // Descriptor and name: initialised, writable data in the .data section.
  const IMAGE_SECTION_HEADER* data = SectionOf(plugin_.Module(), address);
  EXPECT_EQ(SectionName(data), ".data");
  EXPECT_EQ(SectionOf(plugin_.Module(), address + DescriptorBytes + sizeof ModuleName - 1), data);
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
  ASSERT_LE(offset + DescriptorBytes + sizeof ModuleName, bytes.size());

  std::uint32_t fileWords[7];
  std::memcpy(fileWords, bytes.data() + offset, sizeof fileWords);
  const std::uint32_t shift =
      static_cast<std::uint32_t>(base) - NtHeaders(plugin_.Module())->OptionalHeader.ImageBase;
  EXPECT_EQ(fileWords[VersionWord], 0u);
  EXPECT_EQ(fileWords[KindWord], 6u);
  for (int word : {NameWord, InitWord, RenderWord, HookAWord, HookBWord}) {
    EXPECT_EQ(fileWords[word] + shift, plugin_.Words()[word]) << "word " << word;
  }
  EXPECT_EQ(std::memcmp(bytes.data() + offset + DescriptorBytes, ModuleName, sizeof ModuleName), 0);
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
  std::string failure;  // empty when the run itself went right
};

// Loads the DLL afresh and replays the recorded scenarios through its own
// descriptor, in table order, with the x87 unit at the given precision. Each
// scenario starts with VisualInit reading the clock at the scenario's seed.
// The palette cursor cannot be set from outside: a fresh load starts it at 0
// and each scenario leaves it where the next one starts.
Replay ReplayScenarios(int precision) {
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
  ScopedX87Precision fpu(precision);
  if (X87Precision() != precision) {
    replay.failure = "cannot set the x87 precision to " + std::to_string(precision) + " bits";
    return replay;
  }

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
    if (Call(init, Junk) != 500u)
      replay.failure = std::string(sc.name) + ": VisualInit did not answer 500";
    const km::golden::FrameRunResult result = km::golden::RunFrameScenario(
        sc,
        [&](std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch) {
          const std::uint32_t args[4] = {
              static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pixels)),
              static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
              static_cast<std::uint32_t>(pitch)};
          return Call(render, args);
        },
        [&](std::size_t index, std::uint64_t hash, const std::uint32_t* pixels) {
          replay.hashes.push_back(hash);
          if (hash == sc.checks[index].hash) return;
          const std::string path = std::string("win32_frame_") + sc.name + "_" +
                                   std::to_string(sc.checks[index].frame) + "_x87_" +
                                   std::to_string(precision) + ".png";
          km::test::WritePng(path, pixels, sc.width, sc.height, sc.pitch);
        });
    if (!result.everyCallReturnedOne)
      replay.failure = std::string(sc.name) + ": VisualRender did not answer 1";
    if (!result.paddingIntact)
      replay.failure = std::string(sc.name) + ": a word outside the frame was written";
    if (X87Precision() != precision)
      replay.failure = std::string(sc.name) + ": the DLL changed the x87 precision";
    if (!replay.failure.empty()) return replay;
    cursor = sc.paletteCursorAfter;
  }
  return replay;
}

// The DLL draws the recorded frames bit for bit, whether the player left the
// x87 unit at 53 bits (a Windows process's start) or 64 bits (a mingw
// program's): its pixels depend on neither. A frame that does not match is
// written as a PNG beside the test.
TEST(Win32Frames, RecordedScenariosAtBothX87Precisions) {
  for (int precision : {53, 64}) {
    const Replay replay = ReplayScenarios(precision);
    ASSERT_EQ(replay.failure, "") << "x87 precision " << precision;
    std::size_t i = 0;
    for (const km::golden::FrameScenario& sc : km::golden::FrameScenarios) {
      for (std::size_t k = 0; k < sc.checkCount; ++k, ++i) {
        ASSERT_LT(i, replay.hashes.size());
        EXPECT_EQ(replay.hashes[i], sc.checks[k].hash)
            << sc.name << " frame " << sc.checks[k].frame << " at x87 precision " << precision
            << ": checksum 0x" << std::hex << replay.hashes[i];
      }
    }
    EXPECT_EQ(i, replay.hashes.size());
  }
}

}  // namespace
