// SPDX-License-Identifier: MIT
// play under SDL's offscreen video driver: a real window and renderer with no
// display, quitting by itself after a bounded number of frames.
#include <gtest/gtest.h>

#include "host/tests/run_program.h"

namespace km::host::test {
namespace {

// The offscreen driver brings up the system's EGL and Mesa, which leave
// allocations behind at exit in libraries already unloaded, where no
// suppression can name them; leak checking is off for these runs only.
const std::vector<std::string> Offscreen = {"SDL_VIDEODRIVER=offscreen",
                                            "ASAN_OPTIONS=detect_leaks=0"};

TEST(Play, RunsABoundedNumberOfFramesOffscreen) {
  const Outcome r = RunHost({"play", "--seed", "5", "--size", "64x48", "--fps", "240", "--frames",
                             "24"},
                            Offscreen);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("seed 5 (repeat this run with --seed 5)"), std::string::npos) << r.err;
}

// play reads --fps as render does: decimals and fractions too.
TEST(Play, TakesTheFrameRatesRenderTakes) {
  for (const char* rate : {"29.97", "30000/1001", "240"}) {
    const Outcome r = RunHost({"play", "--seed", "5", "--size", "32x24", "--fps", rate,
                               "--frames", "3"},
                              Offscreen);
    EXPECT_EQ(r.exitCode, 0) << rate << ": " << r.err;
  }
}

TEST(Play, DrivesALoadedPluginToo) {
  const Outcome r = RunHost({"play", "--plugin", KM_PLUGIN, "--size", "32x24", "--fps", "240",
                             "--frames", "5", "--background", "checker"},
                            Offscreen);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("seed "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace km::host::test
