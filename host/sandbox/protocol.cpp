// SPDX-License-Identifier: MIT
#include "host/sandbox/protocol.h"

#include <poll.h>
#include <seccomp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

namespace km::host::sandbox {
namespace {

// The texts end the records, so that a record sent without their unused end
// loses nothing else.
static_assert(offsetof(Request, path) + sizeof Request::path == sizeof(Request));
static_assert(offsetof(Answer, text) + sizeof Answer::text == sizeof(Answer));

bool SendRecord(int socket, const void* record, std::size_t size, int passFd) {
  iovec piece{const_cast<void*>(record), size};
  msghdr message{};
  message.msg_iov = &piece;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (passFd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &passFd, sizeof(int));
  }
  for (;;) {
    const ssize_t n = sendmsg(socket, &message, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(size);
  }
}

// One message into record; false unless it is between least and all of
// the record's bytes. What the message leaves out of the record is zero. A
// descriptor passed with it lands in *passedFd when that is given, and is
// closed otherwise.
bool ReceiveRecord(int socket, void* record, std::size_t least, std::size_t all, int* passedFd) {
  iovec piece{record, all};
  msghdr message{};
  message.msg_iov = &piece;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  int fd = -1;
  for (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h)) {
    if (h->cmsg_level == SOL_SOCKET && h->cmsg_type == SCM_RIGHTS &&
        h->cmsg_len == CMSG_LEN(sizeof(int))) {
      std::memcpy(&fd, CMSG_DATA(h), sizeof(int));
    }
  }
  if (passedFd != nullptr) {
    *passedFd = fd;
  } else if (fd >= 0) {
    close(fd);
  }
  if (n < static_cast<ssize_t>(least) || (message.msg_flags & MSG_TRUNC) != 0) return false;
  std::memset(static_cast<char*>(record) + n, 0, all - static_cast<std::size_t>(n));
  return true;
}

// A record goes without the unused end of its text: the fixed fields, the
// text and its terminating zero. A frame's request and answer are a few
// dozen bytes rather than pages.
template <typename Record, std::size_t N>
std::size_t UsedBytes(const Record& record, const char (&text)[N]) {
  const auto* start = reinterpret_cast<const char*>(&record);
  const std::size_t before = static_cast<std::size_t>(text - start);
  return before + strnlen(text, N - 1) + 1;
}

// The call the child's filter holds, as a Violation; the child is not let
// go on (the host ends it).
bool HeldCall(int notifyFd, Answer* answer) {
  seccomp_notif* request = nullptr;
  seccomp_notif_resp* response = nullptr;
  if (seccomp_notify_alloc(&request, &response) != 0) return false;
  const bool got = seccomp_notify_receive(notifyFd, request) == 0;
  if (got) {
    *answer = Answer{};
    answer->kind = AnswerKind::Violation;
    answer->syscall = request->data.nr;
    for (int i = 0; i < 3; ++i) answer->arguments[i] = request->data.args[i];
  }
  seccomp_notify_free(request, response);
  return got;
}

}  // namespace

bool SendRequest(int socket, const Request& request, int passFd) {
  return SendRecord(socket, &request, UsedBytes(request, request.path), passFd);
}

bool SendAnswer(int socket, const Answer& answer, int passFd) {
  return SendRecord(socket, &answer, UsedBytes(answer, answer.text), passFd);
}

std::optional<Request> ReceiveRequest(int socket, int* passedFd) {
  Request request;
  if (!ReceiveRecord(socket, &request, offsetof(Request, path), sizeof request, passedFd)) {
    return std::nullopt;
  }
  request.path[MaxPathBytes - 1] = '\0';
  return request;
}

Wait ReceiveAnswer(int socket, int notifyFd, int timeoutMs, Answer* answer, int* passedFd) {
  // A listener that fails (the child is gone, or it was never one) is not
  // asked again.
  int notify = notifyFd;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Wait::TimedOut;
      wait = static_cast<int>(left.count());
    }
    pollfd p[2] = {{socket, POLLIN, 0}, {notify, POLLIN, 0}};
    const int ready = poll(p, notify >= 0 ? 2 : 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Wait::Closed;
    if (ready == 0) continue;
    if (notify >= 0 && p[1].revents != 0) {
      if ((p[1].revents & POLLIN) != 0 && HeldCall(notify, answer)) return Wait::Answered;
      notify = -1;
    }
    if (p[0].revents == 0) continue;
    // Whatever the child sends, only a record of a fitting size and a known
    // kind counts as an answer; anything else ends the conversation.
    if (!ReceiveRecord(socket, answer, offsetof(Answer, text), sizeof *answer, passedFd)) {
      return Wait::Closed;
    }
    if (answer->kind < AnswerKind::Ready || answer->kind > AnswerKind::Violation) {
      return Wait::Closed;
    }
    answer->text[MaxTextBytes - 1] = '\0';
    return Wait::Answered;
  }
}

}  // namespace km::host::sandbox
