// SPDX-License-Identifier: MIT
// Every frame of a long run, folded into one checksum and compared with the
// recorded one: the same 100,000 frames, bit for bit, on every build (native,
// 32-bit Windows, WebAssembly). One frame's checksum alone would miss a
// difference that had come and gone with the particles' 100-frame lives; the
// fold misses none. Under AddressSanitizer the run stops at the first
// checkpoint.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scene/scene.h"
#include "scene/internal/state.h"
#include "tests/support/frame_goldens.h"

#if defined(__SANITIZE_ADDRESS__)
#define KM_LONG_RUN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KM_LONG_RUN_SANITIZED 1
#endif
#endif

namespace km {
namespace {

struct Checkpoint {
  std::int32_t frame;
  std::uint64_t fold;
};

TEST(LongRun, EveryFrameOfAHundredThousandMatchesTheRecording) {
  constexpr std::int32_t Width = 64, Height = 48, Pitch = 67;
  constexpr Checkpoint Checkpoints[] = {{20000, 0x4f30f881f42ea976ull},
                                         {100000, 0x1961d33bd66cf829ull}};
#if defined(KM_LONG_RUN_SANITIZED)
  constexpr std::size_t Used = 1;
#else
  constexpr std::size_t Used = 2;
#endif

  const std::int32_t cursor = paletteCursor;
  paletteCursor = 0;
  VisualInitWithSeed(20251222u);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(Height) * Pitch, 0u);
  std::uint64_t fold = FrameHashStart;
  std::size_t next = 0;
  for (std::int32_t frame = 1; next < Used; ++frame) {
    for (std::int32_t y = 0; y < Height; ++y) {
      for (std::int32_t x = 0; x < Width; ++x)
        pixels[static_cast<std::size_t>(y * Pitch + x)] = 0u;
    }
    ASSERT_EQ(VisualRender(pixels.data(), Width, Height, Pitch), 1);
    fold =
        (fold ^ FrameHash(pixels.data(), Width, Height, Pitch)) * FrameHashPrime;
    if (frame == Checkpoints[next].frame) {
      EXPECT_EQ(fold, Checkpoints[next].fold)
          << std::hex << "after frame " << std::dec << frame << ": 0x" << std::hex << fold;
      ++next;
    }
  }
  paletteCursor = cursor;
}

}  // namespace
}  // namespace km
