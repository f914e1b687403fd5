// SPDX-License-Identifier: MIT
// The manual page's and the completion's generators against the program's
// definitions: the examples are command lines the program takes, text is
// escaped for roff, and what is generated is the same on every build.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <CLI/CLI.hpp>

#include "host/cli/bash_completion.h"
#include "host/cli/man_page.h"
#include "host/cli/program.h"
#include "host/output/background.h"

namespace km::host::test {
namespace {

TEST(ManPage, EveryExampleIsACommandLineTheProgramTakes) {
  for (const ManPageExample& example : ManPageExamples()) {
    std::string line = example.commandLine;
    line = line.substr(0, line.find(" | "));  // what is piped into is another program's
    ASSERT_EQ(line.rfind("kaleidomist ", 0), 0u) << line;
    CLI::App program;
    const std::vector<Command> commands = DefineProgram(program);
    EXPECT_NO_THROW(program.parse(line.substr(line.find(' ') + 1), false)) << line;
    int chosen = 0;
    for (const Command& command : commands) chosen += command.app->parsed() ? 1 : 0;
    EXPECT_EQ(chosen, 1) << line;
  }
}

TEST(ManPage, RoffTextShowsEveryCharacterAsItIs) {
  const struct {
    const char* text;
    const char* roff;
  } cases[] = {
      {"--frames 120", "\\-\\-frames 120"},
      {"a\\b", "a\\eb"},
      {".png at the start", "\\&.png at the start"},
      {"'quoted' first", "\\&'quoted' first"},
      {"x264's crf", "x264's crf"},
      {"one\n.two\n'three", "one\n\\&.two\n\\&'three"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RoffText(c.text), c.roff) << c.text;
}

TEST(ManPage, TheTitleLineHasTheVersionAndOnlyTheDateItIsGiven) {
  CLI::App program;
  DefineProgram(program);
  const auto titleLine = [&](const std::string& date) {
    std::istringstream page(ManPage(program, date, "1.2.3.4"));
    std::string line;
    while (std::getline(page, line) && line.rfind(".TH ", 0) != 0) {
    }
    return line;
  };
  EXPECT_EQ(titleLine("2026-12-26"),
            ".TH KALEIDOMIST 1 \"2026-12-26\" \"kaleidomist 1.2.3.4\" \"User Commands\"");
  EXPECT_EQ(titleLine(""), ".TH KALEIDOMIST 1 \"\" \"kaleidomist 1.2.3.4\" \"User Commands\"");
}

// Options sit at different addresses in two programs; nothing generated may
// depend on them.
TEST(ManPage, TwoProgramsMakeTheSamePageAndScript) {
  CLI::App first;
  DefineProgram(first);
  CLI::App second;
  DefineProgram(second);
  EXPECT_EQ(ManPage(first, "", "1"), ManPage(second, "", "1"));
  EXPECT_EQ(BashCompletion(first), BashCompletion(second));
}

TEST(BashCompletion, TheWordsOfferedBesideFilesAreValuesTheProgramTakes) {
  for (const OptionValueCompletion& entry : FileValueOptions()) {
    std::istringstream words(entry.words);
    std::string word;
    while (words >> word) {
      ASSERT_EQ(std::string(entry.option), "--background") << "a test for " << entry.option;
      EXPECT_NO_THROW(Background::Parse(word)) << word;
    }
  }
}

}  // namespace
}  // namespace km::host::test
