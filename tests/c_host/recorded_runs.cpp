// SPDX-License-Identifier: MIT
// Writes the recorded frame runs (tests/support/frame_goldens.h) as plain
// text for the C host (c_host.c), which cannot include C++ headers: one run a
// line, in table order,
//   name seed width height pitch background frames frame:checksum ...
// with the background and the checksums in hexadecimal.
//
// The C host replays the runs in one freshly loaded plug-in, whose palette
// cursor starts at 0 and cannot be set from outside, so the table must chain:
// the first run starts at 0 and each one starts where the one before it left
// the cursor. That is checked here, so a table that no longer chains fails
// with a message rather than as a wrong checksum.
//
// recorded_runs FILE
#include <cinttypes>
#include <cstdio>

#include "tests/support/frame_goldens.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: recorded_runs FILE\n");
    return 2;
  }
  std::int32_t cursor = 0;
  for (const km::golden::FrameScenario& sc : km::golden::FrameScenarios) {
    if (sc.paletteCursor != cursor) {
      std::fprintf(stderr,
                   "recorded_runs: %s starts at palette cursor %d, but the runs before it leave "
                   "%d; a freshly loaded plug-in cannot replay it\n",
                   sc.name, static_cast<int>(sc.paletteCursor), static_cast<int>(cursor));
      return 1;
    }
    cursor = sc.paletteCursorAfter;
  }

  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  for (const km::golden::FrameScenario& sc : km::golden::FrameScenarios) {
    std::fprintf(out, "%s %" PRIu32 " %d %d %d %08" PRIx32 " %d", sc.name, sc.seed,
                 static_cast<int>(sc.width), static_cast<int>(sc.height),
                 static_cast<int>(sc.pitch), sc.background, static_cast<int>(sc.frames));
    for (std::size_t k = 0; k < sc.checkCount; ++k) {
      std::fprintf(out, " %d:%016" PRIx64, static_cast<int>(sc.checks[k].frame),
                   sc.checks[k].hash);
    }
    std::fprintf(out, "\n");
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
