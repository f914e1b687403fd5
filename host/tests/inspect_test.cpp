// SPDX-License-Identifier: MIT
// inspect: the built plug-in passes every check; flawed libraries get one
// line of error and a failing exit status, and the program itself survives.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fstream>

#include "host/tests/run_program.h"
#include "host/tests/temp_dir.h"
#include "tests/support/descriptor_expectation.h"

namespace km::host::test {
namespace {

std::string BadPlugin(const std::string& flaw) {
  return std::string(KM_BAD_PLUGIN_DIR) + "/bad_" + flaw + ".so";
}

TEST(Inspect, BuiltPluginHoldsEveryCheck) {
  const Outcome r = RunHost({"inspect", KM_PLUGIN});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("  name       0x"), std::string::npos) << r.out;
  const km::test::DescriptorExpectation& want = km::test::ExpectedDescriptor;
  std::string quoted(1, '"');
  quoted.append(want.name).push_back('"');
  EXPECT_NE(r.out.find(quoted), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  version    " + std::to_string(want.version) + "\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  kind       " + std::to_string(want.kind) + "\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("all 10 checks hold"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(Inspect, DefaultsToThePluginBesideTheProgram) {
  const Outcome r = RunHost({"inspect"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("library      /", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("/kaleidomist.so"), std::string::npos) << lines[0];
}

struct Refusal {
  std::string library;  // a path, or a flaw of bad_plugin.cpp
  std::string reason;   // text the one error line must contain
  std::vector<std::string> extra = {};
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.library; }

class InspectRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(InspectRefuses, WithOneErrorLine) {
  TempDir dir;
  std::ofstream(dir / "notes.so") << "not a library\n";
  // The start of a Windows executable: the DOS header's magic.
  std::ofstream(dir / "kaleidomist.dll") << "MZ\x90\x00\x03\x00\x00\x00";
  std::string library = GetParam().library;
  if (library == "TEXT") library = dir / "notes.so";
  if (library == "DLL") library = dir / "kaleidomist.dll";
  if (library == "MISSING") library = dir / "missing.so";
  if (library.find('/') == std::string::npos) library = BadPlugin(library);

  std::vector<std::string> args = {"inspect", library};
  args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
  const Outcome r = RunHost(args);
  EXPECT_EQ(r.signal, 0) << "the host itself died";
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "") << "nothing of a failed inspection is printed as a report";
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_EQ(lines[0].rfind("kaleidomist: error: " + library + ": ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().reason), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, InspectRefuses,
    ::testing::Values(
        Refusal{"MISSING", "No such file or directory"},
        Refusal{"TEXT", "not a loadable library"},
        Refusal{"DLL", "a Windows DLL, which players on Windows load; this program loads the "
                       "Linux plug-in, such as /"},
        Refusal{"no_export", "has no QueryModule export"},
        Refusal{"null_descriptor", "QueryModule returned a null descriptor"},
        Refusal{"wild_descriptor", "does not point at a readable descriptor"},
        Refusal{"null_name", "name pointer is null"},
        Refusal{"wild_name", "name pointer 0x10 does not point at readable memory"},
        Refusal{"unterminated_name", "no terminating zero within 256 bytes"},
        Refusal{"data_callback", "init 0x"},
        Refusal{"null_render", "render is null"},
        Refusal{"aborting_init", "crashed (Aborted) while calling init"},
        Refusal{"exiting_init", "the plug-in ended the program while running init"},
        Refusal{"hanging_init", "no answer within 1 s while calling init", {"--timeout", "1"}}),
    [](const ::testing::TestParamInfo<Refusal>& param) {
      std::string name = param.param.library;
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return name;
    });

// The timeout bounds the whole inspection, whatever the library does with the
// descriptors it inherited, and what it started is ended with it.
TEST(Inspect, DeadlineHoldsWhateverTheLibraryDoesWithItsDescriptors) {
  struct Case {
    std::string flaw;
    int status;
    std::string found;  // in standard output for status 0, standard error otherwise
  };
  const std::vector<Case> cases = {
      // It would start a child that holds the pipes open for half a minute:
      // the sandbox refuses the process at once, and says so rather than
      // waiting for a timeout.
      {"forking_init", 1, "the plug-in tried to start a process"},
      // Nothing to read an end of the pipe from: only the clock tells.
      {"closing_hanging_init", 1, "no answer within 2 s while calling init"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    Program program(KM_HOST_EXE, {"inspect", BadPlugin(c.flaw), "--timeout", "2"});
    const Outcome r = program.FinishWithin(std::chrono::seconds(20));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exitCode, c.status) << c.flaw << ": " << r.err;
    EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.found), std::string::npos)
        << c.flaw << ": " << r.out << r.err;
    // Its standard streams were closed in time: the child's group is gone.
    EXPECT_LT(took, std::chrono::seconds(8)) << c.flaw;
  }
}

TEST(Inspect, ReportsEveryBrokenPromiseOfAWellFormedDescriptor) {
  const Outcome r = RunHost({"inspect", BadPlugin("wrong_answers")});
  EXPECT_EQ(r.exitCode, 1);
  const char* failures[] = {
      "FAIL  version is 0 (got 1)",
      "FAIL  name reads \"Kaleidomist v0.2\", followed by a zero byte (got \"kaleidomist v0.2\")",
      "FAIL  kind is 6 (got 5)",
      "FAIL  hookA and hookB answer 1 before init (got 0 and 1)",
      "FAIL  init answers 500 (got 7)",
      "FAIL  init answers 500 when called again (got 7)",
      "FAIL  hookA and hookB answer 1 after init (got 0 and 1)",
      "FAIL  render answers 1 in each of 30 frames (got 0)",
      "FAIL  render writes nothing outside a 64x48 surface of pitch 72",
      "ok    QueryModule returns the same address on a second call",
      "9 of 10 checks fail",
  };
  for (const char* line : failures) EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace km::host::test
