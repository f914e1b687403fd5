// SPDX-License-Identifier: MIT
#include "host/cli/cli_walk.h"

namespace km::host {

// Reads commands and options back out of CLI11's definitions as plain lists and strings. An empty
// group is how CLI11 marks something hidden, so that test decides what is listed; choices are
// recovered from the constraint half of an option's type name.
std::vector<const CLI::App*> VisibleCommands(const CLI::App& program) {
  return program.get_subcommands(
      [](const CLI::App* command) { return !command->get_group().empty(); });
}

std::vector<const CLI::Option*> VisibleOptions(const CLI::App& app) {
  std::vector<const CLI::Option*> options;
  for (const CLI::Option* option : app.get_options()) {
    if (!option->get_group().empty() && !option->nonpositional()) options.push_back(option);
  }
  for (const CLI::Option* option : app.get_options()) {
    if (!option->get_group().empty() && option->nonpositional()) options.push_back(option);
  }
  return options;
}

std::vector<std::string> OptionSpellings(const CLI::Option& option) {
  std::vector<std::string> spellings;
  for (const std::string& name : option.get_snames()) spellings.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) spellings.push_back("--" + name);
  // A positional has neither short nor long names, so it falls back to its positional name.
  if (spellings.empty()) spellings.push_back(option.get_name(true));
  return spellings;
}

bool TakesValue(const CLI::Option& option) {
  return !option.nonpositional() || option.get_type_size() != 0;
}

ValueLabel LabelOf(const CLI::Option& option) {
  const std::string type = option.get_type_name();
  const std::size_t colon = type.find(':');
  if (colon == std::string::npos) return {type, ""};
  return {type.substr(0, colon), type.substr(colon + 1)};
}

std::vector<std::string> ChoicesOf(const CLI::Option& option) {
  const std::string set = LabelOf(option).constraint;
  std::vector<std::string> words;
  if (set.size() < 2 || set.front() != '{' || set.back() != '}') return words;
  std::size_t start = 1;
  while (start < set.size()) {
    // The last word has no comma after it, so the closing brace ends it: "{a,b}" gives "a" from 1
    // to 2, then "b" from 3 to 4.
    const std::size_t end = std::min(set.find(',', start), set.size() - 1);
    words.push_back(set.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace km::host
