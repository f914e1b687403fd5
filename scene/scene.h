// SPDX-License-Identifier: MIT
// The particle scene: a tumbling 3-D fountain of up to 500 glowing particles.
//
// All state is fixed-size static storage (scene/internal/state.h); nothing is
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
  std::int32_t hidden;  // 1: not projected this frame; any other value draws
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
  // Read by no operation; VisualInit sets it to 0. It holds its place so the
  // record's layout (where the light table starts) stays as callers know it.
  std::int32_t reserved;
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

// A fresh start: the scene as a freshly loaded library starts it with the
// clock reading `seconds`, whatever ran before. VisualInit keeps the palette
// cursor (where new particles take their colours from); this puts it back at
// 0 first, so a seed always gives the same run. Returns 500.
std::int32_t VisualRestartWithSeed(std::uint32_t seconds);

// The palette cursor, which VisualInit keeps: read, and set (taken modulo
// the palette's size) to replay a recorded run that started where an earlier
// one left it.
std::int32_t PaletteCursor();
void SetPaletteCursor(std::int32_t cursor);

// The host's render callback: one frame and one simulation step. Gathers the
// live slots in slot order into frameParticles and drawList, rotates them by
// sceneAngles, fades each colour towards black by ColorLerp(0, colour,
// trunc(z + 110)) with the weight left unclamped (a sum beyond the int32 range
// saturates, NaN gives 0), projects and lights them, draws one additive glow
// disc per visible particle onto whatever the buffer holds, then ages, moves,
// kills and gives birth slot by slot (one generator draw per free slot, three
// more per birth) and advances the angles. Pixels outside every disc and the
// row padding are left as passed. Returns 1.
std::int32_t VisualRender(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                          std::int32_t pitch);

// --- Rotation (rotate.cpp) ---

// Turns v in place about x by a, then y by b, then z by c: Rz(c) Ry(b) Rx(a) v,
// each product and sum rounded in that order. Angles in radians.
void RotateVector(Vec3* v, double a, double b, double c);

// RotateVector on the position and then the normal of items[0 .. count - 1],
// with the six cosines and sines computed once per call (the same results).
// Colours are not touched; a count of 0 or less does nothing.
void RotateScene(Particle* items, std::int32_t count, double a, double b, double c);

// --- Projection and lighting (project.cpp, vector.cpp) ---

// Cosine of the angle between a and b: dot(a, b) / sqrt(dot(a, a) * dot(b, b)),
// one square root of the product of the squared lengths. When that root is 0
// (either vector zero) or NaN it is returned as it is, so nothing divides by 0.
double VectorCosine(Vec3 a, Vec3 b);

// sqrt((x x + y y) + z z).
double VectorLength(double x, double y, double z);

// Projects in[0 .. count - 1] in perspective and lights them, writing
// out[0 .. count - 1]. A point whose depth z + eyeDistance is not at least
// nearLimit (NaN included) gets hidden = 1 and nothing else written. Otherwise
// x, y, scale and the lit colour are written with hidden = 0: the ambient term
// plus, for each of the first lightCount lights, a clamped diffuse term and an
// unclamped specular term (point and directional lights; a light of any other
// kind adds nothing, and a lightCount above MaxLights reads only the
// MaxLights slots). Channels above 255 become 255 and are packed as
// R * 65536 + G * 256 + B modulo 2^32; a channel that is NaN or below the int32
// range packs as 0. A count of 0 or less writes nothing.
void ProjectAndLight(ScreenPoint* out, const Particle* in, std::int32_t count, LightRig rig,
                     Camera cam);

// --- Scene drawing (draw_scene.cpp) ---

// Draws items[0 .. count - 1] in list order from the projected points, each
// point mapped to column x * hw + hw and row y * hw + hh (hw, hh half the
// surface's width and height: one screen unit is hw pixels on both axes).
// ShapeSplat and ShapeGlowDisc (radius 2 * scale) keep the fractional position
// and blend with BlendGlow at 256; a shape of 0 or more fills a triangle
// through pointA, pointB and point `shape` with its corners truncated toward
// zero. An item that draws from a hidden point (hidden exactly 1; 0, 2, -1 or
// any other value draws) draws nothing, and so does a
// triangle with a corner whose truncation does not fit an int32, a
// ShapeSegment item (its end points are worked out, but no line is drawn) and
// any other negative shape. Every index named must lie in points.
void DrawScene(const ScreenPoint* points, const DrawItem* items, std::int32_t count,
               Surface* s);

}  // namespace km
