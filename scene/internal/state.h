// SPDX-License-Identifier: MIT
// The scene's static tables. Zero from load; VisualInit and VisualRender are
// their only writers (tests read and set them directly). Private to the
// library: programs using it go through scene/scene.h.
#pragma once

#include "scene/scene.h"

namespace km {

extern Particle particles[MaxParticles];
extern Vec3 particleVelocity[MaxParticles];
extern std::int32_t particleAge[MaxParticles];
extern std::int32_t particleAlive[MaxParticles];
extern std::int32_t particleShape[MaxParticles];

extern Particle frameParticles[MaxParticles];
extern ScreenPoint screenPoints[MaxParticles];
extern DrawItem drawList[MaxParticles];

extern Palette palette;
extern std::int32_t paletteCursor;

extern double sceneAngles[3];
extern double angleSteps[3];

extern LightRig lightRig;
extern Camera camera;

}  // namespace km
