#include "scene/state.h"

namespace km {

void ProjectAndLight(ScreenPoint*, const Particle*, std::int32_t, LightRig, Camera) {}

}  // namespace km
