// SPDX-License-Identifier: MIT
#include "host/plugin_host/isolated_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "host/common/host_error.h"
#include "host/common/messages.h"

namespace km::host {
namespace {

constexpr char DoneMarker[] = "\x01" "done";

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
    PrintError(e.what());
    code = ExitFailure;
  }
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  WriteAll(fd, std::string(DoneMarker) + "\n");
  close(fd);
  // Skips the parent's exit handlers and static destructors, which belong to
  // the parent.
  _exit(code);
}


// A stop asked for while the child runs: the child is in a process group of
// its own, which the terminal's Ctrl-C does not reach, so the parent ends it.
volatile std::sig_atomic_t stopAsked = 0;
extern "C" void OnStop(int signal) { stopAsked = signal; }

// Handlers for SIGINT and SIGTERM for as long as the object lives.
class StopRequests {
 public:
  StopRequests() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnStop;
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
  }
  ~StopRequests() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
  }
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

// Waits until deadline for the child to end, leaving it unreaped so that its
// process group still exists to be ended; false when it is still running
// then (or a stop was asked for).
bool WaitUntil(pid_t child, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    siginfo_t info{};
    const int got = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
    if (got == 0 && info.si_pid == child) return true;
    if (got < 0 && errno != EINTR) return true;  // nothing left to wait for
    if (stopAsked != 0 || std::chrono::steady_clock::now() >= deadline) return false;
    poll(nullptr, 0, 10);
  }
}

}  // namespace

int RunIsolated(const std::string& subject, int timeoutSeconds,
                const std::function<int(const StageMarker&)>& body) {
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
    // A process group of its own: whatever the library starts is in it, and
    // ends with it.
    setpgid(0, 0);
    close(fds[0]);
    RunChild(fds[1], body);
  }
  setpgid(child, child);  // also here: the group must exist before it is ended
  close(fds[1]);
  const StopRequests stops;
  stopAsked = 0;

  // The timeout bounds the whole inspection: reading the child's stages,
  // and waiting for it to end once it is done or has closed its end of the
  // pipe (a library may close every descriptor it inherited, or hand the
  // pipe to a process of its own that outlives the checks).
  std::string received;
  std::string stage = "starting";
  bool done = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (!done && stopAsked == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready <= 0) continue;
    char buffer[512];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
    std::size_t newline;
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
  const bool ended = WaitUntil(child, deadline);
  // The child, when it is still running, and whatever it left behind.
  kill(-child, SIGKILL);
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (stopAsked != 0) throw Interrupted(stopAsked);
  const bool timedOut = !ended;

  std::string failure;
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
