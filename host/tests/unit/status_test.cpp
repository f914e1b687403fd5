// SPDX-License-Identifier: MIT
// How a failure becomes a message and an exit status, and play's keys, in the
// test's own process.
#include <gtest/gtest.h>

#include <SDL.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "host/cli/play_keys.h"
#include "host/common/host_error.h"
#include "host/common/messages.h"

namespace km::host::test {
namespace {

TEST(ExitStatusMapping, EachFailureItsStatusAndOneLine) {
  const struct {
    // Held as an exception_ptr so that one table can mix unrelated types, down to a thrown int
    // that has no what() to read.
    std::exception_ptr failure;
    int status;
    const char* said;  // all of standard error
  } cases[] = {
      {std::make_exception_ptr(UsageError("--size 0x5: expected WIDTHxHEIGHT")), ExitUsage,
       "kaleidomist: error: --size 0x5: expected WIDTHxHEIGHT (see kaleidomist render --help)\n"},
      {std::make_exception_ptr(HostError("a.png: cannot create a file")), ExitFailure,
       "kaleidomist: error: a.png: cannot create a file\n"},
      {std::make_exception_ptr(Interrupted()), ExitInterrupted, "kaleidomist: interrupted\n"},
      {std::make_exception_ptr(BrokenPipe()), ExitSuccess, ""},
      {std::make_exception_ptr(std::bad_alloc()), ExitFailure,
       "kaleidomist: error: out of memory: try a smaller --size, fewer --jobs or a smaller "
       "--memory budget\n"},
      {std::make_exception_ptr(std::runtime_error("libpng: bad header")), ExitFailure,
       "kaleidomist: error: libpng: bad header\n"},
      {std::make_exception_ptr(42), ExitFailure, "kaleidomist: error: an unknown error\n"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    // Every case gets the same hint, but only the UsageError row expects it in its text, so a hint
    // added to another kind of failure is caught.
    const int status = ReportFailure(c.failure, " (see kaleidomist render --help)");
    // This also ends the capture, which must happen before the next round, since gtest allows one
    // stderr capture at a time.
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << c.said;
    // The whole text is compared, so the empty string for BrokenPipe demands silence.
    EXPECT_EQ(said, c.said);
  }
}

// The table above compares against the names and would pass if they were renumbered; these
// literals pin the values. 130 is the shell's 128 plus SIGINT's 2.
TEST(ExitStatusMapping, TheStatusesAsHelpListsThem) {
  EXPECT_EQ(ExitSuccess, 0);
  EXPECT_EQ(ExitFailure, 1);
  EXPECT_EQ(ExitUsage, 2);
  EXPECT_EQ(ExitInterrupted, 130);
}

TEST(PlayKeys, EachKeyItsActionAndAltOnlyWhereNeeded) {
  const struct {
    SDL_Keycode key;
    Uint16 modifiers;
    std::optional<PlayAction> action;
  } cases[] = {
      {SDLK_SPACE, KMOD_NONE, PlayAction::Pause},
      {SDLK_r, KMOD_NONE, PlayAction::Restart},
      {SDLK_r, KMOD_LSHIFT, PlayAction::Restart},
      {SDLK_s, KMOD_NONE, PlayAction::Screenshot},
      {SDLK_f, KMOD_NONE, PlayAction::Readout},
      {SDLK_F11, KMOD_NONE, PlayAction::FullScreen},
      {SDLK_RETURN, KMOD_LALT, PlayAction::FullScreen},
      {SDLK_RETURN, KMOD_RALT, PlayAction::FullScreen},
      {SDLK_RETURN, KMOD_NONE, std::nullopt},
      {SDLK_RETURN, KMOD_LCTRL, std::nullopt},
      {SDLK_q, KMOD_NONE, PlayAction::Quit},
      {SDLK_ESCAPE, KMOD_NONE, PlayAction::Quit},
      {SDLK_x, KMOD_NONE, std::nullopt},
      {SDLK_UNKNOWN, KMOD_NONE, std::nullopt},
  };
  // Return gives full screen with either Alt but nothing alone or with Ctrl, while Shift does not
  // stop R from restarting.
  for (const auto& c : cases) {
    EXPECT_EQ(PlayActionFor(c.key, c.modifiers), c.action)
        << SDL_GetKeyName(c.key) << " with modifiers " << c.modifiers;
  }
}

TEST(PlayKeys, HelpAndStartUpLineNameEveryKey) {
  EXPECT_EQ(PlayKeysHelp(),
            "Space pause, R init again, S save a PNG screenshot, F frame-time readout (ms per "
            "render call and calls per second, with units in the title), F11 or Alt+Enter full "
            "screen, Q or Escape quit");
  EXPECT_EQ(PlayKeysLine("shots"),
            "Space pauses, R restarts (init again), S saves a screenshot into shots, F shows the "
            "frame time, F11 or Alt+Enter toggles full screen, Q or Escape quits");
  // Ties the key table to the help text and the lookup, so an entry missing from either one fails
  // here.
  for (const PlayKey& key : PlayKeys()) {
    EXPECT_NE(PlayKeysHelp().find(key.names), std::string::npos) << key.names;
    // An entry must start with a real key, since SDLK_UNKNOWN maps to no action.
    ASSERT_NE(key.keys[0].key, SDLK_UNKNOWN) << key.names;
    // Only an entry's first key is tried here; F11 and Alt+Enter are both covered by the test
    // above.
    EXPECT_EQ(PlayActionFor(key.keys[0].key, key.keys[0].modifier), key.action) << key.names;
  }
}

}  // namespace
}  // namespace km::host::test
