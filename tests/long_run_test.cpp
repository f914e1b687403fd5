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
#include "scene/state.h"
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
  constexpr std::int32_t kWidth = 64, kHeight = 48, kPitch = 67;
  constexpr Checkpoint kCheckpoints[] = {{20000, 0x4f30f881f42ea976ull},
                                         {100000, 0x1961d33bd66cf829ull}};
#if defined(KM_LONG_RUN_SANITIZED)
  constexpr std::size_t kUsed = 1;
#else
  constexpr std::size_t kUsed = 2;
#endif

  const std::int32_t cursor = paletteCursor;
  paletteCursor = 0;
  VisualInitWithSeed(20251222u);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kHeight) * kPitch, 0u);
  std::uint64_t fold = golden::FrameHashStart;
  std::size_t next = 0;
  for (std::int32_t frame = 1; next < kUsed; ++frame) {
    for (std::int32_t y = 0; y < kHeight; ++y) {
      for (std::int32_t x = 0; x < kWidth; ++x)
        pixels[static_cast<std::size_t>(y * kPitch + x)] = 0u;
    }
    ASSERT_EQ(VisualRender(pixels.data(), kWidth, kHeight, kPitch), 1);
    fold =
        (fold ^ golden::FrameHash(pixels.data(), kWidth, kHeight, kPitch)) * golden::FrameHashPrime;
    if (frame == kCheckpoints[next].frame) {
      EXPECT_EQ(fold, kCheckpoints[next].fold)
          << std::hex << "after frame " << std::dec << frame << ": 0x" << std::hex << fold;
      ++next;
    }
  }
  paletteCursor = cursor;
}

}  // namespace
}  // namespace km
