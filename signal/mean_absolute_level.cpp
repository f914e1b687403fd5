#include "signal/signal.h"

namespace km {

double MeanAbsoluteLevel(const std::int8_t*) { return 0.0; }

}  // namespace km
