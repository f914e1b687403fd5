// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "plugin/module.h"
#include "scene/scene.h"
#include "scene/internal/state.h"
#include "tests/support/frame_goldens.h"
#include "tests/support/golden_pictures.h"
#include "tests/support/guarded_surface.h"
#include "tests/support/live_count.h"
#include "tests/support/png_dump.h"

namespace km {
namespace {

using test::GuardedSurface;
using test::LiveCount;

std::int32_t Render(GuardedSurface& s) {
  const Surface* g = s.Get();
  return VisualRender(g->pixels, g->width, g->height, g->pitch);
}

// The position of slot i in this frame's packed tables: the number of live
// slots before it.
std::int32_t PackedIndex(std::int32_t slot) {
  std::int32_t j = 0;
  for (std::int32_t i = 0; i < slot; ++i) j += particleAlive[i] != 0 ? 1 : 0;
  return j;
}

bool SameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A background that differs from pixel to pixel, with top bytes of 0x00 and
// 0x80, so that any stray write shows.
void FillPattern(GuardedSurface& s) {
  for (std::int32_t y = 0; y < s.Height(); ++y) {
    for (std::int32_t x = 0; x < s.Width(); ++x) {
      const std::uint32_t v = static_cast<std::uint32_t>(x * 7 + y * 13);
      s.At(x, y) = ((v & 1u) << 31) | ((v * 3u & 0x7Fu) << 16) | ((v & 0x7Fu) << 8) | 0x40u;
    }
  }
}

// A seed whose first two draws are `first` and `second` (any second when
// negative). A draw is bits 16 to 30 of the state after one step, so the
// state is chosen first and stepped back by the multiplier's inverse.
std::uint32_t SeedDrawing(std::int32_t first, std::int32_t second) {
  std::uint32_t inverse = 214013u;  // Newton's iteration for the inverse mod 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
  for (std::uint32_t high = 0; high < 2; ++high) {
    for (std::uint32_t low = 0; low < 65536u; ++low) {
      const std::uint32_t state = high << 31 | static_cast<std::uint32_t>(first) << 16 | low;
      const std::uint32_t after = state * 214013u + 2531011u;
      if (second < 0 || static_cast<std::int32_t>((after >> 16) & 0x7FFFu) == second) {
        return (state - 2531011u) * inverse;
      }
    }
  }
  ADD_FAILURE() << "no state draws " << first << ", " << second;
  return 0;
}

TEST(VisualRender, BirthThresholdAndVelocityDraws) {
  GuardedSurface s(16, 12);
  struct Case {
    std::int32_t draw, velocityDraw;
    bool born;
    double velocityX;
  };
  const Case cases[] = {
      {399, 0, true, -1.0},
      {399, 32767, true, 0.99993896484375},
      {0, 16384, true, 0.0},
      {400, -1, false, 0.0},
      {32767, -1, false, 0.0},
  };
  for (const Case& c : cases) {
    VisualInitWithSeed(1);
    SeedRandom(SeedDrawing(c.draw, c.velocityDraw));
    const std::int32_t cursor = paletteCursor;
    ASSERT_EQ(Render(s), 1);
    EXPECT_EQ(particleAlive[0], c.born ? 1 : 0) << c.draw;
    if (!c.born) continue;
    EXPECT_EQ(particleVelocity[0].x, c.velocityX) << c.velocityDraw;
    EXPECT_EQ(particleAge[0], 0);
    EXPECT_EQ(particleShape[0], ShapeGlowDisc);
    EXPECT_EQ(particles[0].color, palette.entries[cursor]);
    EXPECT_TRUE(SameBits(particles[0].position, {0, 0, 0}));
  }
}

// The gather and the update of one frame against the rule applied slot by
// slot, from a state no steady run reaches: live and free slots in runs and
// alone, every age around the end of life and beyond it, live flags other
// than 1, and positions and velocities with signed zeros, NaN and infinities.
// Every table must come out bit for bit as the rule leaves it, with the same
// generator state after the frame.
TEST(VisualRender, GatherAndUpdateFollowTheRuleSlotBySlot) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  const std::int32_t ages[] = {0, 1, 98, 99, 100, 101, 250, -3, INT32_MIN, INT32_MAX};
  const double values[] = {0.0, -0.0, 0.5, -1.0, 0.99993896484375, 1e308, -Inf, NaN, 5e-324};
  const std::int32_t flags[] = {1, 0, 0, 1, 1, 1, 0, 2, 1, 0, 0, 0, -1, 1};
  // Births often enough to see several per frame: the seeds' draws fall
  // below the threshold about once in 82.
  for (const std::uint32_t seed : {3u, 1766400000u, 0xDEADBEEFu}) {
    VisualInitWithSeed(seed);
    std::uint32_t mix = seed;
    const auto next = [&mix] { return mix = mix * 1664525u + 1013904223u; };
    for (std::int32_t i = 0; i < MaxParticles; ++i) {
      particleAlive[i] =
          flags[(static_cast<std::uint32_t>(i) * 7u + next() % 3u) % std::size(flags)];
      particleAge[i] = ages[next() % std::size(ages)];
      particles[i].position = {values[next() % std::size(values)],
                               values[next() % std::size(values)],
                               values[next() % std::size(values)]};
      particles[i].color = next();
      particleVelocity[i] = {values[next() % std::size(values)],
                             values[next() % std::size(values)],
                             values[next() % std::size(values)]};
      particleShape[i] = static_cast<std::int32_t>(next() % 3) - 4;  // -4 .. -2: no disc
    }
    for (DrawItem& item : drawList) item = {-7, -7, -7};
    const DrawItem untouched = {-7, -7, -7};
    paletteCursor = 509;
    const std::uint32_t state = next();

    // The rule, slot by slot, on copies of the tables.
    Particle wantParticles[MaxParticles];
    Vec3 wantVelocity[MaxParticles];
    std::int32_t wantAge[MaxParticles], wantAlive[MaxParticles], wantShape[MaxParticles];
    std::copy(particles, particles + MaxParticles, wantParticles);
    std::copy(particleVelocity, particleVelocity + MaxParticles, wantVelocity);
    std::copy(particleAge, particleAge + MaxParticles, wantAge);
    std::copy(particleAlive, particleAlive + MaxParticles, wantAlive);
    std::copy(particleShape, particleShape + MaxParticles, wantShape);
    DrawItem wantItems[MaxParticles];
    std::int32_t live = 0;
    for (std::int32_t i = 0; i < MaxParticles; ++i) {
      if (wantAlive[i] == 0) continue;
      wantItems[live] = {live, live, wantShape[i]};
      ++live;
    }
    std::uint32_t random = state;
    const auto draw = [&random] {
      random = random * 214013u + 2531011u;
      return static_cast<std::int32_t>((random >> 16) & 0x7FFFu);
    };
    std::int32_t cursor = paletteCursor;
    std::int32_t births = 0;
    for (std::int32_t i = 0; i < MaxParticles; ++i) {
      if (wantAlive[i] == 0) {
        if (draw() >= SpawnThreshold) continue;
        ++births;
        wantParticles[i].position = {0.0, 0.0, 0.0};
        wantParticles[i].color = palette.entries[cursor];
        cursor = (cursor + 1) & (PaletteSize - 1);
        const double vx = draw() * 2.0 / 32768.0 - 1.0;
        const double vy = draw() * 2.0 / 32768.0 - 1.0;
        const double vz = draw() * 2.0 / 32768.0 - 1.0;
        wantVelocity[i] = {vx, vy, vz};
        wantShape[i] = ShapeGlowDisc;
        wantAlive[i] = 1;
        wantAge[i] = 0;
      } else if (wantAge[i] >= ParticleLife) {
        wantAlive[i] = 0;
      } else {
        Vec3& q = wantParticles[i].position;
        const Vec3& v = wantVelocity[i];
        q = {q.x + v.x, q.y + v.y, q.z + v.z};
        wantAge[i] = wantAge[i] + 1;
      }
    }

    SeedRandom(state);
    GuardedSurface s(16, 12);
    ASSERT_EQ(Render(s), 1);
    EXPECT_GT(births, 0) << seed;
    for (std::int32_t i = 0; i < MaxParticles; ++i) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", slot " << i);
      ASSERT_TRUE(SameBits(particles[i].position, wantParticles[i].position));
      ASSERT_EQ(particles[i].color, wantParticles[i].color);
      ASSERT_TRUE(SameBits(particleVelocity[i], wantVelocity[i]));
      ASSERT_EQ(particleAge[i], wantAge[i]);
      ASSERT_EQ(particleAlive[i], wantAlive[i]);
      ASSERT_EQ(particleShape[i], wantShape[i]);
    }
    EXPECT_EQ(paletteCursor, cursor);
    for (std::int32_t j = 0; j < MaxParticles; ++j) {
      const DrawItem& want = j < live ? wantItems[j] : untouched;
      ASSERT_EQ(std::memcmp(&drawList[j], &want, sizeof want), 0)
          << "seed " << seed << ", item " << j;
    }
    // The same generator state: the next draws agree.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(NextRandom(), draw()) << seed;
    EXPECT_EQ(s.GuardDamage(), "");
  }
}

TEST(VisualRender, FirstFrameAfterInitDrawsNothing) {
  for (std::uint32_t seed : {7u, 1766400000u}) {
    VisualInitWithSeed(seed);
    GuardedSurface s(97, 61, 101);
    FillPattern(s);
    const std::vector<std::uint32_t> before = s.Pixels();
    EXPECT_EQ(Render(s), 1);
    EXPECT_EQ(s.Pixels(), before);
    EXPECT_EQ(s.GuardDamage(), "");
    // The update and the advance still ran.
    EXPECT_GT(LiveCount(), 0) << seed;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(sceneAngles[k], 0.0 + angleSteps[k]);
  }
}

TEST(VisualRender, LifeOfAParticle) {
  VisualInitWithSeed(99u);
  GuardedSurface s(64, 48, 70, 0xFF101010u);
  ASSERT_EQ(Render(s), 1);  // frame N = 1: births in the update stage
  std::int32_t slot = -1;
  for (std::int32_t i = 0; i < MaxParticles && slot < 0; ++i) {
    if (particleAlive[i]) slot = i;
  }
  ASSERT_GE(slot, 0);
  EXPECT_EQ(particleAge[slot], 0);
  const Vec3 v = particleVelocity[slot];

  Vec3 expected = {0, 0, 0};  // k - 1 additions of v
  int drawn = 0;
  for (int k = 1; k <= 101; ++k) {
    ASSERT_EQ(particleAlive[slot], 1) << "frame N + " << k;
    ASSERT_EQ(particleAge[slot], k - 1);
    ASSERT_TRUE(SameBits(particles[slot].position, expected)) << "frame N + " << k;
    const std::int32_t j = PackedIndex(slot);
    const double angles[3] = {sceneAngles[0], sceneAngles[1], sceneAngles[2]};
    s.Fill(0xFF101010u);

    ASSERT_EQ(Render(s), 1);
    Vec3 rotated = expected;
    RotateVector(&rotated, angles[0], angles[1], angles[2]);
    EXPECT_TRUE(SameBits(frameParticles[j].position, rotated)) << "frame N + " << k;
    EXPECT_EQ(drawList[j].pointA, j);
    EXPECT_EQ(drawList[j].pointB, j);
    EXPECT_EQ(drawList[j].shape, ShapeGlowDisc);
    if (screenPoints[j].hidden == 0) ++drawn;
    if (k == 1) {
      // Drawn at the centre of the surface with radius 2.
      EXPECT_EQ(screenPoints[j].hidden, 0);
      EXPECT_EQ(screenPoints[j].x, 0.0);
      EXPECT_EQ(screenPoints[j].y, 0.0);
      EXPECT_EQ(screenPoints[j].scale, 1.0);
      EXPECT_NE(s.At(32, 24), 0xFF101010u);
    }
    if (k <= 100) expected = {expected.x + v.x, expected.y + v.y, expected.z + v.z};
  }
  // Frame N + 101 drew it at 100 v and freed it: never drawn at age 101.
  EXPECT_EQ(particleAlive[slot], 0);
  EXPECT_EQ(drawn, 101);  // this particle stays in front of the near limit
  // Frame N + 102 is the first chance of rebirth, at the centre with age 0.
  ASSERT_EQ(Render(s), 1);
  if (particleAlive[slot]) {
    EXPECT_EQ(particleAge[slot], 0);
    EXPECT_TRUE(SameBits(particles[slot].position, {0, 0, 0}));
  }
  EXPECT_EQ(s.GuardDamage(), "");
}

TEST(VisualRender, AnglesAdvanceAfterDrawing) {
  VisualInitWithSeed(5150u);
  GuardedSurface s(48, 36);
  for (int frame = 0; frame < 30; ++frame) ASSERT_EQ(Render(s), 1);
  // Each frame turns the stored, unrotated positions by the angles reached
  // after the frames before it, then advances the angles.
  for (int frame = 0; frame < 3; ++frame) {
    const double angles[3] = {sceneAngles[0], sceneAngles[1], sceneAngles[2]};
    std::vector<Vec3> stored;
    for (std::int32_t i = 0; i < MaxParticles; ++i) {
      if (particleAlive[i]) stored.push_back(particles[i].position);
    }
    ASSERT_FALSE(stored.empty());
    ASSERT_EQ(Render(s), 1);
    for (std::size_t j = 0; j < stored.size(); ++j) {
      Vec3 r = stored[j];
      RotateVector(&r, angles[0], angles[1], angles[2]);
      ASSERT_TRUE(SameBits(frameParticles[j].position, r)) << j;
      // The normal is never copied and stays zero (a sign of zero may flip).
      const Vec3& n = frameParticles[j].normal;
      ASSERT_TRUE(n.x == 0 && n.y == 0 && n.z == 0) << j;
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(sceneAngles[k], angles[k] + angleSteps[k]);
  }
  EXPECT_EQ(s.GuardDamage(), "");
}

TEST(VisualRender, DepthFade) {
  // One particle on the axis of view at rotated depth z (the angles are 0
  // right after VisualInit). Weight z + 110, not clamped; a point with depth
  // z + 100 below the near limit 1 is hidden, which covers every negative
  // weight and z = -110 itself.
  struct Case {
    double z;
    Color faded;    // frameParticles colour after the fade
    std::int32_t hidden;
    Color lit;      // screen point colour (when visible)
  };
  const Color c = 0x3E3F40u;
  const Case cases[] = {
      {-110.0, 0xFF3E3F40u, 1, 0},  // weight 0: keeps its colour, but hidden
      {-111.0, ColorLerp(0, c, -1), 1, 0},
      {-150.5, ColorLerp(0, c, -40), 1, 0},
      {-99.5, ColorLerp(0, c, 10), 1, 0},
      {-99.0, 0xFF3B3C3Du, 0, 0x3A3B3Cu},         // depth 1, weight 11: the nearest drawn
      {0.0, 0xFF232324u, 0, 0x222223u},           // 146 / 256 of each channel
      {146.0, 0xFF000000u, 0, 0x000000u},         // weight 256: black
      {147.0, 0xFFFFFFFFu, 0, 0xFEFEFEu},         // weight 257 wraps every channel to 255
      {146.9, 0xFF000000u, 0, 0x000000u},         // truncated toward zero: 256
  };
  for (const Case& t : cases) {
    VisualInitWithSeed(3u);
    particleAlive[0] = 1;
    particleAge[0] = 0;
    particles[0].position = {0, 0, t.z};
    particles[0].color = c;
    particleVelocity[0] = {0, 0, 0};
    particleShape[0] = ShapeGlowDisc;
    screenPoints[0] = {0.25, 0.25, 9, 0, 0x123456u};  // what a hidden point keeps

    GuardedSurface s(64, 48, 70, 0x00080808u);
    ASSERT_EQ(Render(s), 1);
    EXPECT_EQ(frameParticles[0].color, t.faded) << t.z;
    EXPECT_EQ(screenPoints[0].hidden, t.hidden) << t.z;
    if (t.hidden) {
      EXPECT_EQ(screenPoints[0].color, 0x123456u);
      EXPECT_EQ(s.Pixels(), GuardedSurface(64, 48, 70, 0x00080808u).Pixels()) << t.z;
    } else {
      EXPECT_EQ(screenPoints[0].color, t.lit) << t.z;
      // The centre pixel is covered: its top byte becomes 0xFF even for black.
      EXPECT_EQ(s.At(32, 24) >> 24, 0xFFu) << t.z;
    }
    EXPECT_EQ(s.GuardDamage(), "");
  }
}

TEST(VisualRender, SecondInitFreesEverythingAndKeepsThePaletteCursor) {
  VisualInitWithSeed(77u);
  paletteCursor = 500;
  GuardedSurface s(40, 30, 44, 0xFF204060u);
  for (int frame = 0; frame < 40; ++frame) ASSERT_EQ(Render(s), 1);
  ASSERT_GT(LiveCount(), 10);
  const std::int32_t cursor = paletteCursor;
  ASSERT_LT(cursor, 500);  // wrapped past 511

  EXPECT_EQ(VisualInitWithSeed(78u), 500);
  EXPECT_EQ(LiveCount(), 0);
  EXPECT_EQ(paletteCursor, cursor);
  s.Fill(0xFF204060u);
  const std::vector<std::uint32_t> before = s.Pixels();
  ASSERT_EQ(Render(s), 1);
  EXPECT_EQ(s.Pixels(), before);  // nothing alive, nothing drawn
  // The newborns continue the palette where the previous run left it.
  std::int32_t next = cursor;
  for (std::int32_t i = 0; i < MaxParticles; ++i) {
    if (!particleAlive[i]) continue;
    EXPECT_EQ(particles[i].color, palette.entries[next]) << i;
    next = (next + 1) & 0x1FF;
  }
  EXPECT_NE(next, cursor);
  EXPECT_EQ(paletteCursor, next);
  EXPECT_EQ(s.GuardDamage(), "");
}

TEST(VisualRender, HooksLeaveTheNextFrameAsItWas) {
  const ModuleDescriptor* d = QueryModule();
  std::vector<std::uint64_t> hashes[2];
  std::int32_t draws[2];
  for (int withHooks = 0; withHooks < 2; ++withHooks) {
    VisualInitWithSeed(2024u);
    paletteCursor = 0;
    GuardedSurface s(80, 60, 83);
    for (int frame = 0; frame < 60; ++frame) {
      if (withHooks) {
        EXPECT_EQ(d->hookA(), 1);
        EXPECT_EQ(d->hookB(), 1);
        EXPECT_EQ(VisualHookB(), 1);
      }
      FillPattern(s);
      const Surface* g = s.Get();
      ASSERT_EQ(d->render(g->pixels, g->width, g->height, g->pitch), 1);
      hashes[withHooks].push_back(test::PixelHash(g));
    }
    draws[withHooks] = NextRandom();
    EXPECT_EQ(s.GuardDamage(), "");
  }
  EXPECT_EQ(hashes[0], hashes[1]);
  EXPECT_EQ(draws[0], draws[1]);
}

TEST(VisualRender, PixelsOutsideEveryDiscAreLeftAsPassed) {
  VisualInitWithSeed(31337u);
  GuardedSurface s(203, 150, 211);  // pitch larger than the width
  const double hw = 203 / 2.0;
  const double hh = 150 / 2.0;
  int framesDrawn = 0;
  for (int frame = 1; frame <= 150; ++frame) {
    FillPattern(s);
    const std::vector<std::uint32_t> before = s.Pixels();
    const std::int32_t n = LiveCount();  // the items this frame draws
    ASSERT_EQ(Render(s), 1);

    // Mark the pixels inside each drawn disc, from the frame's own tables.
    std::vector<char> covered(before.size(), 0);
    for (std::int32_t j = 0; j < n; ++j) {
      const ScreenPoint& p = screenPoints[drawList[j].pointA];
      if (p.hidden) continue;
      const double cx = p.x * hw + hw;
      const double cy = p.y * hw + hh;
      const double r = 2 * p.scale;
      const int x0 = std::max(0, static_cast<int>(std::floor(cx - r)));
      const int y0 = std::max(0, static_cast<int>(std::floor(cy - r)));
      const int x1 = std::min(s.Width() - 1, static_cast<int>(std::ceil(cx + r)) + 1);
      const int y1 = std::min(s.Height() - 1, static_cast<int>(std::ceil(cy + r)) + 1);
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          if (std::hypot(x - cx, y - cy) < r * (1 + 1e-12))
            covered[static_cast<std::size_t>(y * s.Width() + x)] = 1;
        }
      }
    }

    const std::vector<std::uint32_t> after = s.Pixels();
    int changed = 0;
    for (std::size_t k = 0; k < before.size(); ++k) {
      const std::uint32_t now = after[k];
      if (!covered[k]) {
        ASSERT_EQ(now, before[k]) << "frame " << frame << " pixel " << k % 203 << ", "
                                  << k / 203;
      } else if (now != before[k]) {
        ++changed;
        // Glow only adds light: no channel darkens, and the pixel is opaque.
        for (int shift = 0; shift < 24; shift += 8) {
          ASSERT_GE((now >> shift) & 0xFFu, (before[k] >> shift) & 0xFFu);
        }
        ASSERT_EQ(now >> 24, 0xFFu);
      }
    }
    if (changed > 0) ++framesDrawn;
    ASSERT_EQ(s.GuardDamage(), "") << "frame " << frame;
  }
  EXPECT_GT(framesDrawn, 140);
}

// The frame checksums of the recorded runs. A frame that does not match is
// written as a PNG with, where the run keeps pictures, the expected frame and
// an image of the pixels that differ (see tests/support/golden_pictures.h).
// A frame that matches must also match its kept picture, so the pictures stay
// those of the checksums. With KM_RECORD_GOLDEN_PICTURES set, the matching
// frames' pictures are written afresh into tests/support/golden/.
TEST(VisualRender, GoldenFrames) {
  const bool record = std::getenv("KM_RECORD_GOLDEN_PICTURES") != nullptr;
  for (const golden::FrameScenario& sc : golden::FrameScenarios) {
    VisualInitWithSeed(sc.seed);
    paletteCursor = sc.paletteCursor;
    std::string actual;
    bool mismatch = false;
    const golden::FrameRunResult result = golden::RunFrameScenario(
        sc, &VisualRender, [&](std::size_t index, std::uint64_t hash, const std::uint32_t* pixels) {
          char text[64];
          std::snprintf(text, sizeof text, "{%d, 0x%016llxull}, ", sc.checks[index].frame,
                        static_cast<unsigned long long>(hash));
          actual += text;
          if (hash != sc.checks[index].hash) {
            mismatch = true;
            ADD_FAILURE() << sc.name << " frame " << sc.checks[index].frame << ": checksum 0x"
                          << std::hex << hash << ", expected 0x" << sc.checks[index].hash << "; "
                          << test::WriteMismatchPictures(sc, index, pixels, "");
            return;
          }
          if (!sc.keepsPictures) return;
          const std::vector<std::uint32_t> got = test::PictureWords(sc, pixels);
          if (record) {
            EXPECT_TRUE(test::WritePng(test::GoldenPicturePath(sc, index), got.data(), sc.width,
                                       sc.height, sc.width));
            return;
          }
          EXPECT_TRUE(got == test::GoldenPicture(sc, index))
              << test::GoldenPicturePath(sc, index)
              << " is missing or not this frame: record it with KM_RECORD_GOLDEN_PICTURES=1";
        });
    EXPECT_TRUE(result.everyCallReturnedOne) << sc.name;
    EXPECT_TRUE(result.paddingIntact) << sc.name;
    EXPECT_EQ(paletteCursor, sc.paletteCursorAfter) << sc.name;
    if (mismatch) ADD_FAILURE() << sc.name << " checks as run: " << actual;
  }
}

// A changed frame is shown beside the expected one: the three pictures are
// written and the difference marks exactly the changed pixels.
TEST(VisualRender, MismatchWritesGotExpectedAndDifference) {
  const golden::FrameScenario& sc = golden::FrameScenarios[1];
  ASSERT_TRUE(sc.keepsPictures);
  const std::vector<std::uint32_t> expected = test::GoldenPicture(sc, 3);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(sc.width * sc.height));
  std::vector<std::uint32_t> got = expected;
  got[5] ^= 0x00010000u;
  got[static_cast<std::size_t>(sc.width) * 40 + 80] = 0x00FFFFFFu;
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(sc.height) * sc.pitch, 0xDEADBEEFu);
  for (std::int32_t y = 0; y < sc.height; ++y)
    for (std::int32_t x = 0; x < sc.width; ++x)
      frame[static_cast<std::size_t>(y * sc.pitch + x)] =
          got[static_cast<std::size_t>(y * sc.width + x)];
  const std::string message = test::WriteMismatchPictures(sc, 3, frame.data(), "selftest");
  EXPECT_NE(message.find("(2 pixels differ in colour)"), std::string::npos) << message;

  const std::string base = "golden-failures/" + std::string(sc.name) + "_60_selftest";
  std::int32_t w = 0, h = 0;
  std::vector<std::uint32_t> read;
  ASSERT_TRUE(test::ReadPng(base + "_got.png", &w, &h, &read));
  EXPECT_EQ(read, got);
  ASSERT_TRUE(test::ReadPng(base + "_expected.png", &w, &h, &read));
  EXPECT_EQ(read, expected);
  ASSERT_TRUE(test::ReadPng(base + "_difference.png", &w, &h, &read));
  std::size_t white = 0;
  for (std::uint32_t v : read) white += v == 0x00FFFFFFu ? 1 : 0;
  EXPECT_EQ(white, 2u);
  EXPECT_EQ(read[5], 0x00FFFFFFu);
  for (const char* suffix : {"_got.png", "_expected.png", "_difference.png"})
    std::filesystem::remove(base + suffix);
}

// The fountain's steady state: births balance deaths at about 276 live
// particles (each slot spends 101 frames live and on average 81.92 frames
// free), nearly all in front of the near limit, none of a radius beyond 200
// pixels. The distribution of radii is measured by the benchmark
// SteadyState/64x48.
TEST(VisualRender, SteadyState) {
  VisualInitWithSeed(1766400000u);
  GuardedSurface s(64, 48);
  for (int frame = 0; frame < 200; ++frame) ASSERT_EQ(Render(s), 1);

  const int frames = 2000;
  long long live = 0;
  long long drawn = 0;
  double largest = 0;
  for (int frame = 0; frame < frames; ++frame) {
    const std::int32_t n = LiveCount();
    live += n;
    ASSERT_EQ(Render(s), 1);
    for (std::int32_t j = 0; j < n; ++j) {
      if (screenPoints[j].hidden) continue;
      ++drawn;
      largest = std::max(largest, 2 * screenPoints[j].scale);
    }
  }
  const double meanLive = static_cast<double>(live) / frames;
  const double meanDrawn = static_cast<double>(drawn) / frames;
  RecordProperty("mean_live", std::to_string(meanLive));
  EXPECT_NEAR(meanLive, 276.0, 20.0);
  EXPECT_GT(meanDrawn, 0.95 * meanLive);  // nearly all are in front of the near limit
  EXPECT_LE(largest, 200.0);
}

}  // namespace
}  // namespace km
