#include "raster/raster.h"

namespace km {

void FillColumnQuad(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, Color, Color, Color, Color, Surface*) {}

}  // namespace km
