// The particle scene: a tumbling 3-D fountain of up to 500 glowing particles.
//
// All state is fixed-size static storage (scene/state.h); nothing is
// allocated. VisualInit and VisualRender are the host's callbacks; they must be
// called one at a time and on the same thread, because the random generator's
// state belongs to the calling thread.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace km {

inline constexpr std::int32_t MaxParticles = 500;
inline constexpr std::int32_t PaletteSize = 512;
inline constexpr std::int32_t MaxLights = 10;
inline constexpr std::int32_t ParticleLife = 100;
inline constexpr std::int32_t SpawnThreshold = 400;

// Draw-list shape codes; a shape of 0 or more is the index of a third point.
inline constexpr std::int32_t ShapeSegment = -1;
inline constexpr std::int32_t ShapeSplat = -2;
inline constexpr std::int32_t ShapeGlowDisc = -3;

// Light kinds.
inline constexpr std::int32_t PointLight = 0;
inline constexpr std::int32_t DirectionalLight = 1;

struct Vec3 {
  double x;
  double y;
  double z;
};

struct Particle {
  Vec3 position;
  Vec3 normal;
  Color color;
};

struct ScreenPoint {
  double x;      // from the view's centre, in units of half the surface width
  double y;      // likewise (half the width, not the height)
  double scale;  // eyeDistance / depth
  std::int32_t hidden;
  Color color;   // lit colour, top byte 0
};

struct DrawItem {
  std::int32_t pointA;
  std::int32_t pointB;
  std::int32_t shape;
};

struct Light {
  Vec3 position;  // place of a point light, direction towards a directional one
  Color color;
  double intensity;
  std::int32_t kind;
};

struct LightRig {
  Color ambientColor;
  double ambientIntensity;
  std::int32_t reserved;  // read by no operation
  Light lights[MaxLights];
  std::int32_t lightCount;
};

struct Camera {
  double eyeDistance;
  double lensScale;
  double nearLimit;
};

struct Palette {
  Color entries[PaletteSize];
};

// --- Random generator (random.cpp) ---

// The scene's linear congruential generator: state = state * 214013 + 2531011,
// draws (state >> 16) & 0x7FFF. Per-thread state, 1 before the first seed.
void SeedRandom(std::uint32_t seed);
std::int32_t NextRandom();

// --- Initialisation and frames (init.cpp, render.cpp) ---

// The host's init callback: seeds the generator from the clock (whole seconds
// since 1970, taken as 32 bits) and resets the scene. Returns 500.
std::int32_t VisualInit();

// VisualInit with the clock reading given: what VisualInit does when the clock
// reads `seconds`. Tests and the host program start reproducible scenes with it.
std::int32_t VisualInitWithSeed(std::uint32_t seconds);

// The host's render callback: draws the fountain onto the frame buffer and
// advances the scene by one step. Returns 1.
std::int32_t VisualRender(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                          std::int32_t pitch);

// --- Rotation (rotate.cpp) ---

// Turns v in place about x by a, then y by b, then z by c: Rz(c) Ry(b) Rx(a) v.
void RotateVector(Vec3* v, double a, double b, double c);

// RotateVector on the position and then the normal of items[0 .. count - 1].
void RotateScene(Particle* items, std::int32_t count, double a, double b, double c);

// --- Projection and lighting (project.cpp, vector.cpp) ---

// Cosine of the angle between a and b, one square root of the product of the
// squared lengths; 0 when either is the zero vector.
double VectorCosine(Vec3 a, Vec3 b);
double VectorLength(double x, double y, double z);

// Projects in[0 .. count - 1] in perspective and lights them with the rig's
// ambient term and its lights, writing out[0 .. count - 1].
void ProjectAndLight(ScreenPoint* out, const Particle* in, std::int32_t count, LightRig rig,
                     Camera cam);

// --- Scene drawing (draw_scene.cpp) ---

// Draws items[0 .. count - 1] in order from the projected points: splats, glow
// discs and triangles, one screen unit being half the surface's width.
void DrawScene(const ScreenPoint* points, const DrawItem* items, std::int32_t count,
               Surface* s);

}  // namespace km
