// SPDX-License-Identifier: MIT
/// @file
/// Two measures over a block of 512 signed 8-bit samples. Pure functions,
/// exact in the default floating-point environment (see raster/raster.h),
/// which they do not set up themselves.
#pragma once

#include <cstdint>

namespace km {

inline constexpr std::int32_t SampleBlockSize = 512;  ///< samples in a block

/// Drives an undamped unit-mass spring of stiffness k with samples 0 .. 510
/// (511 samples: the block's last one never enters it), one time step per
/// sample, and returns pow(k, 0.7) times the amplitude it is left with. Stable
/// for 0 < k < 4; a k of 0 or less gives NaN, a k of 4 or more may give an
/// infinite or NaN result. Nothing is checked.
double ResonatorLevel(const std::int8_t* samples, double stiffness);

/// The mean absolute value of samples 0 .. 511, exactly sum |s| / 512, from 0
/// to 128.
double MeanAbsoluteLevel(const std::int8_t* samples);

}  // namespace km
