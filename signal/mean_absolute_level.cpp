// SPDX-License-Identifier: MIT
#include <cmath>

#include "signal/signal.h"

namespace km {

double MeanAbsoluteLevel(const std::int8_t* samples) {
  double sum = 0.0;
  for (std::int32_t i = 0; i < SampleBlockSize; ++i) {
    sum = std::fabs(static_cast<double>(samples[i])) + sum;
  }
  // The sum is an integer of at most 65536 and 512 a power of two: exact.
  return sum / 512.0;
}

}  // namespace km
