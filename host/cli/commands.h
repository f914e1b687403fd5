// SPDX-License-Identifier: MIT
// The program's commands. Each adds its subcommand and options to the
// application and hands back what runs it once the command line is parsed.
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

namespace km::host {

struct Command {
  CLI::App* app = nullptr;
  std::function<int()> run;  // the exit status; throws HostError on failure
};

Command AddInspectCommand(CLI::App& program);
Command AddRenderCommand(CLI::App& program);
Command AddPlayCommand(CLI::App& program);
Command AddBenchCommand(CLI::App& program);

}  // namespace km::host
