// SPDX-License-Identifier: MIT
// The system calls a sandboxed plug-in may make, in two stages. While the
// library is being loaded: what the dynamic loader, the C and C++ runtimes,
// the sandbox's own messages and drawing need, with files opened only the
// way the loader opens them. Once the library is loaded and its constructors
// have run: no file is opened at all. Every other call is stopped and
// reported: while loading, to the host as it waits (a seccomp listener,
// which works whatever signals the library has blocked, as the C library
// does around starting a process or thread); in the frame stage by SIGSYS
// (violation.h).
#pragma once

#include <linux/filter.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace km::host::sandbox {

// The number of rules in the loading stage's allow-list, and in the frame
// stage's list of further refusals.
std::size_t LoadingRuleCount();
std::size_t FrameRuleCount();

// Installs the loading stage for a process whose id is self and whose
// sandbox socket is socket. Empty on success, else why not. A call outside
// the list waits for the host, which reads it from *notifyFd (a seccomp
// listener), and ends the child; *notifyFd is -1 when the kernel has no
// listeners, and such a call raises SIGSYS instead.
std::string InstallLoadingFilter(pid_t self, int socket, int* notifyFd);

// The frame stage, compiled while libseccomp may still do as it likes, so
// that stacking it later takes one seccomp call and nothing else.
struct FrameFilter {
  std::vector<sock_filter> program;
  std::string failure;  // why there is no program
};
FrameFilter PrepareFrameFilter();

// Stacks the frame stage on top. Empty on success, else why not.
std::string InstallFrameFilter(const FrameFilter& filter);

}  // namespace km::host::sandbox
