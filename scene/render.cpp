// SPDX-License-Identifier: MIT
#include <limits>

#include "raster/internal/convert.h"
#include "scene/internal/float_environment.h"
#include "scene/internal/random_state.h"
#include "scene/internal/state.h"

namespace km {
namespace {

// Depth-fade weight: rotated z + 110, truncated toward zero. It is not clamped
// to 0..256; ColorLerp wraps each channel for weights outside that range. In
// the visual |z| stays below about 174, but the frame copy can be filled from
// any stored position, so a sum outside the int32 range saturates to its end
// of the range and NaN gives 0 (such a point is hidden by the projection).
std::int32_t FadeWeight(double z) {
  const double w = z + 110.0;
  if (internal::TruncFitsInt32(w)) return internal::TruncToInt32(w);
  if (w > 0.0) return std::numeric_limits<std::int32_t>::max();
  if (w < 0.0) return std::numeric_limits<std::int32_t>::min();
  return 0;
}

// A velocity component from one draw: -1.0 .. 0.99993896484375 scene units per
// frame (multiply, divide, subtract).
double VelocityComponent(std::uint32_t* random) {
  return static_cast<double>(internal::StepRandom(random)) * 2.0 / 32768.0 - 1.0;
}

// Where the gather writes a free slot's copy, which nothing reads: a store to
// either place costs the same, and the loop then has no branch on a pattern of
// live and free slots that no predictor learns.
Particle unusedParticle;
DrawItem unusedItem;

// One frame: draw the scene into the host's buffer, then advance it.
void RenderFrame(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                 std::int32_t pitch) {
  Surface surface = {pixels, width, height, pitch};

  // Gather the live slots, in slot order, into the packed frame copy; item n
  // of the draw list draws point n. Normals are never copied (they stay zero).
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < MaxParticles; ++i) {
    const bool live = particleAlive[i] != 0;
    Particle& copy = live ? frameParticles[n] : unusedParticle;
    DrawItem& item = live ? drawList[n] : unusedItem;
    copy.position = particles[i].position;
    copy.color = particles[i].color;
    item = {n, n, particleShape[i]};
    n += live ? 1 : 0;
  }

  RotateScene(frameParticles, n, sceneAngles[0], sceneAngles[1], sceneAngles[2]);

  // Fade towards black with depth: ColorLerp(0, colour, w) keeps (256 - w)/256.
  for (std::int32_t j = 0; j < n; ++j) {
    frameParticles[j].color =
        ColorLerp(0u, frameParticles[j].color, FadeWeight(frameParticles[j].position.z));
  }

  ProjectAndLight(screenPoints, frameParticles, n, lightRig, camera);
  DrawScene(screenPoints, drawList, n, &surface);

  // Update, in slot order. A free slot draws once and is born below the spawn
  // threshold, drawing three more for its velocity; a live slot draws nothing.
  // This order of draws is what makes a seeded run reproducible. The
  // generator's state is stepped in a local word and stored back once: the
  // same draws without a thread-local load and store for each.
  std::uint32_t random = internal::LoadRandomState();
  for (std::int32_t i = 0; i < MaxParticles; ++i) {
    const bool live = particleAlive[i] != 0;
    // The draw is worked out for every slot and the stepped state kept only
    // for a free one: the next slot's draw then does not wait on this slot's
    // branch.
    std::uint32_t stepped = random;
    const std::int32_t draw = internal::StepRandom(&stepped);
    random = live ? random : stepped;
    if (!live) {
      if (draw >= SpawnThreshold) continue;
      particles[i].position = {0.0, 0.0, 0.0};
      particles[i].color = palette.entries[paletteCursor];
      paletteCursor = (paletteCursor + 1) & (PaletteSize - 1);
      const double vx = VelocityComponent(&random);
      const double vy = VelocityComponent(&random);
      const double vz = VelocityComponent(&random);
      particleVelocity[i] = {vx, vy, vz};
      particleShape[i] = ShapeGlowDisc;
      particleAlive[i] = 1;
      particleAge[i] = 0;
    } else if (particleAge[i] >= ParticleLife) {
      particleAlive[i] = 0;  // freed; the slot draws again from the next frame
    } else {
      Vec3& p = particles[i].position;
      const Vec3& v = particleVelocity[i];
      p.x = p.x + v.x;
      p.y = p.y + v.y;
      p.z = p.z + v.z;
      particleAge[i] = particleAge[i] + 1;
    }
  }
  internal::StoreRandomState(random);

  // The angles advance after drawing and are never wrapped.
  sceneAngles[0] += angleSteps[0];
  sceneAngles[1] += angleSteps[1];
  sceneAngles[2] += angleSteps[2];
}

}  // namespace

std::int32_t VisualRender(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                          std::int32_t pitch) {
  const internal::FloatEnvironment host = internal::EnterFrameFloatEnvironment();
  RenderFrame(pixels, width, height, pitch);
  internal::LeaveFrameFloatEnvironment(host);
  return 1;
}

}  // namespace km
