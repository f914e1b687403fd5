// Two measures over a block of 512 signed 8-bit samples. Pure functions.
#pragma once

#include <cstdint>

namespace km {

inline constexpr std::int32_t SampleBlockSize = 512;

// Drives an undamped unit-mass spring of the given stiffness (0 < k < 4 is
// stable) with samples 0 .. 510 and returns k^0.7 times the amplitude it is
// left with. Reads 511 samples.
double ResonatorLevel(const std::int8_t* samples, double stiffness);

// The mean absolute value of samples 0 .. 511, from 0 to 128.
double MeanAbsoluteLevel(const std::int8_t* samples);

}  // namespace km
