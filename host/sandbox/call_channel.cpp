// SPDX-License-Identifier: MIT
#include "host/sandbox/call_channel.h"

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <new>

namespace km::host::sandbox {
namespace {

// The word as the futex call takes it: the atomic is just the integer.
std::uint32_t* Address(const std::atomic<std::uint32_t>& word) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  return reinterpret_cast<std::uint32_t*>(const_cast<std::atomic<std::uint32_t>*>(&word));
}

}  // namespace

CallChannel* MapCallChannel() {
  void* page = mmap(nullptr, sizeof(CallChannel), PROT_READ | PROT_WRITE,
                    MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return nullptr;
  return new (page) CallChannel{};
}

void UnmapCallChannel(CallChannel* channel) {
  if (channel != nullptr) munmap(channel, sizeof(CallChannel));
}

// Not the private kind of futex: the word is shared by two processes.
void SleepWhileEqual(const std::atomic<std::uint32_t>& word, std::uint32_t seen, int timeoutMs) {
  timespec limit{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
  syscall(SYS_futex, Address(word), FUTEX_WAIT, seen, timeoutMs >= 0 ? &limit : nullptr, nullptr,
          0);
}

void WakeSleepers(const std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, Address(word), FUTEX_WAKE, 1 << 30, nullptr, nullptr, 0);
}

}  // namespace km::host::sandbox
