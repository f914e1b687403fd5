// SPDX-License-Identifier: MIT
// The dot product the scene's lighting and vector measures share. Private to
// the library.
#pragma once

#include "scene/scene.h"

namespace km::internal {

// (ax bx + ay by) + az bz: the x and y products are added first.
inline double Dot(const Vec3& a, const Vec3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

}  // namespace km::internal
