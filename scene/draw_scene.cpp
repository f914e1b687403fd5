// SPDX-License-Identifier: MIT
#include "raster/internal/convert.h"
#include "scene/internal/state.h"

namespace km {
namespace {

// Screen units to pixels: one unit is half the surface's width on both axes,
// measured from the surface's centre.
struct PixelMapping {
  double hw;
  double hh;

  double Column(const ScreenPoint& p) const { return p.x * hw + hw; }
  double Row(const ScreenPoint& p) const { return p.y * hw + hh; }
};

struct Corner {
  std::int32_t x;
  std::int32_t y;
};

// A point's pixel coordinates truncated toward zero, as for triangle corners.
// False when either does not fit an int32 (NaN and infinities included); the
// item that needs the corner then draws nothing.
bool MapCorner(const PixelMapping& map, const ScreenPoint& p, Corner* out) {
  const double x = map.Column(p);
  const double y = map.Row(p);
  if (!internal::TruncFitsInt32(x) || !internal::TruncFitsInt32(y)) return false;
  *out = {internal::TruncToInt32(x), internal::TruncToInt32(y)};
  return true;
}

// Only the value 1 marks a point that was not projected this frame; any other
// value, 2, -1 or INT32_MIN included, draws.
bool Hidden(const ScreenPoint& p) { return p.hidden == 1; }

}  // namespace

void DrawScene(const ScreenPoint* points, const DrawItem* items, std::int32_t count,
               Surface* s) {
  if (count <= 0) return;
  const PixelMapping map = {static_cast<double>(s->width) / 2.0,
                            static_cast<double>(s->height) / 2.0};

  for (std::int32_t i = 0; i < count; ++i) {
    const DrawItem& item = items[i];
    const ScreenPoint& a = points[item.pointA];

    if (item.shape >= 0) {
      // A triangle through pointA, pointB and the point the shape names.
      const ScreenPoint& b = points[item.pointB];
      const ScreenPoint& t = points[item.shape];
      if (Hidden(a) || Hidden(b) || Hidden(t)) continue;
      Corner ca, cb, ct;
      if (!MapCorner(map, a, &ca) || !MapCorner(map, b, &cb) || !MapCorner(map, t, &ct)) continue;
      FillTriangle(ca.x, ca.y, cb.x, cb.y, ct.x, ct.y, a.color, b.color, t.color, s);
      continue;
    }

    switch (item.shape) {
      case ShapeGlowDisc:
        // Radius twice the perspective scale, in pixels whatever the surface.
        if (!Hidden(a)) {
          FillGlowDisc(map.Column(a), map.Row(a), 2.0 * a.scale, BlendGlow, a.color, FullWeight,
                       s);
        }
        break;
      case ShapeSplat:
        if (!Hidden(a)) PlotSplat(map.Column(a), map.Row(a), BlendGlow, a.color, FullWeight, s);
        break;
      case ShapeSegment: {
        // The end points of a segment are worked out as for triangle corners,
        // but segments are not drawn: no primitive of the scene draws them.
        // Working them out changes no pixel; it keeps a segment item under
        // the same rule as every other (both of its points are read, so both
        // indices must lie in points).
        Corner ca, cb;
        (void)MapCorner(map, a, &ca);
        (void)MapCorner(map, points[item.pointB], &cb);
        break;
      }
      default:
        break;  // not a shape: nothing is drawn
    }
  }
}

}  // namespace km
