// SPDX-License-Identifier: MIT
// Surfaces that break the frame-buffer contract (a null buffer under a
// non-empty surface, or rows that overlap because the pitch is smaller than
// the width) draw nothing in every primitive, instead of faulting or writing
// outside the buffer; a single row may have any pitch, since none is used.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "raster/internal/glow_disc_paths.h"
#include "raster/raster.h"
#include "scene/scene.h"
#include "tests/support/guarded_surface.h"
#include "tests/support/limits.h"

namespace km {
namespace {

using test::IntMin;
using test::IntMax;
using test::GuardedSurface;

constexpr std::uint32_t Backdrop = 0xFF102030u;
constexpr std::size_t Area = 40 * 30;  // words of a 40 x 30 surface
constexpr Color Paint = 0x00F0A050u;
constexpr Color Ink = 0x000000FFu;

struct Primitive {
  const char* name;
  std::function<void(Surface*)> draw;  // draws something on a 40 x 30 surface
};

// Each primitive with arguments that draw on a valid 40 x 30 surface.
std::vector<Primitive> Primitives() {
  static Surface source;  // CompositeSurface's source: an opaque 40 x 30 block
  static std::vector<std::uint32_t> sourceWords(Area, 0xFF80FF80u);
  source = {sourceWords.data(), 40, 30, 40};
  return {
      {"PlotSplat", [](Surface* s) { PlotSplat(10.5, 10.25, BlendGlow, Paint, 256, s); }},
      {"FillGlowDisc", [](Surface* s) { FillGlowDisc(20.0, 15.0, 9.0, BlendGlow, Paint, 256, s); }},
      {"DrawGradientLine", [](Surface* s) { DrawGradientLine(0, 0, 39, 29, Paint, 0x0000FFu, s); }},
      {"FillRowQuad",
       [](Surface* s) { FillRowQuad(2, 30, 3, 5, 38, 27, Paint, 1u, 2u, 3u, s); }},
      {"FillColumnQuad",
       [](Surface* s) { FillColumnQuad(3, 2, 20, 36, 5, 28, Paint, 1u, 2u, 3u, s); }},
      {"FillTriangle", [](Surface* s) { FillTriangle(2, 2, 37, 9, 15, 28, Paint, 1u, 2u, s); }},
      {"DrawSmoothLine",
       [](Surface* s) { DrawSmoothLine(2.5, 3.5, 35.0, 26.0, BlendMix, Paint, 7u, 256, s); }},
      {"DrawSmoothCircle", [](Surface* s) { DrawSmoothCircle(20.0, 15.0, 10.0, Paint, 256, s); }},
      {"DrawDigits", [](Surface* s) { DrawDigits("0123", 2, 2, 3, Paint, s); }},
      {"ClearSurface", [](Surface* s) { ClearSurface(s, Paint); }},
      {"CompositeSurface (destination)",
       [](Surface* s) { CompositeSurface(&source, 3, -2, 128, 0, s); }},
      {"DrawScene",
       [](Surface* s) {
         const ScreenPoint points[] = {{0.0, 0.0, 4.0, 0, Paint}, {0.3, 0.2, 1.0, 0, Paint}};
         const DrawItem items[] = {{0, 0, ShapeGlowDisc}, {1, 1, ShapeSplat}};
         DrawScene(points, items, 2, s);
       }},
  };
}

// Calls whose coordinates straddle or miss a small surface, or collapse to a
// point: the cases where a primitive's clipping is most likely to reach outside
// an empty surface.
std::vector<Primitive> EdgeCalls() {
  return {
      {"FillTriangle", [](Surface* s) { FillTriangle(-3, -4, 9, 2, 1, 8, Paint, 1u, 2u, s); }},
      {"FillRowQuad", [](Surface* s) { FillRowQuad(-3, 9, -4, 1, 8, 8, Paint, 1u, 2u, 3u, s); }},
      {"FillColumnQuad",
       [](Surface* s) {
         FillColumnQuad(-3, -4, 9, 8, 1, 8, Paint, 1u, 2u, 3u, s);
         FillColumnQuad(2, 0, 3, 2, 1, 1, Paint, 1u, 2u, 3u, s);
       }},
      {"DrawGradientLine",
       [](Surface* s) {
         DrawGradientLine(-3, -4, 9, 8, Paint, Ink, s);
         DrawGradientLine(0, 0, 0, 0, Paint, Ink, s);
         DrawGradientLine(IntMin, 2, IntMax, 3, Paint, Ink, s);
       }},
      {"DrawSmoothLine",
       [](Surface* s) {
         DrawSmoothLine(-3.5, -2.5, 12.5, 11.0, BlendMix, Paint, Ink, 256, s);
         DrawSmoothLine(1.5, 1.5, 1.5, 1.5, BlendGlow, Paint, Ink, 256, s);
       }},
      {"DrawSmoothCircle",
       [](Surface* s) {
         DrawSmoothCircle(4.0, 4.0, 3.0, Paint, 256, s);
         DrawSmoothCircle(1.5, 1.5, 0.0, Paint, 256, s);
       }},
      {"DrawDigits", [](Surface* s) { DrawDigits("0123456789", 0, 0, 1, Paint, s); }},
  };
}

// A surface with no pixel (a width or height of zero or less) is left alone by
// every primitive: no pixel and no padding or guard word changes.
TEST(SurfaceGuards, EmptySurfacesAreLeftAlone) {
  const std::pair<std::int32_t, std::int32_t> sizes[] = {
      {0, 5}, {5, 0}, {0, 0}, {-3, 5}, {5, -3}, {IntMin, 5}, {5, IntMin}};
  std::vector<Primitive> calls = Primitives();
  for (Primitive& edge : EdgeCalls()) calls.push_back(std::move(edge));
  for (const auto& [width, height] : sizes) {
    for (const Primitive& p : calls) {
      GuardedSurface g(width, height, 7);
      p.draw(g.Get());
      EXPECT_EQ(g.GuardDamage(), "") << p.name << " on " << width << " x " << height;
    }
    // An empty source leaves a real destination as it was.
    GuardedSurface source(width, height, 7, 0x00FFFFFFu);
    GuardedSurface g(3, 3, 4, Backdrop);
    CompositeSurface(source.Get(), 0, 0, 256, 0, g.Get());
    EXPECT_EQ(g.Pixels(), GuardedSurface(3, 3, 4, Backdrop).Pixels()) << width << " x " << height;
    EXPECT_EQ(g.GuardDamage(), "");
  }
}

// A buffer of words with a pattern that a write would change, and a surface
// placed at an offset into it (so that a negative pitch would reach before
// that surface's first word, but not outside the vector).
struct Buffer {
  std::vector<std::uint32_t> words = std::vector<std::uint32_t>(4 * Area, Backdrop);
  std::uint32_t* Middle() { return words.data() + 2 * Area; }
};

struct Bad {
  const char* what;
  bool null;
  std::int32_t width, height, pitch;
};

constexpr Bad BadSurfaces[] = {
    {"null buffer", true, 40, 30, 40},
    {"null buffer, one pixel", true, 1, 1, 1},
    {"null buffer, one row", true, 40, 1, 40},
    {"pitch 20 under width 40", false, 40, 30, 20},
    {"pitch 39 under width 40", false, 40, 30, 39},
    {"pitch 0", false, 40, 30, 0},
    {"negative pitch", false, 40, 30, -40},
    {"pitch below width on two rows", false, 40, 2, 1},
};

TEST(SurfaceGuards, BadSurfacesDrawNothing) {
  for (const Primitive& p : Primitives()) {
    // Each case draws on a valid surface, so the checks below are not vacuous.
    Buffer valid;
    Surface good = {valid.Middle(), 40, 30, 40};
    p.draw(&good);
    EXPECT_NE(valid.words, Buffer().words) << p.name << " draws nothing on a valid surface";

    for (const Bad& bad : BadSurfaces) {
      Buffer b;
      Surface s = {bad.null ? nullptr : b.Middle(), bad.width, bad.height, bad.pitch};
      p.draw(&s);  // a fault here is the failure
      EXPECT_EQ(b.words, Buffer().words) << p.name << " on " << bad.what;
      EXPECT_EQ(s.pixels, bad.null ? nullptr : b.Middle());
    }
  }
}

// Every form of the glow disc makes the same check.
TEST(SurfaceGuards, EveryGlowDiscPath) {
  const internal::GlowDiscPaths available = internal::AvailableGlowDiscPaths();
  for (std::int32_t i = 0; i < available.count; ++i) {
    ASSERT_TRUE(internal::SetGlowDiscPath(available.paths[i]));
    for (const Bad& bad : BadSurfaces) {
      Buffer b;
      Surface s = {bad.null ? nullptr : b.Middle(), bad.width, bad.height, bad.pitch};
      FillGlowDisc(20.0, 15.0, 30.0, BlendAdd, Paint, 256, &s);
      EXPECT_EQ(b.words, Buffer().words)
          << internal::GlowDiscPathName(available.paths[i]) << " on " << bad.what;
    }
  }
  internal::ResetGlowDiscPath();
}

// A bad source surface: nothing is copied and the destination is unchanged.
TEST(SurfaceGuards, CompositeFromABadSource) {
  for (const Bad& bad : BadSurfaces) {
    Buffer from;
    Surface src = {bad.null ? nullptr : from.Middle(), bad.width, bad.height, bad.pitch};
    Buffer to;
    Surface dst = {to.Middle(), 40, 30, 40};
    CompositeSurface(&src, 0, 0, 256, 0, &dst);
    EXPECT_EQ(to.words, Buffer().words) << bad.what;
  }
}

// One row never steps by the pitch: any pitch draws as the row's own width.
TEST(SurfaceGuards, OneRowTakesAnyPitch) {
  for (const Primitive& p : Primitives()) {
    Buffer want;
    Surface ref = {want.Middle(), 40, 1, 40};
    p.draw(&ref);
    for (std::int32_t pitch : {0, 1, -5, 39}) {
      Buffer got;
      Surface s = {got.Middle(), 40, 1, pitch};
      p.draw(&s);
      EXPECT_EQ(got.words, want.words) << p.name << " with pitch " << pitch;
    }
  }
}

// The visual draws through the same primitives: a render onto a bad frame
// buffer draws nothing and still advances the animation.
TEST(SurfaceGuards, RenderOntoABadFrameBuffer) {
  VisualInitWithSeed(7);
  constexpr std::size_t FrameArea = 64 * 48;
  std::vector<std::uint32_t> frame(FrameArea, Backdrop);
  for (int i = 0; i < 30; ++i) VisualRender(frame.data(), 64, 48, 64);
  EXPECT_NE(frame, std::vector<std::uint32_t>(FrameArea, Backdrop));
  for (const Bad& bad : BadSurfaces) {
    Buffer b;
    EXPECT_EQ(VisualRender(bad.null ? nullptr : b.Middle(), bad.width, bad.height, bad.pitch), 1);
    EXPECT_EQ(b.words, Buffer().words) << bad.what;
  }
}

}  // namespace
}  // namespace km
