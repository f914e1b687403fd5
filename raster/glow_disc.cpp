#include "raster/raster.h"

namespace km {

void FillGlowDisc(double, double, double, BlendMode, Color, std::int32_t, Surface*) {}

}  // namespace km
