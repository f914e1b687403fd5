/*
 * Records SIGINT or SIGTERM in a flag that is never cleared, so each CheckInterrupted call after
 * the first signal throws.
 */
#include "host/interrupt.h"

#include <csignal>

#include "host/host_error.h"

namespace kmhost {
namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnSignal(int) { interrupted = 1; }

}  // namespace

void CatchInterrupts() {
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
}

void CheckInterrupted() {
  if (interrupted != 0) throw Interrupted();
}

}  // namespace kmhost
