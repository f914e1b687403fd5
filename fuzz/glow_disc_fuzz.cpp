// SPDX-License-Identifier: MIT
// FillGlowDisc at any centre, with any radius, mode and intensity. A disc
// writes only pixels of its box (clipped so that the last column and row are
// never touched) that lie strictly inside its radius; a mode outside the four
// that draw, and a radius that is not above 0, write nothing. Every drawing
// path this processor runs (the literal form, SSE2, AVX2, NEON) draws the same
// disc on its own copy of the surface, and each must give the literal form's
// pixels bit for bit; a path that reads past the buffer faults on the guard
// words.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_surface.h"
#include "raster/internal/glow_disc_paths.h"
#include "raster/raster.h"

namespace {

using FillFn = void (*)(double, double, double, km::BlendMode, km::Color, std::int32_t,
                        km::Surface*);

struct Path {
  const char* name;
  FillFn fill;
};

// FillGlowDisc as dispatched first, then every path this processor runs.
std::vector<Path> Paths() {
  std::vector<Path> paths = {{"FillGlowDisc", &km::FillGlowDisc}};
  for (const km::internal::GlowDiscPathRow& row : km::internal::GlowDiscPathTable) {
    if (row.runsHere()) paths.push_back({row.name, row.fill});
  }
  return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<Path> paths = Paths();
  km::fuzz::FuzzInput in(data, size);
  const km::fuzz::SurfaceShape shape = km::fuzz::DecodeShape(in);
  std::vector<std::unique_ptr<km::fuzz::FuzzSurface>> surfaces;
  const km::fuzz::FuzzInput fill = in;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    km::fuzz::FuzzInput f = fill;
    surfaces.push_back(std::make_unique<km::fuzz::FuzzSurface>(shape));
    surfaces.back()->FillFrom(f);
    if (k + 1 == paths.size()) in = f;
  }
  km::fuzz::FuzzSurface& surface = *surfaces[0];
  const std::int32_t w = surface.Width();
  const std::int32_t h = surface.Height();

  for (int call = 0; call < 8 && (call == 0 || !in.Empty()); ++call) {
    const double cx = in.Double();
    const double cy = in.Double();
    const double radius = in.Double();
    const km::BlendMode mode = km::fuzz::DecodeBlendMode(in);
    const km::Color color = in.Color();
    const std::int32_t intensity = in.Int();

    const auto before = surface.Snapshot();
    for (std::size_t k = 0; k < paths.size(); ++k) {
      paths[k].fill(cx, cy, radius, mode, color, intensity, surfaces[k]->Get());
      surfaces[k]->CheckFrame(paths[k].name);
    }
    const auto drawn = surface.Snapshot();
    for (std::size_t k = 1; k < paths.size(); ++k) {
      const auto other = surfaces[k]->Snapshot();
      for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (other[i] != drawn[i]) {
          km::fuzz::Fail("FillGlowDisc(%.17g, %.17g, %.17g, mode %d, %08x, %d) on %d x %d: the "
                         "%s path wrote %08x at (%zu, %zu) where FillGlowDisc wrote %08x",
                         cx, cy, radius, mode, color, intensity, w, h, paths[k].name, other[i],
                         i % static_cast<std::size_t>(w), i / static_cast<std::size_t>(w),
                         drawn[i]);
        }
      }
    }

    const bool drawingMode = mode == km::BlendGlow || mode == km::BlendCarry ||
                             mode == km::BlendMix || mode == km::BlendAdd;
    if (!drawingMode || !(radius > 0.0)) {
      surface.CheckUnchanged(before, "FillGlowDisc (mode or radius that draws nothing)");
      continue;
    }
    surface.CheckChangesOpaque(before, "FillGlowDisc");
    const bool finiteCentre = std::isfinite(cx) && std::isfinite(cy);
    surface.ForEachChange(before, [&](std::int32_t x, std::int32_t y, std::uint32_t, std::uint32_t) {
      if (x >= w - 1 || y >= h - 1) {
        km::fuzz::Fail("FillGlowDisc(%.17g, %.17g, %.17g) wrote pixel (%d, %d) in the last "
                       "column or row of a %d x %d surface",
                       cx, cy, radius, x, y, w, h);
      }
      if (!finiteCentre) return;  // what such a disc draws is not defined
      const double dx = x - cx;
      const double dy = y - cy;
      const double f = 1.0 - std::sqrt(dx * dx + dy * dy) / radius;
      const bool inBox = x >= std::floor(cx - radius) && x <= std::ceil(cx + radius) &&
                         y >= std::floor(cy - radius) && y <= std::ceil(cy + radius);
      if (!(f > 0.0) || !inBox) {
        km::fuzz::Fail("FillGlowDisc(%.17g, %.17g, %.17g) wrote pixel (%d, %d), which is not "
                       "inside the disc",
                       cx, cy, radius, x, y);
      }
    });
  }
  return 0;
}
