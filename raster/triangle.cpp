#include "raster/raster.h"

namespace km {

void FillTriangle(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, Color, Color, Color, Surface*) {}

}  // namespace km
