// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>

#include "scene/scene.h"
#include "scene/internal/state.h"

namespace km {
namespace {

// Checks the random generator and the scene state built on it: worked draws and their range, the
// 512-entry palette, what initialisation resets or keeps, and whether a restart repeats a run.
// Seeding feeds initialisation, whose first three draws become the angle steps, and rendering then
// advances that state. The tests share these globals, so each seeds or initialises before it
// checks, and those that move the palette cursor put it back to 0.
TEST(Random, WorkedDrawsFromSeedOne) {
  SeedRandom(1);
  const std::int32_t expected[] = {41, 18467, 6334, 26500, 19169};
  for (std::int32_t e : expected) EXPECT_EQ(NextRandom(), e);
}

TEST(Random, StateBelongsToTheThreadAndStartsAtOne) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  GTEST_SKIP() << "a WebAssembly build without threads has only the one thread";
#endif
  // Moves this thread's state away from 1 first; if the threads shared one state, the new thread
  // would continue from this seed instead of drawing 41.
  SeedRandom(987654);
  std::int32_t first = -1;
  std::thread([&] { first = NextRandom(); }).join();
  EXPECT_EQ(first, 41);  // a fresh thread draws as if seeded with 1
  SeedRandom(987654);
  const std::int32_t here = NextRandom();
  EXPECT_NE(here, 41);
}

// The upper bound matters to the angle steps: a draw is divided by 32768, so at most 32767 keeps a
// step just below 0.05.
TEST(Random, DrawsStayInRange) {
  SeedRandom(0xFFFFFFFFu);
  for (int i = 0; i < 100000; ++i) {
    const std::int32_t r = NextRandom();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
}

TEST(Palette, WorkedEntries) {
  VisualInitWithSeed(1);
  const std::pair<int, Color> entries[] = {
      {0, 0xFF3E3F},   {1, 0xFE3D40},   {2, 0xFE3C41},   {3, 0xFE3A43},
      {64, 0xD903A0},  {128, 0x7E10ED}, {192, 0x245DFA}, {256, 0x00BFBE},
      {320, 0x24FA5D}, {384, 0x7FED10}, {448, 0xD9A003}, {511, 0xFE403D},
  };
  for (const auto& [index, entry] : entries) {
    EXPECT_EQ(palette.entries[index], entry) << "palette[" << index << "]";
  }
}

TEST(Palette, ShapeOfTheWaves) {
  VisualInitWithSeed(1);
  std::set<Color> distinct;
  for (Color c : palette.entries) {
    EXPECT_EQ(c >> 24, 0u);
    distinct.insert(c);
  }
  // The set drops duplicates, so a size of 512 means that no colour occurs twice.
  EXPECT_EQ(distinct.size(), 512u);
  // Each channel is 0 over 29 entries around its trough and nowhere else;
  // no channel wrapped to 255 from a negative value.
  struct Trough { int shift, first, last; };
  // The troughs centre on entries 256 (red), 85 (green) and 427 (blue), about a third of the
  // palette apart.
  for (const Trough t : {Trough{16, 242, 270}, Trough{8, 71, 99}, Trough{0, 413, 441}}) {
    for (int i = 0; i < 512; ++i) {
      const Color channel = (palette.entries[i] >> t.shift) & 0xFF;
      // Comparing the two conditions tests both directions: zero inside the trough and nonzero
      // everywhere outside it.
      EXPECT_EQ(channel == 0, i >= t.first && i <= t.last) << "entry " << i << " shift " << t.shift;
      if (channel == 255) {
        EXPECT_TRUE(t.shift == 16 && i == 0) << "entry " << i;
      }
    }
  }
}

TEST(VisualInit, SetsTheStartingState) {
  // Every value set here differs from what initialisation writes, so the checks below can tell a
  // field that was reset from one that was left alone.
  for (std::int32_t& a : particleAlive) a = 1;
  sceneAngles[0] = sceneAngles[1] = sceneAngles[2] = 5.0;
  lightRig.lightCount = 3;
  lightRig.lights[2].intensity = 7.5;  // a light slot: kept
  lightRig.reserved = 9;
  camera = {1, 2, 3};
  paletteCursor = 123;
  particleAge[7] = 42;

  EXPECT_EQ(VisualInitWithSeed(1), 500);

  EXPECT_EQ(camera.eyeDistance, 100.0);
  EXPECT_EQ(camera.lensScale, 100.0);
  EXPECT_EQ(camera.nearLimit, 1.0);
  EXPECT_EQ(lightRig.ambientColor, 0xFFFFFFu);
  EXPECT_EQ(lightRig.ambientIntensity, 1.0);
  EXPECT_EQ(lightRig.reserved, 0);
  EXPECT_EQ(lightRig.lightCount, 0);
  EXPECT_EQ(lightRig.lights[2].intensity, 7.5);
  for (double a : sceneAngles) EXPECT_EQ(a, 0.0);
  for (std::int32_t a : particleAlive) ASSERT_EQ(a, 0);
  EXPECT_EQ(paletteCursor, 123);
  EXPECT_EQ(particleAge[7], 42);

  // The angle steps are the first three draws after seeding: 41, 18467, 6334.
  EXPECT_EQ(angleSteps[0], 41 * 0.1 / 32768 - 0.05);
  EXPECT_EQ(angleSteps[1], 18467 * 0.1 / 32768 - 0.05);
  EXPECT_EQ(angleSteps[2], 6334 * 0.1 / 32768 - 0.05);
  EXPECT_EQ(NextRandom(), 26500);  // and nothing else was drawn
  // Initialisation keeps the cursor, so the 123 would otherwise carry over into later tests.
  paletteCursor = 0;
}

// A fresh start is a fresh library's first run, even after a run that moved
// the palette cursor (which VisualInit alone keeps).
TEST(VisualRestart, RepeatsAFreshLibrarysRunWhateverRanBefore) {
  constexpr std::int32_t W = 64, H = 48;
  // All 30 frames go into one buffer, so the comparison at the end sees the picture left after the
  // last frame.
  auto firstFrames = [](std::uint32_t* pixels) {
    for (int f = 0; f < 30; ++f) VisualRender(pixels, W, H, W);
  };
  std::uint32_t fresh[W * H] = {};
  std::uint32_t again[W * H] = {};
  // Needed because VisualInitWithSeed does not touch the cursor; a value from an earlier test
  // would change the reference run.
  SetPaletteCursor(0);
  VisualInitWithSeed(20251222u);
  firstFrames(fresh);
  // Had the cursor stayed at 0, the check after the restart would pass even without a reset.
  ASSERT_NE(PaletteCursor(), 0);  // the run took colours

  EXPECT_EQ(VisualRestartWithSeed(20251222u), 500);
  EXPECT_EQ(PaletteCursor(), 0);
  firstFrames(again);
  EXPECT_EQ(std::memcmp(fresh, again, sizeof fresh), 0);
  SetPaletteCursor(0);
}

TEST(VisualRestart, PaletteCursorIsTakenModuloThePalette) {
  // Negative values wrap upwards, unlike the C++ remainder: -1 reads as 511, while 515 reads as 3.
  const struct {
    std::int32_t set, read;
  } cases[] = {{0, 0}, {511, 511}, {512, 0}, {515, 3}, {-1, 511}};
  for (const auto& c : cases) {
    SetPaletteCursor(c.set);
    EXPECT_EQ(PaletteCursor(), c.read) << "set " << c.set;
    // The stored value itself must be reduced, not just the one the getter returns.
    EXPECT_EQ(paletteCursor, c.read);
  }
  SetPaletteCursor(0);
}

TEST(VisualInit, SameSecondSameStepsAndStepRange) {
  VisualInitWithSeed(1766400000u);
  const double first[3] = {angleSteps[0], angleSteps[1], angleSteps[2]};
  VisualInitWithSeed(1766400000u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(angleSteps[k], first[k]);

  // A draw of 0 gives exactly -0.05, so the lower bound below needs no tolerance.
  EXPECT_EQ(0 * 0.1 / 32768 - 0.05, -0.05);
  for (std::uint32_t seed = 0; seed < 2000; ++seed) {
    VisualInitWithSeed(seed * 7919u);
    for (double step : angleSteps) {
      ASSERT_GE(step, -0.05);
      ASSERT_LE(step, 32767 * 0.1 / 32768 - 0.05);
    }
  }
}

TEST(VisualInit, ClockDrivenInitAnswers500) {
  EXPECT_EQ(VisualInit(), 500);
  EXPECT_EQ(VisualInit(), 500);
  EXPECT_EQ(camera.eyeDistance, 100.0);
}

}  // namespace
}  // namespace km
