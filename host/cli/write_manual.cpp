// SPDX-License-Identifier: MIT
// Build-time program: writes kaleidomist(1) and the bash completion script
// from the same definitions the program parses with.
//   km_write_manual man-page FILE [DATE]
//   km_write_manual bash-completion FILE
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include <CLI/CLI.hpp>

#include "host/cli/bash_completion.h"
#include "host/cli/man_page.h"
#include "host/cli/program.h"

int main(int argc, char** argv) {
  const std::string what = argc > 2 ? argv[1] : "";
  if (argc > 4 || (what != "man-page" && what != "bash-completion")) {
    std::fprintf(stderr, "usage: %s man-page FILE [DATE] | bash-completion FILE\n", argv[0]);
    return 2;
  }
  try {
    CLI::App program;
    km::host::DefineProgram(program);
    const std::string text = what == "man-page"
                                 ? km::host::ManPage(program, argc > 3 ? argv[3] : "", KM_VERSION)
                                 : km::host::BashCompletion(program);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
