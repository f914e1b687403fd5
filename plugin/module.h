// SPDX-License-Identifier: MIT
// The plug-in boundary: the one export QueryModule and the descriptor it hands
// to the host player.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define KM_EXPORT  // exported by name through kaleidomist.def
#else
#define KM_EXPORT __attribute__((visibility("default")))
#endif

namespace km {

using InitCallback = std::int32_t (*)();
using RenderCallback = std::int32_t (*)(std::uint32_t* pixels, std::int32_t width,
                                        std::int32_t height, std::int32_t pitch);
using HookCallback = std::int32_t (*)();

// Read by the host, so its layout is a binary interface: on 32-bit Windows
// seven consecutive 32-bit words, 28 bytes. On 64-bit targets the same fields
// in the same order with native pointers.
struct ModuleDescriptor {
  std::uint32_t version;  // 0
  char* name;             // "Kaleidomist v0.2", zero-terminated
  std::uint32_t kind;     // 6
  InitCallback init;      // VisualInit
  RenderCallback render;  // VisualRender
  HookCallback hookA;     // VisualHookA
  HookCallback hookB;     // VisualHookB
};

#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(ModuleDescriptor) == 28);
static_assert(offsetof(ModuleDescriptor, version) == 0);
static_assert(offsetof(ModuleDescriptor, name) == 4);
static_assert(offsetof(ModuleDescriptor, kind) == 8);
static_assert(offsetof(ModuleDescriptor, init) == 12);
static_assert(offsetof(ModuleDescriptor, render) == 16);
static_assert(offsetof(ModuleDescriptor, hookA) == 20);
static_assert(offsetof(ModuleDescriptor, hookB) == 24);
#endif

inline constexpr std::uint32_t ModuleVersion = 0;
inline constexpr std::uint32_t ModuleKind = 6;
inline constexpr char ModuleName[] = "Kaleidomist v0.2";

// The two hooks: the descriptor has two callback slots beside init and render
// that the host calls whenever it likes, for its own purposes. The visual has
// nothing to do there, so each answers 1, reads no argument and changes no
// state (the next frame is the same as without the call).
std::int32_t VisualHookA();
std::int32_t VisualHookB();

}  // namespace km

// The library's only export: the address of the one descriptor, the same on
// every call. Does no work; in particular it does not initialise the scene.
extern "C" KM_EXPORT km::ModuleDescriptor* QueryModule();
