// SPDX-License-Identifier: MIT
// The whole command line of kaleidomist: the program's description, its
// flags, its commands and their options. The program parses with it, and the
// manual page and the shell completion are generated from it, so all three
// say the same.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/cli/commands.h"

namespace km::host {

// Names program "kaleidomist", describes it and adds every command, in the
// order --help lists them.
std::vector<Command> DefineProgram(CLI::App& program);

// "Exit status: 0 success, 1 ...", from the table of statuses.
std::string ExitStatusHelp();

}  // namespace km::host
