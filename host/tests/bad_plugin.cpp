// SPDX-License-Identifier: MIT
// Libraries that a host must refuse or report: one source, one flaw chosen
// per library by a definition. Each is built as its own shared library.
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

#include "plugin/module.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::int32_t Init() { return 500; }
std::int32_t Render(std::uint32_t*, std::int32_t, std::int32_t, std::int32_t) { return 1; }
std::int32_t Hook() { return 1; }

char name[] = "Kaleidomist v0.2";

[[maybe_unused]] std::int32_t AbortingInit() { std::abort(); }
[[maybe_unused]] std::int32_t ExitingInit() { _exit(3); }
[[maybe_unused]] std::int32_t HangingInit() {
  for (;;) pause();
}
[[maybe_unused]] std::int32_t HangingRender(std::uint32_t*, std::int32_t, std::int32_t,
                                            std::int32_t) {
  for (;;) pause();
}
// Writes through a null pointer, as a plug-in with a stale pointer would.
// Uninstrumented, so the sanitizer builds see the fault itself.
[[maybe_unused]] __attribute__((no_sanitize("address", "undefined"))) std::int32_t
CrashingRender(std::uint32_t*, std::int32_t, std::int32_t, std::int32_t) {
  volatile std::uint32_t* nowhere = nullptr;
  *nowhere = 1;
  return 1;
}
// Ends the program in the middle of a run, as a plug-in that treats an
// error of its own as fatal would: exit(0) in the tenth render call, or
// quick_exit(0) in init.
[[maybe_unused]] std::int32_t ExitingRender(std::uint32_t*, std::int32_t, std::int32_t,
                                            std::int32_t) {
  static int calls = 0;
  if (++calls == 10) std::exit(0);
  return 1;
}
[[maybe_unused]] std::int32_t QuickExitingInit() { std::quick_exit(0); }
// A thread of the plug-in's own that crashes once a few frames are drawn.
std::atomic<int> renderCalls{0};
[[maybe_unused]] std::int32_t CountingRender(std::uint32_t*, std::int32_t, std::int32_t,
                                             std::int32_t) {
  renderCalls.fetch_add(1);
  usleep(1000);
  return 1;
}
[[maybe_unused]] __attribute__((no_sanitize("address", "undefined"))) void* CrashLater(void*) {
  while (renderCalls.load() < 5) usleep(1000);
  volatile std::uint32_t* nowhere = nullptr;
  *nowhere = 1;
  return nullptr;
}
[[maybe_unused]] std::int32_t InitStartingACrashingThread() {
  pthread_t thread;
  pthread_create(&thread, nullptr, CrashLater, nullptr);
  return 500;
}
// A child that keeps every inherited descriptor open for half a minute.
[[maybe_unused]] std::int32_t ForkingInit() {
  if (fork() == 0) {
    sleep(30);
    _exit(0);
  }
  return 500;
}
// Closes every descriptor it was given, then never returns.
[[maybe_unused]] std::int32_t ClosingHangingInit() {
  for (int fd = 0; fd < 1024; ++fd) close(fd);
  for (;;) pause();
}
[[maybe_unused]] std::int32_t WrongInit() { return 7; }
[[maybe_unused]] std::int32_t WrongHook() { return 0; }
// Answers 0 and writes one word past the end of its last row: into the row
// padding, or past the buffer when rows have none.
[[maybe_unused]] std::int32_t StrayRender(std::uint32_t* pixels, std::int32_t width,
                                          std::int32_t height, std::int32_t pitch) {
  pixels[(height - 1) * pitch + width] = 0x12345678u;
  return 0;
}

// Takes 25 ms a frame, longer than the sandboxed host sleeps between looks
// for trouble, and answers the frame's number: a host that took another
// call's answer for this one, or gave up between looks, shows it.
[[maybe_unused]] std::int32_t SlowRender(std::uint32_t*, std::int32_t, std::int32_t,
                                         std::int32_t) {
  static std::int32_t calls = 0;
  usleep(25000);
  return ++calls;
}

[[maybe_unused]] char unterminated[300];

km::ModuleDescriptor descriptor = {0, name, 6, Init, Render, Hook, Hook};

}  // namespace

#if defined(KM_BAD_HANGING_CONSTRUCTOR)
// Runs as the library is loaded, before QueryModule.
__attribute__((constructor)) void HangWhileLoading() {
  for (;;) pause();
}
#endif

#if defined(KM_BAD_NO_EXPORT)
EXPORT int NotTheExport() { return 0; }
#elif defined(KM_BAD_NULL_DESCRIPTOR)
EXPORT km::ModuleDescriptor* QueryModule() { return nullptr; }
#elif defined(KM_BAD_WILD_DESCRIPTOR)
EXPORT km::ModuleDescriptor* QueryModule() {
  return reinterpret_cast<km::ModuleDescriptor*>(std::uintptr_t{0x40});
}
#elif defined(KM_BAD_HANGING_QUERY)
EXPORT km::ModuleDescriptor* QueryModule() {
  for (;;) pause();
}
#elif defined(KM_BAD_CRASHING_QUERY)
EXPORT __attribute__((no_sanitize("address", "undefined"))) km::ModuleDescriptor* QueryModule() {
  volatile std::uint32_t* nowhere = nullptr;
  *nowhere = 1;
  return &descriptor;
}
#else
EXPORT km::ModuleDescriptor* QueryModule() {
#if defined(KM_BAD_NULL_NAME)
  descriptor.name = nullptr;
#elif defined(KM_BAD_WILD_NAME)
  descriptor.name = reinterpret_cast<char*>(std::uintptr_t{0x10});
#elif defined(KM_BAD_UNTERMINATED_NAME)
  std::memset(unterminated, 'x', sizeof unterminated);
  descriptor.name = unterminated;
#elif defined(KM_BAD_DATA_CALLBACK)
  // init points at data, not code.
  descriptor.init = reinterpret_cast<km::InitCallback>(reinterpret_cast<std::uintptr_t>(name));
#elif defined(KM_BAD_NULL_RENDER)
  descriptor.render = nullptr;
#elif defined(KM_BAD_ABORTING_INIT)
  descriptor.init = AbortingInit;
#elif defined(KM_BAD_EXITING_INIT)
  descriptor.init = ExitingInit;
#elif defined(KM_BAD_HANGING_INIT)
  descriptor.init = HangingInit;
#elif defined(KM_BAD_HANGING_RENDER)
  descriptor.render = HangingRender;
#elif defined(KM_BAD_CRASHING_RENDER)
  descriptor.render = CrashingRender;
#elif defined(KM_BAD_EXITING_RENDER)
  descriptor.render = ExitingRender;
#elif defined(KM_BAD_QUICK_EXITING_INIT)
  descriptor.init = QuickExitingInit;
#elif defined(KM_BAD_CRASHING_THREAD)
  descriptor.init = InitStartingACrashingThread;
  descriptor.render = CountingRender;
#elif defined(KM_BAD_FORKING_INIT)
  descriptor.init = ForkingInit;
#elif defined(KM_BAD_CLOSING_HANGING_INIT)
  descriptor.init = ClosingHangingInit;
#elif defined(KM_BAD_UNKNOWN_FIELDS)
  descriptor.version = 99;
  descriptor.kind = 42;
#elif defined(KM_BAD_STRAY_RENDER)
  descriptor.render = StrayRender;
#elif defined(KM_BAD_SLOW_RENDER)
  descriptor.render = SlowRender;
#elif defined(KM_BAD_WRONG_ANSWERS)
  descriptor.version = 1;
  descriptor.kind = 5;
  name[0] = 'k';
  descriptor.init = WrongInit;
  descriptor.render = StrayRender;
  descriptor.hookA = WrongHook;
#endif
  return &descriptor;
}
#endif
