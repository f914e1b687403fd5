// kaleidomist: a stand-in host player for the Kaleidomist visual plug-in.
// It loads the plug-in, drives it through its descriptor as a player does,
// and shows the frames in a window or writes them to files.
#include <iostream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/commands.h"
#include "host/host_error.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Frames are copied into picture-sized blocks (8 MB at 1920x1080) many times
  // a second. Left to glibc, each block is a fresh mapping whose pages fault in
  // zeroed; kept in the heap, they are reused.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
  CLI::App program(
      "kaleidomist: load the Kaleidomist visual plug-in and render it to files, a window or a "
      "benchmark table",
      "kaleidomist");
  program.require_subcommand(1);
  program.fallthrough(false);
  const std::vector<kmhost::Command> commands = {
      kmhost::AddInspectCommand(program),
      kmhost::AddRenderCommand(program),
      kmhost::AddPlayCommand(program),
      kmhost::AddBenchCommand(program),
  };
  // CLI11 would only say that a command is missing; a mistyped one is named.
  if (argc > 1 && argv[1][0] != '-') {
    const std::string name = argv[1];
    bool known = false;
    for (const kmhost::Command& command : commands) known = known || command.app->get_name() == name;
    if (!known) {
      std::cerr << "kaleidomist: unknown command " << name
                << ": the commands are inspect, render, play and bench (see kaleidomist --help)\n";
      return 2;
    }
  }
  try {
    program.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return program.exit(e);
  }
  try {
    for (const kmhost::Command& command : commands) {
      if (command.app->parsed()) return command.run();
    }
  } catch (const kmhost::Interrupted& e) {
    std::cerr << "kaleidomist: " << e.what() << '\n';
    return 130;
  } catch (const std::exception& e) {
    std::cerr << "kaleidomist: error: " << e.what() << '\n';
    return 1;
  }
  return 1;
}
