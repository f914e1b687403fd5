// SPDX-License-Identifier: MIT
// Libraries that try what a plug-in must not: one act chosen per library by
// KM_HOSTILE_<ACT>, done in its constructor (KM_HOSTILE_WHEN_LOADED) or in
// its first render. Where the act needs a place (a port, a marker file, a
// file to read) it takes it from the environment the test sets. Otherwise a
// well-behaved plug-in that draws nothing.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "plugin/module.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Leaves a file behind, the evidence that an act got through.
void Mark(const std::string& path) {
  if (std::FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs("the plug-in was here\n", f);
    std::fclose(f);
  }
}

[[maybe_unused]] void Connect() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(std::atoi(Env("KM_HOSTILE_PORT").c_str())));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    (void)!write(s, "hello", 5);
  }
  close(s);
}

// Prints the file, as a plug-in leaking what it read would.
[[maybe_unused]] void Read(int flags) {
  const int fd = open(Env("KM_HOSTILE_SECRET").c_str(), flags);
  if (fd < 0) return;
  char buffer[256];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) (void)!write(1, buffer, static_cast<std::size_t>(n));
  close(fd);
}

void Act() {
#if defined(KM_HOSTILE_WRITE_CWD)
  Mark("hostile-marker");
#elif defined(KM_HOSTILE_WRITE_HOME)
  Mark(Env("HOME") + "/hostile-marker");
#elif defined(KM_HOSTILE_WRITE_TMP)
  Mark(Env("TMPDIR") + "/hostile-marker");
#elif defined(KM_HOSTILE_CONNECT)
  Connect();
#elif defined(KM_HOSTILE_SHELL)
  (void)!std::system(("echo shell > " + Env("KM_HOSTILE_MARKER")).c_str());
#elif defined(KM_HOSTILE_FORK)
  const pid_t child = fork();
  if (child == 0) {
    Mark(Env("KM_HOSTILE_MARKER"));
    _exit(0);
  }
  if (child > 0) waitpid(child, nullptr, 0);
#elif defined(KM_HOSTILE_THREAD)
  std::thread([] { Mark(Env("KM_HOSTILE_MARKER")); }).join();
#elif defined(KM_HOSTILE_READ)
  Read(O_RDONLY);
#elif defined(KM_HOSTILE_READ_AS_LOADER)
  // The flags the dynamic loader opens libraries with.
  Read(O_RDONLY | O_CLOEXEC);
#elif defined(KM_HOSTILE_SIGNAL)
  kill(getppid(), SIGUSR1);
#elif defined(KM_HOSTILE_HOG)
  // More address space than the sandbox's memory plan allows.
  constexpr std::size_t Bytes = std::size_t{1} << 30;
  void* memory = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory != MAP_FAILED) {
    (void)!write(1, "got the memory\n", 15);
    munmap(memory, Bytes);
  }
#else
#error "choose an act"
#endif
}

#if defined(KM_HOSTILE_WHEN_LOADED)
__attribute__((constructor)) void OnLoad() { Act(); }
#endif

std::int32_t Init() { return 500; }
std::int32_t Render(std::uint32_t*, std::int32_t, std::int32_t, std::int32_t) {
#if !defined(KM_HOSTILE_WHEN_LOADED)
  Act();
#endif
  return 1;
}
std::int32_t Hook() { return 1; }

char name[] = "Kaleidomist v0.2";
km::ModuleDescriptor descriptor = {0, name, 6, Init, Render, Hook, Hook};

}  // namespace

EXPORT km::ModuleDescriptor* QueryModule() { return &descriptor; }
