// SPDX-License-Identifier: MIT
// The one check every primitive makes of the surface it is handed before it
// writes a pixel.
#pragma once

#include "raster/surface.h"

namespace km::internal {

// True when the surface has pixels a primitive may write: it is not empty,
// its buffer is not null, and, when it has more than one row, its pitch is not
// smaller than its width (rows would overlap, and a negative pitch would run
// before the buffer). A surface that fails draws nothing: a caller's error,
// caught cheaply, instead of a fault or a write outside the buffer.
inline bool DrawableSurface(const Surface* s) {
  if (s->width <= 0 || s->height <= 0) return false;
  if (s->pixels == nullptr) return false;
  return s->height == 1 || s->pitch >= s->width;
}

}  // namespace km::internal
