// SPDX-License-Identifier: MIT
// The checker backdrop: grey squares, so that what the plug-in leaves alone is
// easy to see. Shared by the host program and the web page; header-only.
#pragma once

#include <cstdint>

namespace km {

inline constexpr std::uint32_t CheckerDark = 0x00282828u;
inline constexpr std::uint32_t CheckerLight = 0x00404040u;
inline constexpr int CheckerSquare = 16;

// The checker's word at pixel (x, y); (0, 0) lies in a dark square.
constexpr std::uint32_t CheckerWord(int x, int y) {
  return ((x / CheckerSquare + y / CheckerSquare) % 2 == 0) ? CheckerDark : CheckerLight;
}

}  // namespace km
