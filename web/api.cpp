// SPDX-License-Identifier: MIT
// The page's interface to the visual, compiled to WebAssembly: the page is the
// host here. It owns one frame buffer (height rows of pitch words) and one
// RGBA picture of width x height for the canvas, fills the buffer with the
// chosen backdrop, calls the render callback, and turns the 0x00RRGGBB words
// into opaque RGBA bytes that an ImageData can view without a copy.
//
// Everything the page calls is a plain C function over 32-bit integers; the
// buffers are addresses into the module's memory.
#include <emscripten/emscripten.h>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include <cstdint>
#include <cstdlib>

#include "raster/checker.h"
#include "raster/frame_hash.h"
#include "raster/frame_side.h"
#include "scene/scene.h"

namespace {

// The largest side the page accepts, as the host program's.
constexpr std::int32_t MaxSide = km::MaxFrameSide;

struct Frame {
  std::uint32_t* words = nullptr;  // height rows of pitch words
  std::uint32_t* rgba = nullptr;   // width x height, RGBA bytes in memory order
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t pitch = 0;
};

Frame frame;

std::uint32_t lastHash[2];

void Release() {
  std::free(frame.words);
  std::free(frame.rgba);
  frame = Frame{};
}

}  // namespace

extern "C" {

// Starts the scene as a freshly loaded library would with the clock reading
// `seed`: the palette cursor back at 0, then the init callback. So a seed
// always gives the same run, however often the page has started one.
EMSCRIPTEN_KEEPALIVE std::int32_t km_web_init(std::uint32_t seed) {
  return km::VisualRestartWithSeed(seed);
}

// The palette cursor, which the init callback keeps: read and set to replay
// a recorded run that started where an earlier one left it.
EMSCRIPTEN_KEEPALIVE std::int32_t km_web_palette_cursor() { return km::PaletteCursor(); }
EMSCRIPTEN_KEEPALIVE void km_web_set_palette_cursor(std::int32_t cursor) {
  km::SetPaletteCursor(cursor);
}

// Makes the frame buffer width x height with rows of pitch words (pitch 0:
// the width) and the RGBA picture beside it. Returns the buffer's address, or
// 0 (and no buffer) when a side is not 1 to MaxSide, the pitch is smaller than
// the width, or the memory cannot grow that far. The new buffer is black.
EMSCRIPTEN_KEEPALIVE std::uint32_t* km_web_frame(std::int32_t width, std::int32_t height,
                                                 std::int32_t pitch) {
  if (pitch == 0) pitch = width;
  if (width < 1 || height < 1 || width > MaxSide || height > MaxSide || pitch < width ||
      pitch > MaxSide) {
    Release();
    return nullptr;
  }
  if (width != frame.width || height != frame.height || pitch != frame.pitch) {
    Release();
    const std::size_t words = static_cast<std::size_t>(height) * static_cast<std::size_t>(pitch);
    const std::size_t pixels = static_cast<std::size_t>(height) * static_cast<std::size_t>(width);
    frame.words = static_cast<std::uint32_t*>(std::calloc(words, sizeof(std::uint32_t)));
    frame.rgba = static_cast<std::uint32_t*>(std::calloc(pixels, sizeof(std::uint32_t)));
    if (frame.words == nullptr || frame.rgba == nullptr) {
      Release();
      return nullptr;
    }
    frame.width = width;
    frame.height = height;
    frame.pitch = pitch;
  }
  return frame.words;
}

// The largest side km_web_frame accepts, for the page's own checks.
EMSCRIPTEN_KEEPALIVE std::int32_t km_web_max_side() { return MaxSide; }

EMSCRIPTEN_KEEPALIVE std::uint8_t* km_web_rgba() {
  return reinterpret_cast<std::uint8_t*>(frame.rgba);
}

// Sets every drawable word to `word`, leaving the row padding alone.
EMSCRIPTEN_KEEPALIVE void km_web_fill(std::uint32_t word) {
  for (std::int32_t y = 0; y < frame.height; ++y) {
    std::uint32_t* row = frame.words + static_cast<std::ptrdiff_t>(y) * frame.pitch;
    for (std::int32_t x = 0; x < frame.width; ++x) row[x] = word;
  }
}

// The host program's checker backdrop.
EMSCRIPTEN_KEEPALIVE void km_web_fill_checker() {
  for (std::int32_t y = 0; y < frame.height; ++y) {
    std::uint32_t* row = frame.words + static_cast<std::ptrdiff_t>(y) * frame.pitch;
    for (std::int32_t x = 0; x < frame.width; ++x) row[x] = km::CheckerWord(x, y);
  }
}

// One render call onto whatever the buffer holds; its result (1), or 0 with
// no buffer.
EMSCRIPTEN_KEEPALIVE std::int32_t km_web_render() {
  if (frame.words == nullptr) return 0;
  return km::VisualRender(frame.words, frame.width, frame.height, frame.pitch);
}

// The buffer as the canvas shows it: each 0x??RRGGBB word becomes the bytes
// R, G, B, 255, which read as one little-endian word are
// 0xFF000000 | B << 16 | G << 8 | R. One pass, a word in and a word out;
// with WebAssembly SIMD four words at a time by one byte shuffle.
namespace {

inline std::uint32_t CanvasWord(std::uint32_t v) {
  return 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}

}  // namespace

EMSCRIPTEN_KEEPALIVE std::uint8_t* km_web_to_rgba() {
  std::uint32_t* out = frame.rgba;
  for (std::int32_t y = 0; y < frame.height; ++y) {
    const std::uint32_t* row = frame.words + static_cast<std::ptrdiff_t>(y) * frame.pitch;
    std::int32_t x = 0;
#if defined(__wasm_simd128__)
    const v128_t opaque = wasm_i32x4_splat(static_cast<std::int32_t>(0xFF000000u));
    for (; x + 4 <= frame.width; x += 4) {
      const v128_t v = wasm_v128_load(row + x);
      const v128_t swapped =
          wasm_i8x16_shuffle(v, v, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
      wasm_v128_store(out, wasm_v128_or(swapped, opaque));
      out += 4;
    }
#endif
    for (; x < frame.width; ++x) *out++ = CanvasWord(row[x]);
  }
  return km_web_rgba();
}

// The frame's checksum (FNV-1a over the drawable words, as the recorded
// frames use), or with `asCanvas` the same checksum over the bytes a canvas
// holds for the frame, R, G, B, 255 a pixel row by row, worked out from the
// words themselves (not from the RGBA picture), so that it checks the
// conversion and the canvas alike. Returns the address of two words, the low
// half first.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* km_web_hash(std::int32_t asCanvas) {
  std::uint64_t h = 0;
  if (asCanvas == 0) {
    h = km::FrameHash(frame.words, frame.width, frame.height, frame.pitch);
  } else {
    h = km::FrameHashStart;
    for (std::int32_t y = 0; y < frame.height; ++y) {
      const std::uint32_t* row = frame.words + static_cast<std::ptrdiff_t>(y) * frame.pitch;
      for (std::int32_t x = 0; x < frame.width; ++x) {
        const std::uint32_t bytes[4] = {(row[x] >> 16) & 0xFFu, (row[x] >> 8) & 0xFFu,
                                        row[x] & 0xFFu, 0xFFu};
        for (std::uint32_t b : bytes) {
          h ^= b;
          h *= km::FrameHashPrime;
        }
      }
    }
  }
  lastHash[0] = static_cast<std::uint32_t>(h);
  lastHash[1] = static_cast<std::uint32_t>(h >> 32);
  return lastHash;
}

}  // extern "C"
