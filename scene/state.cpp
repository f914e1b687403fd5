// SPDX-License-Identifier: MIT
#include "scene/internal/state.h"

namespace km {

// Zero-initialised static storage: every table is zero until VisualInit runs.
Particle particles[MaxParticles];
Vec3 particleVelocity[MaxParticles];
std::int32_t particleAge[MaxParticles];
std::int32_t particleAlive[MaxParticles];
std::int32_t particleShape[MaxParticles];

Particle frameParticles[MaxParticles];
ScreenPoint screenPoints[MaxParticles];
DrawItem drawList[MaxParticles];

Palette palette;
std::int32_t paletteCursor;

double sceneAngles[3];
double angleSteps[3];

LightRig lightRig;
Camera camera;

}  // namespace km
