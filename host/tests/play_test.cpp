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

// SDL's offscreen screen is 1024x768: a larger size keeps its frames and
// shows them scaled to a window that fits, with the memory they need checked
// against the budget first.
TEST(Play, ALargerSizeThanTheScreenIsShownScaledToFit) {
  const struct {
    const char* size;
    const char* note;  // empty: the window is the size asked
  } cases[] = {
      {"4096x2048", "play: the 4096x2048 frames are shown scaled to a 1024x512 window, to fit the "
                    "1024x768 screen\n"},
      {"1000x3000", "play: the 1000x3000 frames are shown scaled to a 256x768 window"},
      {"1024x768", ""},
  };
  for (const auto& c : cases) {
    const Outcome r =
        RunHost({"play", "--seed", "5", "--size", c.size, "--fps", "240", "--frames", "2"},
                Offscreen);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (c.note[0] != '\0') {
      EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err.find("scaled"), std::string::npos) << r.err;
    }
  }
  const Outcome refused = RunHost({"play", "--size", "4096x4096", "--memory", "64M"}, Offscreen);
  EXPECT_EQ(refused.exitCode, 2) << refused.err;
  EXPECT_EQ(refused.err.rfind("kaleidomist: error: play --size 4096x4096 needs about ", 0), 0u)
      << refused.err;
  EXPECT_NE(refused.err.find("more than the memory budget of 64 MiB (--memory)"),
            std::string::npos)
      << refused.err;
}

// A display nobody serves is named as the user gave it, with the way out.
// SDL's attempt leaves libdbus's allocations behind, as the offscreen driver
// leaves Mesa's.
TEST(Play, NamesTheDisplayItCannotOpen) {
  const Outcome r = RunHost({"play", "--frames", "1"},
                            {"DISPLAY=:4093", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=",
                             "ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err.rfind("kaleidomist: error: play: cannot open display :4093 (DISPLAY, ", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("SDL_VIDEODRIVER=offscreen"), std::string::npos) << r.err;
  EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
}

}  // namespace
}  // namespace km::host::test
