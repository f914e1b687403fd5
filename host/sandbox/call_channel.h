// SPDX-License-Identifier: MIT
// The doorbell between the host and a sandboxed plug-in's child: one page of
// memory shared by the two processes (mapped before the fork). A frame's
// render call and its answer pass through it, each side sleeping on a futex
// in the page while the other works, rather than through the socket: the
// host and the child then make two system calls each a frame instead of
// five between them, and the host waits on no poll set.
//
// Every request the host makes rings the bell. A render is posted in the
// page itself; any other request is a message on the sandbox's socket, and
// the bell says that one is there. A side about to sleep says so in the
// page, and the other wakes it only then.
//
// The child can write anything into the page. The host reads back only the
// number of the render answered and the render's result, an integer, and
// looks at the socket and the filter's listener while it waits, so that a
// child that breaks a rule, crashes or lies in the page is still seen.
#pragma once

#include <atomic>
#include <cstdint>

namespace km::host::sandbox {

enum class Posted : std::uint32_t {
  Socket = 1,  // a request waits on the socket; its answer comes back there
  Render,      // render into the slot with the size below; answered here
};

struct CallChannel {
  // Written by the host: the bell last, after the request's fields.
  alignas(64) std::atomic<std::uint32_t> bell;  // BellValue of the last request
  std::atomic<std::uint32_t> frameSlot;
  std::atomic<std::int32_t> width;
  std::atomic<std::int32_t> height;
  std::atomic<std::int32_t> pitch;
  std::atomic<std::uint32_t> childAsleep;  // written by the child
  // Written by the child: the bell of the render it has answered, after the
  // render's result.
  alignas(64) std::atomic<std::uint32_t> answered;
  std::atomic<std::int32_t> value;
  std::atomic<std::uint32_t> hostAsleep;  // written by the host
};

static_assert(std::atomic<std::uint32_t>::is_always_lock_free,
              "the page is shared by two processes: its words must be lock-free");

// The bell's value for request number n: what is posted goes in the same
// word as the number, so that one is never read without the other.
inline constexpr std::uint32_t BellValue(std::uint32_t n, Posted posted) {
  return (n << 1) | (posted == Posted::Render ? 1u : 0u);
}
inline constexpr std::uint32_t BellNumber(std::uint32_t bell) { return bell >> 1; }
inline constexpr Posted PostedBy(std::uint32_t bell) {
  return (bell & 1) != 0 ? Posted::Render : Posted::Socket;
}

// A zeroed page of memory shared with the children forked after it;
// nullptr when the system has none to give.
CallChannel* MapCallChannel();
void UnmapCallChannel(CallChannel* channel);

// Sleeps while word holds seen, for at most timeoutMs (negative: no limit).
// It may return sooner, or for no reason: the caller looks again.
void SleepWhileEqual(const std::atomic<std::uint32_t>& word, std::uint32_t seen, int timeoutMs);

// Wakes whoever sleeps on word, in either process.
void WakeSleepers(const std::atomic<std::uint32_t>& word);

}  // namespace km::host::sandbox
