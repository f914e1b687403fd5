#include "raster/raster.h"

namespace km {

void DrawGradientLine(std::int32_t, std::int32_t, std::int32_t, std::int32_t, Color, Color, Surface*) {}

}  // namespace km
