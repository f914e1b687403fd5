// SPDX-License-Identifier: MIT
// A value the compiler cannot fold: a test passes a constant through it so
// that cos, sin, pow or a division run at run time in the library under test,
// not at build time, where the compiler's own arithmetic could differ in the
// last bit from the runtime's.
#pragma once

namespace km::test {

inline double Opaque(double v) {
  volatile double x = v;
  return x;
}

}  // namespace km::test
