// SPDX-License-Identifier: MIT
// The program under mistakes and faults: exit statuses and messages, stops
// that work while the plug-in hangs, crashes reported, outputs checked
// before the first frame, memory within the budget, hostile backgrounds,
// closed pipes, installation.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/tests/read_back.h"
#include "host/tests/run_program.h"
#include "host/tests/temp_dir.h"

namespace km::host::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

std::string BadPlugin(const std::string& flaw) {
  return std::string(KM_BAD_PLUGIN_DIR) + "/bad_" + flaw + ".so";
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

void ExpectErrorLine(const Outcome& r, const std::string& message) {
  EXPECT_TRUE(Has(r.err, "kaleidomist: error: ")) << r.err;
  EXPECT_TRUE(Has(r.err, message)) << r.err;
}

// --version names the program and the plug-in it would load, on standard
// output with status 0. The refusals and their statuses are the table in
// options_test.cpp.
TEST(ExitStatus, VersionNamesTheProgramAndThePlugin) {
  for (const char* flag : {"--version", "-V"}) {
    const Outcome r = RunHost({flag});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "kaleidomist " KM_VERSION " (plug-in \"Kaleidomist v0.2\")")) << flag << r.out;
  }
}

// The messages name the directory as given; the DIR/ above is the test's.
TEST(ExitStatus, RepeatedOptionsTakeTheLastValue) {
  TempDir dir;
  const Outcome r = RunHost({"render", "--seed", "1", "--size", "10x10", "--size", "32x24",
                             "--frames", "2", "--frames", "3", "-o", dir / "a.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "(3 frames, 32x24)")) << r.err;
  EXPECT_EQ(ReadPng(dir / "a.png").width, 32);
}

// A plug-in that never returns: SIGTERM once the call has run a moment, or a
// second Ctrl-C, ends the program at once and the unfinished file goes.
struct HangCase {
  std::string name;  // the case's name in the test list
  std::string flaw;
  std::vector<int> signals;
  std::string message;
};

void PrintTo(const HangCase& c, std::ostream* out) { *out << c.flaw << ", " << c.message; }

class HungPlugin : public ::testing::TestWithParam<HangCase> {};

// Each case in the sandbox (the default for --plugin) and in this process.
TEST_P(HungPlugin, StopsAtOnceAndLeavesNoFile) {
  for (const bool sandboxed : {true, false}) {
    SCOPED_TRACE(sandboxed ? "sandboxed" : "--no-sandbox");
    TempDir dir;
    std::vector<std::string> args = {"render", "--plugin", BadPlugin(GetParam().flaw),
                                     "--frames", "10",     "-o", dir / "out.gif"};
    if (!sandboxed) args.push_back("--no-sandbox");
    Program program(KM_HOST_EXE, args);
    // A hanging render comes after init's seed line; the signals come once
    // the call has run longer than a moment.
    if (GetParam().flaw == "hanging_render") {
      ASSERT_TRUE(program.WaitForError("seed ", std::chrono::seconds(20)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    for (const int signal : GetParam().signals) {
      program.Signal(signal);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const Outcome r = program.Finish();
    // 128 + the signal that ended it: 130 for Ctrl-C, 143 for SIGTERM.
    EXPECT_EQ(r.exitCode, 128 + GetParam().signals.back()) << r.err;
    EXPECT_TRUE(Has(r.err, GetParam().message)) << r.err;
    EXPECT_TRUE(dir.Names().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stops, HungPlugin,
    ::testing::Values(
        HangCase{"InitThenSigterm", "hanging_init", {SIGTERM},
                 "interrupted while the plug-in was running init"},
        HangCase{"RenderThenSigterm", "hanging_render", {SIGTERM},
                 "interrupted while the plug-in was running render (frame 1)"},
        HangCase{"RenderThenTwoCtrlC", "hanging_render", {SIGINT, SIGINT},
                 "interrupted while the plug-in was running render (frame 1)"},
        HangCase{"LoadingThenTerm", "hanging_constructor", {SIGTERM},
                 "interrupted while the plug-in was loading"},
        HangCase{"QueryModuleThenTerm", "hanging_query", {SIGTERM},
                 "interrupted while the plug-in was running QueryModule"}),
    [](const ::testing::TestParamInfo<HangCase>& param) { return param.param.name; });

// The runs a plug-in that ends the program is tried in: video, a sequence,
// bench and play, each long enough to reach the plug-in's fault.
std::vector<std::vector<std::string>> EndingRuns(const std::string& library, const TempDir& dir) {
  return {
      {"render", "--plugin", library, "--frames", "100000", "--size", "64x48", "-o",
       dir / "out.mp4"},
      {"render", "--plugin", library, "--frames", "100000", "--size", "64x48", "-o",
       dir / "seq/f%05d.png"},
      {"bench", "--plugin", library, "--frames", "100000", "--size", "64x48"},
      {"play", "--plugin", library, "--frames", "100000", "--size", "64x48"},
  };
}

// What a sequence wrote before the end stays; nothing half written or
// hidden does.
void ExpectNothingHalfWritten(const TempDir& dir) {
  for (const std::string& name : dir.Names()) EXPECT_EQ(name, "seq");
  if (std::filesystem::exists(dir / "seq")) {
    for (const auto& entry : std::filesystem::directory_iterator(dir / "seq")) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
  }
}

// A plug-in that crashes or ends the program, in any of its calls or in a
// thread of its own, in this process (--no-sandbox): status 1, a message
// naming what it was doing, and no file left behind, whatever status the
// plug-in chose.
struct EndCase {
  std::string flaw;
  std::string message;  // follows "kaleidomist: error: the plug-in "
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.flaw; }

class PluginEndsTheRun : public ::testing::TestWithParam<EndCase> {};

TEST_P(PluginEndsTheRun, WithStatusOneAndTheCallNamed) {
  TempDir dir;
  const std::string library = BadPlugin(GetParam().flaw);
  std::vector<std::vector<std::string>> runs = EndingRuns(library, dir);
  runs.insert(runs.begin(), {"render", "--plugin", library, "--frames", "100000", "--size",
                             "64x48", "-o", dir / "out.gif"});
  for (std::vector<std::string> args : runs) {
    args.push_back("--no-sandbox");
    Program program(KM_HOST_EXE, args, {"SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0"});
    const Outcome r = program.FinishWithin(std::chrono::seconds(60));
    EXPECT_EQ(r.exitCode, 1) << args.back() << ": " << r.err;
    ExpectErrorLine(r, "the plug-in " + GetParam().message + "; kaleidomist inspect " + library +
                           " runs it in a separate process and checks it");
  }
  ExpectNothingHalfWritten(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PluginEndsTheRun,
    ::testing::Values(
        EndCase{"crashing_render",
                "stopped with a segmentation fault while running render (frame 1)"},
        EndCase{"crashing_query", "stopped with a segmentation fault while running QueryModule"},
        EndCase{"crashing_thread", "stopped with a segmentation fault in a thread of its own"},
        EndCase{"exiting_render", "ended the program while running render (frame 10)"},
        EndCase{"quick_exiting_init", "ended the program while running init"}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return param.param.flaw; });

// The same plug-ins in the sandbox: the child's end is reported by the
// parent with the same words, and nothing is left behind. A thread of the
// plug-in's own is refused there before it can crash.
TEST_P(PluginEndsTheRun, InTheSandboxWithStatusOneAndTheCallNamed) {
  TempDir dir;
  const std::string library = BadPlugin(GetParam().flaw);
  const std::vector<std::vector<std::string>> runs = EndingRuns(library, dir);
  const bool crash = GetParam().flaw.rfind("crashing_", 0) == 0;
  for (const std::vector<std::string>& args : runs) {
    Program program(KM_HOST_EXE, args, {"SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0"});
    const Outcome r = program.FinishWithin(std::chrono::seconds(60));
    EXPECT_EQ(r.exitCode, 1) << args.back() << ": " << r.err;
    if (GetParam().flaw == "crashing_thread") {
      EXPECT_TRUE(Has(r.err, library + ": the plug-in tried to start a thread")) << r.err;
    } else if (crash) {
      EXPECT_TRUE(Has(r.err, library + ": crashed (Segmentation fault) while calling ")) << r.err;
    } else {
      ExpectErrorLine(r, library + ": the plug-in " + GetParam().message);
    }
  }
  ExpectNothingHalfWritten(dir);
}

// A descriptor inspect refuses is refused by every command that drives one,
// with the same checks named; bench and play check the guard words as render
// does.
TEST(DescriptorFields, AreCheckedByEveryCommand) {
  TempDir dir;
  const std::string unknown = BadPlugin("unknown_fields");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"render", "--plugin", unknown, "-o", dir / "out.png"},
        {"bench", "--plugin", unknown},
        {"play", "--plugin", unknown, "--frames", "2"}}) {
    const Outcome r = RunHost(args, {"SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(r.exitCode, 1) << args[0] << ": " << r.err;
    ExpectErrorLine(r, unknown + ": the descriptor fails inspect's checks: version is 0 (got 99), "
                                 "kind is 6 (got 42)");
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  }
  const Outcome inspected = RunHost({"inspect", unknown});
  EXPECT_TRUE(Has(inspected.out, "FAIL  version is 0 (got 99)")) << inspected.out;
  EXPECT_TRUE(Has(inspected.out, "FAIL  kind is 6 (got 42)")) << inspected.out;

  const Outcome bench = RunHost({"bench", "--plugin", BadPlugin("stray_render"), "--size", "64x48",
                                 "--frames", "3", "--warmup", "2"});
  EXPECT_EQ(bench.exitCode, 0) << bench.err;
  EXPECT_TRUE(Has(bench.err, "warning: the plug-in wrote outside its surface (into the row "
                             "padding or past the buffer) in frame 1\n"))
      << bench.err;
  EXPECT_EQ(Lines(bench.err).size(), 2u) << "the seed line and one warning: " << bench.err;

  // play too, once however many frames stray.
  const Outcome play =
      RunHost({"play", "--plugin", BadPlugin("stray_render"), "--size", "64x48", "--fps", "240",
               "--frames", "3"},
              {"SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(play.exitCode, 0) << play.err;
  EXPECT_TRUE(Has(play.err, "warning: the plug-in wrote outside its surface (into the row "
                            "padding or past the buffer) in frame 1\n"))
      << play.err;
  EXPECT_EQ(Lines(play.err).size(), 3u) << "the keys, the seed line and one warning: " << play.err;
}

// A system that refuses some of the encoder threads (an address-space limit
// too small for their stacks): the run goes on with the threads it got.
TEST(Threads, RefusedThreadsLeaveTheRunToTheOthers) {
  if (Sanitized) GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
  TempDir dir;
  Program program("/usr/bin/prlimit",
                  {"--as=419430400", KM_HOST_EXE, "render", "--seed", "1", "--size", "64x48",
                   "--frames", "40", "--jobs", "64", "--memory", "4G", "--verbose", "-o",
                   dir / "seq/f%02d.png"});
  const Outcome r = program.Finish();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "of 63 encoder threads")) << r.err;
  std::size_t frames = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "seq")) {
    ++frames;
  }
  EXPECT_EQ(frames, 40u);
}

// Ctrl-C after the last frame, while the encoders finish: the run is
// interrupted like any other, and the file is not written.
TEST(Interrupt, DuringTheFinalEncodeLeavesNoFile) {
  TempDir dir;
  // One encoder thread with frames queued for it: the last frames take
  // about half a second to quantise after the render loop is done.
  Program program(KM_HOST_EXE, {"render", "--seed", "1", "--size", "2560x1440", "--frames", "8",
                                "--jobs", "2", "--progress", "always", "-o", dir / "out.gif"});
  ASSERT_TRUE(program.WaitForError("8/8 frames", std::chrono::seconds(60)));
  program.Signal(SIGINT);
  const Outcome r = program.Finish();
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_TRUE(Has(r.err, "kaleidomist: interrupted")) << r.err;
  EXPECT_TRUE(dir.Names().empty());
}

// A killed run leaves no hidden temporary file: it was never given a name.
TEST(Interrupt, KilledRunLeavesNothing) {
  TempDir dir;
  Program program(KM_HOST_EXE,
                  {"render", "--seed", "1", "--frames", "1000000", "-o", dir / "out.gif"});
  ASSERT_TRUE(program.WaitForError("seed 1", std::chrono::seconds(20)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  program.Signal(SIGKILL);
  program.Finish();
  EXPECT_TRUE(dir.Names().empty());
}

// Every output is opened before the first frame: a million frames to a place
// that cannot take the file fail before init, not after rendering.
TEST(Outputs, FailBeforeTheFirstFrame) {
  TempDir dir;
  std::filesystem::create_directory(dir / "taken.png");
  std::filesystem::create_directory(dir / "locked");
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_exec);
  std::ofstream(dir / "file") << "x";
  struct Case {
    std::vector<std::string> extra;
    std::string output;
    std::string message;
  };
  std::vector<Case> cases = {
      {{}, dir / "missing/a.png", "cannot create a file in"},
      {{"--sheet"}, dir / "missing/a.png", "cannot create a file in"},
      {{}, dir / "taken.png", "is a directory"},
      {{}, dir / "missing/a.gif", "cannot create a file in"},
      {{}, dir / "file/f%d.png", "cannot create the directory"},
  };
  if (geteuid() != 0) cases.push_back({{}, dir / "locked/a.png", "Permission denied"});
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", "--seed", "1", "--frames", "1000000", "-o", c.output};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome r = RunHost(args);
    EXPECT_EQ(r.exitCode, 1) << c.output;
    ExpectErrorLine(r, c.message);
    EXPECT_FALSE(Has(r.err, "seed 1")) << c.output << ": failed only after init";
  }
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_all);
}

// A disk that fills during a sequence: the error says so in the system's
// words, and the files left are the first frames with no gap (workers that
// wrote later frames have them removed). The disk is a 64 KiB tmpfs in a
// mount namespace of its own, where the machine allows one.
TEST(Outputs, AFullDiskLeavesTheFirstFramesWithNoGap) {
  TempDir dir;
  std::filesystem::create_directory(dir / "full");
  const std::string mount = "mount -t tmpfs -o size=64k tmpfs '" + (dir / "full") + "'";
  if (std::system(("unshare -m sh -c \"" + mount + "\" 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no mount namespace with a tmpfs here";
  }
  // Small frames fail when the file is committed; large ones in libpng's
  // writes, which only say "Write Error" of their own.
  const struct {
    const char* size;
    const char* frames;
    const char* jobs;
  } cases[] = {{"64x48", "200", "1"}, {"64x48", "200", "4"}, {"1920x1080", "40", "4"}};
  for (const auto& [size, frames, jobs] : cases) {
    // The listing is taken inside the namespace, where the files are.
    const std::string command =
        "unshare -m sh -c \"" + mount + " && '" + KM_HOST_EXE +
        "' render --seed 1 --size " + size + " --frames " + frames + " -q --jobs " + jobs + " -o '" +
        (dir / "full/f%04d.png") + "' 2>'" + (dir / "err") + "'; echo \\$? >'" +
        (dir / "status") + "'; ls -a '" + (dir / "full") + "' >'" + (dir / "names") + "'\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(ReadFile(dir / "status"), "1\n");
    std::vector<std::string> names;
    std::istringstream listing(ReadFile(dir / "names"));
    for (std::string name; std::getline(listing, name);) {
      if (name != "." && name != "..") names.push_back(name);
    }
    // One worker fills the disk frame by frame, so the first frames fit.
    // Several race for the space: whichever frames they were on when it ran
    // out, none after the first failed one stays, and that may be all of
    // them.
    if (std::string(jobs) == "1") {
      ASSERT_FALSE(names.empty()) << "64 KiB holds a few frames";
    }
    std::sort(names.begin(), names.end());
    for (std::size_t i = 0; i < names.size(); ++i) {
      char expected[32];
      std::snprintf(expected, sizeof expected, "f%04zu.png", i + 1);
      EXPECT_EQ(names[i], expected) << size << " --jobs " << jobs << ": a gap or a stray file";
    }
    char next[32];
    std::snprintf(next, sizeof next, "f%04zu.png", names.size() + 1);
    EXPECT_EQ(ReadFile(dir / "err"), "kaleidomist: error: " + (dir / "full/") + next +
                                         ": write failed: No space left on device\n")
        << size << " --jobs " << jobs;
  }
}

// -n refuses an output that exists before any work, and leaves it as it was;
// a name that is free is written as without it.
TEST(Outputs, NoOverwriteKeepsWhatExists) {
  TempDir dir;
  std::filesystem::create_directory(dir / "seq");
  for (const std::string name : {"taken.png", "taken.gif", "seq/f0005.png"}) {
    std::ofstream(dir / name) << "before";
  }
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.mp4");
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"taken.png", "taken.png"},
      {"taken.gif", "taken.gif"},
      {"dangling.mp4", "dangling.mp4"},
      {"seq/f%04d.png", "seq/f0005.png"},  // the fifth of ten frames
  };
  for (const auto& [output, existing] : refused) {
    const Outcome r = RunHost({"render", "--seed", "1", "--size", "32x24", "--frames", "10",
                               "-n", "-o", dir / output});
    EXPECT_EQ(r.exitCode, 1) << output << ": " << r.err;
    ExpectErrorLine(r, dir / existing + ": exists, and --no-overwrite keeps it");
    EXPECT_FALSE(Has(r.err, "seed 1")) << "refused after init";
  }
  EXPECT_EQ(ReadFile(dir / "taken.png"), "before");
  EXPECT_EQ(ReadFile(dir / "seq/f0005.png"), "before");
  EXPECT_FALSE(std::filesystem::exists(dir / "seq/f0001.png"));
  const Outcome fresh = RunHost({"render", "--seed", "1", "--size", "32x24", "--frames", "4",
                                 "--no-overwrite", "-o", dir / "seq/f%04d.png"});
  EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "seq/f0004.png"));
}

// The README's example works on a fresh clone: the sequence's directory is
// made. After one frame fails, the later frames are not written.
TEST(Outputs, SequenceMakesItsDirectoryAndStopsAtTheFirstFailure) {
  TempDir dir;
  const Outcome made =
      RunHost({"render", "--seed", "1", "--size", "32x24", "--frames", "3", "-o",
               dir / "frames/deeper/f%d.png"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "frames/deeper/f3.png"));

  std::filesystem::create_directory(dir / "seq");
  std::filesystem::create_directory(dir / "seq/f3.png");
  const Outcome failed = RunHost({"render", "--seed", "1", "--size", "32x24", "--frames", "500",
                                  "--jobs", "3", "-o", dir / "seq/f%d.png"});
  EXPECT_EQ(failed.exitCode, 1);
  ExpectErrorLine(failed, "f3.png: is a directory");
  std::size_t written = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "seq")) {
    ++written;
  }
  EXPECT_LT(written, 20u) << "frames after the failure were written";
}

// A process id that no process has now.
long UnusedPid() {
  for (long pid = 4194000; pid > 1; --pid) {
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return pid;
  }
  return 0;
}

// A run killed while it replaces frames can leave a frame under its hidden
// name; the next run into the directory removes what such runs left, and
// nothing that only looks similar.
TEST(Outputs, SequenceRemovesWhatKilledRunsLeft) {
  TempDir dir;
  const std::string pattern = dir / "seq/f%05d.png";
  ASSERT_EQ(RunHost({"render", "--seed", "1", "--size", "64x48", "--frames", "300", "-o", pattern})
                .exitCode,
            0);
  for (int kill = 0; kill < 8; ++kill) {
    Program program(KM_HOST_EXE, {"render", "--seed", "1", "--size", "64x48", "--frames",
                                  "1000000", "--jobs", "4", "-o", pattern});
    ASSERT_TRUE(program.WaitForError("seed 1", std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * kill));
    program.Signal(SIGKILL);
    program.Finish();
  }
  const std::string png = "\x89PNG\r\n\x1a\n and the rest";
  const std::string dead = std::to_string(UnusedPid());
  const std::string live = std::to_string(getpid());
  const std::vector<std::pair<std::string, std::string>> removed = {
      {".f00003.png." + dead + ".AbC123", png},
      {".f99999.png." + dead + ".zzzzzz", ""},
  };
  const std::vector<std::pair<std::string, std::string>> kept = {
      {".f00004.png." + live + ".AbC123", png},      // a run still writing
      {".f00005.png." + dead + ".AbC123", "notes"},  // made by hand
      {".notes.png." + dead + ".AbC123", png},       // not a frame's name
      {".f00006.png.AbC123", png},                   // no writer named
      {"f00007.png." + dead + ".AbC123", png},       // not hidden
      {".f00008.png." + dead + ".AbC12", png},       // not mkstemp's name
  };
  for (const auto& list : {removed, kept}) {
    for (const auto& [name, content] : list) std::ofstream(dir / ("seq/" + name)) << content;
  }
  std::filesystem::create_directory(dir / ("seq/.f00009.png." + dead + ".AbC123"));
  ASSERT_EQ(RunHost({"render", "--seed", "1", "--size", "64x48", "--frames", "1", "-o", pattern})
                .exitCode,
            0);
  std::vector<std::string> hidden;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "seq")) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') hidden.push_back(name);
  }
  std::sort(hidden.begin(), hidden.end());
  std::vector<std::string> expected = {".f00009.png." + dead + ".AbC123"};
  for (const auto& [name, content] : kept) {
    if (name[0] == '.') expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(hidden, expected);
  EXPECT_TRUE(std::filesystem::exists(dir / ("seq/f00007.png." + dead + ".AbC123")));
}

TEST(Outputs, OddSizeOnStandardOutputIsWarned) {
  const Outcome r = RunHost({"render", "--seed", "1", "--size", "33x25", "--frames", "2", "-o", "-"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "warning: 33x25 has an odd side; most video encoders need an even "
                         "width and height (such as 34x26)"))
      << r.err;
  EXPECT_EQ(ParseY4m(r.out).frames.size(), 2u);
}

// A reader that stops early is normal for a filter: no error, status 0.
TEST(Outputs, ClosedPipeEndsQuietly) {
  const std::string command = std::string("set -o pipefail; '") + KM_HOST_EXE +
                              "' render --seed 1 --frames 1000000 -o - | head -c 1000 >/dev/null";
  Program program("/bin/bash", {"-c", command});
  const Outcome r = program.Finish();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.err).size(), 1u) << "the seed line alone: " << r.err;
}

TEST(Progress, QuietAndAlways) {
  TempDir dir;
  const Outcome quiet =
      RunHost({"render", "--seed", "1", "--frames", "3", "--quiet", "-o", dir / "a.png"});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err, "");
  // Nor do the encoders' own notes (SVT-AV1 prints its settings itself,
  // the others through libavcodec's log), with every codec.
  const struct {
    const char* output;
    const char* codec;
  } encoders[] = {{"a.mp4", "h264"}, {"a.mp4", "av1"}, {"a.webm", "vp9"}, {"a.mkv", "av1"},
                  {"a.mkv", "ffv1"}, {"a.webp", "webp"}, {"a.apng", "apng"}};
  for (const auto& e : encoders) {
    const Outcome r = RunHost({"render", "--seed", "1", "--size", "64x64", "--frames", "3",
                               "--quiet", "--codec", e.codec, "-o", dir / e.output});
    EXPECT_EQ(r.exitCode, 0) << e.codec;
    EXPECT_EQ(r.err, "") << e.output << " " << e.codec;
  }
  // --verbose shows the notes, each line named by the one who wrote it.
  const Outcome notes = RunHost({"render", "--seed", "1", "--size", "64x64", "--frames", "3",
                                 "--verbose", "-o", dir / "v.mp4"});
  EXPECT_EQ(notes.exitCode, 0);
  EXPECT_TRUE(Has(notes.err, "\nkaleidomist: libx264: profile High")) << notes.err;
  EXPECT_FALSE(Has(notes.err, "[libx264 @")) << notes.err;
  const Outcome always = RunHost({"render", "--seed", "1", "--size", "320x240", "--frames",
                                  "200", "--progress", "always", "-o", "-"});
  EXPECT_EQ(always.exitCode, 0);
  EXPECT_TRUE(Has(always.err, "200/200 frames")) << always.err;
  EXPECT_TRUE(Has(always.err, " fps, ")) << always.err;
  EXPECT_TRUE(Has(always.err, " s left")) << always.err;
  const Outcome never = RunHost({"render", "--seed", "1", "--frames", "3", "--progress",
                                 "never", "-o", "-"});
  EXPECT_FALSE(Has(never.err, "frames")) << never.err;
}

// On a terminal (script(1) gives the run one), the bar is off when the
// frames go through a pipe to a reader whose standard error is the same
// terminal, and on when the reader's goes elsewhere or the frames go to a
// file.
TEST(Progress, StaysOffWhenThePipesReaderSharesTheTerminal) {
  TempDir dir;
  const std::string render =
      std::string("'") + KM_HOST_EXE + "' render --seed 1 --size 64x48 --frames 300 -o - ";
  const std::vector<std::pair<std::string, bool>> cases = {
      {"| cat > /dev/null", false},
      {"| cat > /dev/null 2> /dev/null", true},
      {"> '" + (dir / "out.y4m") + "'", true},
  };
  for (const auto& [tail, shown] : cases) {
    Program program("/usr/bin/script", {"-qec", render + tail, "/dev/null"});
    const Outcome r = program.Finish();
    EXPECT_EQ(r.exitCode, 0) << tail << ": " << r.out;
    EXPECT_EQ(Has(r.out, "300/300 frames"), shown) << tail << ": " << r.out;
  }
}

// Peak resident memory, measured by the kernel for the whole run. The
// sanitizers' shadow memory and quarantine make these figures meaningless
// under AddressSanitizer, so those runs only check the plan.
TEST(Memory, GifWithManyJobsStaysWithinTheBudget) {
  TempDir dir;
  const Outcome r = RunHost({"render", "--seed", "1", "--size", "1920x1080", "--frames", "40",
                             "--jobs", "32", "--verbose", "-o", dir / "a.gif"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "memory: budget 512 MiB, ")) << r.err;
  EXPECT_TRUE(Has(r.err, "32 wanted, fewer to stay within the budget")) << r.err;
  if (!Sanitized) {
    EXPECT_LT(r.peakKiB, 600L * 1024) << r.err;
  }
}

// The bytes of the plan's "expected to hold about 348 MiB" (or "1.2 GiB").
double PlannedBytes(const std::string& err) {
  const std::string key = "expected to hold about ";
  const std::size_t at = err.find(key);
  if (at == std::string::npos) return 0;
  std::size_t end = 0;
  const double value = std::stod(err.substr(at + key.size()), &end);
  const std::string unit = err.substr(at + key.size() + end, 4);
  return value * (unit == " GiB" ? 1024.0 * 1024 * 1024 : unit == " MiB" ? 1024.0 * 1024 : 1024.0);
}

// The plan counts what each encoder really holds, by the kernel's count of
// the run's peak: never more than a tenth below it, whatever the format,
// the size and the jobs.
struct PlanCase {
  std::string output;  // a file name, or a pattern
  std::string codec;
  std::string size;
  std::string jobs;
};

void PrintTo(const PlanCase& c, std::ostream* out) {
  *out << c.output << " " << c.codec << " " << c.size << " --jobs " << c.jobs;
}

class MemoryPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(MemoryPlan, IsNotBelowTheMeasuredPeak) {
  TempDir dir;
  std::vector<std::string> args = {"render", "--seed", "1", "--size", GetParam().size, "--frames",
                                   "48", "--jobs", GetParam().jobs, "--verbose", "-o",
                                   dir / GetParam().output};
  if (!GetParam().codec.empty()) args.insert(args.end(), {"--codec", GetParam().codec});
  const Outcome r = RunHost(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const double planned = PlannedBytes(r.err);
  ASSERT_GT(planned, 0) << r.err;
  if (!Sanitized) {
    EXPECT_GE(planned, 0.9 * static_cast<double>(r.peakKiB) * 1024)
        << "peak " << r.peakKiB / 1024 << " MiB: " << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MemoryPlan,
    ::testing::Values(PlanCase{"a.png", "", "640x480", "auto"},
                      PlanCase{"seq/f%03d.png", "", "640x480", "auto"},
                      PlanCase{"a.gif", "", "640x480", "auto"},
                      PlanCase{"a.y4m", "", "640x480", "auto"},
                      PlanCase{"a.mp4", "", "640x480", "auto"},
                      PlanCase{"a.mp4", "av1", "640x480", "auto"},
                      PlanCase{"a.mp4", "av1", "640x480", "1"},
                      PlanCase{"a.mp4", "av1", "640x480", "6"},
                      PlanCase{"a.webm", "", "640x480", "auto"},
                      PlanCase{"a.mkv", "ffv1", "640x480", "auto"},
                      PlanCase{"a.webp", "", "640x480", "auto"},
                      PlanCase{"a.apng", "", "640x480", "auto"},
                      PlanCase{"a.mp4", "", "1920x1080", "2"},
                      PlanCase{"a.mp4", "av1", "1920x1080", "2"},
                      PlanCase{"a.mkv", "ffv1", "1920x1080", "2"}));

// A picture too large for the budget is refused from its header, before any
// of it is decoded.
TEST(Memory, BackgroundIsCheckedAgainstTheBudgetBeforeItIsRead) {
  TempDir dir;
  ASSERT_EQ(RunHost({"render", "--seed", "1", "--size", "8192x4096", "--frames", "1",
                     "--background", "checker", "-o", dir / "big.png"})
                .exitCode,
            0);
  const Outcome r = RunHost({"render", "--seed", "1", "--memory", "64M", "--background",
                             dir / "big.png", "-o", dir / "out.png"});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  ExpectErrorLine(r, "8192x4096 -o " + (dir / "out.png") + " needs about ");
  if (!Sanitized) {
    EXPECT_LT(r.peakKiB, 64L * 1024) << "the picture was decoded";
  }
}

// Under an address-space limit the threads' stacks and malloc's arenas are
// address space too: the plan counts them, and the run fits.
TEST(Memory, GifFitsAnAddressSpaceLimit) {
  if (Sanitized) GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
  TempDir dir;
  Program program("/usr/bin/prlimit", {"--as=700000000", KM_HOST_EXE, "render", "--seed", "1",
                                       "--size", "1920x1080", "--frames", "40", "--verbose",
                                       "-o", dir / "a.gif"});
  const Outcome r = program.Finish();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "a.gif"));
}

TEST(Memory, LargePngFitsAnAddressSpaceLimit) {
  if (Sanitized) GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
  TempDir dir;
  Program program("/usr/bin/prlimit", {"--as=2147483648", KM_HOST_EXE, "render", "--seed", "1",
                                       "--size", "8192x8192", "--frames", "2", "--verbose", "-o",
                                       dir / "big.png"});
  const Outcome r = program.Finish();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "memory: budget 512 MiB")) << r.err;
  EXPECT_LT(r.peakKiB, 800L * 1024);
  EXPECT_EQ(ReadPng(dir / "big.png").width, 8192);

  // The largest size cannot fit a 1 GiB limit: refused before any work,
  // rather than killed half way.
  Program refused("/usr/bin/prlimit", {"--as=1073741824", KM_HOST_EXE, "render", "--seed", "1",
                                       "--size", "16384x16384", "-o", dir / "huge.png"});
  const Outcome too = refused.Finish();
  EXPECT_EQ(too.exitCode, 2) << too.err;
  ExpectErrorLine(too, "16384x16384 -o " + (dir / "huge.png") + " needs about ");
  ExpectErrorLine(too, " GiB for one frame in flight, more than the memory budget of 768 MiB (3/4 "
                       "of this process's memory limit of 1.0 GiB)");
  EXPECT_FALSE(std::filesystem::exists(dir / "huge.png"));
}

// Chunks for hand-made PNG files.
void Chunk(std::string* png, const char* type, const std::string& data) {
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  const std::string body = std::string(type, 4) + data;
  *png += be32(static_cast<std::uint32_t>(data.size())) + body;
  *png += be32(static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A PNG header claiming width x height RGB, with a few bytes of pixel data.
std::string ClaimedPng(std::uint32_t width, std::uint32_t height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  for (const std::uint32_t v : {width, height}) {
    header += {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
               static_cast<char>(v)};
  }
  header += std::string("\x08\x02\x00\x00\x00", 5);
  Chunk(&png, "IHDR", header);
  const std::string zeros(64, '\0');
  std::string packed(128, '\0');
  uLongf size = packed.size();
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(zeros.data()), zeros.size());
  Chunk(&png, "IDAT", packed.substr(0, size));
  Chunk(&png, "IEND", "");
  return png;
}

TEST(Background, HostileFilesAreRefusedCheaply) {
  TempDir dir;
  std::ofstream(dir / "claims.png", std::ios::binary) << ClaimedPng(16384, 16384);
  std::ofstream(dir / "huge.png", std::ios::binary) << ClaimedPng(16385, 8);
  std::filesystem::create_directory(dir / "folder.png");
  ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0600), 0);
  std::ofstream(dir / "text.png") << "not a picture";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"claims.png", "not a readable PNG file"},
      {"huge.png", "the PNG is 16385x8, larger than 16384x16384, the largest background"},
      {"folder.png", "is a directory, not a PNG file"},
      {"fifo.png", "not a regular file (a pipe or a device)"},
      {"text.png", "not a PNG file"},
  };
  for (const auto& [name, message] : cases) {
    const Outcome r = RunHost({"render", "--seed", "1", "--size", "64x48", "--frames", "2",
                               "--background", dir / name, "-o", dir / "out.png"});
    EXPECT_EQ(r.exitCode, 1) << name;
    ExpectErrorLine(r, message);
    if (!Sanitized) {
    EXPECT_LT(r.peakKiB, 64L * 1024) << name;
  }
  }
}

// Only the part of a large picture that the frame shows is decoded.
TEST(Background, LargePictureCostsOnlyThePartUsed) {
  TempDir dir;
  // Made by the program itself: the test's own peak memory would count in
  // the peak measured for the programs it starts.
  ASSERT_EQ(RunHost({"render", "--seed", "1", "--size", "8192x4096", "--frames", "1",
                     "--background", "checker", "-o", dir / "big.png"})
                .exitCode,
            0);
  const Outcome r = RunHost({"render", "--seed", "1", "--size", "64x48", "--frames", "2",
                             "--background", dir / "big.png", "-o", dir / "out.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Picture out = ReadPng(dir / "out.png");
  EXPECT_EQ(out.at(0, 0), 0x282828u);
  EXPECT_EQ(out.at(16, 0), 0x404040u);
  EXPECT_EQ(out.at(63, 47), 0x404040u);
  if (!Sanitized) {
    EXPECT_LT(r.peakKiB, 64L * 1024);
  }
}

// An interlaced RGBA picture: red 2x, green 3y, blue 77, every other pixel
// half transparent.
std::uint32_t PatternAt(int x, int y) {
  const auto over = [](int c, int a) { return static_cast<std::uint32_t>((c * a + 127) / 255); };
  const int a = (x + y) % 2 != 0 ? 255 : 128;
  return over(2 * x, a) << 16 | over(3 * y, a) << 8 | over(77, a);
}

void WriteInterlacedPattern(const std::string& path, int width, int height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> pixels(static_cast<std::size_t>(width * height * 4));
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows[static_cast<std::size_t>(y)] = pixels.data() + static_cast<std::ptrdiff_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      png_bytep p = rows[static_cast<std::size_t>(y)] + 4 * x;
      p[0] = static_cast<png_byte>(2 * x);
      p[1] = static_cast<png_byte>(3 * y);
      p[2] = 77;
      p[3] = (x + y) % 2 != 0 ? 255 : 128;
    }
  }
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

TEST(Background, InterlacedTransparentPictureIsCroppedAndTiled) {
  TempDir dir;
  WriteInterlacedPattern(dir / "pattern.png", 100, 80);
  const Outcome r = RunHost({"render", "--seed", "1", "--size", "150x100", "--frames", "1",
                             "--background", dir / "pattern.png", "-o", dir / "out.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Picture out = ReadPng(dir / "out.png");
  for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {99, 79}, {120, 90}, {149, 99}, {37, 85}}) {
    EXPECT_EQ(out.at(x, y), PatternAt(x % 100, y % 80)) << x << "," << y;
  }
}

const std::vector<std::string> Offscreen = {"SDL_VIDEODRIVER=offscreen",
                                            "ASAN_OPTIONS=detect_leaks=0"};

TEST(Play, RefusesToRunWithoutADisplay) {
  const Outcome r =
      RunHost({"play", "--seed", "1", "--frames", "5"},
              {"SDL_VIDEODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY=", "ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(r.exitCode, 1);
  ExpectErrorLine(r, "play: there is no display to open a window on");
  EXPECT_TRUE(Has(r.err, "SDL_VIDEODRIVER=offscreen")) << r.err;
}

TEST(Play, ChecksTheScreenshotDirectoryAtStart) {
  TempDir dir;
  const Outcome r = RunHost({"play", "--seed", "1", "--frames", "5", "--screenshots",
                             dir / "none"},
                            Offscreen);
  EXPECT_EQ(r.exitCode, 1);
  ExpectErrorLine(r, "none: No such file or directory (create it with mkdir -p");
  EXPECT_FALSE(Has(r.err, "seed 1"));
}

// cmake --install puts the program and the plug-in where the program finds
// it; a copy of the program alone says what to do.
TEST(Install, InstalledProgramFindsItsPlugin) {
  TempDir dir;
  const std::string install = std::string("cmake --install '") + KM_BUILD_DIR + "' --prefix '" +
                              (dir / "prefix") + "' > /dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);
  Program installed(dir / "prefix/bin/kaleidomist",
                    {"render", "--frames", "2", "-o", dir / "a.png"});
  const Outcome ran = installed.Finish();
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  std::filesystem::copy_file(dir / "prefix/bin/kaleidomist", dir / "kaleidomist");
  Program copied(dir / "kaleidomist", {"render", "--frames", "2", "-o", dir / "b.png"});
  const Outcome lost = copied.Finish();
  EXPECT_EQ(lost.exitCode, 1);
  ExpectErrorLine(lost, "cannot find the plug-in");
  EXPECT_TRUE(Has(lost.err, "give --plugin LIBRARY, or --seed N")) << lost.err;
}

}  // namespace
}  // namespace km::host::test
