#include "raster/raster.h"

namespace km {

void DrawDigits(const char*, std::int32_t, std::int32_t, std::int32_t, Color, Surface*) {}

}  // namespace km
