// SPDX-License-Identifier: MIT
// Guarded double-to-integer conversion. Truncating a double whose integer part
// does not fit the target type is undefined behaviour in C++, so every
// conversion of a caller's coordinate goes through these.
#pragma once

#include <cstdint>

namespace km::internal {

// True when truncating v toward zero gives a value that fits a signed 32-bit
// integer. False for NaN and the infinities.
inline bool TruncFitsInt32(double v) { return v > -2147483649.0 && v < 2147483648.0; }

// Truncation toward zero; v must satisfy TruncFitsInt32.
inline std::int32_t TruncToInt32(double v) { return static_cast<std::int32_t>(v); }

// Floor division for a positive divisor.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t n) {
  const std::int64_t q = a / n;
  return (a % n != 0 && a < 0) ? q - 1 : q;
}

}  // namespace km::internal
