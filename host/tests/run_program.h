// SPDX-License-Identifier: MIT
// Runs the built kaleidomist program as a user would, capturing what it
// prints, so the tests check it end to end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace km::host::test {

struct Outcome {
  int exitCode = -1;  // the exit status, or -1 when a signal ended the program
  int signal = 0;
  std::string out;
  std::string err;
  long peakKiB = 0;  // the program's peak resident memory
};

// A running program with its standard output and error read into memory.
class Program {
 public:
  // Starts the program at path with args in this process's environment,
  // with the extraEnv entries ("NAME=value") added or replacing their own. Standard input is /dev/null.
  Program(const std::string& path, const std::vector<std::string>& args,
          const std::vector<std::string>& extraEnv = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Reads output until standard error holds text or the time is up; true
  // when it was seen.
  bool WaitForError(const std::string& text, std::chrono::milliseconds limit);
  void Signal(int signal);
  // Reads the rest of the output and waits for the program to end.
  Outcome Finish();
  // The same, but ends the program with SIGKILL once limit has passed (its
  // standard streams closed or not): for programs that might never end.
  Outcome FinishWithin(std::chrono::milliseconds limit);

 private:
  void Pump(int timeoutMs);
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  Outcome outcome_;
};

// The kaleidomist program under test, run to completion.
Outcome RunHost(const std::vector<std::string>& args,
                const std::vector<std::string>& extraEnv = {});

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace km::host::test
