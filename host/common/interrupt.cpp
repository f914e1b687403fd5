// SPDX-License-Identifier: MIT
#include "host/common/interrupt.h"

#include <signal.h>
#include <ucontext.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/common/host_error.h"
#include "host/common/messages.h"

namespace km::host {
namespace {

// A SIGTERM during a plug-in call that has run at least this long ends the
// program at once; an earlier one waits for the call to return, rechecking
// after a second.
constexpr long long MomentNanoseconds = 500'000'000;


volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t interruptCount = 0;

std::atomic<int> currentCall{static_cast<int>(PluginCall::None)};
std::atomic<long long> callStart{0};
std::atomic<long long> callFrame{0};
std::atomic<long> callThread{0};
static_assert(std::atomic<long long>::is_always_lock_free && std::atomic<long>::is_always_lock_free,
              "the handlers read these without locks");

char pluginPath[1024] = "";

// The temporary files being written. A slot is free (0), being filled (1) or
// holds a path the handlers may remove (2). The table is static so the
// handlers never touch the heap; untouched, its pages cost nothing.
constexpr int TemporarySlots = 300;
constexpr std::size_t TemporaryPathBytes = 4096;
std::atomic<int> slotState[TemporarySlots];
char slotPath[TemporarySlots][TemporaryPathBytes];

struct sigaction previousCrashAction[NSIG];

long long Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

long ThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

// Async-signal-safe output: write(2) of plain strings and a decimal number.
void Say(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = write(STDERR_FILENO, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

void SayNumber(long long value) {
  char digits[24];
  int at = sizeof digits - 1;
  digits[at] = '\0';
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && at > 0);
  Say(digits + at);
}

void RemoveTemporaryFiles() {
  for (int i = 0; i < TemporarySlots; ++i) {
    if (slotState[i].load(std::memory_order_acquire) == 2) unlink(slotPath[i]);
  }
}

// What the plug-in was doing, as the messages say it: "while running init".
const char* CallName(int call) {
  switch (static_cast<PluginCall>(call)) {
    case PluginCall::Load: return "loading";
    case PluginCall::Query: return "running QueryModule";
    case PluginCall::Init: return "running init";
    case PluginCall::Render: return "running render";
    case PluginCall::Unload: return "unloading";
    case PluginCall::None: break;
  }
  return "running";
}

// The call's name alone, for "when the plug-in's init call returns".
const char* ShortCallName(int call) {
  switch (static_cast<PluginCall>(call)) {
    case PluginCall::Query: return "QueryModule";
    case PluginCall::Init: return "init";
    case PluginCall::Render: return "render";
    case PluginCall::Load: return "loading";
    case PluginCall::Unload: return "unloading";
    case PluginCall::None: break;
  }
  return "";
}

void SayCall(int call) {
  Say(CallName(call));
  if (call == static_cast<int>(PluginCall::Render)) {
    Say(" (frame ");
    SayNumber(callFrame.load());
    Say(")");
  }
}

[[noreturn]] void StopNow(int call) {
  RemoveTemporaryFiles();
  Say("\n");
  Say(ProgramPrefix);
  Say("interrupted while the plug-in was ");
  SayCall(call);
  Say("\n");
  _exit(ExitInterrupted);
}

bool CallRunningLong(int call) {
  return call != static_cast<int>(PluginCall::None) && Now() - callStart.load() >= MomentNanoseconds;
}

extern "C" void OnSignal(int signal) {
  const int saved = errno;
  const int call = currentCall.load();
  interrupted = 1;
  interruptCount = interruptCount + 1;
  if (call != static_cast<int>(PluginCall::None)) {
    const bool second = signal == SIGINT && interruptCount > 1;
    if (second || (signal == SIGTERM && CallRunningLong(call))) StopNow(call);
    if (signal == SIGTERM) {
      alarm(1);
    } else if (CallRunningLong(call)) {
      Say("\n");
      Say(ProgramPrefix);
      Say("stopping when the plug-in's ");
      Say(ShortCallName(call));
      Say(call == static_cast<int>(PluginCall::Load) || call == static_cast<int>(PluginCall::Unload)
              ? " is done"
              : " call returns");
      Say("; Ctrl-C again stops at once\n");
    }
  } else if (signal == SIGINT && interruptCount > 1) {
    // The host's own work (an encoder finishing) is not worth waiting for a
    // second time.
    RemoveTemporaryFiles();
    Say("\n");
    Say(ProgramPrefix);
    Say("interrupted\n");
    _exit(ExitInterrupted);
  }
  errno = saved;
}

// A SIGTERM that came early in a plug-in call: if the call is still running a
// second later, it is not going to return.
extern "C" void OnAlarm(int) {
  const int call = currentCall.load();
  if (call != static_cast<int>(PluginCall::None)) StopNow(call);
}

const char* CrashName(int signal) {
  switch (signal) {
    case SIGSEGV: return "a segmentation fault";
    case SIGBUS: return "a bus error";
    case SIGILL: return "an illegal instruction";
    case SIGFPE: return "an arithmetic fault";
    case SIGABRT: return "an abort";
    default: return "a fatal signal";
  }
}

std::atomic<std::uintptr_t> codeBegin{0};
std::atomic<std::uintptr_t> codeEnd{0};

// The address of the faulting instruction, where the machine's context says.
std::uintptr_t FaultingInstruction(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (uc == nullptr) return 0;
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
  return 0;
#endif
}

// Whether the crash is the plug-in's: on the thread of a call in progress;
// on any thread while the library loads or answers QueryModule (the host has
// no threads of its own yet then, so any other is one the library started);
// or at an instruction of the library's own code, which only the plug-in's
// threads run outside its calls.
bool PluginsCrash(int call, void* context, bool* ownThread) {
  *ownThread = false;
  if (call != static_cast<int>(PluginCall::None)) {
    if (callThread.load() == ThreadId()) return true;
    if (call == static_cast<int>(PluginCall::Load) || call == static_cast<int>(PluginCall::Query)) {
      *ownThread = true;
      return true;
    }
  }
  const std::uintptr_t at = FaultingInstruction(context);
  if (at != 0 && at >= codeBegin.load() && at < codeEnd.load()) {
    *ownThread = true;
    return true;
  }
  return false;
}

extern "C" void OnCrash(int signal, siginfo_t*, void* context) {
  const int call = currentCall.load();
  bool ownThread = false;
  if (!PluginsCrash(call, context, &ownThread)) {
    // Not the plug-in: whatever handled the signal before (the default, or a
    // sanitizer's report) takes it when the faulting instruction runs again.
    sigaction(signal, &previousCrashAction[signal], nullptr);
    if (signal == SIGABRT) raise(signal);
    return;
  }
  RemoveTemporaryFiles();
  Say("\n");
  Say(ErrorPrefix);
  Say("the plug-in stopped with ");
  Say(CrashName(signal));
  if (ownThread) {
    Say(" in a thread of its own");
  } else {
    Say(" while ");
    SayCall(call);
  }
  Say("; kaleidomist inspect");
  if (pluginPath[0] != '\0') {
    Say(" ");
    Say(pluginPath);
  }
  Say(" runs it in a separate process and checks it\n");
  _exit(ExitFailure);
}

// exit() or quick_exit() while a plug-in call is in progress, on any thread:
// the host never ends the program from inside one, so it is the plug-in's
// doing. Runs before the exit handlers registered earlier (the host's own
// static objects), which must not run under a plug-in that is half way
// through a call.
extern "C" void OnExit() {
  const int call = currentCall.load();
  if (call == static_cast<int>(PluginCall::None)) return;
  RemoveTemporaryFiles();
  Say("\n");
  Say(ErrorPrefix);
  Say("the plug-in ended the program while ");
  SayCall(call);
  Say("; kaleidomist inspect");
  if (pluginPath[0] != '\0') {
    Say(" ");
    Say(pluginPath);
  }
  Say(" runs it in a separate process and checks it\n");
  _exit(ExitFailure);
}

// The crash handler runs on its own stack, so a plug-in that overflows its
// stack is reported too.
alignas(16) char crashStack[64 * 1024];

}  // namespace

void CatchInterrupts() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  action.sa_handler = OnAlarm;
  sigaction(SIGALRM, &action, nullptr);

  stack_t stack{};
  stack.ss_sp = crashStack;
  stack.ss_size = sizeof crashStack;
  sigaltstack(&stack, nullptr);
  struct sigaction crash {};
  sigemptyset(&crash.sa_mask);
  crash.sa_sigaction = OnCrash;
  crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    sigaction(signal, &crash, &previousCrashAction[signal]);
  }
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    std::atexit(OnExit);
    std::at_quick_exit(OnExit);
  }
}

void CheckInterrupted() {
  if (interrupted != 0) throw Interrupted();
}

bool InterruptRequested() { return interrupted != 0; }

PluginCallScope::PluginCallScope(PluginCall call, long long frame) {
  callFrame.store(frame);
  callStart.store(Now());
  callThread.store(ThreadId());
  currentCall.store(static_cast<int>(call));
  // A stop asked for before the call began (a SIGTERM during start-up): the
  // call gets a moment to return, as it would have after the signal.
  if (interrupted != 0) alarm(1);
}

PluginCallScope::~PluginCallScope() {
  currentCall.store(static_cast<int>(PluginCall::None));
  alarm(0);
}

void SetPluginCodeRange(const void* begin, const void* end) {
  codeBegin.store(reinterpret_cast<std::uintptr_t>(begin));
  codeEnd.store(reinterpret_cast<std::uintptr_t>(end));
}

void SetPluginPathForMessages(const char* path) {
  std::strncpy(pluginPath, path, sizeof pluginPath - 1);
  pluginPath[sizeof pluginPath - 1] = '\0';
}

int RegisterTemporaryFile(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= TemporaryPathBytes) return -1;
  for (int i = 0; i < TemporarySlots; ++i) {
    int expected = 0;
    if (slotState[i].compare_exchange_strong(expected, 1)) {
      std::memcpy(slotPath[i], path, length + 1);
      slotState[i].store(2, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void UnregisterTemporaryFile(int slot) {
  if (slot >= 0 && slot < TemporarySlots) slotState[slot].store(0, std::memory_order_release);
}

}  // namespace km::host
