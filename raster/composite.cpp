#include "raster/raster.h"

namespace km {

void CompositeSurface(const Surface*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, Surface*) {}

}  // namespace km
