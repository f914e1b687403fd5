// SPDX-License-Identifier: MIT
// A long run of the visual: 200,000 frames on a small surface with an odd
// pitch. Every frame the live count is recorded and the three angles must
// advance by their steps; every few hundred frames the surface is refilled
// with a pattern and the frame must change it only inside the glow discs of
// that frame's visible particles, and must change it somewhere. At the end
// the live count must have stayed around its steady state of about 276.
//
// Under AddressSanitizer (the debug preset) the run is 20,000 frames, which
// still passes the steady state many times over; KM_SOAK_FRAMES sets any
// other length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "scene/scene.h"
#include "scene/internal/state.h"
#include "tests/support/guarded_surface.h"
#include "tests/support/live_count.h"

#if defined(__SANITIZE_ADDRESS__)
#define KM_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KM_SOAK_SANITIZED 1
#endif
#endif

namespace km {
namespace {

using test::GuardedSurface;
using test::LiveCount;

std::int64_t SoakFrames() {
  if (const char* env = std::getenv("KM_SOAK_FRAMES")) {
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::atoll(env)));
  }
#if defined(KM_SOAK_SANITIZED)
  return 20000;
#else
  return 200000;
#endif
}

// A background that differs from pixel to pixel, with top bytes 0x00 and
// 0x80 and channels well below saturation, so that every disc pixel changes.
void FillPattern(GuardedSurface& s) {
  for (std::int32_t y = 0; y < s.Height(); ++y) {
    for (std::int32_t x = 0; x < s.Width(); ++x) {
      const auto v = static_cast<std::uint32_t>(x * 5 + y * 11);
      s.At(x, y) = ((v & 1u) << 31) | ((v & 0x3Fu) << 16) | ((v * 3u & 0x3Fu) << 8) | 0x20u;
    }
  }
}

// The pixels that the frame's glow discs may write: for each visible point of
// the draw list, the pixels of its clipped box that lie strictly inside its
// radius, as a disc weighs them.
std::vector<bool> DiscCoverage(std::int32_t count, std::int32_t width, std::int32_t height) {
  std::vector<bool> covered(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const double hw = width / 2.0;
  const double hh = height / 2.0;
  for (std::int32_t i = 0; i < count; ++i) {
    const ScreenPoint& p = screenPoints[drawList[i].pointA];
    if (drawList[i].shape != ShapeGlowDisc || p.hidden != 0) continue;
    const double cx = p.x * hw + hw;
    const double cy = p.y * hw + hh;
    const double r = 2.0 * p.scale;
    const double x0 = std::max(0.0, std::floor(cx - r));
    const double y0 = std::max(0.0, std::floor(cy - r));
    const double x1 = std::min<double>(width - 1, std::ceil(cx + r) + 1.0);
    const double y1 = std::min<double>(height - 1, std::ceil(cy + r) + 1.0);
    for (double y = y0; y < y1; ++y) {
      for (double x = x0; x < x1; ++x) {
        const double dx = x - cx;
        const double dy = y - cy;
        if (1.0 - std::sqrt(dx * dx + dy * dy) / r > 0.0) {
          covered[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)] = true;
        }
      }
    }
  }
  return covered;
}

TEST(Soak, TheVisualKeepsRunningForHundredsOfThousandsOfFrames) {
  const std::int64_t frames = SoakFrames();
  constexpr std::int32_t Width = 48, Height = 36, Pitch = 53;
  constexpr std::int64_t WarmUp = 1000;  // births balance deaths well before this
  constexpr std::int64_t CheckEvery = 97;

  VisualInitWithSeed(1);
  for (double step : angleSteps) ASSERT_NE(step, 0.0);  // every angle moves
  GuardedSurface surface(Width, Height, Pitch);
  FillPattern(surface);

  std::int64_t liveSum = 0, liveFrames = 0;
  std::int32_t liveMin = MaxParticles, liveMax = 0;
  std::int64_t checkedFrames = 0;
  for (std::int64_t frame = 0; frame < frames; ++frame) {
    const std::int32_t live = LiveCount();
    if (frame >= WarmUp) {
      liveSum += live;
      ++liveFrames;
      liveMin = std::min(liveMin, live);
      liveMax = std::max(liveMax, live);
    }

    const bool check = frame % CheckEvery == 0;
    std::vector<std::uint32_t> before;
    if (check) {
      FillPattern(surface);
      before = surface.Pixels();
    }
    const double angles[3] = {sceneAngles[0], sceneAngles[1], sceneAngles[2]};
    const Surface* s = surface.Get();
    ASSERT_EQ(VisualRender(s->pixels, s->width, s->height, s->pitch), 1) << "frame " << frame;
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(sceneAngles[k], angles[k] + angleSteps[k]) << "angle " << k << ", frame " << frame;
    }
    if (!check) continue;

    ++checkedFrames;
    ASSERT_EQ(surface.GuardDamage(), "") << "frame " << frame;
    const std::vector<bool> covered = DiscCoverage(live, Width, Height);
    const std::vector<std::uint32_t> after = surface.Pixels();
    std::int64_t changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (after[i] == before[i]) continue;
      ++changed;
      ASSERT_TRUE(covered[i]) << "frame " << frame << ": pixel (" << i % Width << ", "
                              << i / Width << ") changed outside every glow disc";
    }
    if (frame >= WarmUp) {
      ASSERT_GT(changed, 0) << "frame " << frame << " drew nothing";
    }
  }

  if (liveFrames > 0) {
    const double mean = static_cast<double>(liveSum) / static_cast<double>(liveFrames);
    // 500 slots, each live for 101 frames and free for 81.92 on average.
    EXPECT_NEAR(mean, 276.0, 5.0);
    EXPECT_GE(liveMin, 200);
    EXPECT_LE(liveMax, 350);
  }
  EXPECT_GT(checkedFrames, frames / CheckEvery - 1);
}

}  // namespace
}  // namespace km
