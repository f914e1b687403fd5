// SPDX-License-Identifier: MIT
// VisualRender on surfaces of every shape and pitch (pitch never below width,
// as the host guarantees), frame after frame, from a reproducible scene that
// the input seeds, warms up or fills with a steady-state fountain. The buffer holds exactly height rows of pitch
// words. Every call returns 1, writes nothing outside the drawable rectangle
// and, since it draws glow discs only, never the last column or row.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_surface.h"
#include "scene/scene.h"
#include "scene/internal/state.h"

namespace {

// Fills the particle tables with a scene like one in its steady state, from a
// seed: about 55 % of the slots live, ages 0 .. 100, velocities in -1 .. 1 and
// positions that far along them, so that a dense fountain with particles near
// the camera (and so large discs) costs no warm-up frames.
void PrefillScene(std::uint32_t seed) {
  std::uint32_t state = seed;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (std::int32_t i = 0; i < km::MaxParticles; ++i) {
    km::particleAlive[i] = next() % 1000 < 552 ? 1 : 0;
    km::particleAge[i] = static_cast<std::int32_t>(next() % 101);
    km::particleShape[i] = km::ShapeGlowDisc;
    km::particles[i].color = km::palette.entries[next() % km::PaletteSize];
    double v[3];
    for (double& c : v) c = static_cast<double>(next() % 65536) * 2.0 / 65536.0 - 1.0;
    km::particleVelocity[i] = {v[0], v[1], v[2]};
    const double age = km::particleAge[i];
    km::particles[i].position = {v[0] * age, v[1] * age, v[2] * age};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  km::fuzz::FuzzInput in(data, size);
  km::VisualInitWithSeed(in.U32());
  km::paletteCursor = in.IntIn(0, km::PaletteSize - 1);  // kept by VisualInit; reset per input

  // Start from the scene as VisualInit leaves it or from a prefilled one, and
  // warm up for up to 127 frames on an empty surface, which costs no drawing.
  const std::uint8_t start = in.Byte();
  if (start & 0x80) PrefillScene(in.U32());
  {
    km::fuzz::FuzzSurface empty({0, 0, 0});
    for (std::int32_t f = 0; f < (start & 0x7F); ++f) km::VisualRender(empty.Buffer(), 0, 0, 0);
    empty.CheckFrame("VisualRender (warm-up)");
  }

  for (int step = 0; step < 6 && (step == 0 || !in.Empty()); ++step) {
    km::fuzz::FuzzSurface surface(km::fuzz::DecodeShape(in, 16384));
    surface.FillFrom(in);
    const std::int32_t frames = 1 + in.Byte() % 3;
    const std::int32_t w = surface.Width(), h = surface.Height();
    for (std::int32_t f = 0; f < frames; ++f) {
      const auto before = surface.Snapshot();
      const std::int32_t result = km::VisualRender(surface.Buffer(), w, h, surface.Pitch());
      surface.CheckFrame("VisualRender");
      if (result != 1) km::fuzz::Fail("VisualRender returned %d", result);
      surface.ForEachChange(before, [&](std::int32_t x, std::int32_t y, std::uint32_t, std::uint32_t) {
        if (x == w - 1 || y == h - 1) {
          km::fuzz::Fail("VisualRender wrote pixel (%d, %d) in the last column or row of a %d x %d "
                         "surface",
                         x, y, w, h);
        }
      });
    }
  }
  return 0;
}
