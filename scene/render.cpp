// SPDX-License-Identifier: MIT
#include <cstdint>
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

// A free slot's birth, once its draw has fallen below the spawn threshold:
// three more draws, for the velocity, from the caller's generator state.
void GiveBirth(std::int32_t i, std::uint32_t* random) {
  particles[i].position = {0.0, 0.0, 0.0};
  particles[i].color = palette.entries[paletteCursor];
  paletteCursor = (paletteCursor + 1) & (PaletteSize - 1);
  const double vx = VelocityComponent(random);
  const double vy = VelocityComponent(random);
  const double vz = VelocityComponent(random);
  particleVelocity[i] = {vx, vy, vz};
  particleShape[i] = ShapeGlowDisc;
  particleAlive[i] = 1;
  particleAge[i] = 0;
}

// One frame: draw the scene into the host's buffer, then advance it.
void RenderFrame(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                 std::int32_t pitch) {
  Surface surface = {pixels, width, height, pitch};

  // The live slots and the free ones, each in slot order, as they are at the
  // start of the frame: nothing before the update stage changes a slot's
  // flag. Both lists are filled without a branch on the flags, whose pattern
  // along the slots no predictor learns: each slot's index is written at the
  // end of both lists but counted only in its own, so in the other list the
  // next slot that belongs there writes over it (or it lies past that list's
  // end). Before slot i, n slots are live and i - n free.
  std::int16_t liveSlots[MaxParticles];
  std::int16_t freeSlots[MaxParticles];
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < MaxParticles; ++i) {
    liveSlots[n] = static_cast<std::int16_t>(i);
    freeSlots[i - n] = static_cast<std::int16_t>(i);
    n += particleAlive[i] != 0 ? 1 : 0;
  }
  const std::int32_t freeCount = MaxParticles - n;

  // Gather the live slots, in slot order, into the packed frame copy; item j
  // of the draw list draws point j. Normals are never copied (they stay zero).
  for (std::int32_t j = 0; j < n; ++j) {
    const std::int32_t i = liveSlots[j];
    frameParticles[j].position = particles[i].position;
    frameParticles[j].color = particles[i].color;
    drawList[j] = {j, j, particleShape[i]};
  }

  // The rig lights the points by its ambient term alone (ProjectAndLight
  // reads no normal then), and the frame copy's normals are never drawn:
  // only the positions are turned, two at a time. With lights the normals
  // turn too.
  if (lightRig.lightCount > 0) {
    RotateScene(frameParticles, n, sceneAngles[0], sceneAngles[1], sceneAngles[2]);
  } else {
    RotatePositions(frameParticles, n, sceneAngles[0], sceneAngles[1], sceneAngles[2]);
  }

  // Fade towards black with depth: ColorLerp(0, colour, w) keeps (256 - w)/256.
  for (std::int32_t j = 0; j < n; ++j) {
    frameParticles[j].color =
        ColorLerp(0u, frameParticles[j].color, FadeWeight(frameParticles[j].position.z));
  }

  ProjectAndLight(screenPoints, frameParticles, n, lightRig, camera);
  DrawScene(screenPoints, drawList, n, &surface);

  // Update. Slot by slot, a live slot ages and moves, or dies, and draws no
  // number; a free slot draws once and is born below the spawn threshold,
  // drawing three more for its velocity. This order of draws is what makes a
  // seeded run reproducible.
  //
  // A slot's update reads and writes that slot alone, and a free slot's also
  // the generator and the palette cursor, which no live slot's touches. So
  // the live slots are updated first, in slot order, and then the free ones,
  // in slot order, with the same results and the same draws in the same
  // order. The lists were made before either pass: a slot freed in the first
  // pass does not draw this frame, and one born in the second does not move.
  for (std::int32_t j = 0; j < n; ++j) {
    const std::int32_t i = liveSlots[j];
    if (particleAge[i] >= ParticleLife) {
      particleAlive[i] = 0;  // freed; the slot draws again from the next frame
      continue;
    }
    Vec3& p = particles[i].position;
    const Vec3& v = particleVelocity[i];
    p.x = p.x + v.x;
    p.y = p.y + v.y;
    p.z = p.z + v.z;
    particleAge[i] = particleAge[i] + 1;
  }
  // The generator's state is stepped in a local word and stored back once:
  // the same draws without a thread-local load and store for each.
  //
  // Free slots go two at a time: the state two steps on is formed straight
  // from the current one (TwoStepsOn), beside the state one step on, so the
  // chain of dependent steps is half as long. When the first of the two is
  // born, its velocity's draws come next and the second slot is taken up
  // again from there.
  std::uint32_t random = internal::LoadRandomState();
  std::int32_t k = 0;
  while (k + 1 < freeCount) {
    std::uint32_t first = random;
    const std::uint32_t second = internal::TwoStepsOn(random);
    if (internal::StepRandom(&first) < SpawnThreshold) {
      random = first;
      GiveBirth(freeSlots[k], &random);
      k += 1;
      continue;
    }
    random = second;
    if (internal::DrawOf(second) < SpawnThreshold) GiveBirth(freeSlots[k + 1], &random);
    k += 2;
  }
  if (k < freeCount && internal::StepRandom(&random) < SpawnThreshold) {
    GiveBirth(freeSlots[k], &random);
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
