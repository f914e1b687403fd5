// The command line: help for every command, and a message naming the option
// and what it accepts for every bad option or value.
#include <gtest/gtest.h>

#include <cctype>

#include "host/tests/run_program.h"
#include "host/tests/temp_dir.h"

namespace kmhost::test {
namespace {

TEST(Options, EveryCommandHasHelp) {
  for (const std::string command : {"inspect", "render", "play", "bench"}) {
    const Outcome r = RunHost({command, "--help"});
    EXPECT_EQ(r.exitCode, 0) << command;
    EXPECT_NE(r.out.find("Usage: kaleidomist " + command), std::string::npos) << r.out;
  }
  const Outcome top = RunHost({"--help"});
  EXPECT_EQ(top.exitCode, 0);
  for (const char* command : {"inspect", "render", "play", "bench"}) {
    EXPECT_NE(top.out.find(command), std::string::npos) << command;
  }
}

struct BadCommand {
  std::vector<std::string> args;
  std::string message;  // part of what standard error says
};

void PrintTo(const BadCommand& command, std::ostream* out) {
  *out << "kaleidomist";
  for (const std::string& arg : command.args) *out << ' ' << arg;
}

class RejectsBadCommand : public ::testing::TestWithParam<BadCommand> {};

TEST_P(RejectsBadCommand, NamingTheOptionAndWhatItTakes) {
  TempDir dir;
  std::vector<std::string> args = GetParam().args;
  for (std::string& a : args) {
    if (a.rfind("DIR/", 0) == 0) a = dir / a.substr(4);
  }
  const Outcome r = RunHost(args);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.signal, 0);
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_TRUE(dir.Names().empty()) << "a refused command writes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, RejectsBadCommand,
    ::testing::Values(
        BadCommand{{}, "A subcommand is required"},
        BadCommand{{"draw"}, "unknown command draw: the commands are inspect, render, play and bench"},
        BadCommand{{"render"}, "--output is required"},
        BadCommand{{"render", "-o", "DIR/a.png", "--colour"}, "--colour"},
        BadCommand{{"render", "-o", "DIR/a.png", "--size", "0x5"},
                   "--size 0x5: expected WIDTHxHEIGHT, each from 1 to 16384"},
        BadCommand{{"render", "-o", "DIR/a.png", "--size", "640"}, "--size 640: expected WIDTHxHEIGHT"},
        BadCommand{{"render", "-o", "DIR/a.png", "--size", "20000x10"}, "--size 20000x10: expected"},
        BadCommand{{"render", "-o", "DIR/a.png", "--size", "64x48", "--pitch", "50"},
                   "--pitch 50: must be at least the width, 64"},
        BadCommand{{"render", "-o", "DIR/a.png", "--frames", "0"},
                   "--frames: expected a whole number from 1 to 1000000, got '0'"},
        BadCommand{{"render", "-o", "DIR/a.png", "--frames", "ten"}, "--frames"},
        BadCommand{{"render", "-o", "DIR/a.png", "--keep", "--background", "checker"},
                   "--keep cannot be used with --background"},
        BadCommand{{"render", "-o", "DIR/a.png", "--background", "DIR/none.png"}, "none.png"},
        BadCommand{{"render", "-o", "DIR/a.png", "--seed", "1", "--plugin", "x.so"},
                   "--seed cannot be used with --plugin"},
        BadCommand{{"render", "-o", "DIR/a.png", "--seed", "4294967296"},
                   "--seed: expected a whole number from 0 to 4294967295"},
        BadCommand{{"render", "-o", "DIR/a.jpg"}, "a.jpg: expected a .png or .gif file"},
        BadCommand{{"render", "-o", "DIR/f%s.png"}, "a pattern takes exactly one %d and no other %"},
        BadCommand{{"render", "-o", "DIR/f%d-%d.png"}, "a pattern takes exactly one %d"},
        BadCommand{{"render", "-o", "DIR/f%d.gif"}, "a %d pattern writes PNG files and must end in .png"},
        BadCommand{{"render", "-o", "DIR/a.gif", "--sheet"}, "--sheet writes one PNG"},
        BadCommand{{"render", "-o", "DIR/a.png", "--jobs", "0"},
                   "--jobs 0: expected auto or a whole number from 1 to 256"},
        BadCommand{{"render", "-o", "DIR/no/such/dir/a.png", "--frames", "1"},
                   "cannot create a file in"},
        BadCommand{{"play", "--fps", "0"}, "--fps: expected a whole number from 1 to 1000"},
        BadCommand{{"bench", "--size", "12"}, "--size 12: expected WIDTHxHEIGHT"},
        BadCommand{{"inspect", "--timeout", "0"}, "--timeout"}),
    [](const ::testing::TestParamInfo<BadCommand>& param) {
      // The arguments, letters and digits only: "render_o_DIR_a_png_size_0x5".
      std::string name = std::to_string(param.index);
      for (const std::string& arg : param.param.args) {
        name += '_';
        for (const char c : arg) {
          if (std::isalnum(static_cast<unsigned char>(c)) != 0) name += c;
        }
      }
      return name;
    });

TEST(Options, UnknownOutputKindSaysWhatIsAccepted) {
  const Outcome r = RunHost({"render", "-o", "movie.mp4"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("-o movie.mp4: expected a .png or .gif file, a PNG pattern with one %d"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace kmhost::test
