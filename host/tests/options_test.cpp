// SPDX-License-Identifier: MIT
// The command line: help for every command, and a message naming the option
// and what it accepts for every bad option or value.
#include <gtest/gtest.h>

#include <cctype>

#include "host/tests/run_program.h"
#include "host/tests/temp_dir.h"

namespace km::host::test {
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
  const Outcome r = RunHost(dir.Place(GetParam().args));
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
        BadCommand{{"render", "-o", "DIR/a.jpg"}, "a.jpg: expected a .png file, a PNG pattern"},
        BadCommand{{"render", "-o", "DIR/f%s.png"}, "a pattern takes exactly one %d"},
        BadCommand{{"render", "-o", "DIR/f%5.2d.png"}, "a pattern takes exactly one %d"},
        BadCommand{{"render", "-o", "DIR/f%099d.png"}, "width at most 64"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--codec", "ffv1"},
                   "--codec ffv1: FILE.mp4 takes h264 or av1 (default h264)"},
        BadCommand{{"render", "-o", "DIR/a.gif", "--codec", "h264"}, "takes no --codec"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--quality", "52"},
                   "--quality 52: h264 takes x264's crf from 0 to 51"},
        BadCommand{{"render", "-o", "DIR/a.mkv", "--codec", "ffv1", "--quality", "10"},
                   "ffv1 is lossless and takes none"},
        BadCommand{{"render", "-o", "DIR/a.png", "--quality", "10"}, "FILE.png takes none"},
        BadCommand{{"render", "-o", "DIR/a.png", "--start-number", "3"},
                   "--start-number numbers the files of a %d pattern"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--fps", "0"}, "--fps 0: expected frames a second"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--fps", "30/0"}, "--fps 30/0: expected"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--fps", "1001"}, "from 0.1 to 1000"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--fps", "ntsc"}, "--fps ntsc: expected"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--duration", "0s"}, "--duration 0s: expected a time"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--duration", "ten"}, "--duration ten: expected"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--duration", "1h"}, "--duration 1h: expected"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--duration", "1s", "--frames", "3"}, "excludes"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--duration", "100000s"},
                   "--duration 100000s: more than 1000000 frames"},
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
  const Outcome r = RunHost({"render", "-o", "movie.avi"});
  EXPECT_NE(r.exitCode, 0);
  // Every format of the table, in one message.
  for (const char* form : {"-o movie.avi: expected a .png file, a PNG pattern with one %d",
                           ".gif", ".mp4", ".webm", ".mkv", ".webp", ".apng", ".y4m",
                           "or - for YUV4MPEG2 on standard output"}) {
    EXPECT_NE(r.err.find(form), std::string::npos) << form << "\n" << r.err;
  }
  // And --help lists them with what they write.
  const Outcome help = RunHost({"render", "--help"});
  for (const char* line : {"FILE.mp4: MP4 video, H.264 (libx264, yuv420p) (--codec h264 or av1)",
                           "FILE.webp: an animated WebP", "plays at most 50 frames a second",
                           "h264: x264's crf, 0 to 51 (default 18)", "ffv1: lossless"}) {
    EXPECT_NE(help.out.find(line), std::string::npos) << line << "\n" << help.out;
  }
}

}  // namespace
}  // namespace km::host::test
