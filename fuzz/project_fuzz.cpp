// SPDX-License-Identifier: MIT
// ProjectAndLight with arbitrary particles, rigs and cameras: any light count
// (the caller's range is 0 .. MaxLights; the operation reads no slot beyond
// the rig's ten whatever the count says), any light kind and intensity, any
// ambient term, and cameras whose near limit or lens scale break the caller's
// rules. It writes out[0 .. count - 1] only; a hidden point gets only its flag
// written; the flag says exactly whether the depth reaches the near limit; and
// whenever the ambient intensity is finite and not negative and every light in
// use is a point or directional light of finite positive intensity, every lit
// colour has a zero top byte. VectorCosine and VectorLength are fuzzed on the
// way: the cosine is symmetric, and never a division by zero.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_surface.h"
#include "scene/scene.h"

namespace {

constexpr std::int32_t Particles = 8;

km::Vec3 DecodeVec(km::fuzz::FuzzInput& in) {
  const double x = in.Double();
  const double y = in.Double();
  const double z = in.Double();
  return {x, y, z};
}

std::int32_t DecodeKind(km::fuzz::FuzzInput& in) {
  const std::uint8_t b = in.Byte();
  if (b < 0x70) return km::PointLight;
  if (b < 0xE0) return km::DirectionalLight;
  return in.Int();
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  km::fuzz::FuzzInput in(data, size);

  km::LightRig rig;
  std::memset(&rig, 0, sizeof rig);
  rig.ambientColor = in.Color();
  rig.ambientIntensity = in.Double();
  rig.reserved = in.Int();
  rig.lightCount = in.Int();
  const std::int32_t lightsGiven = in.IntIn(0, km::MaxLights);
  for (std::int32_t j = 0; j < lightsGiven; ++j) {
    km::Light& light = rig.lights[j];
    light.position = DecodeVec(in);
    light.color = in.Color();
    light.intensity = in.Double();
    light.kind = DecodeKind(in);
  }
  km::Camera cam;
  if (in.Bool()) {
    cam = {100.0, 100.0, 1.0};  // the visual's camera
  } else {
    cam.eyeDistance = in.Double();
    cam.lensScale = in.Double();
    cam.nearLimit = in.Double();
  }

  const std::int32_t count = in.IntIn(km::fuzz::IntMin, Particles);
  km::Particle particles[Particles];
  std::memset(particles, 0, sizeof particles);
  for (km::Particle& p : particles) {
    p.position = DecodeVec(in);
    p.normal = in.Bool() ? km::Vec3{0.0, 0.0, 0.0} : DecodeVec(in);
    p.color = in.Color();
  }

  // Screen points pre-filled with a pattern, so that unwritten fields show.
  km::ScreenPoint out[Particles + 2];
  std::memset(out, 0xA5, sizeof out);
  km::ScreenPoint original[Particles + 2];
  std::memcpy(original, out, sizeof out);

  km::ProjectAndLight(out, particles, count, rig, cam);

  const std::int32_t used = rig.lightCount < km::MaxLights ? rig.lightCount : km::MaxLights;
  bool wellLit = std::isfinite(rig.ambientIntensity) && rig.ambientIntensity >= 0.0;
  for (std::int32_t j = 0; j < used; ++j) {
    const km::Light& light = rig.lights[j];
    wellLit = wellLit && (light.kind == km::PointLight || light.kind == km::DirectionalLight) &&
              std::isfinite(light.intensity) && light.intensity > 0.0;
  }

  for (std::int32_t i = 0; i < Particles + 2; ++i) {
    const km::ScreenPoint& o = out[i];
    const km::ScreenPoint& was = original[i];
    if (i >= count) {
      if (std::memcmp(&o, &was, sizeof o) != 0) {
        km::fuzz::Fail("ProjectAndLight(count %d) wrote screen point %d", count, i);
      }
      continue;
    }
    const double depth = particles[i].position.z + cam.eyeDistance;
    const bool visible = depth >= cam.nearLimit;
    if (o.hidden != (visible ? 0 : 1)) {
      km::fuzz::Fail("ProjectAndLight: point %d at depth %.17g, near limit %.17g, got hidden = %d",
                     i, depth, cam.nearLimit, o.hidden);
    }
    if (!visible) {
      if (!SameBits(o.x, was.x) || !SameBits(o.y, was.y) || !SameBits(o.scale, was.scale) ||
          o.color != was.color) {
        km::fuzz::Fail("ProjectAndLight: hidden point %d had fields other than its flag written", i);
      }
      continue;
    }
    if (wellLit && (o.color >> 24) != 0) {
      km::fuzz::Fail("ProjectAndLight: point %d lit to %08x, whose top byte is not 0", i, o.color);
    }
  }

  // The vector operations on the decoded vectors.
  const km::Vec3 u = particles[0].position;
  const km::Vec3 v = particles[1].normal;
  const double c1 = km::VectorCosine(u, v);
  const double c2 = km::VectorCosine(v, u);
  if (!SameBits(c1, c2) && !(std::isnan(c1) && std::isnan(c2))) {
    km::fuzz::Fail("VectorCosine is not symmetric: %.17g and %.17g", c1, c2);
  }
  // With u zero, d is 0 unless v's squared length is not finite (0 * inf).
  const double vv = (v.x * v.x + v.y * v.y) + v.z * v.z;
  if ((u.x == 0.0 && u.y == 0.0 && u.z == 0.0) && std::isfinite(vv) && c1 != 0.0) {
    km::fuzz::Fail("VectorCosine of a zero vector is %.17g, not 0", c1);
  }
  const double length = km::VectorLength(u.x, u.y, u.z);
  if (!(length >= 0.0) && !std::isnan(length)) {
    km::fuzz::Fail("VectorLength is negative: %.17g", length);
  }
  return 0;
}
