// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "scene/scene.h"
#include "tests/support/limits.h"

namespace km {
namespace {

using test::Inf;
using test::NaN;
constexpr Camera VisualCamera = {100.0, 100.0, 1.0};

LightRig Rig(Color ambient, double ambientIntensity) {
  LightRig rig{};
  rig.ambientColor = ambient;
  rig.ambientIntensity = ambientIntensity;
  return rig;
}

LightRig WithLight(LightRig rig, Vec3 position, Color color, double intensity, std::int32_t kind) {
  rig.lights[rig.lightCount++] = {position, color, intensity, kind};
  return rig;
}

// Projects and lights one particle and returns its screen point.
ScreenPoint One(const Particle& p, const LightRig& rig, Camera cam = VisualCamera) {
  ScreenPoint out{};
  ProjectAndLight(&out, &p, 1, rig, cam);
  return out;
}

// The lighting fixture: a particle at the origin facing the eye.
constexpr Particle Facing = {{0, 0, 0}, {0, 0, -1}, 0x808080u};
const LightRig White = Rig(0xFFFFFFu, 1.0);

TEST(VectorOps, WorkedValues) {
  EXPECT_EQ(VectorCosine({0, 0, 0}, {1, 2, 3}), 0.0);
  EXPECT_EQ(VectorCosine({1, 2, 3}, {0, 0, 0}), 0.0);
  EXPECT_EQ(VectorCosine({1, 0, 0}, {0, 1, 0}), 0.0);
  EXPECT_EQ(VectorCosine({1, 1, 0}, {1, 0, 0}), 0.7071067811865475);
  EXPECT_EQ(VectorCosine({1, 0, 0}, {1, 1, 0}), 0.7071067811865475);
  EXPECT_EQ(VectorCosine({0, 0, -1}, {0, 0, -100}), 1.0);
  EXPECT_EQ(VectorCosine({2, 0, 0}, {-3, 0, 0}), -1.0);
  EXPECT_TRUE(std::isnan(VectorCosine({NaN, 0, 0}, {1, 0, 0})));
  EXPECT_EQ(VectorLength(3, 4, 12), 13.0);
  EXPECT_EQ(VectorLength(0, 0, 0), 0.0);
}

TEST(ProjectAndLight, PerspectiveProjection) {
  struct Case {
    Vec3 position;
    double scale, x, y;
  };
  const Case cases[] = {
      {{50, -25, 0}, 1.0, 0.5, -0.25},
      {{10, 20, -50}, 2.0, 0.2, 0.4},
      {{30, 40, 100}, 0.5, 0.15, 0.2},
      {{0, 0, -99}, 100.0, 0.0, 0.0},  // depth exactly at the near limit: visible
  };
  for (const Case& c : cases) {
    const ScreenPoint s = One({c.position, {0, 0, 0}, 0x102030u}, White);
    EXPECT_EQ(s.hidden, 0);
    EXPECT_EQ(s.scale, c.scale) << c.position.z;
    EXPECT_EQ(s.x, c.x) << c.position.x;
    EXPECT_EQ(s.y, c.y) << c.position.y;
    EXPECT_EQ(s.color, 0x0F1F2Fu);
  }
}

TEST(ProjectAndLight, HiddenPointsWriteOnlyTheFlag) {
  for (const double z : {-99.5, -100.0, -110.0, -173.0, -Inf, NaN}) {
    ScreenPoint s = {1.5, -2.5, 3.5, 0, 0x123456u};
    const Particle p = {{4, 5, z}, {0, 0, 0}, 0x808080u};
    ProjectAndLight(&s, &p, 1, White, VisualCamera);
    EXPECT_EQ(s.hidden, 1) << z;
    EXPECT_EQ(s.x, 1.5);
    EXPECT_EQ(s.y, -2.5);
    EXPECT_EQ(s.scale, 3.5);
    EXPECT_EQ(s.color, 0x123456u);
  }
  // A visible point clears a flag left from an earlier frame.
  ScreenPoint s = {0, 0, 0, 1, 0};
  ProjectAndLight(&s, &Facing, 1, White, VisualCamera);
  EXPECT_EQ(s.hidden, 0);
}

TEST(ProjectAndLight, CountsOfZeroOrLessWriteNothing) {
  ScreenPoint s[2] = {{1, 2, 3, 7, 9}, {4, 5, 6, 8, 10}};
  ScreenPoint before[2];
  std::memcpy(before, s, sizeof s);
  const Particle p[2] = {Facing, Facing};
  ProjectAndLight(s, p, 0, White, VisualCamera);
  ProjectAndLight(s, p, -1, White, VisualCamera);
  EXPECT_EQ(std::memcmp(s, before, sizeof s), 0);
  ProjectAndLight(s, p, 1, White, VisualCamera);
  EXPECT_EQ(std::memcmp(&s[1], &before[1], sizeof s[1]), 0);
}

TEST(ProjectAndLight, AmbientOnlyLowersEachNonZeroChannelByOne) {
  // The visual's rig: 255 / 256 per channel, so v becomes v - 1 and 0 stays 0.
  for (std::uint32_t v = 0; v < 256; ++v) {
    const Particle p = {{0, 0, 0}, {0, 0, 0}, 0xFF000000u | v << 16 | v << 8 | v};
    const std::uint32_t lowered = v == 0 ? 0 : v - 1;
    EXPECT_EQ(One(p, White).color, lowered << 16 | lowered << 8 | lowered) << v;
  }
  const std::pair<Color, Color> cases[] = {
      {0xFF808080u, 0x7F7F7Fu}, {0xFF3E3Fu, 0xFE3D3Eu}, {0xFFFFFFFFu, 0xFEFEFEu}};
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(One({{0, 0, 0}, {0, 0, 0}, in}, White).color, out);
  }
  EXPECT_EQ(One({{0, 0, 0}, {0, 0, 0}, 0x102030u}, Rig(0x808080u, 2.0)).color, 0x102030u);
  EXPECT_EQ(One({{0, 0, 0}, {0, 0, 0}, 0xFFFFFFu}, Rig(0x4080C0u, 1.0)).color, 0x3F7FBFu);
}

struct LightCase {
  const char* what;
  Particle particle;
  LightRig rig;
  Color color;
};

TEST(ProjectAndLight, LightPasses) {
  const LightRig black = Rig(0x000000u, 1.0);
  const LightCase cases[] = {
      // diffuse 128 * (0.99609375 + 0.125) = 143.5, specular 0.5 * 64 = 32: 175.5
      {"directional", Facing, WithLight(White, {0, 0, -1}, 0x404040u, 0.5, DirectionalLight),
       0xAFAFAFu},
      // diffuse 1 * 50 / 50 = 1: 159.5; exponent 10, specular 1 adds 64: 223.5
      {"point", Facing, WithLight(White, {0, 0, -50}, 0x404040u, 50.0, PointLight), 0xDFDFDFu},
      {"behind", Facing, WithLight(White, {0, 0, 1}, 0x404040u, 0.5, DirectionalLight), 0x7F7F7Fu},
      // diffuse 90.16; specular 0.7071^30, about 2^-15, adds almost nothing
      {"narrow highlight", Facing, WithLight(black, {1, 0, -1}, 0xFFFFFFu, 1.0, DirectionalLight),
       0x5A5A5Au},
      {"saturation", Facing, WithLight(White, {0, 0, -1}, 0xFFFFFFu, 1.0, DirectionalLight),
       0xFFFFFFu},
      {"zero normal", {{0, 0, 0}, {0, 0, 0}, 0x808080u},
       WithLight(White, {0, 0, -1}, 0x404040u, 0.5, DirectionalLight), 0x7F7F7Fu},
      // At the particle itself: diffuse 0 / 0 counts as 0; pow(0, 0) = 1 adds
      // the whole colour as specular light: 127.5 + 64.
      {"point light on the particle", Facing,
       WithLight(White, {0, 0, 0}, 0x404040u, 50.0, PointLight), 0xBFBFBFu},
      // Two lights add up in both passes: 127.5 + 2 * 16 + 2 * 32.
      {"two lights", Facing,
       WithLight(WithLight(White, {0, 0, -1}, 0x404040u, 0.5, DirectionalLight), {0, 0, -7},
                 0x404040u, 0.5, DirectionalLight),
       0xDFDFDFu},
      // The diffuse term is clamped at 0, the specular term is not:
      // 127.5 + 0.5 * -64 = 95.5.
      {"negative intensity", Facing,
       WithLight(White, {0, 0, -1}, 0x404040u, -0.5, DirectionalLight), 0x5F5F5Fu},
      // Channels light separately: only red and blue are lit.
      {"coloured light", Facing, WithLight(White, {0, 0, -1}, 0x400040u, 0.5, DirectionalLight),
       0xAF7FAFu},
      // A kind that is neither point nor directional adds nothing in either pass.
      {"unknown kind", Facing, WithLight(White, {0, 0, -1}, 0x404040u, 0.5, 7), 0x7F7F7Fu},
      {"negative kind", Facing, WithLight(White, {0, 0, -1}, 0x404040u, 0.5, -1), 0x7F7F7Fu},
  };
  for (const LightCase& c : cases) {
    const ScreenPoint s = One(c.particle, c.rig);
    EXPECT_EQ(s.color, c.color) << c.what << ": 0x" << std::hex << s.color;
    EXPECT_EQ(s.hidden, 0);
  }
}

// With no light in use the points go through a loop of their own. It must
// write what the loop with lights writes when every light adds nothing (a
// light of no known kind), field by field and bit by bit, for a run of points
// mixing hidden ones (NaN depth included) and visible ones, at the near
// limit, far away and at infinity, with ambient terms of every sign.
TEST(ProjectAndLight, NoLightInUseWritesWhatAnInertLightLeaves) {
  const double zs[] = {0.0, -99.0, -99.5, -100.0, NaN, 1e300, Inf, -Inf, -0.0, 37.25, 5e-324};
  const double xys[] = {0.0, -0.0, 1.5, -173.0, 1e308, NaN, Inf};
  constexpr std::int32_t Count = 61;  // odd, with hidden points at odd and even places
  Particle in[Count];
  for (std::size_t i = 0; i < Count; ++i) {
    in[i] = {{xys[i % std::size(xys)], xys[(i * 3 + 1) % std::size(xys)],
              zs[(i * 5) % std::size(zs)]},
             {0, 0, 0},
             0x01020304u * static_cast<std::uint32_t>(i * 37 + 5)};
  }
  const struct {
    Color color;
    double intensity;
  } ambients[] = {{0xFFFFFFu, 1.0}, {0x80FF00u, 300.0}, {0x123456u, -2.0}, {0xFFFFFFu, NaN}};
  const Camera cameras[] = {VisualCamera, {3.0, -7.0, 0.25}, {100.0, 100.0, -1e9}};
  for (const auto& ambient : ambients) {
    for (const Camera& cam : cameras) {
      LightRig unlit = Rig(ambient.color, ambient.intensity);
      const LightRig inert = WithLight(unlit, {1, 2, 3}, 0xFFFFFFu, 1.0, 7);
      ScreenPoint got[Count], want[Count];
      for (std::int32_t i = 0; i < Count; ++i) {
        // Hidden points keep what was there: the same sentinel in both.
        got[i] = want[i] = {-1.0, -2.0, -3.0, 77, 0xDEADBEEFu};
      }
      ProjectAndLight(got, in, Count, unlit, cam);
      ProjectAndLight(want, in, Count, inert, cam);
      for (std::int32_t i = 0; i < Count; ++i) {
        EXPECT_EQ(std::memcmp(&got[i].x, &want[i].x, sizeof(double)), 0) << i;
        EXPECT_EQ(std::memcmp(&got[i].y, &want[i].y, sizeof(double)), 0) << i;
        EXPECT_EQ(std::memcmp(&got[i].scale, &want[i].scale, sizeof(double)), 0) << i;
        EXPECT_EQ(got[i].hidden, want[i].hidden) << i;
        EXPECT_EQ(got[i].color, want[i].color) << i;
      }
    }
  }
}

TEST(ProjectAndLight, LightSlotsBeyondTheCountAreNotRead) {
  LightRig rig = WithLight(White, {0, 0, -1}, 0x404040u, 0.5, DirectionalLight);
  for (std::int32_t j = 1; j < MaxLights; ++j) {
    rig.lights[j] = {{0, 0, -1}, 0xFFFFFFu, 1e9, DirectionalLight};
  }
  EXPECT_EQ(One(Facing, rig).color, 0xAFAFAFu);
  rig.lightCount = 0;
  EXPECT_EQ(One(Facing, rig).color, 0x7F7F7Fu);
  rig.lightCount = -3;
  EXPECT_EQ(One(Facing, rig).color, 0x7F7F7Fu);
  // A count beyond the ten slots reads the ten: each adds 0.5 * 4 / 256 of
  // diffuse and 0.5 * 4 of specular light, 137.5 + 20 in all.
  for (Light& light : rig.lights) light = {{0, 0, -1}, 0x040404u, 0.5, DirectionalLight};
  rig.lightCount = 1000;
  EXPECT_EQ(One(Facing, rig).color, 0x9D9D9Du);
}

TEST(ProjectAndLight, PackingOfChannelsOutsideTheColourRange) {
  const LightCase cases[] = {
      // No lower clamp: a channel of -127 is packed as an arithmetic sum
      // modulo 2^32, so it borrows from the channels above: -127 * 65793.
      {"negative ambient", Facing, Rig(0xFFFFFFu, -1.0), 0xFF808081u},
      // +infinity is capped at 255 like any large value.
      {"infinite intensity", Facing,
       WithLight(White, {0, 0, -1}, 0x404040u, Inf, DirectionalLight), 0xFFFFFFu},
      // A channel that is not a number packs as 0.
      {"NaN intensity", Facing, WithLight(White, {0, 0, -1}, 0x404040u, NaN, DirectionalLight),
       0x000000u},
      // A channel below the int32 range (here -infinity) packs as 0.
      {"minus infinite intensity", Facing,
       WithLight(White, {0, 0, -1}, 0x404040u, -Inf, DirectionalLight), 0x000000u},
      {"huge negative ambient", Facing, Rig(0xFFFFFFu, -1e10), 0x000000u},
      // An ambient term above 1 takes the channels past 255, where the cap
      // holds them; a NaN one packs every channel as 0.
      {"ambient above one", Facing, Rig(0xFFFFFFu, 3.0), 0xFFFFFFu},
      {"ambient just above one", {{0, 0, 0}, {0, 0, -1}, 0xFF80FFu}, Rig(0x818181u, 2.0),
       0xFF81FFu},
      {"NaN ambient", Facing, Rig(0xFFFFFFu, NaN), 0x000000u},
      // A point light behind the particle with a negative intensity: the
      // exponent is -10 and pow(0, -10) is infinite. Red and blue become
      // infinite (capped to 255); green is 0 * infinity, not a number (0).
      {"pow(0, negative)", Facing, WithLight(White, {0, 0, 50}, 0x400040u, -50.0, PointLight),
       0xFF00FFu},
  };
  for (const LightCase& c : cases) {
    const ScreenPoint s = One(c.particle, c.rig);
    EXPECT_EQ(s.color, c.color) << c.what << ": 0x" << std::hex << s.color;
  }
}

TEST(ProjectAndLight, EachPointUsesItsOwnParticle) {
  const Particle in[3] = {
      {{50, -25, 0}, {0, 0, 0}, 0x808080u},
      {{0, 0, -100}, {0, 0, 0}, 0x808080u},  // hidden
      {{30, 40, 100}, {0, 0, -1}, 0x3E3F40u},
  };
  ScreenPoint out[3] = {};
  out[1] = {9, 9, 9, 0, 9};
  const LightRig rig = WithLight(White, {0, 0, -1}, 0x404040u, 0.5, DirectionalLight);
  ProjectAndLight(out, in, 3, rig, VisualCamera);
  EXPECT_EQ(out[0].x, 0.5);
  EXPECT_EQ(out[0].color, 0x7F7F7Fu);  // zero normal: ambient only
  EXPECT_EQ(out[1].hidden, 1);
  EXPECT_EQ(out[1].color, 9u);
  EXPECT_EQ(out[2].scale, 0.5);
  EXPECT_EQ(out[2].hidden, 0);
  EXPECT_NE(out[2].color, 0x3D3E3Fu);  // lit beyond the ambient term
}

}  // namespace
}  // namespace km
