#include "scene/state.h"

namespace km {

void DrawScene(const ScreenPoint*, const DrawItem*, std::int32_t, Surface*) {}

}  // namespace km
