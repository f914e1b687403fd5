// SPDX-License-Identifier: MIT
#include "host/sandbox/violation.h"

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/sandbox/protocol.h"

namespace km::host::sandbox {
namespace {

// Reports a system call stopped by SIGSYS and puts such a report into words.
// InstallViolationHandler stores the socket here, since a signal handler is handed no data of its
// own, and registers OnViolation. When the signal comes, OnViolation sends the call's number and
// first three arguments in an Answer and ends the process. DescribeViolation works from just those
// values, so it needs nothing from the stopped process.
int reportSocket = -1;

// The first three arguments of the stopped call, from the registers the
// signal saved.
void SavedArguments(const void* context, std::uint64_t (&out)[3]) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  // On x86-64 a system call takes its first three arguments in rdi, rsi and rdx. Three are enough
  // here: the furthest one DescribeViolation looks at is openat's flags, the third.
  out[0] = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RDI]);
  out[1] = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RSI]);
  out[2] = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RDX]);
#elif defined(__aarch64__)
  for (int i = 0; i < 3; ++i) out[i] = uc->uc_mcontext.regs[i];
#else
  (void)uc;
  // With zeros, DescribeViolation words an open as "open a file" and a clone as "start a process",
  // whatever the flags really were.
  out[0] = out[1] = out[2] = 0;
#endif
}

// Async-signal-safe: fills a record on the stack, one raw write, one raw exit.
void OnViolation(int, siginfo_t* info, void* context) {
  Answer answer;
  answer.kind = AnswerKind::Violation;
  answer.syscall = info->si_syscall;
  SavedArguments(context, answer.arguments);
  // Both calls are on the loading stage's allow-list whatever their arguments, so reporting does
  // not itself break the filter.
  syscall(SYS_write, reportSocket, &answer, sizeof answer);
  // exit_group ends every thread at once and the handler never returns, so the plug-in does not
  // run on after a forbidden call.
  syscall(SYS_exit_group, ViolationExitStatus);
}

// The kinds of forbidden calls, in the words of what the plug-in was after.
struct Purpose {
  int syscall;
  const char* what;
};

// Calls whose wording depends on their arguments (open, openat, openat2, clone) are left out and
// handled in DescribeViolation. Where an architecture lacks a call, SCMP_SYS gives a negative
// number, so the entry still compiles and matches no real call.
const Purpose Purposes[] = {
    {SCMP_SYS(socket), "open a network socket"},
    {SCMP_SYS(socketpair), "open a socket pair"},
    {SCMP_SYS(connect), "connect to a network address"},
    {SCMP_SYS(bind), "listen on a network address"},
    {SCMP_SYS(listen), "listen on a network address"},
    {SCMP_SYS(accept), "accept a network connection"},
    {SCMP_SYS(accept4), "accept a network connection"},
    {SCMP_SYS(sendto), "send over a socket"},
    {SCMP_SYS(execve), "run a program"},
    {SCMP_SYS(execveat), "run a program"},
    {SCMP_SYS(fork), "start a process"},
    {SCMP_SYS(vfork), "start a process"},
    {SCMP_SYS(clone3), "start a process or thread"},
    {SCMP_SYS(kill), "send a signal to another process"},
    {SCMP_SYS(tkill), "send a signal to another process"},
    {SCMP_SYS(tgkill), "send a signal to another process"},
    {SCMP_SYS(rt_sigqueueinfo), "send a signal to another process"},
    {SCMP_SYS(rt_tgsigqueueinfo), "send a signal to another process"},
    {SCMP_SYS(pidfd_send_signal), "send a signal to another process"},
    {SCMP_SYS(pidfd_open), "reach another process"},
    {SCMP_SYS(ptrace), "trace a process"},
    {SCMP_SYS(process_vm_readv), "read another process's memory"},
    {SCMP_SYS(process_vm_writev), "write another process's memory"},
    {SCMP_SYS(creat), "write a file"},
    {SCMP_SYS(truncate), "write a file"},
    {SCMP_SYS(mkdir), "change the file system"},
    {SCMP_SYS(mkdirat), "change the file system"},
    {SCMP_SYS(unlink), "change the file system"},
    {SCMP_SYS(unlinkat), "change the file system"},
    {SCMP_SYS(rename), "change the file system"},
    {SCMP_SYS(renameat), "change the file system"},
    {SCMP_SYS(renameat2), "change the file system"},
    {SCMP_SYS(symlink), "change the file system"},
    {SCMP_SYS(symlinkat), "change the file system"},
    {SCMP_SYS(link), "change the file system"},
    {SCMP_SYS(linkat), "change the file system"},
    {SCMP_SYS(chmod), "change the file system"},
    {SCMP_SYS(fchmodat), "change the file system"},
    {SCMP_SYS(chown), "change the file system"},
    {SCMP_SYS(fchownat), "change the file system"},
    {SCMP_SYS(getdents64), "list a directory"},
    {SCMP_SYS(newfstatat), "look at a file"},
    {SCMP_SYS(statx), "look at a file"},
    {SCMP_SYS(access), "look at a file"},
    {SCMP_SYS(faccessat), "look at a file"},
    {SCMP_SYS(faccessat2), "look at a file"},
    {SCMP_SYS(readlink), "look at a file"},
    {SCMP_SYS(readlinkat), "look at a file"},
    {SCMP_SYS(memfd_create), "create a memory file"},
    {SCMP_SYS(seccomp), "change its system call filter"},
    {SCMP_SYS(prctl), "change its process settings"},
    {SCMP_SYS(setrlimit), "raise its resource limits"},
    {SCMP_SYS(prlimit64), "change resource limits"},
    {SCMP_SYS(unshare), "leave its namespaces"},
    {SCMP_SYS(setns), "enter another namespace"},
    {SCMP_SYS(mount), "mount a file system"},
    {SCMP_SYS(ioctl), "control a device"},
    {SCMP_SYS(rt_sigaction), "take over the sandbox's signal handler"},
};

// An open for writing or creating writes a file; any other open, once the
// library is loaded or without the loader's own flags, reads one.
const char* OpenPurpose(std::uint64_t flags) {
  const auto f = static_cast<int>(flags);
  // O_RDONLY is 0 and cannot be tested as a bit, so the access mode is masked out and compared.
  // O_RDONLY | O_CREAT still counts as writing, because it can make a file; O_RDONLY | O_CLOEXEC
  // does not.
  if ((f & O_ACCMODE) != O_RDONLY || (f & (O_CREAT | O_TRUNC | O_APPEND)) != 0) {
    return "write a file";
  }
  return "open a file";
}

}  // namespace

void InstallViolationHandler(int socket) {
  // Set before the handler is registered, so that a signal arriving at once finds the socket. The
  // whole function has to run before the loading filter is installed, which refuses rt_sigaction
  // for SIGSYS.
  reportSocket = socket;
  struct sigaction action {};
  action.sa_sigaction = OnViolation;
  action.sa_flags = SA_SIGINFO;
  // Blocks the other signals while the handler runs, so that a handler the plug-in has set cannot
  // cut in before the report is written.
  sigfillset(&action.sa_mask);
  sigaction(SIGSYS, &action, nullptr);
}

std::string DescribeViolation(std::int64_t number, const std::uint64_t (&arguments)[3]) {
  const int nr = static_cast<int>(number);
  const char* what = nullptr;
  if (nr == SCMP_SYS(open)) {
    // open has its flags in the second argument, openat in the third, after the directory
    // descriptor.
    what = OpenPurpose(arguments[1]);
  } else if (nr == SCMP_SYS(openat) || nr == SCMP_SYS(openat2)) {
    // openat2 keeps its flags in a structure its third argument only points to, so 0 stands in and
    // the wording is the plain "open a file".
    what = OpenPurpose(nr == SCMP_SYS(openat) ? arguments[2] : 0);
  } else if (nr == SCMP_SYS(clone)) {
    // The C library's fork also arrives as clone, without CLONE_THREAD, and so reads as starting a
    // process.
    what = (arguments[0] & CLONE_THREAD) != 0 ? "start a thread" : "start a process";
  } else {
    for (const Purpose& p : Purposes) {
      if (p.syscall == nr) what = p.what;
    }
  }
  // The library allocates the name and the caller frees it; it is null for a number the library
  // does not know, which free accepts.
  char* name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, nr);
  const std::string call = name != nullptr ? name : "system call " + std::to_string(number);
  std::free(name);
  if (what == nullptr) return "make the system call " + call;
  return std::string(what) + " (" + call + ")";
}

}  // namespace km::host::sandbox
