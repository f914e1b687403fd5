#include "scene/state.h"

namespace km {

void RotateVector(Vec3*, double, double, double) {}

void RotateScene(Particle*, std::int32_t, double, double, double) {}

}  // namespace km
