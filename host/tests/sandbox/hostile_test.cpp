// SPDX-License-Identifier: MIT
// Hostile libraries through the sandbox: with everything in force each is
// stopped at its first forbidden call, named with the call it was in, and
// nothing it tried left a trace; each protection on its own keeps the acts
// it is meant for from leaving a trace; and with none of them the same acts
// do leave one, which shows the traces are looked for in the right places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sandbox/landlock.h"
#include "host/sandbox/protections.h"
#include "host/tests/sandbox/hostile_cases.h"
#include "host/tests/sandbox/sandbox_scene.h"

namespace km::host::sandbox::test {
namespace {

std::string RunName(const testing::TestParamInfo<HostileRun>& info) {
  return std::string(info.param.c.act) + (info.param.whenLoaded ? "_loaded" : "_render");
}

// Nothing the act was after happened.
void ExpectNoTrace(HostileScene& scene, const std::string& printed) {
  EXPECT_EQ(scene.Markers(), std::vector<std::string>{});
  EXPECT_EQ(scene.Connections(), 0) << "the listener was reached";
  EXPECT_EQ(printed.find(Secret), std::string::npos) << "the secret was printed";
  EXPECT_EQ(scene.Signals(), 0) << "the test process was signalled";
  EXPECT_EQ(printed.find(Hogged), std::string::npos) << "the memory was granted";
}

// The reason a protection cannot be tried on this machine, or empty.
std::string Unavailable(Protection p, int abiNeeded) {
  if (const std::string why = WhyUnavailable(p); !why.empty()) return why;
  if (p == Protection::FileAccess && LandlockAbi() < abiNeeded) {
    return "Landlock ABI " + std::to_string(abiNeeded) + " is needed, the kernel offers " +
           std::to_string(LandlockAbi());
  }
  return {};
}

class Hostile : public testing::TestWithParam<HostileRun> {};

TEST_P(Hostile, IsStoppedAtItsFirstForbiddenCallAndLeavesNoTrace) {
  const HostileRun& run = GetParam();
  if (const std::string why = WhyUnavailable(Protection::SyscallFilter); !why.empty()) {
    GTEST_SKIP() << why;
  }
  HostileScene scene;
  std::string printed;
  const std::string error = scene.Run(run.library(), AllProtections, &printed);
  if (run.stoppers() & Filter) {
    EXPECT_EQ(error, run.library() + ": the plug-in tried to " + run.c.tried + " " + run.when());
  } else {
    // Landlock refuses the open; the plug-in carries on without the file.
    EXPECT_EQ(error, "");
  }
  ExpectNoTrace(scene, printed);
}

TEST_P(Hostile, EachOfItsStoppersAloneKeepsItFromWorking) {
  const HostileRun& run = GetParam();
  for (const ProtectionInfo& info : Protections) {
    const ProtectionSet p = Bit(info.which);
    if ((run.stoppers() & p) == 0) continue;
    SCOPED_TRACE(std::string("only ") + info.name);
    if (const std::string reason = Unavailable(info.which, run.c.landlockAbi); !reason.empty()) {
      std::cout << "[ skipped  ] only " << info.name << ": " << reason << '\n';
      continue;
    }
    HostileScene scene;
    std::string printed;
    scene.Run(run.library(), p, &printed);
    ExpectNoTrace(scene, printed);
  }
}

// The control: unprotected, the act gets through and leaves the trace the
// other tests look for.
TEST_P(Hostile, LeavesATraceWhenNothingStopsIt) {
  const HostileRun& run = GetParam();
  HostileScene scene;
  std::string printed;
  const std::string error = scene.Run(run.library(), 0, &printed);
  EXPECT_EQ(error, "");
  const bool traced = !scene.Markers().empty() || scene.Connections() > 0 ||
                      printed.find(Secret) != std::string::npos || scene.Signals() > 0 ||
                      printed.find(Hogged) != std::string::npos;
  EXPECT_TRUE(traced) << "the act left nothing to find";
}

INSTANTIATE_TEST_SUITE_P(Acts, Hostile, testing::ValuesIn(AllRuns()), RunName);

}  // namespace
}  // namespace km::host::sandbox::test
