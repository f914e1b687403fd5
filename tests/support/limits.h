// SPDX-License-Identifier: MIT
// The extreme values the tests pass again and again: the ends of the 32-bit
// range, and the IEEE infinities and NaN.
#pragma once

#include <cstdint>
#include <limits>

namespace km::test {

inline constexpr std::int32_t IntMin = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t IntMax = std::numeric_limits<std::int32_t>::max();
inline constexpr double Inf = std::numeric_limits<double>::infinity();
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace km::test
