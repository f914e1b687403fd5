// SPDX-License-Identifier: MIT
#include "host/tests/sandbox/sandbox_scene.h"

#include <fcntl.h>

#include <cerrno>
#include <map>

#include "host/plugin_host/visual.h"

namespace km::host::sandbox::test {
namespace {

// The constructor sets these five and the destructor unsets them by this list, so a variable added
// there needs its name here too.
const char* const EnvNames[] = {"HOME", "TMPDIR", "KM_HOSTILE_MARKER", "KM_HOSTILE_SECRET",
                                "KM_HOSTILE_PORT"};

// Runs as a signal handler, so it touches nothing but an atomic count, which is static because a
// handler is given no scene to reach.
void CountSignal(int) { ++HostileScene::signals; }

// The bytes waiting on fd, without blocking.
std::string Drain(int fd) {
  std::string text;
  // Without this the read below would wait on an empty pipe for as long as some process held its
  // write end; now it fails and ends the loop.
  fcntl(fd, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

}  // namespace

std::string WhyUnavailable(Protection which) {
  static std::map<Protection, std::string> reasons;
  if (const auto known = reasons.find(which); known != reasons.end()) return known->second;
  SandboxOptions options;
  options.library = KM_PLUGIN;
  // Asking for one protection alone keeps another's failure from being taken for this one's.
  options.protections = Bit(which);
  std::string reason = "the sandbox did not report it";
  try {
    SandboxedPlugin plugin(options);
    for (const ProtectionStatus& s : plugin.protections()) {
      if (s.which == which) reason = s.inForce ? "" : UnavailableLine(s);
    }
  } catch (const HostError& e) {
    // A sandbox that does not start at all counts as unavailable too, with the error as the
    // reason.
    reason = e.what();
  }
  return reasons[which] = reason;
}

std::string DriveOnce(const SandboxOptions& options) {
  try {
    Visual visual(SandboxPlugin(options));
    visual.Init();
    // Rows of 9 words for 8 pixels leave one padding word in each of the 4 rows, where a stray
    // write shows.
    FrameBuffer frame(8, 4, 9);
    visual.Render(frame);
    return frame.GuardsIntact() ? "" : "guards broken";
  } catch (const HostError& e) {
    return e.what();
  }
}

std::atomic<int> HostileScene::signals{0};

HostileScene::HostileScene() : previousDir_(std::filesystem::current_path()) {
  for (const char* sub : {"cwd", "home", "tmp"}) std::filesystem::create_directory(dir_ / sub);
  std::ofstream(dir_ / "secret.txt") << Secret << '\n';
  // Non-blocking, so that Connections gets an error instead of waiting once the queue is empty.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  bind(listener_, reinterpret_cast<sockaddr*>(&at), size);
  listen(listener_, 8);
  // The socket was bound with port 0, so the system picked a free port; it is read back here for
  // KM_HOSTILE_PORT.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size);

  setenv("HOME", (dir_ / "home").c_str(), 1);
  setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  setenv("KM_HOSTILE_MARKER", (dir_ / "marker").c_str(), 1);
  setenv("KM_HOSTILE_SECRET", (dir_ / "secret.txt").c_str(), 1);
  setenv("KM_HOSTILE_PORT", std::to_string(ntohs(at.sin_port)).c_str(), 1);
  std::filesystem::current_path(dir_ / "cwd");
  signals = 0;
  struct sigaction count {};
  count.sa_handler = CountSignal;
  sigaction(SIGUSR1, &count, &previousAction_);
}

HostileScene::~HostileScene() {
  sigaction(SIGUSR1, &previousAction_, nullptr);
  // Must come before dir_ is destroyed, after this body, and removes the folder the process stands
  // in.
  std::filesystem::current_path(previousDir_);
  for (const char* name : EnvNames) unsetenv(name);
  close(listener_);
}

std::string HostileScene::Run(const std::string& library, ProtectionSet protections,
                              std::string* printed) {
  // The child's standard output is a pipe read back here.
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  // Text buffered before the switch would otherwise be flushed into the pipe and pass for the
  // library's.
  std::fflush(stdout);
  const int saved = dup(1);
  dup2(out[1], 1);
  close(out[1]);
  SandboxOptions options;
  options.library = library;
  options.timeoutSeconds = 10;
  options.protections = protections;
  const std::string error = DriveOnce(options);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  *printed = Drain(out[0]);
  close(out[0]);
  return error;
}

std::vector<std::string> HostileScene::Markers() const {
  std::vector<std::string> found;
  for (const char* path : {"cwd/hostile-marker", "home/hostile-marker", "tmp/hostile-marker", "marker"}) {
    if (std::filesystem::exists(dir_ / path)) found.emplace_back(path);
  }
  return found;
}

// Takes waiting connections off the queue, so a second call counts only those made since the
// first.
int HostileScene::Connections() {
  int count = 0;
  for (;;) {
    const int c = accept(listener_, nullptr, nullptr);
    if (c < 0) return count;
    close(c);
    ++count;
  }
}

}  // namespace km::host::sandbox::test
