// SPDX-License-Identifier: MIT
// What happens when a sandboxed plug-in makes a system call the filter does
// not allow: the kernel stops the call and raises SIGSYS, and the child's
// handler reports the call's number and arguments to the host and ends the
// child. The host turns that into words.
#pragma once

#include <cstdint>
#include <string>

namespace km::host::sandbox {

// The exit status of a child that the handler stopped.
inline constexpr int ViolationExitStatus = 125;

// Child side: sends every SIGSYS to the host over socket, then exits.
void InstallViolationHandler(int socket);

// Host side: what the plug-in tried, "open a network socket (socket)".
std::string DescribeViolation(std::int64_t syscall, const std::uint64_t (&arguments)[3]);

}  // namespace km::host::sandbox
