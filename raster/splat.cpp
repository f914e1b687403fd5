#include "raster/raster.h"

namespace km {

void PlotSplat(double, double, BlendMode, Color, std::int32_t, Surface*) {}

}  // namespace km
