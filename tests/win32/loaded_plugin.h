// SPDX-License-Identifier: MIT
// The pieces of a small Win32 player stand-in that the DLL's tests share:
// the loaded image, the x87 control word, the clock replaced in the DLL's
// import address table, one load of the DLL, and cdecl calls of its
// callbacks that check the convention.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "raster/surface.h"
#include "tests/win32/cdecl_call.h"

namespace km::win32 {

// --- The loaded image ---------------------------------------------------------

inline const IMAGE_NT_HEADERS32* NtHeaders(HMODULE module) {
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
}

// The section of the loaded image that holds address, or null.
inline const IMAGE_SECTION_HEADER* SectionOf(HMODULE module, std::uintptr_t address) {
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

inline std::string SectionName(const IMAGE_SECTION_HEADER* section) {
  if (section == nullptr) return "(outside the image)";
  const auto* name = reinterpret_cast<const char*>(section->Name);
  return std::string(name, strnlen(name, IMAGE_SIZEOF_SHORT_NAME));
}

// kaleidomist.dll beside this program, as a full Windows path.
inline std::string PluginPath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, length);
  dir.erase(dir.find_last_of("\\/") + 1);
  return dir + "kaleidomist.dll";
}

// --- The x87 control word -----------------------------------------------------

inline std::uint16_t X87ControlWord() {
  std::uint16_t word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

// --- The clock, replaced in the DLL's import address table --------------------

// msvcrt exports the clock as time (32-bit time_t on i386), _time32 and
// _time64; whichever the DLL imports is replaced by one of these.
inline std::int64_t fixedSecond = 0;

inline std::int32_t __cdecl FixedTime32(std::int32_t* out) {
  const auto second = static_cast<std::int32_t>(fixedSecond);
  if (out != nullptr) *out = second;
  return second;
}

inline std::int64_t __cdecl FixedTime64(std::int64_t* out) {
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

inline std::uint32_t Call(const void* callback, const std::uint32_t (&args)[4]) {
  km::test::CdeclCall call = km::test::CallCdecl4(callback, args);
  EXPECT_TRUE(call.CalleeKeptTheStack()) << "the callee removed arguments or unbalanced the stack";
  EXPECT_TRUE(call.CalleeKeptItsRegisters()) << "ebx, esi, edi or ebp not preserved";
  return call.result;
}

inline std::uint32_t Render(const LoadedPlugin& plugin, km::Surface* s) {
  const std::uint32_t args[4] = {
      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(s->pixels)),
      static_cast<std::uint32_t>(s->width), static_cast<std::uint32_t>(s->height),
      static_cast<std::uint32_t>(s->pitch)};
  return Call(plugin.Callback(RenderWord), args);
}
// --- The floating-point state a player leaves -------------------------------

// What a player's thread may hold when it calls a callback: the x87 control
// word and MXCSR (with its exception flags clear), and the x87 status word's
// exception flags.
struct FloatState {
  const char* name;
  std::uint16_t x87Control;
  std::uint32_t mxcsr;
};

inline std::uint16_t X87StatusFlags() {
  std::uint16_t word = 0;
  __asm__ volatile("fnstsw %0" : "=m"(word));
  return static_cast<std::uint16_t>(word & 0x00FFu);
}

inline std::uint32_t Mxcsr() {
  std::uint32_t value = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(value));
  return value;
}

inline void LoadFloatState(std::uint16_t x87Control, std::uint32_t mxcsr) {
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(x87Control));
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
}

// The states the recorded frames are replayed under: how a Windows process
// starts (53-bit x87), how a mingw program starts (64-bit), a Pascal-family
// host (invalid operation, division by zero and overflow unmasked on both
// units), and the same with 24-bit x87 precision and SSE rounding upwards.
inline constexpr FloatState PlayerFloatStates[] = {
    {"windows default", 0x027F, 0x1F80},
    {"mingw default", 0x037F, 0x1F80},
    {"pascal host", 0x1332, 0x1900},
    {"24-bit x87, sse rounding up, unmasked", 0x1032, 0x5900},
};

// Calls a callback with the player's floating-point state loaded, and reads
// the state back before this program's own state is restored: an unmasked
// exception raised by the callee would end the process here. `damage` says
// what the callee left changed, empty when it gave everything back.
struct GuestCall {
  km::test::CdeclCall call;
  std::string damage;
};

inline GuestCall CallUnder(const FloatState& state, const void* callback,
                           const std::uint32_t (&args)[4]) {
  const std::uint16_t ownControl = X87ControlWord();
  const std::uint32_t ownMxcsr = Mxcsr();
  LoadFloatState(state.x87Control, state.mxcsr);
  // As the processor reads it back (bit 6 of the x87 control word reads 1).
  const std::uint16_t playerControl = X87ControlWord();
  const std::uint32_t playerMxcsr = Mxcsr();
  GuestCall result = {km::test::CallCdecl4(callback, args), ""};
  const std::uint16_t control = X87ControlWord();
  const std::uint16_t flags = X87StatusFlags();
  const std::uint32_t mxcsr = Mxcsr();
  LoadFloatState(ownControl, ownMxcsr);
  char text[160] = "";
  if (control != playerControl || flags != 0 || mxcsr != playerMxcsr) {
    std::snprintf(text, sizeof text,
                  "x87 control 0x%04x, status flags 0x%02x, MXCSR 0x%04x after the call; "
                  "the player had 0x%04x, 0x00, 0x%04x",
                  control, flags, static_cast<unsigned>(mxcsr), playerControl,
                  static_cast<unsigned>(playerMxcsr));
  }
  result.damage = text;
  return result;
}

}  // namespace km::win32
