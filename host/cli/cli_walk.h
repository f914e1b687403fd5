// SPDX-License-Identifier: MIT
// Reading the program's command line back from its CLI11 definitions, for
// the generators of the manual and the shell completion: the visible
// commands, their options in --help's order, and how an option is written.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace km::host {

// The commands --help lists, in its order.
std::vector<const CLI::App*> VisibleCommands(const CLI::App& program);

// The options --help lists for app: the positionals first, then the rest.
std::vector<const CLI::Option*> VisibleOptions(const CLI::App& app);

// Every spelling of an option: "-o", "--output"; for a positional its name.
std::vector<std::string> OptionSpellings(const CLI::Option& option);

// Whether the option is followed by a value (a positional always is).
bool TakesValue(const CLI::Option& option);

// The value's label and what it must be, from the option's type name:
// "INT:INT in 1 to 3600" is "INT" and "INT in 1 to 3600"; "TEXT" is "TEXT"
// and nothing.
struct ValueLabel {
  std::string label;
  std::string constraint;
};
ValueLabel LabelOf(const CLI::Option& option);

// The words an option takes when its check names a fixed set, as in
// "{auto,always,never}"; empty otherwise.
std::vector<std::string> ChoicesOf(const CLI::Option& option);

}  // namespace km::host
