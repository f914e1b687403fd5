// SPDX-License-Identifier: MIT
// Named colours the drawing tests paint with: the primaries and white with a
// top byte of 0 (as a caller passes them), and the opaque black a surface
// starts as.
#pragma once

#include "raster/color.h"

namespace km::test {

inline constexpr Color Black = 0xFF000000u;
inline constexpr Color Red = 0x00FF0000u;
inline constexpr Color Green = 0x0000FF00u;
inline constexpr Color Blue = 0x000000FFu;
inline constexpr Color White = 0x00FFFFFFu;

}  // namespace km::test
