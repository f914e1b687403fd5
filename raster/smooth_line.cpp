#include "raster/raster.h"

namespace km {

void DrawSmoothLine(double, double, double, double, BlendMode, Color, Color, std::int32_t, Surface*) {}

}  // namespace km
