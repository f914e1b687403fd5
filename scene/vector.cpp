#include "scene/state.h"

namespace km {

double VectorCosine(Vec3, Vec3) { return 0.0; }

double VectorLength(double, double, double) { return 0.0; }

}  // namespace km
