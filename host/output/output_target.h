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
// with one of the table's suffixes (any case). Beside the one %d, a pattern
// may hold %% for a literal %, as printf reads it; no other %. Throws HostError naming -o and what is accepted.
OutputTarget ParseOutputTarget(const std::string& value);

// The file name of the frame numbered `number` in a PNG pattern: the %d
// field replaced by the number as printf would format it, each %% by %. The
// pattern is never used as a printf format.
std::string FramePath(const std::string& pattern, long long number);

// Empty when the names of frames first to last sort in frame order, as file
// lists show them; otherwise a warning saying where they stop and the width
// that keeps the order. Past its width a number widens, as printf's does
// (f%03d.png gives f999.png then f1000.png), so the names stay distinct
// either way.
std::string SortWarning(const std::string& pattern, long long first, long long last);

}  // namespace km::host
