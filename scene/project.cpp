// SPDX-License-Identifier: MIT
#include <cmath>

#include "raster/internal/convert.h"
#include "scene/internal/dot.h"
#include "scene/internal/state.h"

namespace km {
namespace {

using internal::Dot;

double Red(Color v) { return static_cast<double>((v >> 16) & 0xFFu); }
double Green(Color v) { return static_cast<double>((v >> 8) & 0xFFu); }
double Blue(Color v) { return static_cast<double>(v & 0xFFu); }

// Light channel sums for the three colour channels.
struct Rgb {
  double r, g, b;
};

// Truncation of a lit channel for packing. The channel has already been capped
// at 255 (which also maps +infinity to 255), so only NaN and values below the
// int32 range fail to convert; they can arise only from non-finite or
// non-positive intensities, and pack as 0.
std::uint32_t PackChannel(double v) {
  if (!internal::TruncFitsInt32(v)) return 0u;
  // Converting a negative int32 to uint32 wraps modulo 2^32, as the packing sum
  // below is defined to.
  return static_cast<std::uint32_t>(internal::TruncToInt32(v));
}

// Perspective for one point: false, with only the flag written, for a point
// that is not in front of the near limit (a NaN depth included), whose other
// fields keep their values. Scale first, then the divisor to screen units,
// then the products.
inline bool ProjectPoint(ScreenPoint* o, const Vec3& p, const Camera& cam) {
  const double depth = p.z + cam.eyeDistance;
  if (!(depth >= cam.nearLimit)) {
    o->hidden = 1;
    return false;
  }
  const double scale = cam.eyeDistance / depth;
  const double f = scale / cam.lensScale;
  o->scale = scale;
  o->x = p.x * f;
  o->y = p.y * f;
  return true;
}

// Upper clamp only; the packing is an arithmetic sum modulo 2^32, so a
// negative channel borrows from the one above it.
inline void StoreLitColor(ScreenPoint* o, double r, double g, double b) {
  if (r > 255.0) r = 255.0;
  if (g > 255.0) g = 255.0;
  if (b > 255.0) b = 255.0;
  o->color = PackChannel(r) * 65536u + PackChannel(g) * 256u + PackChannel(b);
  o->hidden = 0;
}

// StoreLitColor for channels between 0 and 255, as the visual's rig gives
// them (below): there the cap leaves a channel as it is and its truncation
// always fits, so each is packed straight from its truncation, the same
// value StoreLitColor packs.
inline void StoreLitColorInRange(ScreenPoint* o, double r, double g, double b) {
  const auto channel = [](double v) {
    return static_cast<std::uint32_t>(internal::TruncToInt32(v));
  };
  o->color = channel(r) * 65536u + channel(g) * 256u + channel(b);
  o->hidden = 0;
}

// ProjectAndLight with no light in use, as in the visual: each point's colour
// is lit by the ambient term alone, the products the general loop forms when
// its light loops run no step. Without them the loop keeps its values in
// registers, which the 32-bit x86 build otherwise spills for every point.
// InRange: every ambient channel lies between 0 and 1, as the visual's rig
// has them (255 / 256), so each lit channel, a colour byte times one of
// them, lies between 0 and 255 in any rounding mode (rounding is monotonic
// and 255 * 1 is exact), and takes StoreLitColorInRange, for about two
// thirds of the work a point.
template <bool InRange>
void ProjectUnlit(ScreenPoint* out, const Particle* in, std::int32_t count, Rgb ambient,
                  const Camera& cam) {
  for (std::int32_t i = 0; i < count; ++i) {
    ScreenPoint* o = &out[i];
    if (!ProjectPoint(o, in[i].position, cam)) continue;
    const Color c = in[i].color;
    const double r = Red(c) * ambient.r;
    const double g = Green(c) * ambient.g;
    const double b = Blue(c) * ambient.b;
    if constexpr (InRange) {
      StoreLitColorInRange(o, r, g, b);
    } else {
      StoreLitColor(o, r, g, b);
    }
  }
}

// 0 <= a <= 1, compared quietly: a NaN ambient channel raises nothing here,
// and takes the general ProjectUnlit, which treats it as ever.
bool InUnitRange(double a) {
  return __builtin_isgreaterequal(a, 0.0) && __builtin_islessequal(a, 1.0);
}

}  // namespace

void ProjectAndLight(ScreenPoint* out, const Particle* in, std::int32_t count, LightRig rig,
                     Camera cam) {
  if (count <= 0) return;

  // The rig has MaxLights slots; a count beyond them reads no slot that does
  // not exist. A count of 0 or less means no lights.
  const std::int32_t lightCount = rig.lightCount < MaxLights ? rig.lightCount : MaxLights;

  const double ar = Red(rig.ambientColor) * rig.ambientIntensity / 256.0;
  const double ag = Green(rig.ambientColor) * rig.ambientIntensity / 256.0;
  const double ab = Blue(rig.ambientColor) * rig.ambientIntensity / 256.0;
  if (lightCount <= 0) {
    if (InUnitRange(ar) && InUnitRange(ag) && InUnitRange(ab)) {
      ProjectUnlit<true>(out, in, count, {ar, ag, ab}, cam);
    } else {
      ProjectUnlit<false>(out, in, count, {ar, ag, ab}, cam);
    }
    return;
  }

  for (std::int32_t i = 0; i < count; ++i) {
    const Vec3 p = in[i].position;
    const Vec3 n = in[i].normal;
    const Color c = in[i].color;
    ScreenPoint* o = &out[i];

    if (!ProjectPoint(o, p, cam)) continue;

    // Diffuse pass over the ambient term. A light kind other than point or
    // directional adds nothing, in this pass and in the specular one.
    Rgb s = {ar, ag, ab};
    for (std::int32_t j = 0; j < lightCount; ++j) {
      const Light& light = rig.lights[j];
      double t;
      if (light.kind == DirectionalLight) {
        t = VectorCosine(n, light.position) * light.intensity;
      } else if (light.kind == PointLight) {
        const Vec3 d = {light.position.x - p.x, light.position.y - p.y, light.position.z - p.z};
        t = (VectorCosine(n, d) * light.intensity) / VectorLength(d.x, d.y, d.z);
      } else {
        continue;
      }
      if (!(t >= 0.0)) t = 0.0;  // negative terms and NaN (0 / 0) add nothing
      s.r = Red(light.color) * t / 256.0 + s.r;
      s.g = Green(light.color) * t / 256.0 + s.g;
      s.b = Blue(light.color) * t / 256.0 + s.b;
    }

    double r = Red(c) * s.r;
    double g = Green(c) * s.g;
    double b = Blue(c) * s.b;

    // Specular pass. The eye vector and the mirror vector
    // M = 2 (E.N) N - (N.N) E depend on the particle only, so they are formed
    // once for all lights.
    if (lightCount > 0) {
      const Vec3 e = {0.0 - p.x, 0.0 - p.y, -cam.eyeDistance - p.z};
      const double k = Dot(e, n) * 2.0;
      const double w = -Dot(n, n);
      const Vec3 m = {k * n.x + w * e.x, k * n.y + w * e.y, k * n.z + w * e.z};
      Rgb h = {0.0, 0.0, 0.0};
      for (std::int32_t j = 0; j < lightCount; ++j) {
        const Light& light = rig.lights[j];
        double t;
        if (light.kind == DirectionalLight) {
          double u = VectorCosine(m, light.position);
          if (!(u >= 0.0)) u = 0.0;
          t = std::pow(u, 30.0) * light.intensity;
        } else if (light.kind == PointLight) {
          const Vec3 d = {light.position.x - p.x, light.position.y - p.y,
                          light.position.z - p.z};
          double u = VectorCosine(m, d);
          if (!(u >= 0.0)) u = 0.0;
          // The intensity sets only the exponent: a stronger light gives a
          // wider highlight, a farther one a narrower one.
          const double exponent = VectorLength(d.x, d.y, d.z) * 10.0 / light.intensity;
          t = std::pow(u, exponent);
        } else {
          continue;
        }
        // No division by 256: a term of 1 adds the light's whole channel.
        h.r = Red(light.color) * t + h.r;
        h.g = Green(light.color) * t + h.g;
        h.b = Blue(light.color) * t + h.b;
      }
      r = r + h.r;
      g = g + h.g;
      b = b + h.b;
    }

    StoreLitColor(o, r, g, b);
  }
}

}  // namespace km
