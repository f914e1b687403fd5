#include "raster/raster.h"

namespace km {

void DrawSmoothCircle(double, double, double, Color, std::int32_t, Surface*) {}

}  // namespace km
