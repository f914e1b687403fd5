// SPDX-License-Identifier: MIT
// Recorded frame checksums of the visual: fixed seeds, fixed surfaces, a fixed
// number of frames. Any change to what the fountain draws changes them.
//
// Plain C++ with no test framework and nothing platform-specific, so that any
// host that can call the render callback (the unit tests on the static
// library, or a host program driving the built plug-in through its
// descriptor) can replay the same runs and check the same numbers.
//
// How a run goes:
// 1. The caller brings the scene to its starting state: VisualInit with the
//    clock reading `seed` (VisualInitWithSeed(seed)), and the palette cursor
//    at `paletteCursor`. The cursor is 0 in a freshly loaded library and is not
//    reset by VisualInit; each run leaves it where the next run in the table
//    starts, so the runs can be replayed in table order in one process.
// 2. RunFrameScenario fills the drawable pixels with `background` before
//    every frame (the host's backdrop), calls render once per frame, and after
//    each frame listed in `checks` hands its checksum to the caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/frame_hash.h"
#include "tests/support/guarded_surface.h"

namespace km::golden {

struct FrameCheck {
  std::int32_t frame;  // 1 is the first render call after initialisation
  std::uint64_t hash;  // FrameHash of the surface after that call
};

inline constexpr std::size_t MaxFrameChecks = 8;

struct FrameScenario {
  const char* name;
  std::uint32_t seed;               // the clock reading VisualInit is run with
  std::int32_t paletteCursor;       // the palette cursor at the start
  std::int32_t paletteCursorAfter;  // where the run leaves it
  std::int32_t width;
  std::int32_t height;
  std::int32_t pitch;               // in pixels; padding words beyond width
  std::uint32_t background;         // every drawable pixel before each frame
  std::int32_t frames;              // render calls in the run
  std::size_t checkCount;
  FrameCheck checks[MaxFrameChecks];
  bool keepsPictures;  // a PNG of every checked frame is kept (golden_pictures.h)
};

// Frame 1 draws nothing (no particle is alive yet); the first particles die
// and are reborn from frame 102 on. One surface has an odd width, a pitch
// larger than its width and a background whose top byte is 0.
inline constexpr FrameScenario FrameScenarios[] = {
    {"320x240",
     20251222u,
     0,
     222,
     320,
     240,
     320,
     0xFF000000u,
     240,
     7,
     {{1, 0x682dd3882e67e383ull},
      {2, 0x6d67a06b096551ceull},
      {30, 0x7862c274a5090070ull},
      {60, 0x0a9a41ae2593a68dull},
      {120, 0xa16a5a4e99e4a2fdull},
      {180, 0x8ae8722a817cb195ull},
      {240, 0x2fe1bbd49ba1d82full}},
     false},
    {"161x97",
     1766400000u,
     222,
     440,
     161,
     97,
     168,
     0x00302010u,
     240,
     7,
     {{1, 0xa76baefc778d0d13ull},
      {2, 0x3c5a399613679933ull},
      {30, 0x6b8f2bee6cabc0dfull},
      {60, 0x34fe26264bc5457eull},
      {120, 0x146c9168c980c40dull},
      {180, 0xdb0f13c619d3cc66ull},
      {240, 0x2e78c147e60593d5ull}},
     true},
};

struct FrameRunResult {
  bool everyCallReturnedOne;
  bool paddingIntact;  // no word beyond the drawable pixels was written
};

// Runs one scenario: render(pixels, width, height, pitch) is called
// `frames` times; after each frame named in `checks`,
// onCheck(checkIndex, hash, pixels) is called with the frame's checksum and
// its pixels (pitch as in the scenario). The scene must have been brought to
// the scenario's starting state first (see above).
template <typename Render, typename OnCheck>
FrameRunResult RunFrameScenario(const FrameScenario& sc, Render&& render, OnCheck&& onCheck) {
  test::GuardedSurface frame(sc.width, sc.height, sc.pitch, sc.background);
  std::uint32_t* pixels = frame.Buffer();

  FrameRunResult result = {true, true};
  std::size_t next = 0;
  for (std::int32_t frameNumber = 1; frameNumber <= sc.frames; ++frameNumber) {
    frame.Fill(sc.background);
    if (render(pixels, sc.width, sc.height, sc.pitch) != 1) result.everyCallReturnedOne = false;
    if (next < sc.checkCount && sc.checks[next].frame == frameNumber) {
      onCheck(next, FrameHash(pixels, sc.width, sc.height, sc.pitch),
              static_cast<const std::uint32_t*>(pixels));
      ++next;
    }
  }
  result.paddingIntact = frame.GuardDamage().empty();
  return result;
}

}  // namespace km::golden
