// SPDX-License-Identifier: MIT
// DrawScene with arbitrary screen points (NaN, infinite and huge positions and
// scales, hidden or not) and draw lists of every shape whose indices name
// points of the table, as the caller's contract requires. An item that draws
// from a hidden point (hidden == 1, no other value), and a segment item, draw nothing; discs never reach
// the last column or row and splats never column 0 or row 0.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_surface.h"
#include "scene/scene.h"

namespace {

constexpr std::int32_t Points = 12;
constexpr std::int32_t Items = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  km::fuzz::FuzzInput in(data, size);
  km::fuzz::FuzzSurface surface(km::fuzz::DecodeShape(in, 1024));
  surface.FillFrom(in);

  const std::int32_t pointCount = in.IntIn(1, Points);
  km::ScreenPoint points[Points];
  std::memset(points, 0, sizeof points);
  for (std::int32_t i = 0; i < pointCount; ++i) {
    points[i].x = in.Double();
    points[i].y = in.Double();
    points[i].scale = in.Double();
    // 1 hides the point; 0 and every other value (negative, large) draw.
    switch (in.Byte() & 7) {
      case 0:
      case 1: points[i].hidden = 1; break;
      case 2: points[i].hidden = in.Int(); break;
      default: points[i].hidden = 0; break;
    }
    points[i].color = in.Color();
  }

  const std::int32_t itemCount = in.IntIn(0, Items);
  km::DrawItem items[Items];
  std::memset(items, 0, sizeof items);
  for (std::int32_t i = 0; i < itemCount; ++i) {
    items[i].pointA = in.IntIn(0, pointCount - 1);
    items[i].pointB = in.IntIn(0, pointCount - 1);
    switch (in.Byte() % 4) {
      case 0: items[i].shape = km::ShapeSegment; break;
      case 1: items[i].shape = km::ShapeSplat; break;
      case 2: items[i].shape = km::ShapeGlowDisc; break;
      default: items[i].shape = in.IntIn(0, pointCount - 1); break;
    }
  }
  const std::int32_t count = in.IntIn(km::fuzz::IntMin, itemCount);

  const auto before = surface.Snapshot();
  km::DrawScene(points, items, count, surface.Get());
  surface.CheckFrame("DrawScene");

  bool anyDrawn = false, onlyDiscs = true, onlySplats = true;
  for (std::int32_t i = 0; i < count; ++i) {
    const km::DrawItem& item = items[i];
    if (item.shape == km::ShapeSegment || points[item.pointA].hidden == 1) continue;
    if (item.shape >= 0 && (points[item.pointB].hidden == 1 || points[item.shape].hidden == 1)) {
      continue;
    }
    anyDrawn = true;
    onlyDiscs = onlyDiscs && item.shape == km::ShapeGlowDisc;
    onlySplats = onlySplats && item.shape == km::ShapeSplat;
  }
  if (!anyDrawn) {
    surface.CheckUnchanged(before, "DrawScene (no item that draws)");
    return 0;
  }
  const std::int32_t w = surface.Width(), h = surface.Height();
  surface.ForEachChange(before, [&](std::int32_t x, std::int32_t y, std::uint32_t, std::uint32_t) {
    if (onlyDiscs && (x == w - 1 || y == h - 1)) {
      km::fuzz::Fail("DrawScene of glow discs wrote pixel (%d, %d) in the last column or row", x, y);
    }
    if (onlySplats && (x == 0 || y == 0)) {
      km::fuzz::Fail("DrawScene of splats wrote pixel (%d, %d) in column 0 or row 0", x, y);
    }
  });
  return 0;
}
