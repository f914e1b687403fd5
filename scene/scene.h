// SPDX-License-Identifier: MIT
/// @file
/// The particle scene: a tumbling 3-D fountain of up to 500 glowing particles.
///
/// All state is fixed-size static storage inside the library; nothing is
/// allocated. VisualInit and VisualRender are the host's callbacks; they must be
/// called one at a time and on the same thread, because the random generator's
/// state belongs to the calling thread.
///
/// VisualInit and VisualRender switch to the floating-point environment the
/// frames are defined in and give the caller's back before they return. The
/// other operations here, like the raster toolkit's, assume the default
/// environment (see raster/raster.h) and do not set it up.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace km {

inline constexpr std::int32_t MaxParticles = 500;   ///< particle slots; what VisualInit returns
inline constexpr std::int32_t PaletteSize = 512;    ///< palette entries; the cursor wraps at 512
inline constexpr std::int32_t MaxLights = 10;       ///< light slots in a LightRig
inline constexpr std::int32_t ParticleLife = 100;   ///< a particle whose age reaches 100 dies
inline constexpr std::int32_t SpawnThreshold = 400; ///< a free slot is reborn on a draw below 400

/// Draw-list shape codes; a shape of 0 or more is the index of a third point.
///@{
inline constexpr std::int32_t ShapeSegment = -1;
inline constexpr std::int32_t ShapeSplat = -2;
inline constexpr std::int32_t ShapeGlowDisc = -3;
///@}

/// Light kinds.
///@{
inline constexpr std::int32_t PointLight = 0;
inline constexpr std::int32_t DirectionalLight = 1;
///@}

/// A point or direction in scene units.
struct Vec3 {
  double x;  ///< to the right
  double y;  ///< downwards on the screen
  double z;  ///< away from the eye
};

/// One particle: a slot of the particle table, or its copy for one frame.
struct Particle {
  Vec3 position;  ///< place in scene units; the origin is the fountain's centre
  Vec3 normal;    ///< surface normal for the lighting
  Color color;    ///< the particle's colour
};

/// One projected and lit particle, as ProjectAndLight writes it.
struct ScreenPoint {
  double x;      ///< from the view's centre, in units of half the surface width
  double y;      ///< likewise (half the width, not the height)
  double scale;  ///< eyeDistance / depth
  std::int32_t hidden;  ///< 1: not projected this frame; any other value draws
  Color color;   ///< lit colour, top byte 0
};

/// One entry of the draw list that DrawScene walks.
struct DrawItem {
  std::int32_t pointA;  ///< index of a screen point
  std::int32_t pointB;  ///< index of a screen point
  std::int32_t shape;   ///< a Shape code, or the index of a third point (a triangle)
};

/// One light slot.
struct Light {
  Vec3 position;  ///< place of a point light, direction towards a directional one
  Color color;    ///< light colour
  double intensity;  ///< how strongly it adds its diffuse and specular terms
  std::int32_t kind;  ///< PointLight or DirectionalLight; any other kind adds nothing
};

/// The lighting of the scene: an ambient term and up to MaxLights lights.
struct LightRig {
  Color ambientColor;       ///< ambient light colour
  double ambientIntensity;  ///< ambient strength
  /// Read by no operation; VisualInit sets it to 0. It holds its place so the
  /// record's layout (where the light table starts) stays as callers know it.
  std::int32_t reserved;
  Light lights[MaxLights];  ///< the light slots
  std::int32_t lightCount;  ///< how many leading slots are in use
};

/// The viewer.
struct Camera {
  double eyeDistance;  ///< the eye sits at z = -eyeDistance; a point's depth is z + eyeDistance
  double lensScale;    ///< divisor from scene units to screen units
  double nearLimit;    ///< points of a smaller depth are hidden
};

/// The colours newborn particles take in turn.
struct Palette {
  Color entries[PaletteSize];  ///< packed colours
};

// --- Random generator (random.cpp) ---

/// The scene's linear congruential generator: state = state * 214013 + 2531011,
/// draws (state >> 16) & 0x7FFF. Per-thread state, 1 before the first seed.
///@{
void SeedRandom(std::uint32_t seed);
std::int32_t NextRandom();
///@}

// --- Initialisation and frames (init.cpp, render.cpp) ---

/// The host's init callback: seeds the generator from the clock (whole seconds
/// since 1970, taken as 32 bits) and resets the scene. Returns 500.
std::int32_t VisualInit();

/// VisualInit with the clock reading given: what VisualInit does when the clock
/// reads `seconds`. Tests and the host program start reproducible scenes with it.
std::int32_t VisualInitWithSeed(std::uint32_t seconds);

/// A fresh start: the scene as a freshly loaded library starts it with the
/// clock reading `seconds`, whatever ran before. VisualInit keeps the palette
/// cursor (where new particles take their colours from); this puts it back at
/// 0 first, so a seed always gives the same run. Returns 500.
std::int32_t VisualRestartWithSeed(std::uint32_t seconds);

/// The palette cursor, which VisualInit keeps: the palette entry the next
/// particle born takes its colour from.
std::int32_t PaletteCursor();

/// Sets the palette cursor (taken modulo the palette's size), to replay a
/// recorded run that started where an earlier one left it.
void SetPaletteCursor(std::int32_t cursor);

/// The host's render callback: one frame and one simulation step. Gathers the
/// live slots in slot order into frameParticles and drawList, rotates them by
/// sceneAngles, fades each colour towards black by ColorLerp(0, colour,
/// trunc(z + 110)) with the weight left unclamped (a sum beyond the int32 range
/// saturates, NaN gives 0), projects and lights them, draws one additive glow
/// disc per visible particle onto whatever the buffer holds, then ages, moves,
/// kills and gives birth slot by slot (one generator draw per free slot, three
/// more per birth) and advances the angles. Pixels outside every disc and the
/// row padding are left as passed. Returns 1.
std::int32_t VisualRender(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                          std::int32_t pitch);

// --- Rotation (rotate.cpp) ---

/// Turns v in place about x by a, then y by b, then z by c: Rz(c) Ry(b) Rx(a) v,
/// each product and sum rounded in that order. Angles in radians.
void RotateVector(Vec3* v, double a, double b, double c);

/// RotateVector on the position and then the normal of items[0 .. count - 1],
/// with the six cosines and sines computed once per call (the same results).
/// Colours are not touched; a count of 0 or less does nothing.
void RotateScene(Particle* items, std::int32_t count, double a, double b, double c);

/// RotateScene on the positions alone: each comes out as RotateScene turns
/// it, and the normals are not touched. For points lit without lights,
/// whose normals nothing reads.
void RotatePositions(Particle* items, std::int32_t count, double a, double b, double c);

// --- Projection and lighting (project.cpp, vector.cpp) ---

/// Cosine of the angle between a and b: dot(a, b) / sqrt(dot(a, a) * dot(b, b)),
/// one square root of the product of the squared lengths. When that root is 0
/// (either vector zero) or NaN it is returned as it is, so nothing divides by 0.
double VectorCosine(Vec3 a, Vec3 b);

/// sqrt((x x + y y) + z z).
double VectorLength(double x, double y, double z);

/// Projects in[0 .. count - 1] in perspective and lights them, writing
/// out[0 .. count - 1]. A point whose depth z + eyeDistance is not at least
/// nearLimit (NaN included) gets hidden = 1 and nothing else written. Otherwise
/// x, y, scale and the lit colour are written with hidden = 0: the ambient term
/// plus, for each of the first lightCount lights, a clamped diffuse term and an
/// unclamped specular term (point and directional lights; a light of any other
/// kind adds nothing, and a lightCount above MaxLights reads only the
/// MaxLights slots). Channels above 255 become 255 and are packed as
/// R * 65536 + G * 256 + B modulo 2^32; a channel that is NaN or below the int32
/// range packs as 0. A count of 0 or less writes nothing.
void ProjectAndLight(ScreenPoint* out, const Particle* in, std::int32_t count, LightRig rig,
                     Camera cam);

// --- Scene drawing (draw_scene.cpp) ---

/// Draws items[0 .. count - 1] in list order from the projected points, each
/// point mapped to column x * hw + hw and row y * hw + hh (hw, hh half the
/// surface's width and height: one screen unit is hw pixels on both axes).
/// ShapeSplat and ShapeGlowDisc (radius 2 * scale) keep the fractional position
/// and blend with BlendGlow at 256; a shape of 0 or more fills a triangle
/// through pointA, pointB and point `shape` with its corners truncated toward
/// zero. An item that draws from a hidden point (hidden exactly 1; 0, 2, -1 or
/// any other value draws) draws nothing, and so does a
/// triangle with a corner whose truncation does not fit an int32, a
/// ShapeSegment item (its end points are worked out, but no line is drawn) and
/// any other negative shape. Every index named must lie in points.
void DrawScene(const ScreenPoint* points, const DrawItem* items, std::int32_t count,
               Surface* s);

}  // namespace km
