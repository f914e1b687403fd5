// SPDX-License-Identifier: MIT
// The host's planners, in the test's own process: the memory plan against
// CPU counts and budgets, and render's plan from its command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/cli/render_options.h"
#include "host/cli/render_plan.h"
#include "host/common/host_error.h"
#include "host/pipeline/memory_plan.h"

namespace km::host::test {
namespace {

// Costs, budgets and limits are all in bytes, so the tables multiply by this; it also serves as
// the size of one frame in the first test.
constexpr std::uint64_t MiB = 1ull << 20;

// The plan gives the largest number of jobs whose cost fits the budget, up to the number wanted.
// With 26 MiB less one byte, eight jobs no longer fit, and seven need 23 MiB. budgetLimited is set
// only when the budget forced fewer jobs than were wanted, so raising 0 wanted to 1 leaves it
// false.
TEST(MemoryPlan, JobsAsWantedAsFarAsTheBudgetGoes) {
  // A sink that holds 2 MiB whatever the jobs and 3 MiB more for each job:
  // one job needs 5 MiB, two 8 MiB, eight 26 MiB.
  const MemoryCost cost{5 * MiB, 8 * MiB, 3 * MiB};
  const struct {
    unsigned wanted;       // the CPUs, or --jobs
    std::uint64_t budget;  // --memory; 0 for the default
    std::uint64_t systemLimit;
    unsigned jobs;
    bool budgetLimited;
  } cases[] = {
      {8, 0, 0, 8, false},                 // the default 512 MiB holds them all
      {8, 26 * MiB, 0, 8, false},          // exactly enough
      {8, 26 * MiB - 1, 0, 7, true},       // a byte short: one job fewer
      {8, 5 * MiB, 0, 1, true},            // room for one
      {1, 5 * MiB, 0, 1, false},           // one wanted, one given
      {0, 0, 0, 1, false},                 // never fewer than one
      {256, 0, 0, 170, true},              // 2 + 3 x 170 = 512 MiB
      {8, 0, 16 * MiB, 3, true},           // 3/4 of a 16 MiB limit is 12 MiB: 3 jobs (11 MiB)
      {8, 64 * MiB, 16 * MiB, 8, false},   // --memory overrides the system's share
  };
  for (const auto& c : cases) {
    const MemoryPlan plan = PlanMemory(cost, MiB, c.wanted, c.budget, c.systemLimit, "test");
    EXPECT_EQ(plan.jobs, c.jobs) << c.wanted << " wanted, budget " << c.budget << ", limit "
                                 << c.systemLimit;
    EXPECT_EQ(plan.budgetLimited, c.budgetLimited) << c.wanted << " wanted, budget " << c.budget;
    // needed is the cost of the jobs granted, not of those wanted, which is why it can be held
    // against the budget in every row.
    EXPECT_EQ(plan.needed, MemoryNeeded(cost, plan.jobs));
    EXPECT_LE(plan.needed, plan.budget);
  }
}

// One job needs 800 MiB here, more than the default 512 MiB. Left to itself the plan raises the
// budget to 800 MiB and runs one job, since two would take 1200 MiB. The same 512 MiB given
// explicitly is a limit the user set, so it is refused instead.
TEST(MemoryPlan, TheDefaultBudgetGrowsToOneJobButAnExplicitOneDoesNot) {
  const std::uint64_t frame = 400 * MiB;
  const MemoryCost cost{800 * MiB, 1200 * MiB, 400 * MiB};  // one job: 800 MiB
  const MemoryPlan plan = PlanMemory(cost, frame, 4, 0, 0, "big");
  EXPECT_EQ(plan.jobs, 1u);
  EXPECT_EQ(plan.budget, 800 * MiB);
  try {
    PlanMemory(cost, frame, 4, 512 * MiB, 0, "4000x4000 -o a.png");
    // Reached only when nothing was thrown; without it a budget wrongly accepted would pass
    // unnoticed.
    FAIL() << "a budget smaller than one job's need is refused";
  } catch (const UsageError& e) {
    EXPECT_STREQ(e.what(),
                 "4000x4000 -o a.png needs about 800 MiB for one frame in flight, more than the "
                 "memory budget of 512 MiB (--memory)");
  }
  try {
    // Three quarters of 1024 MiB is 768 MiB, below the 800 MiB that one job needs. A budget taken
    // from the system's limit is not raised like the plain default, because the process could not
    // have the memory.
    PlanMemory(cost, frame, 4, 0, 1024 * MiB, "big");
    FAIL() << "a system limit whose share cannot hold one job is named";
  } catch (const UsageError& e) {
    EXPECT_NE(std::string(e.what()).find("(3/4 of this process's memory limit of 1.0 GiB)"),
              std::string::npos)
        << e.what();
  }
}

// render's plan from a command line, as the program parses it.
RenderPlan Plan(const std::vector<std::string>& args) {
  CLI::App app;
  RenderOptions options;
  AddRenderOptions(&app, options);
  // CLI11 takes a vector of arguments from its back, so the first argument has to be the last
  // element. In the given order, values would come before their options.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  app.parse(reversed);
  return PlanRender(options);
}

// Catches only what the planner refuses as a UsageError. A command line that CLI11 itself rejects
// throws another type and fails the test, so each row must parse before it can be refused.
std::string Refusal(const std::vector<std::string>& args) {
  try {
    Plan(args);
  } catch (const UsageError& e) {
    return e.what();
  }
  return "";
}

TEST(RenderPlan, DecidesFormatCodecSizeFramesAndJobs) {
  const struct {
    std::vector<std::string> args;
    const char* format;
    const char* codec;  // nullptr for the host's own writers
    int width, height, pitch, frames;
    const char* rate;
    unsigned jobs;
  } cases[] = {
      {{"-o", "a.png", "--jobs", "4"}, "png", nullptr, 640, 480, 640, 120, "60", 1},
      {{"-o", "a.png", "--size", "64x48", "--pitch", "80", "--frames", "3", "--jobs", "2"},
       "png", nullptr, 64, 48, 80, 3, "60", 1},
      {{"-o", "a.gif", "--jobs", "3", "--duration", "2s", "--fps", "25"}, "gif", nullptr, 640,
       480, 640, 50, "25", 3},
      {{"-o", "a.mp4", "--jobs", "2"}, "mp4", "h264", 640, 480, 640, 120, "60", 2},
      {{"-o", "a.mkv", "--codec", "ffv1", "--jobs", "1", "--fps", "29.97", "--duration", "1s"},
       "mkv", "ffv1", 640, 480, 640, 30, "30000/1001", 1},
      {{"-o", "a.webm", "--jobs", "2", "--size", "33x20", "--pad"}, "webm", "vp9", 33, 20, 33,
       120, "60", 2},
      {{"-o", "-", "--jobs", "2", "--size", "8x8"}, "y4m stream", nullptr, 8, 8, 8, 120, "60", 2},
  };
  for (const auto& c : cases) {
    const RenderPlan plan = Plan(c.args);
    // Each row starts with -o, so the second argument is the output's name and labels the
    // failures.
    const std::string name = c.args[1];
    EXPECT_STREQ(plan.sink.target.format->name, c.format) << name;
    if (c.codec == nullptr) {
      EXPECT_EQ(plan.sink.codec, nullptr) << name;
    } else {
      // Stops the test here, since the next line reads through the pointer.
      ASSERT_NE(plan.sink.codec, nullptr) << name;
      EXPECT_STREQ(plan.sink.codec->name, c.codec) << name;
    }
    EXPECT_EQ(plan.sink.width, c.width) << name;
    // With --pad the plan still holds the size asked for, 33x20; the even size appears only in
    // what is encoded.
    EXPECT_EQ(plan.sink.height, c.height) << name;
    EXPECT_EQ(plan.pitch, c.pitch) << name;
    EXPECT_EQ(plan.sink.frames, c.frames) << name;
    EXPECT_EQ(plan.sink.rate.text(), c.rate) << name;
    EXPECT_EQ(plan.sink.jobs, c.jobs) << name;
  }
}

// Several rows stand one step past a limit: quality 52 where 51 is the highest, 257 jobs where 256
// is. The duration row is far past its own, as 100000 s at 60 is 6000000 frames. Messages are
// compared whole, including the suggested 34x20, which rounds only the odd side up.
TEST(RenderPlan, RefusesBadCombinationsBeforeAnyWork) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-o", "a.gif", "--sheet"}, "--sheet writes one PNG: give -o a file ending in .png"},
      {{"-o", "a.png", "--start-number", "3"},
       "--start-number numbers the files of a %d pattern such as frames/f%05d.png"},
      {{"-o", "a.png", "--quality", "3"},
       "--quality applies to encoded video and animations; FILE.png takes none"},
      {{"-o", "a.mkv", "--codec", "ffv1", "--quality", "3"},
       "--quality: ffv1 is lossless and takes none"},
      {{"-o", "a.mp4", "--quality", "52"}, "--quality 52: h264 takes x264's crf from 0 to 51"},
      {{"-o", "a.mp4", "--size", "33x20"},
       "-o a.mp4: H.264 (libx264, yuv420p) takes even sizes only, and 33x20 is odd; use --size "
       "34x20, or --pad to add a copy of the last column or row"},
      {{"-o", "a.png", "--size", "64x48", "--pitch", "50"},
       "--pitch 50: must be at least the width, 64"},
      {{"-o", "a.png", "--keep", "--background", "checker"},
       "--keep cannot be used with --background: --keep leaves the last frame in the buffer "
       "instead of refilling it"},
      {{"-o", "a.png", "--seed", "1", "--plugin", "x.so"},
       "--seed cannot be used with --plugin: a seed can only be set on the library built into "
       "this program; a loaded plug-in seeds itself from the clock"},
      {{"-o", "a.y4m", "--duration", "100000s"},
       "--duration 100000s: more than 1000000 frames at 60 frames a second"},
      {{"-o", "a.y4m", "--jobs", "257"}, "--jobs 257: expected auto or a whole number from 1 to 256"},
  };
  for (const auto& c : cases) EXPECT_EQ(Refusal(c.args), c.message) << c.args[1];
  // The figure counts this process's own memory, so only its form is fixed.
  const std::string budget = Refusal({"-o", "a.y4m", "--size", "4000x4000", "--memory", "1K"});
  // The refusal opens with the size and the output, so the user sees which request was too large,
  // and repeats the budget as 1 KiB.
  EXPECT_EQ(budget.rfind("4000x4000 -o a.y4m needs about ", 0), 0u) << budget;
  EXPECT_NE(budget.find(" MiB for one frame in flight, more than the memory budget of 1 KiB "
                        "(--memory)"),
            std::string::npos)
      << budget;
}

// The options are chosen so that each line has something to report: a pitch of 40 over a width of
// 33 leaves 7 words of padding, and the odd width makes --pad widen the encoded picture to 34. The
// codec and quality are left out to show the defaults being named.
TEST(RenderPlan, PrintsWhatItDecided) {
  const RenderPlan plan = Plan({"-o", "a.webm", "--size", "33x20", "--pitch", "40", "--pad",
                                "--frames", "9", "--fps", "30000/1001", "--jobs", "2",
                                "--background", "checker", "--seed", "7", "--memory", "256M"});
  const std::vector<std::string> expected = {
      "output: a.webm, WebM video: VP9 (libvpx-vp9, yuv420p), --codec vp9, quality 28 (its "
      "default)",
      "size: 33x20, rows of 40 words (7 of padding); encoded as 34x20, the last column or row "
      "repeated",
      "frames: 9 at 30000/1001 frames a second",
      "background: checker",
      "visual: the library built into this program, --seed 7",
      "jobs: 2 (2 wanted)",
      DescribePlan(plan.memory, 2),
  };
  EXPECT_EQ(plan.Describe(), expected);
  // The memory line above is built by the function under test, so that comparison alone would
  // accept any wording. This fixes its start, and with it the 256 MiB budget and both jobs.
  EXPECT_EQ(DescribePlan(plan.memory, 2).rfind("memory: budget 256 MiB, 2 jobs", 0), 0u);
}

}  // namespace
}  // namespace km::host::test
