// Private to the toolkit. Exchanging two integers or two colours in place: the
// line, quad and triangle fills reorder end points together with their colours.
#pragma once

#include <cstdint>

#include "raster/color.h"

namespace km {

inline void SwapInt(std::int32_t* a, std::int32_t* b) {
  const std::int32_t t = *a;
  *a = *b;
  *b = t;
}

inline void SwapColor(Color* a, Color* b) {
  const Color t = *a;
  *a = *b;
  *b = t;
}

}  // namespace km
