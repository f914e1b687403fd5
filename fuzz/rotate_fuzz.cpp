// SPDX-License-Identifier: MIT
// RotateScene and RotateVector with any vectors, angles and counts (zero and
// negative counts included). RotateScene changes only the two vectors of the
// first count records, gives exactly what RotateVector gives for each vector,
// and turns finite vectors without changing their length beyond rounding.
// RotatePositions turns the same positions the same way and leaves the
// rest of every record alone.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_surface.h"
#include "scene/scene.h"

namespace {

constexpr std::int32_t Items = 12;

km::Vec3 DecodeVec(km::fuzz::FuzzInput& in) {
  const double x = in.Double();
  const double y = in.Double();
  const double z = in.Double();
  return {x, y, z};
}

double Length(const km::Vec3& v) {
  return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
}

bool Modest(const km::Vec3& v) {
  return std::fabs(v.x) < 1e150 && std::fabs(v.y) < 1e150 && std::fabs(v.z) < 1e150;
}

void CheckLength(const km::Vec3& was, const km::Vec3& now) {
  if (!Modest(was)) return;  // NaN, infinite or near overflow: no length to keep
  const double before = Length(was);
  const double after = Length(now);
  // Below this the squares in the length fall into the denormal range, where
  // their relative rounding is unbounded.
  if (before < 1e-140) return;
  if (!(std::fabs(after - before) <= before * 1e-9)) {
    km::fuzz::Fail("rotation changed the length of (%.17g, %.17g, %.17g) from %.17g to %.17g",
                   was.x, was.y, was.z, before, after);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  km::fuzz::FuzzInput in(data, size);
  const double a = in.Double();
  const double b = in.Double();
  const double c = in.Double();
  const std::int32_t count = in.IntIn(km::fuzz::IntMin, Items);

  km::Particle items[Items];
  std::memset(items, 0, sizeof items);
  for (km::Particle& p : items) {
    p.position = DecodeVec(in);
    p.normal = in.Bool() ? km::Vec3{0.0, 0.0, 0.0} : DecodeVec(in);
    p.color = in.Color();
  }
  km::Particle original[Items];
  std::memcpy(original, items, sizeof items);

  // The positions alone, two records at a time: as RotateScene turns them,
  // the rest of every record as it was.
  km::Particle positions[Items];
  std::memcpy(positions, items, sizeof items);
  km::RotatePositions(positions, count, a, b, c);

  km::RotateScene(items, count, a, b, c);

  for (std::int32_t i = 0; i < Items; ++i) {
    km::Particle want;
    std::memcpy(&want, &original[i], sizeof want);
    if (i < count) std::memcpy(&want.position, &items[i].position, sizeof want.position);
    if (std::memcmp(&positions[i], &want, sizeof want) != 0) {
      km::fuzz::Fail("RotatePositions(count %d) and RotateScene disagree on record %d", count, i);
    }
  }

  for (std::int32_t i = 0; i < Items; ++i) {
    if (i >= count) {
      if (std::memcmp(&items[i], &original[i], sizeof items[i]) != 0) {
        km::fuzz::Fail("RotateScene(count %d) changed record %d", count, i);
      }
      continue;
    }
    if (items[i].color != original[i].color) {
      km::fuzz::Fail("RotateScene changed the colour of record %d", i);
    }
    km::Vec3 position = original[i].position;
    km::Vec3 normal = original[i].normal;
    km::RotateVector(&position, a, b, c);
    km::RotateVector(&normal, a, b, c);
    if (std::memcmp(&position, &items[i].position, sizeof position) != 0 ||
        std::memcmp(&normal, &items[i].normal, sizeof normal) != 0) {
      km::fuzz::Fail("RotateScene and RotateVector disagree on record %d", i);
    }
    if (std::isfinite(a) && std::isfinite(b) && std::isfinite(c)) {
      CheckLength(original[i].position, items[i].position);
      CheckLength(original[i].normal, items[i].normal);
    }
  }
  return 0;
}
