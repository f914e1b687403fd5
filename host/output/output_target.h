// SPDX-License-Identifier: MIT
// What -o names: the output's format follows from its form, as the table of
// output formats describes it.
#pragma once

#include <string>

#include "host/output/output_formats.h"

namespace km::host {

struct OutputTarget {
  const OutputFormat* format = nullptr;
  std::string path;  // the file or the pattern; "-" for standard output

  OutputKind kind() const { return format->kind; }
};

// Decides the format of an -o value: "-", a pattern holding one printf-style
// %d (with flags and a width, such as %05d) and ending in .png, or a file
// with one of the table's suffixes (any case). A '%' is only ever part of the
// one %d. Throws HostError naming -o and what is accepted.
OutputTarget ParseOutputTarget(const std::string& value);

// The file name of the frame numbered `number` in a PNG pattern: the %d
// field replaced by the number as printf would format it. The pattern is
// never used as a printf format.
std::string FramePath(const std::string& pattern, long long number);

}  // namespace km::host
