// SPDX-License-Identifier: MIT
// The command line: help for every command, and a message naming the option
// and what it accepts for every bad option or value.
#include <gtest/gtest.h>

#include <cctype>

#include "host/tests/run_program.h"
#include "host/tests/temp_dir.h"

namespace km::host::test {
namespace {

// Runs the host program with chosen arguments and judges it from outside, by exit status, standard
// output and standard error. Help requests must succeed and answer on standard output; refusals
// must fail and explain themselves on standard error. The refusals are a table of BadCommand rows,
// and one parameterized test body takes each row through a temporary directory of its own, the run
// and the same set of checks. Messages are matched as substrings, so a row pins down only the
// wording it quotes.
TEST(Options, EveryCommandHasHelp) {
  // The element type is std::string rather than const char* because the usage check below joins it
  // to a literal with +, which two C strings do not allow.
  for (const std::string command : {"inspect", "render", "play", "bench"}) {
    // Help has to win over required options: render without --output is refused with status 2 in
    // the table below, yet render --help must exit with 0.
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

// One row of the table. args leaves out the program's name, and an empty list is a valid row: it
// runs the program with no arguments at all.
struct BadCommand {
  std::vector<std::string> args;
  int status;           // the exact exit status: 2 for the command line, 1 for the work
  std::string message;  // part of what standard error says
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadCommand; without it a failing row would be shown as raw bytes. The row {"play", "--fps", "0"}
// prints as "kaleidomist play --fps 0".
void PrintTo(const BadCommand& command, std::ostream* out) {
  *out << "kaleidomist";
  for (const std::string& arg : command.args) *out << ' ' << arg;
}

class RejectsBadCommand : public ::testing::TestWithParam<BadCommand> {};

// One place formats the error and chooses the status: one line with the
// program's prefix, before the plug-in's init, and nothing written.
TEST_P(RejectsBadCommand, NamingTheOptionAndWhatItTakes) {
  TempDir dir;
  // The table's paths start with DIR, and Place sees them before the run: the check for an empty
  // directory at the end means something only if outputs would land in this directory.
  const Outcome r = RunHost(dir.Place(GetParam().args));
  EXPECT_EQ(r.exitCode, GetParam().status) << r.err;
  // Tells an orderly refusal from a crash, which could also leave a non-zero status behind.
  EXPECT_EQ(r.signal, 0);
  EXPECT_NE(r.err.find("kaleidomist: error: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  // The EXPECT on the line count does not end the test, so when there are extra lines this loop
  // still runs and says whether one of them is the seed line.
  for (const std::string& line : Lines(r.err)) {
    // rfind with position 0 can match only at the start of the line, so an error that merely
    // mentions a seed further on passes.
    EXPECT_NE(line.rfind("seed ", 0), 0u) << "refused before the plug-in's init";
  }
  // This also covers the row whose output is DIR/no/such/dir/a.png: the missing directories must
  // not be created on the way to the error.
  EXPECT_TRUE(dir.Names().empty()) << "a refused command writes nothing";
}

// Many rows sit just outside a limit: seed 4294967296 is one above the largest accepted, quality
// 52 one above 51, and pitch 50 is below the width of 64. A frame of 16384x16384 at four bytes a
// pixel is 1 GiB by itself, so the 1G budget has no room for anything else. A duration of 100000s
// passes 1000000 frames at any rate above 10 a second. When a limit changes, move its row along
// with it.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RejectsBadCommand,
    ::testing::Values(
        BadCommand{{}, 2, "A subcommand is required"},
        // Mistakes of every kind, each with its exact status.
        BadCommand{{"rendr"}, 2,
                   "unknown command rendr: the commands are inspect, render, play and bench; did "
                   "you mean render?"},
        BadCommand{{"render", "--frame", "3", "-o", "DIR/a.png"}, 2,
                   "unknown option --frame for render; did you mean --frames?"},
        BadCommand{{"render", "-o", "DIR/a.png", "--colour", "red"}, 2, "unknown option --colour"},
        BadCommand{{"render"}, 2, "--output is required (see kaleidomist render --help)"},
        BadCommand{{"render", "-o", "DIR/a.png", "--frames", "x"}, 2, "--frames"},
        BadCommand{{"render", "-o", "DIR/a.png", "--memory", "lots"}, 2,
                   "--memory lots: expected a size such as 512M"},
        // The figures follow the encoders' measured costs and the program's
        // own memory (which the sanitizers multiply); the memory plan test
        // checks them against the peaks.
        BadCommand{{"render", "-o", "DIR/a.png", "--size", "16384x16384", "--memory", "1G"}, 2,
                   "for one frame in flight, more than the memory budget of 1.0 GiB (--memory)"},
        BadCommand{{"render", "-o", "DIR/a.gif", "--size", "1920x1080", "--memory", "64M"}, 2,
                   "for one frame in flight, more than the memory budget of 64 MiB (--memory)"},
        BadCommand{{"render", "--plugin", "DIR/none.so", "-o", "DIR/a.png"}, 1, "none.so"},
        BadCommand{{"draw"}, 2, "unknown command draw: the commands are inspect, render, play and bench"},
        BadCommand{{"render"}, 2, "--output is required"},
        BadCommand{{"render", "-o", "DIR/a.png", "--colour"}, 2, "--colour"},
        BadCommand{{"render", "-o", "DIR/a.png", "--size", "0x5"}, 2,
                   "--size 0x5: expected WIDTHxHEIGHT, each from 1 to 16384"},
        BadCommand{{"render", "-o", "DIR/a.png", "--size", "640"}, 2, "--size 640: expected WIDTHxHEIGHT"},
        BadCommand{{"render", "-o", "DIR/a.png", "--size", "20000x10"}, 2, "--size 20000x10: expected"},
        BadCommand{{"render", "-o", "DIR/a.png", "--size", "64x48", "--pitch", "50"}, 2,
                   "--pitch 50: must be at least the width, 64"},
        BadCommand{{"render", "-o", "DIR/a.png", "--frames", "0"}, 2,
                   "--frames: expected a whole number from 1 to 1000000, got '0'"},
        BadCommand{{"render", "-o", "DIR/a.png", "--frames", "ten"}, 2, "--frames"},
        BadCommand{{"render", "-o", "DIR/a.png", "--keep", "--background", "checker"}, 2,
                   "--keep cannot be used with --background"},
        BadCommand{{"render", "-o", "DIR/a.png", "--background", "DIR/none.png"}, 1, "none.png"},
        BadCommand{{"render", "-o", "DIR/a.png", "--seed", "1", "--plugin", "x.so"}, 2,
                   "--seed cannot be used with --plugin"},
        BadCommand{{"render", "-o", "DIR/a.png", "--seed", "4294967296"}, 2,
                   "--seed: expected a whole number from 0 to 4294967295"},
        BadCommand{{"render", "-o", "DIR/a.jpg"}, 2, "a.jpg: expected a .png file, a PNG pattern"},
        BadCommand{{"render", "-o", "DIR/f%s.png"}, 2, "a pattern takes exactly one %d"},
        BadCommand{{"render", "-o", "DIR/f%5.2d.png"}, 2, "a pattern takes exactly one %d"},
        BadCommand{{"render", "-o", "DIR/f%099d.png"}, 2, "width at most 64"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--codec", "ffv1"}, 2,
                   "--codec ffv1: FILE.mp4 takes h264 or av1 (default h264)"},
        BadCommand{{"render", "-o", "DIR/a.gif", "--codec", "h264"}, 2, "takes no --codec"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--quality", "52"}, 2,
                   "--quality 52: h264 takes x264's crf from 0 to 51"},
        BadCommand{{"render", "-o", "DIR/a.mkv", "--codec", "ffv1", "--quality", "10"}, 2,
                   "ffv1 is lossless and takes none"},
        BadCommand{{"render", "-o", "DIR/a.png", "--quality", "10"}, 2, "FILE.png takes none"},
        BadCommand{{"render", "-o", "DIR/a.png", "--start-number", "3"}, 2,
                   "--start-number numbers the files of a %d pattern"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--fps", "0"}, 2, "--fps 0: expected frames a second"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--fps", "30/0"}, 2, "--fps 30/0: expected"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--fps", "1001"}, 2, "from 0.1 to 1000"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--fps", "ntsc"}, 2, "--fps ntsc: expected"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--duration", "0s"}, 2, "--duration 0s: expected a time"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--duration", "ten"}, 2, "--duration ten: expected"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--duration", "1h"}, 2, "--duration 1h: expected"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--duration", "1s", "--frames", "3"}, 2, "excludes"},
        BadCommand{{"render", "-o", "DIR/a.mp4", "--duration", "100000s"}, 2,
                   "--duration 100000s: more than 1000000 frames"},
        BadCommand{{"render", "-o", "DIR/f%d-%d.png"}, 2, "a pattern takes exactly one %d"},
        BadCommand{{"render", "-o", "DIR/f%d.gif"}, 2, "a %d pattern writes PNG files and must end in .png"},
        BadCommand{{"render", "-o", "DIR/a.gif", "--sheet"}, 2, "--sheet writes one PNG"},
        BadCommand{{"render", "-o", "DIR/a.png", "--jobs", "0"}, 2,
                   "--jobs 0: expected auto or a whole number from 1 to 256"},
        BadCommand{{"render", "-o", "DIR/no/such/dir/a.png", "--frames", "1"}, 1,
                   "cannot create a file in"},
        BadCommand{{"play", "--fps", "0"}, 2, "--fps: expected a whole number from 1 to 1000"},
        BadCommand{{"bench", "--size", "12"}, 2, "--size 12: expected WIDTHxHEIGHT"},
        BadCommand{{"inspect", "--timeout", "0"}, 2, "--timeout"}),
    [](const ::testing::TestParamInfo<BadCommand>& param) {
      // The arguments, letters and digits only: "render_o_DIR_a_png_size_0x5".
      std::string name = std::to_string(param.index);
      // Test names may hold only letters, digits and underscores and must be unique. The row's
      // index comes first, which keeps repeated rows such as the two {"render"} apart and gives
      // the row without arguments the name "0".
      for (const std::string& arg : param.param.args) {
        name += '_';
        for (const char c : arg) {
          // Punctuation is dropped, not replaced, so "DIR/a.png" adds "_DIRapng" and "--fps" adds
          // "_fps". The cast matters because isalnum is undefined for a negative char.
          if (std::isalnum(static_cast<unsigned char>(c)) != 0) name += c;
        }
      }
      return name;
    });

// Stands apart from the table because a row holds one message fragment, while this refusal has to
// contain a whole list of them.
TEST(Options, UnknownOutputKindSaysWhatIsAccepted) {
  // A bare file name, not one in a temporary directory, lets the first fragment match the message
  // from the option onwards.
  const Outcome r = RunHost({"render", "-o", "movie.avi"});
  EXPECT_NE(r.exitCode, 0);
  // Every format of the table, in one message.
  for (const char* form : {"-o movie.avi: expected a .png file, a PNG pattern with one %d",
                           ".gif", ".mp4", ".webm", ".mkv", ".webp", ".apng", ".y4m",
                           "or - for YUV4MPEG2 on standard output"}) {
    // Each fragment is searched for from the start of the text, so the order of the formats in the
    // message is free.
    EXPECT_NE(r.err.find(form), std::string::npos) << form << "\n" << r.err;
  }
  // And --help lists them with what they write.
  const Outcome help = RunHost({"render", "--help"});
  // These fragments must appear unbroken in the help text: wrapping a line in the middle of one
  // would fail the test even with the words unchanged.
  for (const char* line : {"FILE.mp4: MP4 video, H.264 (libx264, yuv420p) (--codec h264 or av1)",
                           "FILE.webp: an animated WebP", "plays at most 50 frames a second",
                           "h264: x264's crf, 0 to 51 (default 18)", "ffv1: lossless"}) {
    EXPECT_NE(help.out.find(line), std::string::npos) << line << "\n" << help.out;
  }
}

}  // namespace
}  // namespace km::host::test
