// SPDX-License-Identifier: MIT
// splitmix64: a fixed, portable random sequence, so that a test failure names
// a case that replays anywhere and every benchmark run draws the same shapes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace km::test {

struct Random {
  std::uint64_t state;

  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint32_t Word() { return static_cast<std::uint32_t>(Next() >> 32); }
  std::int32_t Below(std::int32_t n) {
    return static_cast<std::int32_t>(Next() % static_cast<std::uint64_t>(n));
  }
  std::int32_t Between(std::int32_t lo, std::int32_t hi) { return lo + Below(hi - lo + 1); }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }  // [0, 1)
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  bool Percent(std::int32_t p) { return Below(100) < p; }
  template <typename T, std::size_t N>
  T Pick(const T (&items)[N]) {
    return items[Below(static_cast<std::int32_t>(N))];
  }
};

}  // namespace km::test
