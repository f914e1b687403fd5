// SPDX-License-Identifier: MIT
/// @file
/// The plug-in boundary: the one export QueryModule and the descriptor it hands
/// to the host player.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The descriptor's layout, the callbacks' types and calling convention, and
// their contracts are written once, in the C header that players build
// against; the plug-in is built against the same header.
#include "plugin/kaleidomist_plugin.h"

/// Marks the one function the plug-in exports (on Windows it is exported by
/// name through kaleidomist.def instead).
#if defined(_WIN32)
#define KM_EXPORT
#else
#define KM_EXPORT __attribute__((visibility("default")))
#endif

namespace km {

using InitCallback = KaleidomistInitFunction;      ///< see KaleidomistInitFunction
using RenderCallback = KaleidomistRenderFunction;  ///< see KaleidomistRenderFunction
using HookCallback = KaleidomistHookFunction;      ///< see KaleidomistHookFunction
using ModuleDescriptor = KaleidomistModuleDescriptor;  ///< see KaleidomistModuleDescriptor

// The layout a player reads on 32-bit Windows: seven consecutive 32-bit words,
// 28 bytes. On 64-bit targets the same fields in the same order with native
// pointers.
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

inline constexpr std::uint32_t ModuleVersion = KALEIDOMIST_MODULE_VERSION;  ///< the version word
inline constexpr std::uint32_t ModuleKind = KALEIDOMIST_MODULE_KIND;  ///< the kind word
inline constexpr char ModuleName[] = KALEIDOMIST_MODULE_NAME;  ///< the display name

/// The two hooks: the descriptor has two callback slots beside init and render
/// that the host calls whenever it likes, for its own purposes. The visual has
/// nothing to do there, so each answers 1, reads no argument and changes no
/// state (the next frame is the same as without the call).
///@{
std::int32_t VisualHookA();
std::int32_t VisualHookB();
///@}

}  // namespace km

/// The library's only export: the address of the one descriptor, the same on
/// every call. Does no work; in particular it does not initialise the scene.
extern "C" KM_EXPORT km::ModuleDescriptor* KALEIDOMIST_CDECL QueryModule();
static_assert(std::is_same_v<decltype(&QueryModule), KaleidomistQueryFunction>,
              "the export has the type players call it through");
