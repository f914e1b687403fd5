// SPDX-License-Identifier: MIT
// Decodes a fuzzer's bytes into the arguments of a library call.
//
// Every value starts with a tag byte that picks a kind of value, so a single
// mutated byte moves an argument between small values, the boundary values
// that break careless arithmetic (0, -1, the ends of the int32 range, powers
// of two next to an overflow), the IEEE specials (NaN, infinities, huge,
// denormal) and raw bit patterns. Small values are the most common kind: they
// are the ones that land on a small surface. Once the bytes run out every
// further value reads as zero, so every input decodes to a complete call.
//
// Encoding (used by fuzz/make_corpus.py to write seed inputs):
//   Int32:  tag 0x00-0x7F  tag - 0x40                       (-64 .. 63)
//           tag 0x80-0xBF  IntSpecials[(tag - 0x80) % N]
//           tag 0xC0-0xDF  int16, 2 bytes little-endian
//           tag 0xE0-0xFF  int32, 4 bytes little-endian
//   Double: tag 0x00-0x7F  (tag - 0x40) + next byte / 256   (-64 .. 63.996)
//           tag 0x80-0xBF  DoubleSpecials[(tag - 0x80) % N]
//           tag 0xC0-0xDF  int16 (2 bytes LE) + next byte / 256
//           tag 0xE0-0xFF  the 8 bytes of a double, little-endian
//   Color:  tag 0x00-0x3F  ColorSpecials[tag % N]
//           tag 0x40-0xFF  4 bytes little-endian
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "tests/support/limits.h"

namespace km::fuzz {

using test::Inf;
using test::IntMax;
using test::IntMin;
using test::NaN;

inline constexpr std::int32_t IntSpecials[] = {
    0,          1,          -1,         2,          -2,         3,
    255,        256,        257,        -256,       -257,       128,
    IntMax,     IntMin,     IntMax - 1, IntMin + 1, 1 << 23,    (1 << 23) + 1,
    -(1 << 23), 1 << 24,    1 << 30,    -(1 << 30), 32767,      32768,
    -32768,     65535,      65536,      16384,      46341,      -46341,
    0x7FFFFF00, 14411518,   -14411518,  IntMax / 149, IntMin / 149, IntMax / 3,
    1000000,    -1000000,   50,         51,         399,        400,
};

inline constexpr double DoubleSpecials[] = {
    0.0,
    -0.0,
    NaN,
    -NaN,
    Inf,
    -Inf,
    std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(),
    std::numeric_limits<double>::min(),
    -std::numeric_limits<double>::min(),
    std::numeric_limits<double>::denorm_min(),
    1e300,
    -1e300,
    1e-300,
    2147483647.0,
    2147483648.0,
    -2147483648.0,
    -2147483649.0,
    2147483647.5,
    -2147483648.5,
    2147483646.99,
    4294967296.0,
    1e10,
    -1e10,
    1e18,
    9007199254740992.0,  // 2^53: adding 1 no longer changes it
    9223372036854775808.0,
    8388608.0,
    16777216.0,
    0.5,
    -0.5,
    1.0,
    -1.0,
    0.9999999999999999,
    1.0000000000000002,
    -0.9999999999999999,
    6.2831853072,
    3.141592653589793,
    1.5707963267948966,
    100.0,
    -99.0,
    -99.5,
    -110.0,
    146.0,
    147.0,
    4.0,
    3.9999999999999996,
};

inline constexpr std::uint32_t ColorSpecials[] = {
    0x00000000u, 0xFFFFFFFFu, 0x00FFFFFFu, 0xFF000000u, 0x80808080u, 0x00808080u,
    0x01010101u, 0x7F7F7F7Fu, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FF8040u,
    0x00204080u, 0x80000000u, 0x00FEFEFEu, 0x00010101u,
};

template <typename T, std::size_t N>
constexpr std::size_t CountOf(const T (&)[N]) {
  return N;
}

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t Remaining() const { return size_ - pos_; }
  bool Empty() const { return pos_ >= size_; }

  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  bool Bool() { return (Byte() & 1) != 0; }

  std::uint16_t U16() {
    const std::uint16_t lo = Byte();
    const std::uint16_t hi = Byte();
    return static_cast<std::uint16_t>(lo | (hi << 8));
  }

  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return v;
  }

  std::uint64_t U64() {
    const std::uint64_t lo = U32();
    const std::uint64_t hi = U32();
    return lo | (hi << 32);
  }

  std::int32_t Int() {
    if (Empty()) return 0;
    const std::uint8_t tag = Byte();
    if (tag < 0x80) return static_cast<std::int32_t>(tag) - 0x40;
    if (tag < 0xC0) return IntSpecials[(tag - 0x80u) % CountOf(IntSpecials)];
    if (tag < 0xE0) return static_cast<std::int16_t>(U16());
    return static_cast<std::int32_t>(U32());
  }

  // An integer in lo .. hi: a decoded Int() that lies in the range is kept as
  // it is (so the boundary values reach the call), others are folded into it.
  std::int32_t IntIn(std::int32_t lo, std::int32_t hi) {
    const std::int32_t v = Int();
    if (v >= lo && v <= hi) return v;
    const std::uint64_t span = static_cast<std::uint64_t>(std::int64_t{hi} - lo) + 1;
    const std::uint64_t off = static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)) % span;
    return static_cast<std::int32_t>(std::int64_t{lo} + static_cast<std::int64_t>(off));
  }

  double Double() {
    if (Empty()) return 0.0;
    const std::uint8_t tag = Byte();
    if (tag < 0x80) return (static_cast<double>(tag) - 64.0) + Byte() / 256.0;
    if (tag < 0xC0) return DoubleSpecials[(tag - 0x80u) % CountOf(DoubleSpecials)];
    if (tag < 0xE0) {
      const double whole = static_cast<std::int16_t>(U16());
      return whole + Byte() / 256.0;
    }
    const std::uint64_t bits = U64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

  std::uint32_t Color() {
    if (Empty()) return 0;
    const std::uint8_t tag = Byte();
    if (tag < 0x40) return ColorSpecials[tag % CountOf(ColorSpecials)];
    return U32();
  }

  // Copies up to n raw bytes into out and returns how many it copied.
  std::size_t Bytes(void* out, std::size_t n) {
    const std::size_t k = n < Remaining() ? n : Remaining();
    if (k > 0) std::memcpy(out, data_ + pos_, k);
    pos_ += k;
    return k;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace km::fuzz
