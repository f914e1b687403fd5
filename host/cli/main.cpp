// SPDX-License-Identifier: MIT
// kaleidomist: a stand-in host player for the Kaleidomist visual plug-in.
// It loads the plug-in, drives it through its descriptor as a player does,
// and shows the frames in a window or writes them to files.
//
// Every error leaves through main: one line "kaleidomist: error: ..." and
// the exit status 0 (success), 1 (the work failed), 2 (the command line is
// wrong) or 130 (interrupted).
#include <algorithm>
#include <iostream>
#include <new>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/cli/commands.h"
#include "host/cli/program.h"
#include "host/common/host_error.h"
#include "host/common/messages.h"

namespace {

using km::host::ExitFailure;
using km::host::ExitUsage;
using km::host::Fail;

std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The candidate closest to word, when it is close enough to be a slip of the
// fingers (at most a third of its letters wrong); empty otherwise.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates) {
  std::string best;
  std::size_t bestDistance = std::max<std::size_t>(1, word.size() / 3) + 1;
  for (const std::string& candidate : candidates) {
    const std::size_t d = EditDistance(word, candidate);
    if (d < bestDistance) {
      best = candidate;
      bestDistance = d;
    }
  }
  return best;
}

std::string DidYouMean(const std::string& suggestion) {
  return suggestion.empty() ? std::string() : "; did you mean " + suggestion + "?";
}

std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& n : option->get_lnames()) names.push_back("--" + n);
    for (const std::string& n : option->get_snames()) names.push_back("-" + n);
  }
  return names;
}

// CLI11 lists what it did not expect; the first unknown option is named
// with the nearest known one.
std::string UnknownOptionMessage(const CLI::App& command, int argc, char** argv) {
  const std::vector<std::string> known = OptionNames(command);
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-' || arg == "--") continue;
    arg = arg.substr(0, arg.find('='));
    if (std::find(known.begin(), known.end(), arg) != known.end()) continue;
    return "unknown option " + arg + " for " + command.get_name() + DidYouMean(Nearest(arg, known));
  }
  return {};
}

// "a, b and c".
std::string ListOfWords(const std::vector<std::string>& words) {
  std::string list;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) list += i + 1 == words.size() ? " and " : ", ";
    list += words[i];
  }
  return list;
}

std::string HelpHint(const CLI::App* command) {
  return command != nullptr ? " (see kaleidomist " + command->get_name() + " --help)"
                            : " (see kaleidomist --help)";
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Frames are copied into picture-sized blocks (8 MB at 1920x1080) many times
  // a second. Left to glibc, each block is a fresh mapping whose pages fault in
  // zeroed; kept in the heap, they are reused.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
  CLI::App program;
  const std::vector<km::host::Command> commands = km::host::DefineProgram(program);
  std::vector<std::string> names;
  const CLI::App* chosen = nullptr;
  for (const km::host::Command& command : commands) {
    names.push_back(command.app->get_name());
    if (argc > 1 && command.app->get_name() == argv[1]) chosen = command.app;
  }
  // CLI11 would only say that a command is missing; a mistyped one is named.
  if (argc > 1 && argv[1][0] != '-' && chosen == nullptr) {
    return Fail(ExitUsage, std::string("unknown command ") + argv[1] +
                               ": the commands are " + ListOfWords(names) +
                               DidYouMean(Nearest(argv[1], names)) + HelpHint(nullptr));
  }
  try {
    program.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return program.exit(e);  // --help or --version, printed on standard output
  } catch (const CLI::ExtrasError& e) {
    const std::string unknown = chosen != nullptr ? UnknownOptionMessage(*chosen, argc, argv) : "";
    return Fail(ExitUsage, (unknown.empty() ? std::string(e.what()) : unknown) + HelpHint(chosen));
  } catch (const CLI::ParseError& e) {
    return Fail(ExitUsage, e.what() + HelpHint(chosen));
  }
  try {
    for (const km::host::Command& command : commands) {
      if (command.app->parsed()) return command.run();
    }
  } catch (...) {
    return km::host::ReportFailure(std::current_exception(), HelpHint(chosen));
  }
  return ExitFailure;
}
