// SPDX-License-Identifier: MIT
// The bash completion script for kaleidomist, made from the program's own
// definitions: its commands, each command's options, and for an option's
// value the words it takes (the codecs from the format table, a check's
// fixed set) or file names.
#pragma once

#include <span>
#include <string>

#include <CLI/CLI.hpp>

namespace km::host {

// What completes the value of an option (or a positional) the definitions
// alone do not tell: a file, a directory, a few fixed words beside a file.
enum class ValueCompletion { File, Directory };

struct OptionValueCompletion {
  const char* option;  // "--output", or a positional's name such as "LIBRARY"
  ValueCompletion kind;
  const char* words;  // offered beside the files, space-separated; may be empty
};

// The options that take a file or directory, with any words offered too.
// Every entry names an option of some command; BashCompletion throws
// std::logic_error when one does not.
std::span<const OptionValueCompletion> FileValueOptions();

// The script, for bash's programmable completion (complete -F).
std::string BashCompletion(const CLI::App& program);

}  // namespace km::host
