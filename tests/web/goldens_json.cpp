// SPDX-License-Identifier: MIT
// Writes the recorded frame scenarios (tests/support/frame_goldens.h) as JSON,
// so that the browser tests replay the same table in the page. Checksums are
// 16 hex digits (JavaScript numbers cannot hold 64 bits).
#include <cinttypes>
#include <cstdio>

#include "tests/support/frame_goldens.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: goldens_json OUTPUT.json\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "[\n");
  bool firstScenario = true;
  for (const km::golden::FrameScenario& sc : km::golden::FrameScenarios) {
    std::fprintf(out,
                 "%s  {\"name\": \"%s\", \"seed\": %" PRIu32 ", \"paletteCursor\": %" PRId32
                 ", \"paletteCursorAfter\": %" PRId32 ", \"width\": %" PRId32
                 ", \"height\": %" PRId32 ", \"pitch\": %" PRId32 ", \"background\": %" PRIu32
                 ", \"frames\": %" PRId32 ", \"checks\": [",
                 firstScenario ? "" : ",\n", sc.name, sc.seed, sc.paletteCursor,
                 sc.paletteCursorAfter, sc.width, sc.height, sc.pitch, sc.background, sc.frames);
    for (std::size_t i = 0; i < sc.checkCount; ++i) {
      std::fprintf(out, "%s{\"frame\": %" PRId32 ", \"hash\": \"%016" PRIx64 "\"}",
                   i == 0 ? "" : ", ", sc.checks[i].frame, sc.checks[i].hash);
    }
    std::fprintf(out, "]}");
    firstScenario = false;
  }
  std::fprintf(out, "\n]\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
