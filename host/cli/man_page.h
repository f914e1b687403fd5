// SPDX-License-Identifier: MIT
// kaleidomist(1) in roff, made from the program's own definitions: every
// command and option with its description, the output formats from their
// table, the exit statuses from theirs, and worked examples.
#pragma once

#include <span>
#include <string>

#include <CLI/CLI.hpp>

namespace km::host {

struct ManPageExample {
  const char* commandLine;  // as typed, from "kaleidomist"; may end in "| another command"
  const char* explanation;
};

// The examples the manual shows, in order.
std::span<const ManPageExample> ManPageExamples();

// The page for program, as DefineProgram made it. date goes into the title
// line ("2026-12-26"; empty for none, so the page reads the same on every
// build), version names the release ("1.0.0.1").
std::string ManPage(const CLI::App& program, const std::string& date, const std::string& version);

// Text as roff shows it literally: backslashes and minus signs escaped, and
// lines that would start with a control character protected.
std::string RoffText(const std::string& text);

}  // namespace km::host
