// SPDX-License-Identifier: MIT
// The requests the host sends to a sandboxed plug-in's child and the answers
// it gets back, one record a message over a sequenced-packet socket pair:
// its fixed fields and as much of its text (path, text) as is used, the
// rest zero on arrival. Only numbers and texts cross: the child's addresses
// are numbers to the host, and the frame travels as a shared-memory
// descriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace km::host::sandbox {

enum class RequestKind : std::uint32_t {
  Load = 1,     // open the library at path and find its QueryModule
  Query,        // call QueryModule
  Init,         // call the descriptor's init
  HookA,
  HookB,
  AttachFrame,  // map the passed memory file; later renders draw into it
  Quit,
};

inline constexpr std::size_t MaxPathBytes = 4096;
// How many frames the child keeps mapped at once; the host says which slot
// each goes into.
inline constexpr std::uint32_t FrameSlots = 16;
inline constexpr std::size_t MaxTextBytes = 4096;

struct Request {
  RequestKind kind = RequestKind::Quit;
  std::uint32_t frameSlot = 0;     // AttachFrame: below FrameSlots
  std::uint64_t frameBytes = 0;    // AttachFrame: the memory file's size
  std::uint64_t pixelOffset = 0;   // AttachFrame: bytes before pixel (0, 0)
  char path[MaxPathBytes] = {};    // Load
};

enum class AnswerKind : std::uint32_t {
  Ready = 1,  // locked down; text lists the protections
  Done,       // the request was carried out; value and address are its result
  Failed,     // the request could not be carried out; text says why
  Violation,  // the plug-in made a forbidden system call and was stopped
};

struct Answer {
  AnswerKind kind = AnswerKind::Failed;
  std::int32_t value = 0;
  std::uint64_t address = 0;
  std::int64_t syscall = -1;        // Violation: the call's number
  std::uint64_t arguments[3] = {};  // Violation: its first three arguments
  char text[MaxTextBytes] = {};
};

// Sends one message, with a descriptor alongside when passFd is not -1.
// False when the other end is gone.
bool SendRequest(int socket, const Request& request, int passFd = -1);
bool SendAnswer(int socket, const Answer& answer, int passFd = -1);

// Receives one request, and a descriptor passed with it into *passedFd (-1
// when none). Nothing when the other end is gone or the message is not a
// request.
std::optional<Request> ReceiveRequest(int socket, int* passedFd);

// What waiting for an answer came to.
enum class Wait { Answered, Closed, TimedOut };

// Waits up to timeoutMs (negative: for ever) for one answer, checked for its
// size (the fixed fields at least, the whole record at most) and kind, with
// its text terminated, and a descriptor passed with it into *passedFd when
// that is given. Interrupted waits resume. A call the
// child's filter holds at notifyFd (when not -1) is an answer too: a
// Violation naming the call.
Wait ReceiveAnswer(int socket, int notifyFd, int timeoutMs, Answer* answer,
                   int* passedFd = nullptr);

// text copied into a record's field, cut to fit with its terminating zero.
template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  text.copy(field, n);
  field[n] = '\0';
}

}  // namespace km::host::sandbox
