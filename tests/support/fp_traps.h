// SPDX-License-Identifier: MIT
// Floating-point exceptions as a host with unmasked exceptions sees them.
//
// RaisedBy(f) runs f with the exception flags cleared and returns the flags
// it raised (every target's <cfenv>). RunTrapping(f) runs f with
// invalid-operation, divide-by-zero and overflow unmasked, so that any of
// them traps, and turns a trap (SIGFPE) into a false return instead of the
// end of the test program; it needs glibc's feenableexcept, and reports
// whether the processor traps at all (many aarch64 cores, and qemu, only
// ever raise the flags). Neither exists where the target has no exception
// flags (WebAssembly): KM_TEST_FP_FLAGS is 0 there.
#pragma once

#include <cfenv>

// WebAssembly has no floating-point exceptions at all: no flags to test.
#if defined(FE_INVALID) && defined(FE_DIVBYZERO) && defined(FE_OVERFLOW)
#define KM_TEST_FP_FLAGS 1
#else
#define KM_TEST_FP_FLAGS 0
#endif

#if KM_TEST_FP_FLAGS && defined(__GLIBC__)
#include <csetjmp>
#include <csignal>
#define KM_TEST_FP_TRAPS 1
#else
#define KM_TEST_FP_TRAPS 0
#endif

#if KM_TEST_FP_FLAGS
namespace km::test {

inline constexpr int TrappedExceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

template <typename F>
int RaisedBy(F&& f) {
  std::feclearexcept(FE_ALL_EXCEPT);
  f();
  const int raised = std::fetestexcept(TrappedExceptions);
  std::feclearexcept(FE_ALL_EXCEPT);
  return raised;
}

#if KM_TEST_FP_TRAPS
enum class TrapResult { Ran, Trapped, Unsupported };

inline sigjmp_buf& TrapJump() {
  static sigjmp_buf jump;
  return jump;
}

inline void OnTrap(int) { siglongjmp(TrapJump(), 1); }

template <typename F>
TrapResult RunTrapping(F&& f) {
  struct sigaction action = {};
  struct sigaction previous = {};
  action.sa_handler = &OnTrap;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, &previous);
  TrapResult result = TrapResult::Ran;
  std::feclearexcept(FE_ALL_EXCEPT);
  if (sigsetjmp(TrapJump(), 1) == 0) {
    if (feenableexcept(TrappedExceptions) == -1) {
      result = TrapResult::Unsupported;
    } else {
      f();
    }
  } else {
    result = TrapResult::Trapped;
  }
  fedisableexcept(TrappedExceptions);
  std::feclearexcept(FE_ALL_EXCEPT);
  sigaction(SIGFPE, &previous, nullptr);
  return result;
}
#endif

}  // namespace km::test
#endif  // KM_TEST_FP_FLAGS
