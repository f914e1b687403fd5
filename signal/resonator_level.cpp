// SPDX-License-Identifier: MIT
#include <cmath>

#include "signal/signal.h"

namespace km {

double ResonatorLevel(const std::int8_t* samples, double stiffness) {
  const double k = stiffness;
  double x = 0.0;
  double v = 0.0;
  // Samples 0 .. 510 only: the block's last sample never enters the resonator.
  for (std::int32_t i = 0; i < SampleBlockSize - 1; ++i) {
    x = x + v;                                // advance with the old velocity
    v = v + static_cast<double>(samples[i]);  // the sample: a force on a unit mass
    v = v - k * x;                            // the spring pulls back from the new x
  }
  // Move the position on by half a step, to the moment the velocity belongs to,
  // then turn position and velocity into one amplitude.
  x = x + v / 2.0;
  const double amplitude = std::sqrt(v * v / k + x * x);
  return std::pow(k, 0.7) * amplitude;
}

}  // namespace km
