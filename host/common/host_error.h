// SPDX-License-Identifier: MIT
// The host's error types: a message that fits on one line and says what went
// wrong in terms of what the user asked for. main formats every one of them
// and chooses the exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace km::host {

// The program's exit statuses, as its --help lists them.
inline constexpr int ExitSuccess = 0;      // the work is done
inline constexpr int ExitFailure = 1;      // the work failed
inline constexpr int ExitUsage = 2;        // the command line is wrong
inline constexpr int ExitInterrupted = 130;  // stopped by Ctrl-C or SIGTERM

// Each status with what it means, in the words --help and the manual use.
struct ExitStatusMeaning {
  int status;
  const char* meaning;
};
inline constexpr ExitStatusMeaning ExitStatuses[] = {
    {ExitSuccess, "success"},
    {ExitFailure, "the work failed"},
    {ExitUsage, "the command line is wrong"},
    {ExitInterrupted, "interrupted"},
};

// The work failed (a file, the plug-in, the system): exit status 1.
class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

// The command line asks for something that cannot be done, found before any
// work: exit status 2, as for the options the parser refuses.
class UsageError : public HostError {
 public:
  explicit UsageError(const std::string& message) : HostError(message) {}
};

// Raised when the user interrupts a run (Ctrl-C); files being written are
// removed on the way out. Exit status 130.
class Interrupted : public HostError {
 public:
  Interrupted() : HostError("interrupted") {}
};

// The reader of standard output closed it: the end of the run, not a
// failure.
class BrokenPipe : public HostError {
 public:
  BrokenPipe() : HostError("standard output was closed by its reader") {}
};

}  // namespace km::host
