// SPDX-License-Identifier: MIT
#include "host/plugin_host/isolated_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "host/common/host_error.h"
#include "host/common/messages.h"

namespace km::host {
namespace {

// The literal is split because d is a hex digit: "\x01done" would read the escape as \x01d and
// lose the letter. The control byte keeps the marker apart from ordinary stage names, which travel
// through the same pipe.
constexpr char DoneMarker[] = "\x01" "done";

// Carries on after short writes and interrupted calls. Any other error drops the rest silently, so
// the parent may miss a stage or the marker.
void WriteAll(int fd, const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void RunChild(int fd, const std::function<int(const StageMarker&)>& body) {
  const StageMarker mark = [fd](const std::string& stage) {
    // What the child printed so far must be out before it tries the step.
    std::cout.flush();
    std::fflush(stdout);
    WriteAll(fd, stage + "\n");
  };
  int code = ExitFailure;
  try {
    code = body(mark);
  } catch (const std::exception& e) {
    // An exception still leads to the marker below, so the parent passes on ExitFailure without
    // adding a message of its own.
    PrintError(e.what());
    code = ExitFailure;
  }
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  // Reached only once body has returned or thrown. A library that calls exit(0) inside body never
  // gets here, which is how the parent tells that from success.
  WriteAll(fd, std::string(DoneMarker) + "\n");
  close(fd);
  // Skips the parent's exit handlers and static destructors, which belong to
  // the parent.
  _exit(code);
}

}  // namespace

int RunIsolated(const std::string& subject, int timeoutSeconds,
                const std::function<int(const StageMarker&)>& body) {
  // Text still buffered at the fork would be copied into the child and printed twice.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  int fds[2];
  if (pipe(fds) != 0) throw HostError(std::string("cannot create a pipe: ") + std::strerror(errno));
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    throw HostError(std::string("cannot start a process: ") + std::strerror(errno));
  }
  if (child == 0) {
    close(fds[0]);
    RunChild(fds[1], body);
  }
  // While the parent held this write end, read could never report end of file after the child's
  // death.
  close(fds[1]);

  std::string received;
  std::string stage = "starting";
  bool done = false;
  bool timedOut = false;
  // One deadline covers the whole run; a new stage does not extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[512];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
    std::size_t newline;
    // A read may end mid-line: "load\nqu" sets the stage to "load" and keeps "qu" for the next
    // read.
    while ((newline = received.find('\n')) != std::string::npos) {
      const std::string line = received.substr(0, newline);
      received.erase(0, newline + 1);
      if (line == DoneMarker) {
        done = true;
      } else {
        stage = line;
      }
    }
  }
  close(fds[0]);
  // Must come before waitpid, which would otherwise block on a hung child.
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  std::string failure;
  // Tested first, since the SIGKILL above would otherwise be reported as a crash.
  if (timedOut) {
    failure = "no answer within " + std::to_string(timeoutSeconds) + " s";
  } else if (WIFSIGNALED(status)) {
    failure = std::string("crashed (") + strsignal(WTERMSIG(status)) + ")";
  } else if (!done) {
    failure = "the library ended the process (exit status " +
              std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
  } else {
    return WIFEXITED(status) ? WEXITSTATUS(status) : ExitFailure;
  }
  return Fail(ExitFailure, subject + ": " + failure + " while " + stage);
}

}  // namespace km::host
