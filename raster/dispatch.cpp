// SPDX-License-Identifier: MIT
// The one place where FillGlowDisc's path is chosen, from the table of paths
// in glow_disc_paths.h.
//
// Nothing runs at load: the choice is made when the first disc is drawn, by
// reading the processor's feature flags, and kept in an atomic pointer that
// is constant-initialised to null. Two threads drawing their first discs at
// once both work out the same path, and only one of them stores it.
#include <atomic>

#include "raster/internal/glow_disc_paths.h"
#include "raster/raster.h"

#if KM_GLOW_DISC_X86
#include <cpuid.h>
#endif

namespace km {
namespace internal {
namespace {

constinit std::atomic<FillGlowDiscFn> chosenPath{nullptr};

bool Available(const GlowDiscPathRow* row) { return row != nullptr && row->runsHere(); }

// The first disc's choice, out of line: inlined, its calls made every disc
// drawn save and restore six registers around the one load the choice made
// needs.
[[gnu::noinline, gnu::cold]] FillGlowDiscFn ChooseAutomatically() {
  FillGlowDiscFn expected = nullptr;
  const FillGlowDiscFn fill = FindGlowDiscPath(WidestGlowDiscPath())->fill;
  // A path forced meanwhile wins over the automatic choice.
  if (!chosenPath.compare_exchange_strong(expected, fill, std::memory_order_acq_rel))
    return expected;
  return fill;
}

FillGlowDiscFn ChosenPath() {
  const FillGlowDiscFn fill = chosenPath.load(std::memory_order_acquire);
  if (fill != nullptr) [[likely]] return fill;
  return ChooseAutomatically();
}

}  // namespace

bool RunsEverywhere() { return true; }

// AVX2 code needs the instructions (CPUID leaf 7, EBX bit 5, and AVX itself)
// and an operating system that saves the 256-bit registers across context
// switches: OSXSAVE set, and XCR0 enabling both the SSE and the AVX state
// (bits 1 and 2). The flags are read here rather than through
// __builtin_cpu_supports, whose data libgcc fills in from a static
// constructor: linked into the plug-in, that would be code run at load.
bool ProcessorRunsAvx2() {
#if KM_GLOW_DISC_X86
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, eax, ebx, ecx, edx);
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  unsigned xcr0 = 0;
  unsigned xcr0High = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0u));
  static_cast<void>(xcr0High);
  if ((xcr0 & 6u) != 6u) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & bit_AVX2) != 0;
#else
  return false;
#endif
}

// AVX-512 code (the foundation, AVX-512F: CPUID leaf 7, EBX bit 16, and the
// byte and word operations, AVX-512BW: bit 30) needs
// what AVX2 code needs and a system that also saves the mask registers and
// the 512-bit registers: XCR0 bits 5, 6 and 7.
bool ProcessorRunsAvx512() {
#if KM_GLOW_DISC_X86
  if (!ProcessorRunsAvx2()) return false;
  unsigned xcr0 = 0;
  unsigned xcr0High = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0u));
  static_cast<void>(xcr0High);
  if ((xcr0 & 0xE6u) != 0xE6u) return false;
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & bit_AVX512F) != 0 && (ebx & bit_AVX512BW) != 0;
#else
  return false;
#endif
}

const GlowDiscPathRow* FindGlowDiscPath(GlowDiscPath path) {
  for (const GlowDiscPathRow& row : GlowDiscPathTable) {
    if (row.path == path) return &row;
  }
  return nullptr;
}

GlowDiscPaths AvailableGlowDiscPaths() {
  GlowDiscPaths available = {{}, 0};
  for (const GlowDiscPathRow& row : GlowDiscPathTable) {
    if (row.runsHere()) available.paths[available.count++] = row.path;
  }
  return available;
}

GlowDiscPath WidestGlowDiscPath() {
  GlowDiscPath widest = GlowDiscPath::Literal;
  for (const GlowDiscPathRow& row : GlowDiscPathTable) {
    if (row.automatic && row.runsHere()) widest = row.path;
  }
  return widest;
}

bool SetGlowDiscPath(GlowDiscPath path) {
  const GlowDiscPathRow* row = FindGlowDiscPath(path);
  if (!Available(row)) return false;
  chosenPath.store(row->fill, std::memory_order_release);
  return true;
}

void ResetGlowDiscPath() { chosenPath.store(nullptr, std::memory_order_release); }

GlowDiscPath CurrentGlowDiscPath() {
  const FillGlowDiscFn fill = ChosenPath();
  for (const GlowDiscPathRow& row : GlowDiscPathTable) {
    if (row.fill == fill) return row.path;
  }
  return GlowDiscPath::Literal;
}

const char* GlowDiscPathName(GlowDiscPath path) {
  const GlowDiscPathRow* row = FindGlowDiscPath(path);
  return row != nullptr ? row->name : "unknown";
}

}  // namespace internal

void FillGlowDisc(double cx, double cy, double radius, BlendMode mode, Color color,
                  std::int32_t intensity, Surface* s) {
  internal::ChosenPath()(cx, cy, radius, mode, color, intensity, s);
}

}  // namespace km
