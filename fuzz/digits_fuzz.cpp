// SPDX-License-Identifier: MIT
// DrawDigits with arbitrary bytes as text, terminated inside its buffer or
// not. An unterminated text is handed over in a buffer that ends exactly at
// its allocation, so a read past it faults; such a buffer holds at least 51
// characters, as many as the operation reads (it stops after the 51st). The
// position and size keep every glyph coordinate inside the int32 range, as
// callers must. Every changed pixel is the text colour (with top byte 0xFF for
// the one-pixel glyphs of size 0) and lies in the cells of digits actually
// drawn, within the first 50 cells.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_surface.h"
#include "raster/raster.h"

namespace {

bool Fits(std::int64_t v) { return v >= km::fuzz::IntMin && v <= km::fuzz::IntMax; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  km::fuzz::FuzzInput in(data, size);
  km::fuzz::FuzzSurface surface(km::fuzz::DecodeShape(in));
  surface.FillFrom(in);

  const std::int32_t x = in.Int();
  const std::int32_t y = in.Int();
  std::int32_t cell = in.Int();
  // Every glyph coordinate, up to x + 149 size and y + 4 size, must fit.
  while (!Fits(std::int64_t{x} + 149 * std::int64_t{cell}) ||
         !Fits(std::int64_t{y} + 4 * std::int64_t{cell})) {
    cell /= 2;
  }
  const km::Color color = in.Color();
  const bool terminated = in.Bool();

  const std::size_t length = in.Remaining();
  std::size_t allocated = terminated ? length + 1 : std::max<std::size_t>(length, 51);
  std::unique_ptr<char[]> text(new char[allocated]);
  std::fill(text.get(), text.get() + allocated, '8');
  in.Bytes(text.get(), length);
  if (terminated) text[length] = '\0';

  const auto before = surface.Snapshot();
  km::DrawDigits(text.get(), x, y, cell, color, surface.Get());
  surface.CheckFrame("DrawDigits");

  // The cells that hold a digit among those laid out: up to the terminator and
  // at most 50.
  std::int64_t first = -1, last = -1;
  for (std::size_t i = 0; i < 50 && i < allocated && text[i] != '\0'; ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      if (first < 0) first = static_cast<std::int64_t>(i);
      last = static_cast<std::int64_t>(i);
    }
  }
  if (first < 0) {
    surface.CheckUnchanged(before, "DrawDigits (no digit in the text)");
    return 0;
  }
  const std::int64_t s = cell;
  const std::int64_t left = x + 3 * s * first, right = x + (3 * last + 2) * s;
  const std::int64_t top = y, bottom = y + 4 * s;
  surface.CheckChangesWithin(before, std::min(left, right), std::min(top, bottom),
                             std::max(left, right), std::max(top, bottom), "DrawDigits");
  const km::Color expected = cell == 0 ? (color | 0xFF000000u) : color;
  surface.ForEachChange(before, [&](std::int32_t px, std::int32_t py, std::uint32_t, std::uint32_t now) {
    if (now != expected) {
      km::fuzz::Fail("DrawDigits in colour %08x (size %d) wrote %08x at (%d, %d)", color, cell,
                     now, px, py);
    }
  });
  return 0;
}
