// SPDX-License-Identifier: MIT
// The one way the program speaks on standard error: "kaleidomist: error: ..."
// and "kaleidomist: warning: ...", each one line. The signal handlers, which
// may not use streams, write the same prefixes with write(2).
#pragma once

#include <string>

namespace km::host {

inline constexpr char ProgramPrefix[] = "kaleidomist: ";
inline constexpr char ErrorPrefix[] = "kaleidomist: error: ";
inline constexpr char WarningPrefix[] = "kaleidomist: warning: ";

// Writes the line and flushes standard error.
void PrintError(const std::string& message);
void PrintWarning(const std::string& message);

// PrintError(message), then the status to exit with.
int Fail(int status, const std::string& message);

}  // namespace km::host
