#include "signal/signal.h"

namespace km {

double ResonatorLevel(const std::int8_t*, double) { return 0.0; }

}  // namespace km
