// SPDX-License-Identifier: MIT
#include "host/tests/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

// Runs a program as a child process and collects its output, error text, exit status and peak
// memory. The constructor starts it with both streams on pipes; Pump moves arriving bytes into
// outcome_, and the waiting methods call it until their condition holds. A descriptor of -1 means
// that stream is closed, and pid_ is -1 once the child has been reaped, so neither is closed or
// waited for twice.
extern char** environ;

namespace km::host::test {

Program::Program(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnv) {
  int out[2];
  int err[2];
  // Close-on-exec keeps the original pipe ends out of the new program; the copies dup2 makes on 1
  // and 2 do not inherit the flag.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> argStrings{path};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers go into argStrings, which must not change before execve. All of this is built
  // before the fork because it allocates.
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The extra entries replace any of the same name.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // The name keeps its '=', so an extra entry for PATH= does not also replace PATHEXT=.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    const bool replaced = std::any_of(extraEnv.begin(), extraEnv.end(), [&](const std::string& x) {
      return x.rfind(name, 0) == 0;
    });
    if (!replaced) envStrings.push_back(entry);
  }
  envStrings.insert(envStrings.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  // fork rather than posix_spawn: posix_spawn's child shares this process's
  // memory until exec, so the kernel would count this process's peak memory
  // as the program's. Only async-signal-safe calls before exec.
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_ = fork();
  if (pid_ == 0) {
    if (dup2(null, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(127);
    execve(path.c_str(), argv.data(), envp.data());
    // Reached only when execve fails, so the caller sees exit code 127.
    _exit(127);
  }
  // Saved at once, as the close calls may overwrite errno.
  const int forkError = errno;
  close(null);
  // The parent must drop its write ends, or the pipes would never report end of file and Finish
  // would never return.
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
  if (pid_ < 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(forkError));
}

Program::~Program() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Finish();
  }
}

// Does one poll and at most one read from each stream. poll skips negative descriptors, so closed
// streams need no special case.
void Program::Pump(int timeoutMs) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (poll(fds, 2, timeoutMs) <= 0) return;
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char buffer[65536];
    const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
    if (got > 0) {
      (i == 0 ? outcome_.out : outcome_.err).append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      // End of file or a real error closes the stream; an interrupted read is left for the next
      // round.
      close(fds[i].fd);
      (i == 0 ? outFd_ : errFd_) = -1;
    }
  }
}

// Searches all error text so far before checking the clock, so text that has already arrived
// counts even with a zero limit.
bool Program::WaitForError(const std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (outcome_.err.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (outFd_ < 0 && errFd_ < 0) return false;
    Pump(50);
  }
  return true;
}

void Program::Signal(int signal) { kill(pid_, signal); }

// Drains both pipes before waiting, since a child blocked on a full pipe would never exit. There
// is no overall time limit, and a second call returns the same outcome.
Outcome Program::Finish() {
  while (outFd_ >= 0 || errFd_ >= 0) Pump(1000);
  if (pid_ > 0) {
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // Linux reports ru_maxrss in KiB.
    outcome_.peakKiB = usage.ru_maxrss;
    pid_ = -1;
    if (WIFEXITED(status)) outcome_.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome_.signal = WTERMSIG(status);
  }
  return outcome_;
}

Outcome Program::FinishWithin(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while ((outFd_ >= 0 || errFd_ >= 0) && std::chrono::steady_clock::now() < deadline) Pump(50);
  if (pid_ > 0) {
    // Still running, or its streams held open by a process it left behind.
    for (;;) {
      int status = 0;
      rusage usage{};
      const pid_t ended = wait4(pid_, &status, WNOHANG, &usage);
      if (ended == pid_) {
        outcome_.peakKiB = usage.ru_maxrss;
        pid_ = -1;
        if (WIFEXITED(status)) outcome_.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) outcome_.signal = WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        // The streams are closed as well, so that Finish goes straight to reaping even if another
        // process still holds the pipes.
        kill(pid_, SIGKILL);
        for (int* fd : {&outFd_, &errFd_}) {
          if (*fd >= 0) close(*fd);
          *fd = -1;
        }
        return Finish();
      }
      // With both streams closed this is just a 50 ms pause between checks.
      Pump(50);
    }
  }
  for (int* fd : {&outFd_, &errFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  return outcome_;
}

Outcome RunHost(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
  Program program(KM_HOST_EXE, args, extraEnv);
  return program.Finish();
}

// A final newline adds no empty line: "a\n" gives one line and "" gives none, while blank lines in
// between are kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace km::host::test
