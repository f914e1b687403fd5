// SPDX-License-Identifier: MIT
// The one way the program speaks on standard error: "kaleidomist: error: ..."
// and "kaleidomist: warning: ...", each one line. The signal handlers, which
// may not use streams, write the same prefixes with write(2).
#pragma once

#include <exception>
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

// What a command's failure says and the status the program exits with:
// UsageError 2 (its message followed by helpHint, such as " (see kaleidomist
// render --help)"), Interrupted 130, a closed standard output 0 and nothing
// said (the reader had all it wanted), running out of memory and every other
// error 1.
int ReportFailure(std::exception_ptr failure, const std::string& helpHint);

}  // namespace km::host
