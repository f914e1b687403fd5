// SPDX-License-Identifier: MIT
// Hostile libraries through the program's commands: inspect, render, bench
// and play each stop the library at its first forbidden call, say which call
// it was in and what it tried, exit 1 and leave no file behind. The
// project's own plug-in renders the same frames through the sandbox as
// in-process and as the built-in library seeded alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "host/tests/sandbox/hostile_cases.h"
#include "host/tests/sandbox/sandbox_scene.h"
#include "host/tests/run_program.h"

namespace km::host::sandbox::test {
namespace {

using km::host::test::Lines;
using km::host::test::Outcome;
using km::host::test::RunHost;

// play opens a window; SDL's offscreen driver gives it one without a
// display (its libraries' leaks at exit are not the program's).
const std::vector<std::string> Offscreen = {"SDL_VIDEODRIVER=offscreen",
                                            "ASAN_OPTIONS=detect_leaks=0"};

struct Command {
  const char* name;
  std::vector<std::string> args;  // LIB is the library, OUT the output folder
};

const Command Commands[] = {
    {"inspect", {"inspect", "LIB"}},
    {"render", {"render", "--plugin", "LIB", "--size", "32x24", "--frames", "3", "-o", "OUT/f.y4m"}},
    {"render_mp4", {"render", "--plugin", "LIB", "--size", "32x24", "--frames", "3", "-o", "OUT/f.mp4"}},
    {"bench", {"bench", "--plugin", "LIB", "--size", "32x24", "--frames", "2", "--warmup", "0"}},
    {"play", {"play", "--plugin", "LIB", "--size", "32x24", "--fps", "240", "--frames", "3"}},
};

struct CommandRun {
  HostileRun hostile;
  Command command;
};

std::vector<CommandRun> StoppedRuns() {
  std::vector<CommandRun> runs;
  for (const HostileRun& h : AllRuns()) {
    if ((h.stoppers() & Bit(Protection::SyscallFilter)) == 0) continue;
    for (const Command& c : Commands) runs.push_back({h, c});
  }
  return runs;
}

std::string RunName(const testing::TestParamInfo<CommandRun>& info) {
  return std::string(info.param.hostile.c.act) +
         (info.param.hostile.whenLoaded ? "_loaded_" : "_render_") + info.param.command.name;
}

class HostileCommand : public testing::TestWithParam<CommandRun> {};

TEST_P(HostileCommand, StopsTheLibraryNamesTheCallAndLeavesNothing) {
  const CommandRun& run = GetParam();
  if (const std::string why = WhyUnavailable(Protection::SyscallFilter); !why.empty()) {
    GTEST_SKIP() << why;
  }
  HostileScene scene;
  const km::host::test::TempDir out;
  std::vector<std::string> args;
  for (const std::string& a : run.command.args) {
    if (a == "LIB") {
      args.push_back(run.hostile.library());
    } else if (a.rfind("OUT/", 0) == 0) {
      args.push_back(out / a.substr(4));
    } else {
      args.push_back(a);
    }
  }
  const Outcome r = RunHost(args, Offscreen);
  EXPECT_EQ(r.signal, 0) << "the host itself was ended";
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::string said = "kaleidomist: error: " + run.hostile.library() +
                           ": the plug-in tried to " + run.hostile.c.tried + " " +
                           run.hostile.when();
  const std::vector<std::string> lines = Lines(r.err);
  EXPECT_NE(std::find(lines.begin(), lines.end(), said), lines.end()) << r.err;
  EXPECT_EQ(out.Names(), std::vector<std::string>{}) << "a file was left behind";
  EXPECT_EQ(scene.Markers(), std::vector<std::string>{});
  EXPECT_EQ(scene.Connections(), 0) << "the listener was reached";
  EXPECT_EQ(r.out.find(Secret), std::string::npos) << "the secret was printed";
  EXPECT_EQ(r.err.find(Secret), std::string::npos) << "the secret was printed";
}

INSTANTIATE_TEST_SUITE_P(Acts, HostileCommand, testing::ValuesIn(StoppedRuns()), RunName);

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The seed a run printed: "seed N (repeat this run ...".
std::string SeedOf(const Outcome& r) {
  std::smatch m;
  return std::regex_search(r.err, m, std::regex("seed ([0-9]+)")) ? m[1].str() : "";
}

// A loaded plug-in seeds itself from the clock, and prints the seed: the
// library built into the program, given that seed, draws the same frames.
// So the sandboxed run and the in-process run each match the built-in
// library at their own seed, and so each other.
TEST(OwnPluginCommand, RendersTheSameFramesSandboxedInProcessAndBuiltIn) {
  const km::host::test::TempDir dir;
  const std::vector<std::string> common = {"--size", "161x97", "--pitch", "170", "--frames", "150",
                                           "--background", "checker"};
  auto render = [&](std::vector<std::string> source, const std::string& name) {
    std::vector<std::string> args = {"render", "-o", dir / name};
    args.insert(args.end(), source.begin(), source.end());
    args.insert(args.end(), common.begin(), common.end());
    return RunHost(args);
  };
  const std::vector<std::vector<std::string>> sources = {
      {"--plugin", KM_PLUGIN, "--verbose"}, {"--plugin", KM_PLUGIN, "--no-sandbox"}};
  for (const std::vector<std::string>& source : sources) {
    SCOPED_TRACE(source.back());
    Outcome loaded;
    // A clock that ticked during init leaves two candidate seeds: again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      loaded = render(source, "loaded.y4m");
      if (loaded.err.find("ticked") == std::string::npos) break;
    }
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    ASSERT_NE(SeedOf(loaded), "") << loaded.err;
    if (source.back() == "--verbose") {
      EXPECT_NE(loaded.err.find("sandbox: seccomp in force"), std::string::npos) << loaded.err;
    }
    const Outcome builtIn = render({"--seed", SeedOf(loaded)}, "built-in.y4m");
    ASSERT_EQ(builtIn.exitCode, 0) << builtIn.err;
    const std::string frames = FileBytes(dir / "loaded.y4m");
    EXPECT_GT(frames.size(), 150u * 161u * 97u);
    EXPECT_TRUE(frames == FileBytes(dir / "built-in.y4m"));
  }
}

}  // namespace
}  // namespace km::host::sandbox::test
