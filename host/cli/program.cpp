// SPDX-License-Identifier: MIT
#include "host/cli/program.h"

#include "host/common/host_error.h"
#include "plugin/module.h"

namespace km::host {

// Sets up the command line parser: names and describes the program, sets its parsing rules, then
// adds the commands and returns them. The footer is built from the table of exit statuses, joined
// by commas, so the help follows that table.
std::string ExitStatusHelp() {
  std::string text = "Exit status:";
  const char* separator = " ";
  for (const ExitStatusMeaning& s : ExitStatuses) {
    text += separator + std::to_string(s.status) + " " + s.meaning;
    separator = ", ";
  }
  return text + ".";
}

std::vector<Command> DefineProgram(CLI::App& program) {
  program.name("kaleidomist");
  program.description(
      "kaleidomist: load the Kaleidomist visual plug-in and render it to files, a window or a "
      "benchmark table");
  program.footer(ExitStatusHelp());
  // Exactly one command must be given; the bare program name is a usage error.
  program.require_subcommand(1);
  program.fallthrough(false);
  program.set_version_flag("-V,--version", std::string("kaleidomist ") + KM_VERSION +
                                               " (plug-in \"" + km::ModuleName + "\")");
  // A repeated option takes its last value, as most tools do; the commands'
  // options inherit this.
  program.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // A subcommand copies the parser's defaults when it is created, so these calls must follow the
  // settings above. A braced list is evaluated left to right, which fixes the order in --help.
  return {
      AddInspectCommand(program),
      AddRenderCommand(program),
      AddPlayCommand(program),
      AddBenchCommand(program),
  };
}

}  // namespace km::host
