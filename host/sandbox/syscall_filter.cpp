// SPDX-License-Identifier: MIT
#include "host/sandbox/syscall_filter.h"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace km::host::sandbox {
namespace {

// Calls the loading stage allows whatever their arguments. Nothing here
// reaches beyond the process: memory, its own descriptors, time, its own
// signals and ending itself.
const int AlwaysAllowed[] = {
    SCMP_SYS(read), SCMP_SYS(write), SCMP_SYS(readv), SCMP_SYS(writev), SCMP_SYS(pread64),
    SCMP_SYS(close), SCMP_SYS(fstat), SCMP_SYS(lseek), SCMP_SYS(fcntl),
    SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mprotect), SCMP_SYS(mremap), SCMP_SYS(brk),
    SCMP_SYS(madvise),
    SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack),
    SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getppid), SCMP_SYS(getuid), SCMP_SYS(geteuid),
    SCMP_SYS(getgid), SCMP_SYS(getegid), SCMP_SYS(uname), SCMP_SYS(getrlimit),
    SCMP_SYS(sched_getaffinity), SCMP_SYS(sched_yield),
    SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(restart_syscall),
    SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(getrandom),
    SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(time),
    SCMP_SYS(nanosleep), SCMP_SYS(clock_nanosleep), SCMP_SYS(pause),
    // Loading: the loader looks at the files it opens.
    SCMP_SYS(newfstatat), SCMP_SYS(statx),
};

// A condition on argument index (libseccomp's SCMP_An macros are C
// compound literals).
scmp_arg_cmp Arg(unsigned index, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
  return scmp_arg_cmp{index, op, a, b};
}

// A filter under construction, counting its rules.
class Filter {
 public:
  explicit Filter(std::uint32_t defaultAction) : ctx_(seccomp_init(defaultAction)) {
    // The child sets no-new-privileges itself, before any of this.
    if (ctx_ != nullptr) seccomp_attr_set(ctx_, SCMP_FLTATR_CTL_NNP, 0);
    // The filter runs on every call the child makes, two a frame at least:
    // a binary tree of the calls finds any in a few steps, where a list
    // would go through the rules one by one. Best effort: a library
    // without it builds the list.
    if (ctx_ != nullptr) seccomp_attr_set(ctx_, SCMP_FLTATR_CTL_OPTIMIZE, 2);
  }
  ~Filter() {
    if (ctx_ != nullptr) seccomp_release(ctx_);
  }
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  void Add(std::uint32_t action, int syscall, std::initializer_list<scmp_arg_cmp> conditions = {}) {
    if (ctx_ == nullptr || failure_ != 0) return;
    const int rc = seccomp_rule_add_array(ctx_, action, syscall,
                                          static_cast<unsigned>(conditions.size()),
                                          conditions.size() ? conditions.begin() : nullptr);
    if (rc != 0) failure_ = rc;
    ++rules_;
  }

  std::string Load(int* notifyFd = nullptr) {
    if (ctx_ == nullptr) return "cannot set up a filter";
    if (failure_ != 0) return std::string("a rule was refused: ") + std::strerror(-failure_);
    const int rc = seccomp_load(ctx_);
    if (rc != 0) return std::string("the kernel refused the filter: ") + std::strerror(-rc);
    if (notifyFd != nullptr) *notifyFd = seccomp_notify_fd(ctx_);
    return {};
  }
  std::size_t rules() const { return rules_; }

  // The compiled program, through a pipe (libseccomp writes it to a
  // descriptor).
  FrameFilter Export() {
    FrameFilter out;
    int fds[2];
    if (ctx_ == nullptr || failure_ != 0 || pipe(fds) != 0) {
      out.failure = "cannot compile the filter";
      return out;
    }
    const int rc = seccomp_export_bpf(ctx_, fds[1]);
    close(fds[1]);
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    if (rc != 0 || bytes.empty() || bytes.size() % sizeof(sock_filter) != 0) {
      out.failure = "cannot compile the filter";
      return out;
    }
    out.program.resize(bytes.size() / sizeof(sock_filter));
    bytes.copy(reinterpret_cast<char*>(out.program.data()), bytes.size());
    return out;
  }

 private:
  scmp_filter_ctx ctx_;
  int failure_ = 0;
  std::size_t rules_ = 0;
};

void BuildLoadingStage(Filter& f, pid_t self, int socket) {
  for (const int nr : AlwaysAllowed) f.Add(SCMP_ACT_ALLOW, nr);
  // The loader opens the libraries read-only and close-on-exec; an open
  // with any other flags, for writing above all, is stopped.
  f.Add(SCMP_ACT_ALLOW, SCMP_SYS(openat), {Arg(2, SCMP_CMP_EQ, O_RDONLY | O_CLOEXEC)});
  // Its own signals, as abort() raises; nobody else's.
  const auto own = static_cast<scmp_datum_t>(self);
  f.Add(SCMP_ACT_ALLOW, SCMP_SYS(kill), {Arg(0, SCMP_CMP_EQ, own)});
  f.Add(SCMP_ACT_ALLOW, SCMP_SYS(tgkill), {Arg(0, SCMP_CMP_EQ, own)});
  f.Add(SCMP_ACT_ALLOW, SCMP_SYS(tkill), {Arg(0, SCMP_CMP_EQ, own)});
  // Handlers for any signal but the sandbox's own SIGSYS.
  f.Add(SCMP_ACT_ALLOW, SCMP_SYS(rt_sigaction), {Arg(0, SCMP_CMP_NE, SIGSYS)});
  // The requests and the frame's memory file come over the sandbox socket.
  const auto sock = static_cast<scmp_datum_t>(socket);
  f.Add(SCMP_ACT_ALLOW, SCMP_SYS(recvmsg), {Arg(0, SCMP_CMP_EQ, sock)});
  f.Add(SCMP_ACT_ALLOW, SCMP_SYS(sendmsg), {Arg(0, SCMP_CMP_EQ, sock)});
  // The C library asks whether a stream is a terminal.
  f.Add(SCMP_ACT_ALLOW, SCMP_SYS(ioctl), {Arg(1, SCMP_CMP_EQ, TCGETS)});
  // Reading a limit, not setting one.
  f.Add(SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), {Arg(2, SCMP_CMP_EQ, 0)});
  // The frame stage is stacked by the child itself.
  f.Add(SCMP_ACT_ALLOW, SCMP_SYS(seccomp), {Arg(0, SCMP_CMP_EQ, SECCOMP_SET_MODE_FILTER)});
  // clone3 passes its flags in memory the filter cannot read; "not
  // implemented" makes the C library fall back to clone, whose flags the
  // report can name.
  f.Add(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3));
}

void BuildFrameStage(Filter& f) {
  // No file is opened once the library is loaded.
  for (const int nr : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(seccomp)}) {
    f.Add(SCMP_ACT_TRAP, nr);
  }
  // fstat() is newfstatat or statx on a descriptor with an empty path;
  // anything with a path looks at a file.
  f.Add(SCMP_ACT_TRAP, SCMP_SYS(newfstatat), {Arg(3, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, 0)});
  f.Add(SCMP_ACT_TRAP, SCMP_SYS(statx), {Arg(2, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, 0)});
}

}  // namespace

std::size_t LoadingRuleCount() {
  Filter f(SCMP_ACT_TRAP);
  BuildLoadingStage(f, 1, 3);
  return f.rules();
}

std::size_t FrameRuleCount() {
  Filter f(SCMP_ACT_ALLOW);
  BuildFrameStage(f);
  return f.rules();
}

std::string InstallLoadingFilter(pid_t self, int socket, int* notifyFd) {
  *notifyFd = -1;
  // Level 5 and up: the kernel and the library know listeners.
  const bool listeners = seccomp_api_get() >= 5;
  Filter f(listeners ? SCMP_ACT_NOTIFY : SCMP_ACT_TRAP);
  BuildLoadingStage(f, self, socket);
  return f.Load(listeners ? notifyFd : nullptr);
}

FrameFilter PrepareFrameFilter() {
  Filter f(SCMP_ACT_ALLOW);
  BuildFrameStage(f);
  return f.Export();
}

std::string InstallFrameFilter(const FrameFilter& filter) {
  if (!filter.failure.empty()) return filter.failure;
  sock_fprog program{static_cast<unsigned short>(filter.program.size()),
                     const_cast<sock_filter*>(filter.program.data())};
  if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) {
    return std::string("the kernel refused the filter: ") + std::strerror(errno);
  }
  return {};
}

}  // namespace km::host::sandbox
