#include "raster/raster.h"

namespace km {

void ClearSurface(Surface*, Color) {}

}  // namespace km
