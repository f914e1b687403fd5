// SPDX-License-Identifier: MIT
// A host that resizes its frame buffer every few frames: the built plug-in is
// loaded with dlopen and driven through QueryModule and its descriptor alone,
// across sizes a player may pass when its window changes: 0 x 0 (also with no
// buffer at all), 1 x 1, very wide 16384 x 1, very tall 1 x 16384, empty
// rows and columns, and odd pitches. Every buffer holds exactly height rows of
// pitch words between guard words; no frame may fault, write a guard or
// padding word, or touch the last column or row (the visual draws glow discs
// only, which never reach them).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "plugin/module.h"
#include "tests/support/guarded_surface.h"

namespace {

using QueryFn = km::ModuleDescriptor* (*)();

struct Size {
  std::int32_t width, height, pitch;
};

constexpr Size Sizes[] = {
    {64, 48, 64},     {0, 0, 0},  {1, 1, 1},     {16384, 1, 16384}, {1, 16384, 1},
    {1, 16384, 3},    {33, 17, 37}, {2, 2, 5},   {0, 40, 0},        {40, 0, 40},
    {320, 240, 321},  {3, 1, 3},  {16384, 2, 16391}, {17, 33, 17},  {5, 300, 9},
};

TEST(ResizingHost, EveryFewFramesANewSizeWithoutAFault) {
  void* handle = dlopen(KM_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  const auto query = reinterpret_cast<QueryFn>(dlsym(handle, "QueryModule"));
  ASSERT_NE(query, nullptr);
  km::ModuleDescriptor* module = query();
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(module->init(), 500);

  // Near the steady state of about 276 live particles first, so that every
  // size sees a full fountain, including discs near the camera.
  {
    km::test::GuardedSurface warm(64, 48);
    for (int frame = 0; frame < 300; ++frame) {
      const km::Surface* s = warm.Get();
      ASSERT_EQ(module->render(s->pixels, s->width, s->height, s->pitch), 1);
    }
    ASSERT_EQ(warm.GuardDamage(), "");
  }

  constexpr int FramesPerSize = 3;
  for (int round = 0; round < 8; ++round) {
    for (const Size& size : Sizes) {
      km::test::GuardedSurface buffer(size.width, size.height, size.pitch, 0x00102030u);
      const std::vector<std::uint32_t> before = buffer.Pixels();
      for (int frame = 0; frame < FramesPerSize; ++frame) {
        const km::Surface* s = buffer.Get();
        ASSERT_EQ(module->render(s->pixels, s->width, s->height, s->pitch), 1)
            << size.width << " x " << size.height << " pitch " << size.pitch;
        ASSERT_EQ(buffer.GuardDamage(), "")
            << size.width << " x " << size.height << " pitch " << size.pitch;
      }
      for (std::int32_t y = 0; y < size.height; ++y) {
        for (std::int32_t x = 0; x < size.width; ++x) {
          if (x != size.width - 1 && y != size.height - 1) continue;
          ASSERT_EQ(buffer.At(x, y),
                    before[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) +
                           static_cast<std::size_t>(x)])
              << "pixel (" << x << ", " << y << ") of " << size.width << " x " << size.height;
        }
      }
    }
    // A host with no window at all may hand over no buffer.
    ASSERT_EQ(module->render(nullptr, 0, 0, 0), 1);
    EXPECT_EQ(module->hookA(), 1);
    EXPECT_EQ(module->hookB(), 1);
  }
  dlclose(handle);
}

}  // namespace
